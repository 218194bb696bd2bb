// For inputs/ and the layers above it (every reader, the messages of the
// outputs and of the commands) and the fuzz targets: the one record of a
// rejected input file, and the texts that name a field.
#ifndef KRO_TOOLS_INPUTS_KRO_INPUT_ERROR_H
#define KRO_TOOLS_INPUTS_KRO_INPUT_ERROR_H

#include <cstdint>
#include <string>

#include "io/kro_file.h"

// What is wrong with an input file, and where. A reader fills every member
// it knows; `text` names the field in the reader's own words ("field 2 is
// empty", "field 7 (XYZ_Z): '12abc' is not a number"), so that the message
// of KROInputErrorText reads as one sentence.
struct KroInputErrorStruct {
    std::string path;   // the file read
    int32_t line = 0;   // the 1-based line at fault; 0 when the fault is on no single line
    int32_t field = 0;  // the 1-based field of that line at fault; 0 when none
    std::string text;   // what is wrong, without the file and the line
};

// The error of `path`, on `line` (0 for none) and `field` (0 for none).
KroInputErrorStruct KROInputError(const std::string& path, int32_t line, int32_t field,
                                  const std::string& text);

// The one-line message of an error: "<path>: line N: <text>", or
// "<path>: <text>" when the line is 0; the path escaped as KROEscapedText
// escapes a field.
std::string KROInputErrorText(const KroInputErrorStruct& error);

// A failed operation of the library's file layer on `path` as an input
// error: the line where the library names one (0 otherwise), the field, and
// the text the tool gives each kind ("cannot open: <reason>", "field 2:
// '1,5' is not a number", "3 fields expected, 4 found", ...); a field's
// text is quoted as the reader echoed it (control characters escaped).
KroInputErrorStruct KROInputErrorOfFile(const std::string& path, const KroFileErrorStruct& error);

// KROInputErrorText of KROInputErrorOfFile: the message of a failed file
// operation, reading or writing ("<path>: write failed: <reason>").
std::string KROFileErrorText(const std::string& path, const KroFileErrorStruct& error);

// `text` with control characters and the backslash escaped as the readers
// echo a field ("\t", "\r", "\n", "\\", "\xHH"), so that a message stays one
// line.
std::string KROEscapedText(const std::string& text);

// `text` as valid UTF-8, for the writers of JSON and pages (the record's
// JSON strings, the report's HTML text): every ill-formed sequence (a
// stray continuation byte, a truncated or overlong sequence, a surrogate
// as CESU-8 writes it, a code point above U+10FFFF) replaced by U+FFFD,
// one for each maximal part of a sequence that could have begun well, as
// a strict UTF-8 decoder replaces them. Valid text is returned unchanged.
std::string KROValidUtf8(const std::string& text);

// A field's text as messages quote it: in single quotes, escaped.
std::string KROQuotedText(const std::string& text);

#endif  // KRO_TOOLS_INPUTS_KRO_INPUT_ERROR_H
