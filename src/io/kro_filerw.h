// The file-driven entry: for src/io/, the tools, tests and fuzz targets.
#ifndef KRO_IO_KRO_FILERW_H
#define KRO_IO_KRO_FILERW_H

#include <cstdint>

#include "engine/kro_types.h"

// The five fixed-path functions: files in the build's data directory, 1 on
// success, 0 after the error report on standard output.
int32_t KROInitialGoldenLutData(KroCodeStruct* table);
int32_t KROInitialCopyLutData(KroCodeStruct* table);
int32_t KROInitialGoldenTestData(KroTripleStruct* golden);
int32_t KROInitialOrgTestData(KroTripleStruct* measure);
int32_t KROWriteOutputLut(const KroLutStruct* lut);

// One generation from the data directory's "goldendata.csv" and
// "copydata.csv" to its "outputlut.csv": 1 when the table was written, 0
// (nothing written) when a file is unreadable or short, a set fails
// validation or the generator rejects the input.
int32_t KRORunCorrection();

// The data directory the fixed-path functions use (no trailing slash).
const char* KRODataDirectory();

#endif  // KRO_IO_KRO_FILERW_H
