// A unique temporary directory for one test (mkdtemp below $TMPDIR, or
// /tmp), removed with everything in it when the test ends.
#ifndef KRO_TESTS_KRO_TEMP_DIR_H
#define KRO_TESTS_KRO_TEMP_DIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class KroTempDir {
public:
    // `name` starts the directory's name, so a left-over one tells whose it was.
    explicit KroTempDir(const std::string& name = "kro_test") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + ".XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        EXPECT_NE(made, nullptr) << "cannot create " << pattern;
        path_ = made != nullptr ? made : "/tmp/kro_test_unavailable";
    }
    ~KroTempDir() {
        const std::string command = "rm -rf '" + path_ + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "cannot remove " << path_;
        }
    }
    KroTempDir(const KroTempDir&) = delete;
    KroTempDir& operator=(const KroTempDir&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

#endif  // KRO_TESTS_KRO_TEMP_DIR_H
