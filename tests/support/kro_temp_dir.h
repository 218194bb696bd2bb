// A unique temporary directory for one test (mkdtemp below /tmp), removed
// with everything in it when the test ends.
#ifndef KRO_TESTS_KRO_TEMP_DIR_H
#define KRO_TESTS_KRO_TEMP_DIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class KroTempDir {
public:
    KroTempDir() {
        char pattern[] = "/tmp/kro_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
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
