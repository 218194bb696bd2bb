// For inputs/ and the layers above it (the verification of a measured
// chart) and the tests: the drift of a panel or an instrument across a
// chart, fitted to the chart's repeated readings of white and taken out of
// every reading.
//
// A chart that reads white more than once (the verification chart reads
// it at its start, middle and end, the refinement chart 21 times) tells
// how the white's luminance moved while it was read. The fit is a straight
// line of the white's Y against the reading's row (least squares): it
// passes through the mean of the white readings at their mean row, so the
// chart is scaled to the mean of its white readings, and each reading is
// scaled by the mean over the line's value at its row. A drift is taken as
// a change of luminance alone: X, Y and Z are scaled together and the
// chromaticity stays as read.
#ifndef KRO_TOOLS_INPUTS_KRO_WHITE_DRIFT_H
#define KRO_TOOLS_INPUTS_KRO_WHITE_DRIFT_H

#include <cstdint>
#include <string>
#include <vector>

#include "inputs/kro_measured_chart.h"

// What the fit found.
struct KroWhiteDriftStruct {
    int32_t readings = 0;  // readings of white (codes 4095, 4095, 4095)
    // Whether the readings were corrected: two readings of white or more,
    // each of Y above 0, and the line above 0 at every row.
    bool corrected = false;
    double meanY = 0.0;  // the mean of the white readings' Y (as read)
    // The line's change from the chart's first row to its last, in percent
    // of the mean; the white readings' spread (largest Y less smallest), in
    // percent of the mean. 0 when not corrected.
    double changePercent = 0.0;
    double spreadPercent = 0.0;
    // Why the readings were left as read though white was read more than
    // once (empty otherwise).
    std::string refused;
};

// Fits the drift to the readings of white in `patches` (their order the
// reading order) and, when it can, scales every reading (XYZ and the Y of
// xyY) to the mean of the white readings. With fewer than two readings of
// white the patches stay bit for bit as they are.
void KROCorrectWhiteDrift(std::vector<KroMeasuredPatchStruct>* patches, KroWhiteDriftStruct* drift);

// The note on the drift for standard error: "<path>: white read 3 times,
// drift +2.00 % across the chart (spread 2.00 %), every reading scaled to
// their mean"; empty when white was read once or not at all.
std::string KROWhiteDriftLine(const std::string& path, const KroWhiteDriftStruct& drift);

#endif  // KRO_TOOLS_INPUTS_KRO_WHITE_DRIFT_H
