// Test data access: paths below tests/data and a small, independent reader
// of the CSV files there (so engine tests do not depend on kro_filerw).
#ifndef KRO_TESTS_TEST_DATA_H
#define KRO_TESTS_TEST_DATA_H

#include <memory>
#include <string>
#include <vector>

#include "engine/kro_types.h"

// Full path of a file below tests/data.
std::string KROTestDataPath(const std::string& relative);

// Whole file as bytes; fails the current test if it cannot be read.
std::string KROTestReadFile(const std::string& path);
// Whole file as bytes, or "" when there is none (for files a run may or may
// not have written).
std::string KROTestReadIfAny(const std::string& path);
// Creates or replaces a file with exactly these bytes; fails the current
// test if it cannot.
void KROTestWriteFile(const std::string& path, const std::string& bytes);

// A table in the table writer's format, "%4d,%4d,%4d\r\n" per entry.
std::string KROTestTableText(const KroCodeStruct* table, int32_t count);

// Lines of three comma-separated doubles (strtod), or three integers.
std::vector<KroTripleStruct> KROTestReadXyyFile(const std::string& path);
std::vector<KroCodeStruct> KROTestReadTableFile(const std::string& path);

// One reference case of tests/data/cases/<name>/: its golden set, its
// measurement set and the table generated from them ("outputlut.csv").
// Fails the current test and returns null when a file is missing or short.
struct KroTestCase {
    KroGoldenStruct golden;
    KroMeasureStruct measure;
    KroLutStruct expected;
};
std::unique_ptr<KroTestCase> KROTestLoadCase(const std::string& name);

// A fixture file of sample lines: a tag, then numbers (decimal or hex-float
// doubles, which strtod reads back exactly), separated by blanks.
struct KroTestFixtureLine {
    std::string tag;
    std::vector<double> values;
};
std::vector<KroTestFixtureLine> KROTestReadFixture(const std::string& path);

#endif  // KRO_TESTS_TEST_DATA_H
