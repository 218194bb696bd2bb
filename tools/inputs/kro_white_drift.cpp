// The drift across a chart, fitted to its readings of white.
#include "inputs/kro_white_drift.h"

#include <cmath>
#include <cstdio>

#include "inputs/kro_input_error.h"
#include "inputs/kro_standard_input.h"

namespace {

// All three channels must match exactly: codes one step off, such as 4095, 4095, 4094, do not
// count as white and stay out of the fit.
bool KROIsWhiteReading(const KroMeasuredPatchStruct& p) {
    return p.codes.c0 == 4095 && p.codes.c1 == 4095 && p.codes.c2 == 4095;
}

}  // namespace

// Every check comes before the first patch is changed, so a refusal leaves all patches as read.
// Example: five rows with white at rows 0, 2 and 4 reading Y 99, 100 and 101 give mean row 2, mean
// Y 100, sxy 4, sxx 8 and slope 0.5. The line runs from 99 to 101, row 0 is multiplied by 100/99,
// and change and spread are both 2 %.
void KROCorrectWhiteDrift(std::vector<KroMeasuredPatchStruct>* patches, KroWhiteDriftStruct* drift) {
    *drift = KroWhiteDriftStruct();
    std::vector<size_t> rows;
    for (size_t r = 0; r < patches->size(); ++r) {
        if (KROIsWhiteReading((*patches)[r])) {
            rows.push_back(r);
        }
    }
    drift->readings = static_cast<int32_t>(rows.size());
    if (rows.size() < 2) {
        return;
    }
    double sumRow = 0.0;
    double sumY = 0.0;
    double lowY = (*patches)[rows[0]].xyz.c1;
    double highY = lowY;
    for (size_t r : rows) {
        const double y = (*patches)[r].xyz.c1;
        // The negated comparison also refuses a NaN, which would otherwise spread through the sums
        // into every patch.
        if (!(y > 0.0) || !std::isfinite(y)) {
            drift->refused = "a reading of white has no Y above 0";
            return;
        }
        sumRow = sumRow + static_cast<double>(r);
        sumY = sumY + y;
        lowY = y < lowY ? y : lowY;
        highY = y > highY ? y : highY;
    }
    const double n = static_cast<double>(rows.size());
    const double meanRow = sumRow / n;
    const double meanY = sumY / n;
    double sxy = 0.0;
    double sxx = 0.0;
    for (size_t r : rows) {
        const double dr = static_cast<double>(r) - meanRow;
        sxy = sxy + dr * ((*patches)[r].xyz.c1 - meanY);
        sxx = sxx + dr * dr;
    }
    // The rows are distinct, so sxx is above 0 with two readings or more.
    const double slope = sxy / sxx;
    auto lineAt = [&](size_t r) { return meanY + slope * (static_cast<double>(r) - meanRow); };
    const double first = lineAt(0);
    const double last = lineAt(patches->size() - 1);
    // A straight line above 0 at both ends is above 0 at every row between, so the division by
    // lineAt(r) below needs no check of its own. Whites of 100 and 40 at rows 0 and 1 of three
    // rows would give -20 at row 2 and are refused here.
    if (!(first > 0.0) || !(last > 0.0) || !std::isfinite(slope)) {
        drift->refused = "the white's luminance fitted across the chart falls to 0";
        return;
    }
    drift->meanY = meanY;
    for (size_t r = 0; r < patches->size(); ++r) {
        KroMeasuredPatchStruct& p = (*patches)[r];
        const double factor = meanY / lineAt(r);
        p.xyz = KroTripleStruct{p.xyz.c0 * factor, p.xyz.c1 * factor, p.xyz.c2 * factor};
        // Only Y changes in xyY: a factor common to X, Y and Z cancels out of x and y.
        p.xyy.c2 = p.xyy.c2 * factor;
    }
    drift->corrected = true;
    drift->changePercent = (last - first) / meanY * 100.0;
    drift->spreadPercent = (highY - lowY) / meanY * 100.0;
}

std::string KROWhiteDriftLine(const std::string& path, const KroWhiteDriftStruct& drift) {
    if (drift.readings < 2) {
        return std::string();
    }
    const std::string name = KROEscapedText(KROInputShownName(path));
    if (!drift.corrected) {
        return "warning: " + name + ": white read " + std::to_string(drift.readings) +
               " times, the readings left as read: " + drift.refused;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "white read %d times, drift %+.2f %% across the chart (spread %.2f %%), "
                  "every reading scaled to their mean",
                  static_cast<int>(drift.readings), drift.changePercent, drift.spreadPercent);
    return name + ": " + text;
}
