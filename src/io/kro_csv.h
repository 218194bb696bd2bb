// CSV readers and writers on any path: for src/io/, the tools, tests and fuzz targets.
//
// A table file holds one node a line, "%4d,%4d,%4d" with CR LF, in node
// order; a golden or measurement file one "x,y,Y" record a line.
#ifndef KRO_IO_KRO_CSV_H
#define KRO_IO_KRO_CSV_H

#include <cstdint>
#include <cstdio>

#include "engine/kro_types.h"
#include "io/kro_file.h"

// Readers store at most `capacity` records from entry 0 on and report how
// many (`count`, also on failure); entries after the last one stored keep
// their contents. `count` and `error` may be null. 1 on success, 0 on
// failure.
//
// A record is one line of exactly three comma-separated fields; a field,
// less its surrounding blanks and tabs, must be one finite decimal number
// (KROParseDecimalField), in a table file an integer in int32
// (KROParseIntegerField). A UTF-8 byte-order mark at the start of the file
// is skipped, a line may end in CR LF, and the file's last line may be
// empty; any other fault ends the read with its kind, its line and (for a
// field) the field and its text in *error: kKroFileEmptyLine,
// kKroFileTooFewFields, kKroFileTooManyFields, kKroFileEmptyField,
// kKroFileNotANumber, kKroFileNotAnInteger, kKroFileLineTooLong, and
// kKroFileNoFirstField for a last line of commas only without line end.
int32_t KROReadTableFile(const char* path, KroCodeStruct* table, int32_t capacity,
                         int32_t* count, KroFileErrorStruct* error);
int32_t KROReadXyyFile(const char* path, KroTripleStruct* values, int32_t capacity,
                       int32_t* count, KroFileErrorStruct* error);

// One record of a table file as the readers parse it, from the text of one
// line without its line end (its fields are ended in place with a NUL while
// they are converted, then restored): kKroFileOk with the three codes in
// *record, else the kind of fault (kKroFileNoFirstField for a text of
// commas only or none, kKroFileTooFewFields, kKroFileTooManyFields,
// kKroFileEmptyField, kKroFileNotANumber, kKroFileNotAnInteger,
// kKroFileLineTooLong) and *record unchanged. When `error` is not null it
// gets the kind, the field, the field count and the text as the readers
// give them, its line 0. For readers that take their lines from elsewhere
// (the tool's streaming apply).
int32_t KROParseTableRecord(char* text, KroCodeStruct* record,
                            KroFileErrorStruct* error = nullptr);

// One field (NUL-terminated) as the readers read it. The whole text, less
// leading and trailing blanks and tabs, must be one decimal number: an
// optional sign, digits with at most one decimal point, an optional exponent
// ("e" or "E", optional sign, digits); no hexadecimal, "inf" or "nan". It is
// converted as strtod does in the C locale (correctly rounded), whatever the
// process locale is, and must be finite. kKroFileOk with *value set; else
// kKroFileEmptyField or kKroFileNotANumber, *value unchanged.
int32_t KROParseDecimalField(const char* text, double* value);
// The same for an integer (optional sign, digits) in int32: kKroFileOk,
// kKroFileEmptyField, kKroFileNotAnInteger (a decimal number that is not
// such an integer, as "12.7" or "1e3") or kKroFileNotANumber.
int32_t KROParseIntegerField(const char* text, int32_t* value);

// Writes `count` entries, one "%4d,%4d,%4d\r\n" line each, through the
// atomic writer: on failure the old file is left as it was and no
// temporary file remains.
int32_t KROWriteTableFile(const char* path, const KroCodeStruct* table, int32_t count,
                          KroFileErrorStruct* error);
// The same for xyY records, each value with 17 significant digits
// ("%.17g,%.17g,%.17g\r\n"), so that the readers restore the exact doubles.
int32_t KROWriteXyyFile(const char* path, const KroTripleStruct* values, int32_t count,
                        KroFileErrorStruct* error);

// The same lines printed to an open stream (standard output, or a file
// opened with KROAtomicOpen): 1 when every line was handed to the stream;
// 0 with the 1-based *failedLine and the *systemError of the first that was
// not. The stream's own flush is the caller's.
int32_t KROPrintTableRecords(std::FILE* file, const KroCodeStruct* table, int32_t count,
                             int32_t* failedLine, int32_t* systemError);
int32_t KROPrintXyyRecords(std::FILE* file, const KroTripleStruct* values, int32_t count,
                           int32_t* failedLine, int32_t* systemError);

#endif  // KRO_IO_KRO_CSV_H
