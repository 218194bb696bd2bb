// For the kro tool's sources, its tests, fuzz targets and benchmarks.
// CGATS files (.ti1, .ti3 and the like), as instruments and measurement
// software exchange patch values: read through LittleCMS's IT8/CGATS reader,
// written as plain text.
//
// A CGATS file starts with an identifier ("CTI1", "CTI3", "CGATS.17", ...),
// holds keywords with values ("LUMINANCE_XYZ_CDM2 \"112.3 119.6 121.4\""),
// the names of its fields (BEGIN_DATA_FORMAT ... END_DATA_FORMAT) and one
// data set a line (BEGIN_DATA ... END_DATA).
#ifndef KRO_INTERCHANGE_KRO_CGATS_H
#define KRO_INTERCHANGE_KRO_CGATS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// False when the tool was built without LittleCMS 2: CGATS files cannot be
// read then (they can still be written).
bool KROCgatsAvailable();

// The first table of a CGATS file as the reader gives it.
struct KroCgatsTable {
    std::string sheetType;                       // the identifier, e.g. "CTI3"
    std::map<std::string, std::string> keywords;  // keyword -> value (quotes removed)
    std::vector<std::string> fields;              // field names in column order
    // Per data set: the text of every field (empty when the set lacks it)
    // and whether it had one at all.
    std::vector<std::vector<std::string>> values;
    std::vector<std::vector<bool>> present;
    // Per data set: its line in the file, or 0 when the data section does
    // not hold one set a line.
    std::vector<int32_t> lines;
    // Per data set: the words of its line as the file has them, when the line
    // splits into one word per field (a quoted string one word); else none.
    // Only to check what the reader gives and to quote the file in messages.
    std::vector<std::vector<std::string>> words;
};

// Reads the first table of a CGATS file. False with `message` (naming the
// file, and the line when the reader gives one) when the reader refuses it.
bool KROReadCgatsFile(const std::string& path, KroCgatsTable* table, std::string* message);

// The column of a field, matched without regard to case as CGATS names
// are; -1 when the table has no such field.
int32_t KROCgatsFieldIndex(const KroCgatsTable& table, const std::string& name);

// The value of a keyword, matched without regard to case; false when absent.
bool KROCgatsKeyword(const KroCgatsTable& table, const std::string& name, std::string* value);

// The one conversion of a CGATS field's text to a number: the CSV readers'
// strict field parser (KROParseDecimalField): the whole text, less
// surrounding blanks and tabs, one finite decimal number, correctly rounded
// in the C locale. LittleCMS hands a number's text back as it prints the
// number it read, with at most 10 significant digits ("%.10g"), so a field
// of more digits arrives rounded to 10.
bool KROCgatsNumber(const std::string& text, double* value);

// The number in field `field` of data set `set`: the reader's text through
// KROCgatsNumber. Where the file's own word for the field is known it must
// be a number too and agree with the reader's to its ten digits (the reader
// misreads some forms, "1e2" among them). False with `problem` ("missing",
// "'12abc' is not a number", ...) when not.
bool KROCgatsFieldNumber(const KroCgatsTable& table, int32_t set, int32_t field, double* value,
                         std::string* problem);

// "<path>: line N: " for data set `set` of the table (the set's line when
// known, else "data set S: "), for error texts.
std::string KROCgatsWhere(const std::string& path, const KroCgatsTable& table, int32_t set);

// Text of a value for the CGATS files the tool writes: fixed-point with
// `decimals` decimals, C locale.
std::string KROCgatsFixed(double value, int32_t decimals);

#endif  // KRO_INTERCHANGE_KRO_CGATS_H
