// For interchange/ and the layers above it (export, import), the tests and
// fuzz targets.
// Interchange formats of correction tables: .cube and .3dl, written and
// read (of any size 2..129 through kro_grid.h), as grading tools and image
// pipelines read them.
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
#include "interchange/kro_grid.h"

// The domain of kro's .cube files. The device's lookup places node k of
// each axis at code 256 k, the last node at code 4096, one above the top
// code 4095; with values code / 4095, the input axis of the file spans
// 0 to 4096/4095, stated as DOMAIN_MAX. A reader that honours it (the
// format's own rule: input v at grid position (n - 1) v / max) then reads
// code q, given as q / 4095, at node q / 256, as the device does. Written
// as the shortest text that reads back as the double 4096.0 / 4095.0.
constexpr double kKroCubeDomainMax = 4096.0 / 4095.0;
constexpr const char* kKroCubeDomainMaxText = "1.0002442002442002";

// The whole .cube text of a table: optional comment lines (each prefixed
// with "# "), a TITLE line when the title is not empty, "LUT_3D_SIZE 17",
// "DOMAIN_MIN 0 0 0", "DOMAIN_MAX" kKroCubeDomainMaxText three times, then
// 4913 lines "R G B" of code / 4095 with six decimals, red fastest.
std::string KROFormatCube(const KroLutStruct* lut, const std::string& title,
                          const std::string& comment);

// The same text of a grid of any size 2..129 (`codes` holds size^3 entries
// in grid order, channel 2 fastest): "LUT_3D_SIZE <size>", the domain,
// size^3 lines.
std::string KROFormatCubeCodes(const KroCodeStruct* codes, int32_t size, const std::string& title,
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

// Reads the text of a .cube file of size 17 into a table. The domain may be
// stated as 0 to 1 or 0 to kKroCubeDomainMax (DOMAIN_MIN, DOMAIN_MAX); the
// grid spans the 17 nodes either way, so that the file kro export wrote
// gives its table back and a file of another tool's default domain keeps
// its entries at the nodes. Returns false and
// fills the error's line, field and text when the text is not such a file
// (its path is left as it was, for the caller to name the file); the table
// is then partly written and must not be used.
bool KROParseCube(const std::string& text, KroLutStruct* lut, KroInputErrorStruct* error);

// Reads the text of a .cube file of any size 2..129 into a grid (entries
// value x 4095, not rounded). Errors as KROParseCube's.
bool KROParseCubeGrid(const std::string& text, KroGridStruct* grid, KroInputErrorStruct* error);

// Reads the text of a .3dl file into a grid: comment lines (#) and blank
// lines anywhere, the input mesh line (n = 2..129 whole numbers from 0 to
// 2^b - 1, b = 8..16, evenly spaced over the grid's table positions: point
// j is j 2^b / (n - 1) rounded, within one, the last one 2^b - 1, as
// 0 256 ... 3840 4095 for 17 points of 12 bits), then n^3
// lines of three whole numbers, channel 2 fastest. The output depth is the
// one the file states: its mesh's (0 to 4095 is 12 bits, as kro export
// writes every table), when every entry fits in it; a file whose entries go
// above its mesh's depth states none, and the depth is then the fewest of
// 10, 12, 14 and 16 bits that holds every entry. Entries are scaled from
// the output depth to 0..4095. Errors as KROParseCube's.
bool KROParse3dlGrid(const std::string& text, KroGridStruct* grid, KroInputErrorStruct* error);

// The same; `depthNote`, when not null, says which output depth was taken
// and why where the entries leave room for doubt (empty where they fit no
// smaller depth than the mesh's): "output depth 12 bits taken: the file
// states none and its entries go up to 3900, above its input mesh's 10
// bits (...)", "output depth 12 bits taken from the input mesh (0 to
// 4095); the entries, up to 1000, would fit 10 bits too".
bool KROParse3dlGrid(const std::string& text, KroGridStruct* grid, KroInputErrorStruct* error,
                     std::string* depthNote);

// The most an interchange file may hold: 129^3 entries with room for long
// numbers, plus a header and comments.
constexpr size_t kKroCubeMaxBytes = 96u << 20;

#endif  // KRO_TOOLS_INTERCHANGE_KRO_INTERCHANGE_H
