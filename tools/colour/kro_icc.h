// For colour/ and the layers above it (the golden set readers, kro golden,
// kro export), the tests and fuzz targets: reading an ICC display profile
// and writing a table as an ICC device link, through LittleCMS.
#ifndef KRO_TOOLS_COLOUR_KRO_ICC_H
#define KRO_TOOLS_COLOUR_KRO_ICC_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"

// How far above the white's Y any node's Y of a golden set may lie (a
// fraction of the white's Y): the readers of golden sets and the profile
// check allow this much for rounding in profiles' tables, no more.
constexpr double kKroGoldenYTolerance = 0.01;

// The XYZ an RGB display profile (the file `path`) gives each of the 4913
// nodes' device RGB (code / 4095), in node order: absolute colorimetric
// with the observer not adapted, so that the colours are the display's own
// (its white is the profile's white, not the D50 of the profile connection
// space), in the profile's units (white Y about 1). False with `problem`
// (what is wrong, without the file's name, with LittleCMS's own words when
// it gives some) when the file is no profile LittleCMS reads, no RGB profile
// or gives no such transform, and always without LittleCMS. Also false when
// what it gives is no display's golden set: the white's Y not a positive
// finite number, any node's X, Y or Z not finite or below 0 by more than
// kKroGoldenYTolerance of the white's Y (tables' rounding), any node's Y
// above the white's by more than that, the white's chromaticity or that of
// the white point tag (whose Y must be near 1) outside 0.2..0.5 in x and y,
// where every display's white lies. `warning`, when not null, names an
// input-class (scanner, camera) or output-class (printer) profile, which
// describes no display; else it is emptied.
bool KROIccNodeXyz(const std::string& path, std::vector<KroTripleStruct>* xyz,
                   std::string* problem, std::string* warning = nullptr);

// A table as an ICC device-link profile (version 2.4, RGB to RGB, which
// readers of either version take): its tag A2B0 (lut16Type) holds a 17 x 17
// x 17 CLUT of 16-bit entries (code x 65535 / 4095 rounded, channel 0
// slowest, as the table's nodes) between identity input and output
// curves, which
// LittleCMS and other colour engines interpolate tetrahedrally; the
// description tag holds `description`, the copyright tag "Written by kro
// <version>". The grid's 0..65535 input spans the table's 17 nodes, so an
// input code q reads as q x 16. The whole profile into *bytes; false with
// `problem` when LittleCMS cannot write it, and always without LittleCMS.
bool KROIccDeviceLink(const KroLutStruct* lut, const std::string& description,
                      const std::string& version, std::string* bytes, std::string* problem);

// The 16-bit entry of a code (0..4095): code x 65535 / 4095, rounded.
int32_t KROIccEntryOfCode(int32_t code);

#endif  // KRO_TOOLS_COLOUR_KRO_ICC_H
