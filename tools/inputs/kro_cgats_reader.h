// For inputs/ and the layers above it (the readers of measured charts), the
// tests and fuzz targets: CGATS files (.ti1, .ti3 and the like), as
// instruments and measurement software exchange patch values: the header's
// syntax and field names through LittleCMS's IT8/CGATS reader
// (colour/kro_it8.h), the keywords and the data sets read here, as the file
// writes them.
//
// A CGATS file starts with an identifier ("CTI1", "CTI3", "CGATS.17", ...),
// holds keywords with values ("LUMINANCE_XYZ_CDM2 \"112.3 119.6 121.4\""),
// the names of its fields (BEGIN_DATA_FORMAT ... END_DATA_FORMAT) and one
// data set a line (BEGIN_DATA ... END_DATA).
#ifndef KRO_TOOLS_INPUTS_KRO_CGATS_READER_H
#define KRO_TOOLS_INPUTS_KRO_CGATS_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "colour/kro_it8.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_text_file.h"

// The first table of a CGATS file: sheet type, fields, keywords and data
// sets, and where each data set stands in the file.
struct KroCgatsTableStruct : KroIt8TableStruct {
    // Keyword -> value, as the file writes them: a quoted value without its
    // quotes (an empty "" is empty), any other as written ("1.50" stays
    // "1.50"); a line of the name alone gives an empty value. KEYWORD lines
    // (which declare a name) are no keywords.
    std::map<std::string, std::string> keywords;
    // Per data set: the value of every field (a quoted string without its
    // quotes) and whether it had one at all.
    std::vector<std::vector<std::string>> values;
    std::vector<std::vector<bool>> present;
    // Per data set: the line of its first word in the file.
    std::vector<int32_t> lines;
    // Per data set: its words as the file writes them (quotes kept), to
    // quote the file in messages.
    std::vector<std::vector<std::string>> words;
};

// The bounds of a CGATS file, checked on its text before the reader sees
// it, so that the work and memory of a read stay in proportion to a real
// file: keywords (LittleCMS searches its list of them for each new one),
// fields, and data sets (no measured chart holds more than
// kKroChartMaxPatches patches, whatever its format).
constexpr int32_t kKroCgatsMaxKeywords = 2048;
constexpr int32_t kKroCgatsMaxFields = 100;

// Reads the first table of a CGATS file. False with `error` (the file, and
// the line inside the text where there is one) when the file cannot be
// read or is refused: LittleCMS refuses its header; no BEGIN_DATA_FORMAT;
// a keyword given twice with different values (both lines named); no
// NUMBER_OF_SETS, or one that is not the count of the data sets; a data
// set short of fields; more than kKroChartMaxPatches data sets; always
// without LittleCMS.
bool KROReadCgatsFile(const std::string& path, KroCgatsTableStruct* table,
                      KroInputErrorStruct* error);

// The same of a file's whole text already read (`raw`, as KROReadTextFile
// gives it), `path` naming it in messages.
bool KROParseCgatsText(const std::string& path, const std::string& raw, KroCgatsTableStruct* table,
                       KroInputErrorStruct* error);

// The column of a field, matched without regard to case as CGATS names
// are; -1 when the table has no such field.
int32_t KROCgatsFieldIndex(const KroCgatsTableStruct& table, const std::string& name);

// The value of a keyword, matched without regard to case; false when absent.
bool KROCgatsKeyword(const KroCgatsTableStruct& table, const std::string& name,
                     std::string* value);

// The one conversion of a CGATS field's text to a number: the CSV readers'
// strict field parser (KROParseDecimalField): the whole text, less
// surrounding blanks and tabs, one finite decimal number, correctly rounded
// in the C locale.
bool KROCgatsNumber(const std::string& text, double* value);

// The number in field `field` of data set `set`: its value through
// KROCgatsNumber. False with `problem` ("missing", "'12abc' is not a
// number") when not.
bool KROCgatsFieldNumber(const KroCgatsTableStruct& table, int32_t set, int32_t field,
                         double* value, std::string* problem);

// The error of data set `set` of the table read from `path`, on field
// `field` (1-based, 0 for none), on the set's line.
KroInputErrorStruct KROCgatsSetError(const std::string& path, const KroCgatsTableStruct& table,
                                     int32_t set, int32_t field, const std::string& text);

#endif  // KRO_TOOLS_INPUTS_KRO_CGATS_READER_H
