// For interchange/ and the layers above it (the patches and simulate
// operations, kro simulate's chart form), the tests and the benchmarks.
// Patch charts: the patches put on screen to be measured, written as CSV or
// as a .ti1 file, and a chart measured on a virtual panel written as a .ti3
// file. The measured charts are read back by inputs/kro_measured_chart.h.
//
// Two charts: the measurement chart, the 104 patches of a measurement set
// in the engine's patch order, at the codes a display shows them at
// (KROPatchShownCodes); and the verification chart, table nodes only, so
// that each patch's golden target is a golden entry as given.
//
// Codes are 12-bit (0..4095). In CGATS files a code is RGB in percent of
// 4095, as display measurement software takes and writes it.
#ifndef KRO_TOOLS_INTERCHANGE_KRO_CHARTS_H
#define KRO_TOOLS_INTERCHANGE_KRO_CHARTS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/kro_layout.h"
#include "engine/kro_types.h"

// One patch of a chart: the codes shown and what the patch is for.
struct KroChartPatchStruct {
    KroCodeStruct codes;
    const char* role;
    // A chart shown through a table: `codes` are the table's entry at the
    // table node `node`, which the file keeps (SAMPLE_ID "node-R-G-B" in
    // CGATS, a column "node" in CSV) for the readers to map back.
    bool hasNode = false;
    KroCodeStruct node = {0, 0, 0};
};

// The 104 patches in patch order; roles "grid", "ramp", "step-group",
// "corner-set" (kKroPatchRole*).
std::vector<KroChartPatchStruct> KROMeasureChart();

// The verification chart, 101 table nodes: the 17 gray nodes from black to
// white ("gray"), the three primaries and three secondaries at axis indices
// 4, 8, 12 and 16 ("primary", "secondary"), and the 60 nodes of axis indices
// {2, 6, 10, 14} in every channel that are not gray ("spread"); and white
// read again at the chart's start, middle (after the 50th node) and end
// ("repeat"), 104 rows in all, so that the verification fits the drift of
// the white across the chart (inputs/kro_white_drift.h).
constexpr int32_t kKroVerifyChartNodes = 101;
constexpr int32_t kKroVerifyChartRows = 104;
std::vector<KroChartPatchStruct> KROVerifyChart();

// The refinement chart of `rows`, the table nodes the refinement reads, row
// by row (KRORefineChartRows of refine/kro_refine_chart.h: its nodes in node
// order and repeated readings of white, black and the two darkest grays
// spread through it), each at its own codes: "repeat" where `repeated`
// says the row reads a node again, else "gray" for a gray node and
// "lattice" for the others. `repeated` holds one flag per row.
std::vector<KroChartPatchStruct> KRORefineChart(const std::vector<int32_t>& rows,
                                                const std::vector<bool>& repeated);

// The codes a panel is shown for chart codes through `lut`: a node's codes
// get the node's entry (as kro simulate shows every node), other codes the
// table's tetrahedral lookup.
KroCodeStruct KROChartCodesThroughTable(const KroLutStruct& lut, const KroCodeStruct& codes);

// The chart as CSV: a header line "index,r,g,b,role", then one line per
// patch, CR LF line ends.
std::string KROChartCsvText(const std::vector<KroChartPatchStruct>& chart);

// The chart as a CGATS .ti1 file: SAMPLE_ID (1 for the first patch) and
// RGB_R, RGB_G, RGB_B in percent of 4095 (six decimals), under `title`;
// each of `keywords` (name, value) a keyword of the header after
// ORIGINATOR, its value quoted.
std::string KROChartTi1Text(const std::vector<KroChartPatchStruct>& chart, const std::string& title,
                            const std::vector<std::pair<std::string, std::string>>& keywords = {});

// The chart measured, as a display instrument's .ti3 file: XYZ normalised
// to white Y = 100 (six decimals), with the white patch's absolute XYZ as
// LUMINANCE_XYZ_CDM2. `xyz` holds each patch's absolute XYZ. False with
// `message` when the chart has no white patch (4095, 4095, 4095) or the
// white's Y is not above 0. A patch shown through a table keeps its node as
// SAMPLE_ID (KRONodeSampleId), and its white is the white node's.
bool KROChartTi3Text(const std::vector<KroChartPatchStruct>& chart, const std::vector<KroTripleStruct>& xyz,
                     const std::string& title, std::string* text, std::string* message);

// 100 code / 4095.
double KROCodePercent(int32_t code);

#endif  // KRO_TOOLS_INTERCHANGE_KRO_CHARTS_H
