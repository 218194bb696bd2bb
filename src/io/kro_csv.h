// CSV readers and writers on any path: for src/io/, the tools, tests, benchmarks and fuzz targets.
//
// A table file holds one node a line, "%4d,%4d,%4d" with CR LF, in node
// order; a golden or measurement file one "x,y,Y" record a line. The
// readers and writers open and close their files within the call and keep
// no state; the C locale they convert in is made once per process.
// Results: the readers and writers return 1 or 0 (kro_types.h); the
// record and field parsers return the kind of fault, kKroFileOk (0) for
// none.
#ifndef KRO_IO_KRO_CSV_H
#define KRO_IO_KRO_CSV_H

#include <cstdint>
#include <cstdio>

#include "engine/kro_types.h"
#include "io/kro_file.h"

// Readers store at most `capacity` records from entry 0 on and report how
// many (`count`, also on failure); entries after the last one stored keep
// their contents. `count` and `error` may be null. 1 when the whole file
// was read (any number of records up to `capacity`, none included, so the
// caller checks `count` when it needs a full set); 0 on the first fault,
// the records before it stored.
//
// A record is one line of exactly three comma-separated fields; a field,
// less its surrounding blanks and tabs, must be one finite decimal number
// (KROParseDecimalField), in a table file an integer in int32
// (KROParseIntegerField). A UTF-8 byte-order mark at the start of the file
// is skipped, a line may end in CR LF, and the file's last line may be
// empty; any other fault ends the read with its kind, its line and (for a
// field) the field and its text in *error: kKroFileEmptyLine,
// kKroFileTooFewFields, kKroFileTooManyFields, kKroFileEmptyField,
// kKroFileNotANumber, kKroFileNotAnInteger, kKroFileLineTooLong,
// kKroFileNoFirstField for a last line of commas only without line end,
// and kKroFileTooManyRecords for a record beyond `capacity`; a file that
// cannot be opened gives kKroFileOpenFailed with its errno, a read error
// (or no C locale to convert in) kKroFileReadFailed. On success *error is
// kKroFileOk.
int32_t KROReadTableFile(const char* path, KroCodeStruct* table, int32_t capacity,
                         int32_t* count, KroFileErrorStruct* error);
int32_t KROReadXyyFile(const char* path, KroTripleStruct* values, int32_t capacity,
                       int32_t* count, KroFileErrorStruct* error);

// One record of a table file as the readers parse it, from the
// NUL-terminated text of one line without its line end (its fields are
// ended in place with a NUL while they are converted, then restored, so
// the text must be writable and comes back unchanged): kKroFileOk with the
// three codes in *record, else the kind of fault (kKroFileNoFirstField for
// a text of commas only or none, kKroFileTooFewFields,
// kKroFileTooManyFields, kKroFileEmptyField, kKroFileNotANumber,
// kKroFileNotAnInteger, kKroFileLineTooLong for more than 4912
// characters) and *record unchanged. When `error` is not null it gets the
// kind, the field, the field count and the text as the readers give them,
// its line 0. For readers that take their lines from elsewhere (the tool's
// streaming apply).
int32_t KROParseTableRecord(char* text, KroCodeStruct* record,
                            KroFileErrorStruct* error = nullptr);

// One field (NUL-terminated) as the readers read it. The whole text, less
// leading and trailing blanks and tabs, must be one decimal number: an
// optional sign, digits with at most one decimal point, an optional exponent
// ("e" or "E", optional sign, digits); no hexadecimal, "inf" or "nan". It is
// converted as strtod does in the C locale (correctly rounded), whatever the
// process locale is, and must be finite (a value too small for a double
// gives the nearest subnormal or 0). kKroFileOk with *value set; else
// kKroFileEmptyField or kKroFileNotANumber, *value unchanged.
int32_t KROParseDecimalField(const char* text, double* value);
// The same for an integer (optional sign, digits, no exponent) in int32:
// kKroFileOk with *value set, else *value unchanged and kKroFileEmptyField,
// kKroFileNotAnInteger (a decimal number that is not such an integer, as
// "12.7", "1e3" or "4294967296") or kKroFileNotANumber.
int32_t KROParseIntegerField(const char* text, int32_t* value);

// Writes `count` entries (none when count <= 0: an empty file), one
// "%4d,%4d,%4d\r\n" line each, through the atomic writer (kro_file.h): 1
// when the file at `path` holds them; 0 with *error set (`error` may be
// null) by KROAtomicOpen or KROAtomicCommit, the old file left as it was and
// no temporary file remaining.
int32_t KROWriteTableFile(const char* path, const KroCodeStruct* table, int32_t count,
                          KroFileErrorStruct* error);
// The same for xyY records, each value with 17 significant digits
// ("%.17g,%.17g,%.17g\r\n"), so that the readers restore the exact doubles.
int32_t KROWriteXyyFile(const char* path, const KroTripleStruct* values, int32_t count,
                        KroFileErrorStruct* error);

// The same lines printed to an open stream (standard output, or a file
// opened with KROAtomicOpen): 1 when every line was handed to the stream,
// *failedLine and *systemError then 0; 0 with the 1-based *failedLine and
// the *systemError (errno) of the first that was not, and nothing printed
// after it. Neither pointer may be null. The stream's own flush, and its
// errors, are the caller's.
int32_t KROPrintTableRecords(std::FILE* file, const KroCodeStruct* table, int32_t count,
                             int32_t* failedLine, int32_t* systemError);
int32_t KROPrintXyyRecords(std::FILE* file, const KroTripleStruct* values, int32_t count,
                           int32_t* failedLine, int32_t* systemError);

#endif  // KRO_IO_KRO_CSV_H
