// For inputs/ and the layers above it (the readers of measured charts and
// the commands that take them: generate, report, verify, refine's
// measurement set): repeated readings of one patch averaged.
#ifndef KRO_TOOLS_INPUTS_KRO_REPEATS_H
#define KRO_TOOLS_INPUTS_KRO_REPEATS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inputs/kro_measured_chart.h"

// The spread (CIEDE2000) above which a patch's readings disagree as an
// instrument that moved or a panel that drifted: a warning names it.
constexpr double kKroRepeatSpreadWarning = 1.0;

// The readings of one patch each reading is compared with for its spread:
// every pair of a patch read up to this many times; each further reading
// against the first ones only, so that a chart of any patches (up to the
// bound of a chart) costs at most this many colour differences a reading.
constexpr size_t kKroRepeatSpreadReadings = 64;

// What averaging found.
struct KroRepeatSummaryStruct {
    int32_t repeated = 0;         // patches read more than once
    int32_t readings = 0;         // their readings, all together
    double largestSpread = 0.0;   // the largest spread of one patch (CIEDE2000)
    KroMeasuredPatchStruct widest = {};  // the patch of that spread (its first reading)
    // The patches whose spread is above kKroRepeatSpreadWarning, and theirs.
    std::vector<KroMeasuredPatchStruct> wide;
    std::vector<double> wideSpread;
    // The note of KROSnapToRealColours on readings moved onto the edge of
    // the real colours (empty when none was).
    std::string edgeNote;
    // The note on a chart read at another depth than 12 bits (empty at 12).
    std::string depthNote;
    // The warning on a plain file whose white reads exactly 100: values
    // normalised to white Y = 100 rather than cd/m2? (empty otherwise).
    std::string unitNote;
};

// Replaces the readings of the same codes by one: their XYZ averaged (the
// sum in file order divided by their count), converted to xyY as the
// readers convert, at the place and line of the first. A patch read once
// keeps its reading bit for bit. A patch's spread is the largest CIEDE2000
// between two of its readings (of a patch read more than
// kKroRepeatSpreadReadings times, between one of its first
// kKroRepeatSpreadReadings readings and any other), CIELAB against the
// white (codes 4095, 4095, 4095) averaged, or the brightest reading when
// there is no white; NaN without LittleCMS.
void KROAverageRepeats(std::vector<KroMeasuredPatchStruct>* patches,
                       KroRepeatSummaryStruct* summary);

// The note on repeated readings for standard error, one line each:
// "<path>: 3 patches measured more than once (7 readings), averaged in
// XYZ; largest spread 0.42 dE2000 (line 66, codes 4095, 4095, 4095)", then a
// warning per patch above the bound; first the warning of readings moved
// onto the edge of the real colours, and the note on the depth read.
// Empty when there is none of them.
std::vector<std::string> KRORepeatLines(const std::string& path,
                                        const KroRepeatSummaryStruct& summary);

#endif  // KRO_TOOLS_INPUTS_KRO_REPEATS_H
