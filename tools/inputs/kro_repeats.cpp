// Repeated readings of a patch averaged in XYZ, and how far they spread.
#include "inputs/kro_repeats.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_standard_input.h"

namespace {

// Merges rows with the same codes into one patch and measures how far its readings lie apart. Rows
// are grouped by codes, a white is chosen for the colour differences, and each group is replaced
// by its mean while the summary collects counts and spreads. The summary is later turned into
// report lines, together with the notes that earlier steps left in it. The averaging step must
// therefore be given the summary with those notes already set.
std::string KROPatchName(const KroMeasuredPatchStruct& p) {
    const std::string codes = "codes " + std::to_string(p.codes.c0) + ", " +
                              std::to_string(p.codes.c1) + ", " + std::to_string(p.codes.c2);
    return p.line > 0 ? "line " + std::to_string(p.line) + ", " + codes
                      : "data set " + std::to_string(p.set + 1) + ", " + codes;
}

}  // namespace

void KROAverageRepeats(std::vector<KroMeasuredPatchStruct>* patches,
                       KroRepeatSummaryStruct* summary) {
    // Saved across the reset below, which clears the counts and lists of an earlier use but would
    // also wipe these notes.
    const std::string edgeNote = summary->edgeNote;
    const std::string depthNote = summary->depthNote;
    const std::string unitNote = summary->unitNote;
    *summary = KroRepeatSummaryStruct();
    summary->edgeNote = edgeNote;
    summary->depthNote = depthNote;
    summary->unitNote = unitNote;
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    std::map<Key, std::vector<size_t>> rowsOf;
    // The map sorts by codes, so this list keeps the order in which patches first appear, and the
    // averaged chart follows it.
    std::vector<Key> order;
    for (size_t r = 0; r < patches->size(); ++r) {
        const KroCodeStruct& c = (*patches)[r].codes;
        const Key key = std::make_tuple(c.c0, c.c1, c.c2);
        // Looking up a new key creates an empty list, so an empty list means the codes are seen
        // for the first time.
        std::vector<size_t>& rows = rowsOf[key];
        if (rows.empty()) {
            order.push_back(key);
        }
        rows.push_back(r);
    }
    // As many keys as rows means no repeats. The patches are left exactly as read, and an empty
    // chart also ends here.
    if (order.size() == patches->size()) {
        return;
    }
    // The white the spreads are taken against: the white's readings
    // averaged, or the brightest reading.
    KroTripleStruct white = {0.0, 0.0, 0.0};
    const auto whiteRows = rowsOf.find(std::make_tuple(4095, 4095, 4095));
    if (whiteRows != rowsOf.end()) {
        for (size_t r : whiteRows->second) {
            white.c0 = white.c0 + (*patches)[r].xyz.c0;
            white.c1 = white.c1 + (*patches)[r].xyz.c1;
            white.c2 = white.c2 + (*patches)[r].xyz.c2;
        }
        const double n = static_cast<double>(whiteRows->second.size());
        white = KroTripleStruct{white.c0 / n, white.c1 / n, white.c2 / n};
    } else {
        // Starts from a Y of 0, so a chart with no luminance above 0 leaves the white at zero,
        // which the next test rejects.
        for (const KroMeasuredPatchStruct& p : *patches) {
            if (p.xyz.c1 > white.c1) {
                white = p.xyz;
            }
        }
    }
    // The colour difference divides by each component of the white, so all three must be above 0.
    // Otherwise the patches are still averaged but their spread is unknown.
    const bool whiteUsable = white.c0 > 0.0 && white.c1 > 0.0 && white.c2 > 0.0;
    std::vector<KroMeasuredPatchStruct> averaged;
    averaged.reserve(order.size());
    for (const Key& key : order) {
        const std::vector<size_t>& rows = rowsOf[key];
        // A copy of the first reading, so the averaged patch keeps that reading's id, line and
        // codes; only its colour values are replaced.
        KroMeasuredPatchStruct first = (*patches)[rows[0]];
        if (rows.size() == 1) {
            averaged.push_back(first);
            continue;
        }
        KroTripleStruct sum = {0.0, 0.0, 0.0};
        for (size_t r : rows) {
            sum.c0 = sum.c0 + (*patches)[r].xyz.c0;
            sum.c1 = sum.c1 + (*patches)[r].xyz.c1;
            sum.c2 = sum.c2 + (*patches)[r].xyz.c2;
        }
        const double n = static_cast<double>(rows.size());
        // The mean is taken in XYZ because light adds up linearly there; a mean of x and y would
        // ignore how bright each reading was. The xyY is then derived from the mean.
        first.xyz = KroTripleStruct{sum.c0 / n, sum.c1 / n, sum.c2 / n};
        KROXyzToXyy(&first.xyy, first.xyz.c0, first.xyz.c1, first.xyz.c2);
        // NaN stands for an unknown spread, which keeps it apart from 0, the spread of identical
        // readings.
        double spread = whiteUsable ? 0.0 : std::nan("");
        // Each pair is compared once: three readings give 0-1, 0-2 and 1-2 when the limit allows.
        // The limit on `a` stops the work from growing with the square of a long series, and pairs
        // wholly beyond it are not compared.
        for (size_t a = 0; whiteUsable && a < rows.size() && a < kKroRepeatSpreadReadings; ++a) {
            for (size_t b = a + 1; b < rows.size(); ++b) {
                const double d = KRODeltaE2000(&white, &(*patches)[rows[a]].xyz,
                                               &(*patches)[rows[b]].xyz);
                // A NaN difference is taken over and then stays, since no number compares as
                // greater than NaN. One failed comparison thus makes the whole spread unknown.
                if (d > spread || std::isnan(d)) {
                    spread = d;
                }
            }
        }
        ++summary->repeated;
        summary->readings += static_cast<int32_t>(rows.size());
        // The first repeated patch is taken whatever its spread, so `widest` is set. Later, NaN
        // needs its own test because it is not greater than anything; once taken it is not
        // replaced, so one unknown spread makes the overall figure unknown.
        if (summary->repeated == 1 || spread > summary->largestSpread ||
            (std::isnan(spread) && !std::isnan(summary->largestSpread))) {
            summary->largestSpread = spread;
            summary->widest = first;
        }
        // An unknown spread fails this comparison and raises no warning. The two lists grow
        // together, so one index serves both.
        if (spread > kKroRepeatSpreadWarning) {
            summary->wide.push_back(first);
            summary->wideSpread.push_back(spread);
        }
        averaged.push_back(first);
    }
    *patches = std::move(averaged);
}

std::vector<std::string> KRORepeatLines(const std::string& path,
                                        const KroRepeatSummaryStruct& summary) {
    std::vector<std::string> lines;
    // The notes go out before the test for repeats, since a chart without any may still have had
    // readings moved.
    if (!summary.edgeNote.empty()) {
        lines.push_back("warning: " + summary.edgeNote);
    }
    if (!summary.depthNote.empty()) {
        lines.push_back(summary.depthNote);
    }
    if (!summary.unitNote.empty()) {
        lines.push_back("warning: " + summary.unitNote);
    }
    if (summary.repeated == 0) {
        return lines;
    }
    const std::string name = KROEscapedText(KROInputShownName(path));
    char spread[64];
    // Has to be told apart before formatting, or the line would show "nan" as if it were a
    // measured spread.
    if (std::isnan(summary.largestSpread)) {
        std::snprintf(spread, sizeof spread, "spread unknown (no LittleCMS or no white)");
    } else {
        std::snprintf(spread, sizeof spread, "largest spread %.2f dE2000", summary.largestSpread);
    }
    // The patch named is the one with the largest spread, placed by the line or data set of its
    // first reading.
    lines.push_back(name + ": " + std::to_string(summary.repeated) +
                    (summary.repeated == 1 ? " patch" : " patches") +
                    " measured more than once (" + std::to_string(summary.readings) +
                    " readings), averaged in XYZ; " + spread + " (" +
                    KROPatchName(summary.widest) + ")");
    // Each wide patch gets its own warning, read from the two lists at the same index, in the
    // order the patches first appear in the chart.
    for (size_t k = 0; k < summary.wide.size(); ++k) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f dE2000", summary.wideSpread[k]);
        lines.push_back("warning: " + name + ": " + KROPatchName(summary.wide[k]) +
                        ": its readings spread " + text + ", more than " +
                        std::to_string(static_cast<int>(kKroRepeatSpreadWarning)) +
                        ": did the instrument or the panel move?");
    }
    return lines;
}
