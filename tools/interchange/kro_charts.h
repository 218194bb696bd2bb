// For the kro tool's sources, its tests, fuzz targets and benchmarks.
// Patch charts: the patches put on screen to be measured, written as CSV or
// as a .ti1 file, and the measured charts read back from an instrument's
// file (CGATS such as .ti3, or CSV with a header row).
//
// Two charts: the measurement chart, the 104 patches of a measurement set
// in the engine's patch order, at the codes a display shows them at
// (KROPatchShownCodes); and the verification chart, table nodes only, so
// that each patch's golden target is a golden entry as given.
//
// Codes are 12-bit (0..4095). In CGATS files a code is RGB in percent of
// 4095, as display measurement software takes and writes it; read back, a
// percentage gives the nearest 12-bit code.
#ifndef KRO_INTERCHANGE_KRO_CHARTS_H
#define KRO_INTERCHANGE_KRO_CHARTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_layout.h"
#include "engine/kro_types.h"

// One patch of a chart: the codes shown and what the patch is for.
struct KroChartPatch {
    KroCodeStruct codes;
    const char* role;
};

// The 104 patches in patch order; roles "grid", "ramp", "step-group",
// "corner-set" (kKroPatchRole*).
std::vector<KroChartPatch> KROMeasureChart();

// The verification chart, 101 table nodes: the 17 gray nodes from black to
// white ("gray"), the three primaries and three secondaries at axis indices
// 4, 8, 12 and 16 ("primary", "secondary"), and the 60 nodes of axis indices
// {2, 6, 10, 14} in every channel that are not gray ("spread").
std::vector<KroChartPatch> KROVerifyChart();

// The refinement chart for kro refine, in the rows of KRORefineChartRows:
// its table nodes in node order (today the 5 x 5 x 5 sub-lattice of axis
// indices 0, 4, 8, 12 and 16, "lattice", and the 17 gray nodes, "gray",
// black and white included: 137 nodes) and 16 repeated readings of white,
// black and the two darkest grays spread through it ("repeat").
std::vector<KroChartPatch> KRORefineChart();

// The chart as CSV: a header line "index,r,g,b,role", then one line per
// patch, CR LF line ends.
std::string KROChartCsvText(const std::vector<KroChartPatch>& chart);

// The chart as a CGATS .ti1 file: SAMPLE_ID (1 for the first patch) and
// RGB_R, RGB_G, RGB_B in percent of 4095 (six decimals), under `title`.
std::string KROChartTi1Text(const std::vector<KroChartPatch>& chart, const std::string& title);

// The chart measured, as a display instrument's .ti3 file: XYZ normalised
// to white Y = 100 (six decimals), with the white patch's absolute XYZ as
// LUMINANCE_XYZ_CDM2. `xyz` holds each patch's absolute XYZ. False with
// `message` when the chart has no white patch (4095, 4095, 4095) or the
// white's Y is not above 0.
bool KROChartTi3Text(const std::vector<KroChartPatch>& chart, const std::vector<KroTripleStruct>& xyz,
                     const std::string& title, std::string* text, std::string* message);

// 100 code / 4095.
double KROCodePercent(int32_t code);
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
struct KroLuminanceOptions {
    bool hasWhiteLuminance = false;
    double whiteLuminance = 0.0;
    // True when luminances must be absolute (a measurement set): a file that
    // says it is normalised and gives no white luminance is refused.
    bool needAbsolute = false;
};

// One measured patch of a chart file.
struct KroMeasuredPatch {
    KroCodeStruct codes;   // 12-bit codes
    KroTripleStruct xyy;   // measured xyY, Y absolute when the file or the options allow
    std::string where;     // "<path>: line N: " of the patch, for error texts
};

// Reads a measured chart: CGATS (RGB_R RGB_G RGB_B in percent, and XYZ_X
// XYZ_Y XYZ_Z or XYY_X XYY_Y XYY_CAPY) or CSV with a header row (r,g,b
// codes and x,y,Y or X,Y,Z; other columns ignored). XYZ becomes xyY by the
// engine's own conversion. False with `message` (file, line, what is wrong).
// `scaled`, when not null, tells whether a white luminance was applied.
bool KROReadMeasuredChart(const std::string& path, const KroLuminanceOptions& options,
                          std::vector<KroMeasuredPatch>* patches, std::string* message,
                          bool* scaled = nullptr);

// A measurement set from any measurement file: the plain file of 104 lines
// x,y,Y as the CSV readers read it (its Y multiplied by L / 100 when a white
// luminance is given), or a measured chart holding every patch of the
// measurement chart, in any order (other patches ignored). Checked as the
// engine expects; `message` names the file and the line of the patch.
bool KROReadMeasurementFile(const std::string& path, const KroLuminanceOptions& options,
                            KroMeasureStruct* measure, std::string* message);

// The --white-luminance option of the commands that read a measurement set.
bool KROParseWhiteLuminance(const std::string& text, KroLuminanceOptions* options,
                            std::string* message);

#endif  // KRO_INTERCHANGE_KRO_CHARTS_H
