// For inputs/ and the layers above it (the readers of whole text files,
// kro import for its .cube files) and the fuzz targets: a text file read
// whole, with a bound.
#ifndef KRO_TOOLS_INPUTS_KRO_TEXT_FILE_H
#define KRO_TOOLS_INPUTS_KRO_TEXT_FILE_H

#include <cstddef>
#include <string>

#include "inputs/kro_input_error.h"

// The most patches (data sets, rows) a measured chart of any format may
// hold: refused before its rows are parsed.
constexpr int32_t kKroChartMaxPatches = 100000;

// The most any text file read by the tool may hold.
constexpr size_t kKroTextMaxBytes = 64u << 20;

// Reads the whole file `path` into `text`, taking at most `maxBytes` bytes:
// a longer file (or an endless device or FIFO) is refused once that much
// has been read, naming the line the limit falls on. False with `error`
// (the file, the line of the limit or none, "cannot open: <reason>", "read
// error: <reason>", "more than N bytes, the most this file may hold") when
// the file cannot be read whole; `text` is then empty or partial.
bool KROReadTextFile(const std::string& path, size_t maxBytes, std::string* text,
                     KroInputErrorStruct* error);
// The same with the bound kKroTextMaxBytes.
bool KROReadTextFile(const std::string& path, std::string* text, KroInputErrorStruct* error);

#endif  // KRO_TOOLS_INPUTS_KRO_TEXT_FILE_H
