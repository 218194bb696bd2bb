// The file-driven entry and the target white it sets: for src/io/, tests, benchmarks and fuzz targets.
//
// Five functions on fixed paths in the build's data directory (KRO_DATA_DIR,
// KRODataDirectory), the one generation from files to a file, and the
// module-wide target white with the two forms of the generator and the
// white level search that read it. The fixed-path functions read and write
// through the strict readers and the atomic writer of kro_csv.h; a failure
// prints the error report on standard output (never the Android log):
// "Failed to open input file!", an empty line, then the lines
// "  >File name: ", "  >Function : " and "  >Line No. : " with this
// source file, the function's name and the report site's line. Each kind of
// failure has its own report site, so the line tells which one happened.
#ifndef KRO_IO_KRO_FILERW_H
#define KRO_IO_KRO_FILERW_H

#include <cstdint>

#include "engine/kro_correction.h"
#include "engine/kro_types.h"

// ---------------------------------------------------------------------------
// The fixed-path functions
// ---------------------------------------------------------------------------

// The table readers: "goldenlut.csv" and "copylut.csv" into `table`, which
// must hold 4913 entries, one entry a line from entry 0 on (KROReadTableFile).
// 1 when the file reads without fault, short files included; 0 on any fault
// (the file missing or not a regular file (a FIFO, a device), a record that
// is no three integers, more than 4913 records, ...), after the error
// report, except for a last line of commas
// only without line end, which fails silently. Entries of the lines read
// before a fault keep their codes, the others what they held.
int32_t KROInitialGoldenLutData(KroCodeStruct* table);
int32_t KROInitialCopyLutData(KroCodeStruct* table);
// The xyY readers: "goldendata.csv" into `golden` (room for 4913 records)
// and "copydata.csv" into `measure` (room for 104), as the table readers
// (KROReadXyyFile), and every fault reported, the last line of commas only
// included.
int32_t KROInitialGoldenTestData(KroTripleStruct* golden);
int32_t KROInitialOrgTestData(KroTripleStruct* measure);
// Writes the 4913 entries of *lut to "outputlut.csv" ("%4d,%4d,%4d\r\n"
// each) through the atomic writer: 1 when the file was replaced; 0 after
// the error report, the old file as it was and no temporary file left.
int32_t KROWriteOutputLut(const KroLutStruct* lut);

// One generation from the data directory's "goldendata.csv" and
// "copydata.csv" to its "outputlut.csv", with the working sets on the
// stack (a little over 175 KiB). Both sets are cleared, then read (the
// measurement file only once the golden file was read); both must be complete
// (4913 and 104 records) and pass KROValidateGoldenSet and
// KROValidateMeasureSet. Then targetWhite becomes (0.299, 0.315), the
// table is generated with KROGenerateCorrection at that white, every node
// no solver accepts taking its own codes, and it is written with
// KROWriteOutputLut. 1 when the table was written. 0 with nothing written
// when a file is unreadable (its reader's report), short or invalid (no
// report), or the generator refuses the sets; targetWhite is then left as
// it was unless the failure came after it was set (the generator or the
// write).
int32_t KRORunCorrection();

// The data directory the fixed-path functions use, with no trailing slash:
// a string literal fixed by the build.
const char* KRODataDirectory();

// ---------------------------------------------------------------------------
// The target white and the forms that read it
// ---------------------------------------------------------------------------

// The chromaticity (x, y) at which KROGenerateCorrectionLut and
// KROFindWhiteLevel solve the white node: (0, 0) when the library is
// loaded, set by KROSetTargetWhite and by KRORunCorrection. Process-wide
// and unlocked: it must not change while a generation that reads it runs.
// KROGenerateCorrection and the rest of the engine never read it.
extern KroXyStruct targetWhite;

// Stores (x, y) into targetWhite, x first. Always 1.
int32_t KROSetTargetWhite(double x, double y);

// KROGenerateCorrection at targetWhite, no identity fill (an entry no
// solver accepts keeps the caller's codes) and no result record, with its
// results and failures: 0 with the table untouched when an argument is
// null, targetWhite is (0, 0), golden white's Y is not a positive finite
// number, or the white level search finds no white.
int32_t KROGenerateCorrectionLut(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                                 KroLutStruct* lut);

// KROFindWhiteLevelAt at targetWhite, with its results and failures.
int32_t KROFindWhiteLevel(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                          const KroMatrixStruct* matrix, double* level, KroCodeStruct* white);

#endif  // KRO_IO_KRO_FILERW_H
