/*
 * Gives tests their files: raw bytes in and out, CSV triples, whole reference cases and tagged
 * fixture lines. The parsers take one route: KROTestReadFile loads the whole file, a string stream
 * cuts it at line feeds and strtod converts the numbers. Failures are reported through EXPECT
 * macros, which do not stop the test. After a file that cannot be opened, the readers therefore
 * return empty lists and KROTestLoadCase returns null, and the caller has to check for that.
 */
#include "test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

std::string KROTestReadIfAny(const std::string& path) {
    // The stream state is deliberately not examined: a file that did not open delivers no
    // characters, so the result stays empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void KROTestWriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so an error that appears only at that point is still seen by the
    // check below. Left to the destructor it would go unnoticed.
    out.close();
    EXPECT_FALSE(out.fail()) << "cannot write " << path;
}

std::string KROTestTableText(const KroCodeStruct* table, int32_t count) {
    std::string text;
    char line[64];
    for (int32_t i = 0; i < count; ++i) {
        // The codes 5, 80 and 4095 become "   5,  80,4095" and CR LF. Even three integers of 11
        // characters need only 38 bytes with separators and terminator, so the buffer cannot
        // truncate a line.
        std::snprintf(line, sizeof line, "%4d,%4d,%4d\r\n", table[i].c0, table[i].c1,
                      table[i].c2);
        text += line;
    }
    return text;
}

namespace {

template <typename Record, typename Convert>
std::vector<Record> KROTestReadTriples(const std::string& path, Convert convert) {
    std::vector<Record> records;
    std::istringstream lines(KROTestReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        // A line holding just the CR of a CR LF pair counts as blank too. Without this skip it
        // would be parsed as if it held numbers.
        if (line.find_first_not_of(" \r\t") == std::string::npos) {
            continue;
        }
        const char* p = line.c_str();
        char* end = nullptr;
        const double a = std::strtod(p, &end);
        // strtod leaves end on the separator, and adding one steps over it. Padding before the
        // next number needs no care, because strtod skips leading blanks. This relies on each line
        // holding three numbers with one separator between them.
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

std::unique_ptr<KroTestCase> KROTestLoadCase(const std::string& name) {
    const std::string dir = "cases/" + name + "/";
    const std::vector<KroTripleStruct> golden = KROTestReadXyyFile(KROTestDataPath(dir + "goldendata.csv"));
    const std::vector<KroTripleStruct> measure = KROTestReadXyyFile(KROTestDataPath(dir + "copydata.csv"));
    const std::vector<KroCodeStruct> expected = KROTestReadTableFile(KROTestDataPath(dir + "outputlut.csv"));
    EXPECT_EQ(golden.size(), static_cast<size_t>(kKroNodeCount)) << name;
    EXPECT_EQ(measure.size(), static_cast<size_t>(kKroPatchCount)) << name;
    EXPECT_EQ(expected.size(), static_cast<size_t>(kKroNodeCount)) << name;
    // The copies below run for the length of the vectors into fixed arrays, so a file that is too
    // long has to be refused as well as a short one.
    if (golden.size() != static_cast<size_t>(kKroNodeCount) ||
        measure.size() != static_cast<size_t>(kKroPatchCount) ||
        expected.size() != static_cast<size_t>(kKroNodeCount)) {
        return nullptr;
    }
    auto data = std::make_unique<KroTestCase>();
    std::copy(golden.begin(), golden.end(), data->golden.node);
    std::copy(measure.begin(), measure.end(), data->measure.patch);
    std::copy(expected.begin(), expected.end(), data->expected.node);
    return data;
}

std::vector<KroTestFixtureLine> KROTestReadFixture(const std::string& path) {
    std::vector<KroTestFixtureLine> lines;
    std::istringstream text(KROTestReadFile(path));
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        KroTestFixtureLine entry;
        // Extraction fails on a blank line, which is then left out of the result.
        if (!(fields >> entry.tag)) {
            continue;
        }
        std::string field;
        while (fields >> field) {
            // The field is read as text first because stream extraction into a double does not
            // reliably accept hex-float notation, while strtod does.
            entry.values.push_back(std::strtod(field.c_str(), nullptr));
        }
        lines.push_back(entry);
    }
    return lines;
}
