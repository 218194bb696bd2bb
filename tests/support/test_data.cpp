#include "test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string KROTestDataPath(const std::string& relative) {
    return std::string(KRO_TEST_DATA_DIR) + "/" + relative;
}

std::string KROTestReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

namespace {

template <typename Record, typename Convert>
std::vector<Record> KROTestReadTriples(const std::string& path, Convert convert) {
    std::vector<Record> records;
    std::istringstream lines(KROTestReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \r\t") == std::string::npos) {
            continue;
        }
        const char* p = line.c_str();
        char* end = nullptr;
        const double a = std::strtod(p, &end);
        p = end + 1;
        const double b = std::strtod(p, &end);
        p = end + 1;
        const double c = std::strtod(p, &end);
        records.push_back(convert(a, b, c));
    }
    return records;
}

}  // namespace

std::vector<KroTripleStruct> KROTestReadXyyFile(const std::string& path) {
    return KROTestReadTriples<KroTripleStruct>(
        path, [](double a, double b, double c) { return KroTripleStruct{a, b, c}; });
}

std::vector<KroCodeStruct> KROTestReadTableFile(const std::string& path) {
    return KROTestReadTriples<KroCodeStruct>(path, [](double a, double b, double c) {
        return KroCodeStruct{KROTruncateToInt(a), KROTruncateToInt(b),
                             KROTruncateToInt(c)};
    });
}
