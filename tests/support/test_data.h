// Test data access: paths below tests/data and a small, independent reader
// of the CSV files there (so engine tests do not depend on kro_filerw).
#ifndef KRO_TESTS_TEST_DATA_H
#define KRO_TESTS_TEST_DATA_H

#include <string>
#include <vector>

#include "kro_internal.h"

// Full path of a file below tests/data.
std::string KROTestDataPath(const std::string& relative);

// Whole file as bytes; fails the current test if it cannot be read.
std::string KROTestReadFile(const std::string& path);

// Lines of three comma-separated doubles (strtod), or three integers.
std::vector<KroTripleStruct> KROTestReadXyyFile(const std::string& path);
std::vector<KroCodeStruct> KROTestReadTableFile(const std::string& path);

#endif  // KRO_TESTS_TEST_DATA_H
