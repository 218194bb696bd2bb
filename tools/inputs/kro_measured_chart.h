// For inputs/ and the layers above it, the tests and fuzz targets: measured
// charts read back from an instrument's file (CGATS such as .ti3, or CSV
// with a header row), and what kind a measurement file is.
//
// Codes are 12-bit (0..4095). In CGATS files a code is RGB in percent of
// 4095, as display measurement software takes and writes it; read back, a
// percentage gives the nearest 12-bit code.
#ifndef KRO_TOOLS_INPUTS_KRO_MEASURED_CHART_H
#define KRO_TOOLS_INPUTS_KRO_MEASURED_CHART_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/kro_types.h"
#include "inputs/kro_input_error.h"

// The nearest 12-bit code of a percentage of 4095 (halves upward); false
// when the percentage is not within half a code of 0..4095.
bool KROPercentToCode(double percent, int32_t* code);

// What kind of file a measurement file is, from its first line: the plain
// x,y,Y file (a number first, or anything the others are not), CSV with a
// header row naming r, g and b, or CGATS (a first line of one word).
constexpr int32_t kKroMeasuredPlain = 0;
constexpr int32_t kKroMeasuredCsv = 1;
constexpr int32_t kKroMeasuredCgats = 2;
int32_t KROMeasuredFileKind(const std::string& path);

// How measured luminances are made absolute (cd/m2). A CGATS file with XYZ
// normalised to white Y = 100 carries the white's absolute X Y Z as
// LUMINANCE_XYZ_CDM2, whose Y is the white's luminance L; `whiteLuminance`
// gives L for a file without it (and for the CSV forms). Each of X, Y, Z
// (or Y of xyY) is multiplied by L / 100.
struct KroLuminanceOptionsStruct {
    bool hasWhiteLuminance = false;
    double whiteLuminance = 0.0;
    // True when luminances must be absolute (a measurement set): a file that
    // says it is normalised and gives no white luminance is refused.
    bool needAbsolute = false;
    // True when the white luminance serves only the files that state none
    // (one value for every file of a run): a CGATS file giving its own
    // (LUMINANCE_XYZ_CDM2, or NORMALIZED_TO_Y_100 NO) keeps it. False:
    // such a file and the option together are refused.
    bool forFilesWithout = false;
    // When not null, set to whether the file read is normalised to white
    // Y = 100 with nothing to give its white's luminance: its luminances
    // stay relative (white 100), not cd/m2.
    bool* relative = nullptr;
    // The depth a pattern generator showed the measurement chart at (8, 10
    // or 12 bits): a patch's reading is looked for at its codes' nearest
    // code of that depth (KROShownAtDepth) rather than at the codes
    // themselves.
    int32_t bits = 12;
};

// The SAMPLE_ID of a patch shown through a table at the table node of
// `node`: "node-R-G-B" (the node's codes).
std::string KRONodeSampleId(const KroCodeStruct& node);

// The most rows of a chart read back that may name one table node.
constexpr int32_t kKroMaxNodeReadings = 32;

// The node of a SAMPLE_ID "node-R-G-B" whose codes are a table node's;
// false for any other text.
//
// A chart read back holds such ids as the tool writes them or refuses it:
// an id of that form that names no node, one node at two sets of codes, or
// one node read more than kKroMaxNodeReadings times (the refinement chart
// reads white 21 times, other nodes at most 4) is refused on its line.
bool KROParseNodeSampleId(const std::string& text, KroCodeStruct* node);

// The 12-bit code nearest to what a generator of `bits` bits shows for the
// 12-bit code `code`: the depth's nearest code (half up), back on the
// 12-bit scale (half up); `code` itself at 12 bits.
int32_t KROShownAtDepth(int32_t code, int32_t bits);

// One measured patch of a chart file.
struct KroMeasuredPatchStruct {
    KroCodeStruct codes;  // 12-bit codes
    KroTripleStruct xyy;  // measured xyY, Y absolute when the file or the options allow
    // The same reading as XYZ (the file's own XYZ times the luminance
    // factor; from xyY for a file of xyY): what repeated readings average.
    KroTripleStruct xyz;
    bool fromXyy = false;  // the file gives xyY (not XYZ)
    std::string sampleId;  // the patch's SAMPLE_ID as the file writes it; empty when none
    int32_t line;         // the patch's line in the file; 0 when not known
    int32_t set;          // the patch's data set (row), from 0
};

// The error of a patch of the chart read from `path`: on the patch's line,
// or with "data set S: " before `text` when the line is not known.
KroInputErrorStruct KROMeasuredPatchError(const std::string& path,
                                          const KroMeasuredPatchStruct& patch,
                                          const std::string& text);

// Reads a measured chart: CGATS (RGB_R RGB_G RGB_B in percent, and XYZ_X
// XYZ_Y XYZ_Z or XYY_X XYY_Y XYY_CAPY) or CSV with a header row (r,g,b
// codes and x,y,Y or X,Y,Z; other columns ignored). XYZ becomes xyY by the
// engine's own conversion. False with `error` (file, line, what is wrong).
// `scaled`, when not null, tells whether a white luminance was applied.
bool KROReadMeasuredChart(const std::string& path, const KroLuminanceOptionsStruct& options,
                          std::vector<KroMeasuredPatchStruct>* patches,
                          KroInputErrorStruct* error, bool* scaled = nullptr);

// A measured file read once: its kind (KROMeasuredFileKind), and of a chart
// its patches (KROReadMeasuredChart) and, of a CGATS file, its keywords in
// the file's order but NUMBER_OF_FIELDS and NUMBER_OF_SETS (what the pages
// name of the instrument and the run).
struct KroMeasuredFileStruct {
    int32_t kind = kKroMeasuredPlain;
    std::vector<KroMeasuredPatchStruct> patches;
    std::vector<std::pair<std::string, std::string>> keywords;
    bool scaled = false;  // a white luminance was applied
};

// Reads the file's text once and tells its kind from it; a chart is then
// parsed from that text. A plain file (the 4913 nodes or the 104 patches)
// is left to its own reader, and so is a file that cannot be read (that
// reader says why): true with kind kKroMeasuredPlain. False with `error`
// when a chart is refused.
bool KROReadMeasuredFile(const std::string& path, const KroLuminanceOptionsStruct& options,
                         KroMeasuredFileStruct* file, KroInputErrorStruct* error);

#endif  // KRO_TOOLS_INPUTS_KRO_MEASURED_CHART_H
