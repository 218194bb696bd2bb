// For the kro tool's commands (export, import), its tests and fuzz targets.
// Interchange formats of correction tables: .cube (written and read) and
// .3dl (written), as grading tools and image pipelines read them.
//
// Channel 0 is red, 1 green, 2 blue. A .cube file lists its entries with red
// varying fastest; the table's own node order (and the .3dl file's) has
// channel 2 fastest.
#ifndef KRO_TOOLS_INTERCHANGE_KRO_INTERCHANGE_H
#define KRO_TOOLS_INTERCHANGE_KRO_INTERCHANGE_H

#include <cstdint>
#include <string>

#include "engine/kro_types.h"
#include "inputs/kro_input_error.h"

// The whole .cube text of a table: optional comment lines (each prefixed
// with "# "), a TITLE line when the title is not empty, "LUT_3D_SIZE 17",
// then 4913 lines "R G B" of code / 4095 with six decimals, red fastest.
std::string KROFormatCube(const KroLutStruct* lut, const std::string& title,
                          const std::string& comment);

// The whole .3dl text of a table: the input mesh line, then the 4913 entries
// as three integer codes, blue fastest (the table's own order).
std::string KROFormat3dl(const KroLutStruct* lut);

// Checks that every code of the table lies in 0..4095, as both formats
// need; the error names the first node that does not (line = node + 1,
// field = channel + 1), its path left as it was.
bool KROCheckTableRange(const KroLutStruct* lut, KroInputErrorStruct* error);

// A .cube value (0..1) as the nearest 12-bit code: value x 4095 rounded,
// halves upward.
int32_t KROCubeValueToCode(double value);

// The six-decimal text of code / 4095, exact and locale-independent.
std::string KROCubeCodeText(int32_t code);

// Reads the text of a .cube file of size 17 into a table. Returns false and
// fills the error's line, field and text when the text is not such a file
// (its path is left as it was, for the caller to name the file); the table
// is then partly written and must not be used.
bool KROParseCube(const std::string& text, KroLutStruct* lut, KroInputErrorStruct* error);

// The most a .cube file of size 17 may hold: 4913 entries with room for
// long numbers, plus a header and comments.
constexpr size_t kKroCubeMaxBytes = 4u << 20;

#endif  // KRO_TOOLS_INTERCHANGE_KRO_INTERCHANGE_H
