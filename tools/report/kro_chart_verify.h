// For the kro tool's sources, its tests, fuzz targets and benchmarks.
// Verification of a measured chart of any number of patches against the
// golden set: for the kro verify command and the tests.
//
// A patch's expected colour is the golden target of its node when its
// codes are a node's codes; between nodes, the tetrahedral interpolation of
// the golden XYZ of the cell's nodes: the cell cut into six tetrahedra
// along its diagonal, as the table lookup cuts it, each channel's fraction
// taken between its nodes' own codes (the last cell, 3840 to 4095, is 255
// codes wide: the golden white is the colour at 4095). Golden luminances
// are scaled to the measured white (the chart must hold white, codes 4095,
// 4095, 4095), and each patch's CIEDE2000 is taken through LittleCMS in
// CIELAB relative to the golden white chromaticity at the measured white's
// luminance, as the 4913-node verification does.
#ifndef KRO_REPORT_KRO_CHART_VERIFY_H
#define KRO_REPORT_KRO_CHART_VERIFY_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "report/kro_report.h"

struct KroChartVerifyFigures {
    // Per patch, in the file's order.
    std::vector<KroCodeStruct> codes;
    std::vector<int32_t> atNode;              // 1 when the codes are a node's codes
    std::vector<KroTripleStruct> expectedXyz;  // golden, luminance scaled
    std::vector<KroTripleStruct> measuredXyz;
    std::vector<KroTripleStruct> expectedXyy;
    std::vector<KroTripleStruct> measuredXyy;
    std::vector<double> delta;               // CIEDE2000
    KroTripleStruct whiteReference;          // the CIELAB white, XYZ
    KroDeltaStats stats;                     // of delta
    int32_t maxPatch;                        // index of the largest difference
    int32_t whitePatch;                      // index of the (first) white patch
    double whiteDelta;
    double scale;                            // measured white Y / golden white Y
    KroVerifyLimits criteria;
    bool pass;                               // every figure within its limit
};

// The golden XYZ at a code triple: the node's own when the codes are a
// node's, else the tetrahedral interpolation between the cell's nodes.
KroTripleStruct KROGoldenXyzAt(const KroGoldenStruct* golden, const KroCodeStruct& codes);

// The figures of a measured chart. False with `message` (naming the patch's
// file and line) when a measured colour is not finite or has a negative Y,
// the chart holds no white patch, or the white's Y is not above 0.
bool KROChartVerifyFiguresOf(const KroGoldenStruct* golden,
                             const std::vector<KroMeasuredPatchStruct>& patches,
                             const std::string& path, KroVerifyLimits criteria,
                             KroChartVerifyFigures* figures, std::string* message);

// "verify: 101 patches, mean dE2000 0.412, max 2.104 at (1024, 0, 4095),
// white 0.301: pass (limits 1, 3, 1)"
std::string KROChartVerifySummary(const KroChartVerifyFigures& figures);

// The verification report of a chart: one self-contained HTML page.
std::string KRORenderChartVerifyReport(const KroChartVerifyFigures& figures,
                                       const KroReportSources& sources);

#endif  // KRO_REPORT_KRO_CHART_VERIFY_H
