// The refinement's readings: every reading of the panel pooled by the codes
// shown, repeats averaged, and the reading deviation they tell.
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "colour/kro_matrix.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_real_colours.h"
#include "refine/kro_refine_stages.h"

namespace {

// The smallest deviation taken from repeats: identical repeats (exact
// readings) mean "no noise worth smoothing", not a zero variance.
constexpr double kMinRelative = kKroMinDeviation.relative;
constexpr double kMinFloor = kKroMinDeviation.floor;

using KroCodeKey = std::tuple<int32_t, int32_t, int32_t>;

// Running totals for one triple of codes. Keeping the sum and the sum of squares lets the mean and
// the variance come out at the end without storing each reading. The entry refers to its reading
// by index, since the vector of readings may reallocate as it grows.
struct KroSumStruct {
    int32_t reading;  // index in the set
    KroTripleStruct sum;
    KroTripleStruct squares;
};

// The finiteness tests are needed besides the sign tests, because an infinite component would pass
// the comparison with 0.
bool KROValidXyz(const KroTripleStruct& xyz) {
    return std::isfinite(xyz.c0) && std::isfinite(xyz.c1) && std::isfinite(xyz.c2) &&
           xyz.c0 >= 0.0 && xyz.c1 >= 0.0 && xyz.c2 >= 0.0;
}

// Books one reading under the codes shown. Codes seen for the first time append an entry to the
// set, so its readings stand in order of first appearance; later ones only add to the sums and the
// count. The entry's XYZ stays 0 until KROPoolReadings divides the sums, so it must not be read
// before then.
void KROAddReading(const KroCodeStruct& codes, const KroTripleStruct& xyz,
                   std::map<KroCodeKey, KroSumStruct>* sums, KroReadingSetStruct* set) {
    const KroCodeKey key{codes.c0, codes.c1, codes.c2};
    auto found = sums->find(key);
    if (found == sums->end()) {
        const int32_t index = static_cast<int32_t>(set->reading.size());
        set->reading.push_back({codes, {0.0, 0.0, 0.0}, 0});
        found = sums->emplace(key, KroSumStruct{index, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}).first;
    }
    KroSumStruct& s = found->second;
    for (int32_t j = 0; j < 3; ++j) {
        const double v = KROTripleAt(xyz, j);
        KROSetTripleAt(&s.sum, j, KROTripleAt(s.sum, j) + v);
        KROSetTripleAt(&s.squares, j, KROTripleAt(s.squares, j) + v * v);
    }
    set->reading[static_cast<size_t>(s.reading)].count += 1;
    set->readings += 1;
}

// The chart's readings checked and any a hair outside the real colours set
// onto their edge, by the rule the readers of generate and verify apply
// (inputs/kro_real_colours.h) against the panel's white `whiteY`; `edge`
// counts the readings moved.
bool KROSnapChart(const std::vector<KroRefineMeasuredStruct>& measured, const std::string& what,
                  double whiteY, std::vector<KroRefineMeasuredStruct>* out, int32_t* edge,
                  std::string* message) {
    *out = measured;
    const char* names[3] = {"X", "Y", "Z"};
    for (KroRefineMeasuredStruct& m : *out) {
        // Checked first, because the pooling indexes the table's nodes with this number unguarded.
        if (m.node < 0 || m.node >= kKroNodeCount) {
            *message = what + "measured node " + std::to_string(m.node) + " is no table node";
            return false;
        }
        int32_t component = 0;
        // A negative result refuses the reading and names the component at fault, a positive one
        // means it was moved, and 0 leaves it as it was.
        const int32_t moved = KROSnapXyzToEdge(whiteY, &m.xyz, &component);
        if (moved < 0) {
            const double v = KROTripleAt(m.xyz, component);
            char text[200];
            if (std::isfinite(v)) {
                std::snprintf(text, sizeof text,
                              ": %s %.3g is below 0 by more than %.3g (%.3g of the white's Y, "
                              "instrument noise at the edge of the real colours)",
                              names[component], v, KROEdgeFloor(whiteY), kKroEdgeTolerance);
            } else {
                std::snprintf(text, sizeof text, ": X, Y and Z must be finite and not negative");
            }
            *message = what + "measured node " + std::to_string(m.node) + text;
            return false;
        }
        *edge += moved > 0 ? 1 : 0;
    }
    return true;
}

}  // namespace

// Pools in a fixed order: charts are checked, then patches, earlier charts and the current chart
// are added, and last the sums become means and variances. All charts are checked before anything
// is pooled, so a refused reading returns false with no readings in the set.
bool KROPoolReadings(const KroMeasureStruct* measure, const KroLutStruct* lut,
                     const std::vector<KroRefineMeasuredStruct>& measured,
                     const std::vector<KroRefineChartStruct>& earlier, KroReadingSetStruct* set,
                     std::string* message) {
    *set = KroReadingSetStruct();
    const KroTripleStruct& whitePatch = measure->patch[kKroPatchWhite];
    // Patches are held as xyY, so the third component is Y.
    const double whiteY = std::isfinite(whitePatch.c2) ? whitePatch.c2 : 0.0;
    std::vector<KroRefineMeasuredStruct> chart;
    if (!KROSnapChart(measured, "", whiteY, &chart, &set->edgeReadings, message)) {
        return false;
    }
    std::vector<std::vector<KroRefineMeasuredStruct>> earlierCharts(earlier.size());
    for (size_t k = 0; k < earlier.size(); ++k) {
        if (!KROSnapChart(earlier[k].measured, "earlier chart " + std::to_string(k + 1) + ": ",
                          whiteY, &earlierCharts[k], &set->edgeReadings, message)) {
            return false;
        }
    }
    std::map<KroCodeKey, KroSumStruct> sums;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroTripleStruct& v = measure->patch[p];
        KroTripleStruct xyz;
        KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, v.c0, v.c1, v.c2);
        // An unusable patch is left out without an error, unlike a chart reading, which fails the
        // whole call.
        if (KROValidXyz(xyz)) {
            KROAddReading(KROPatchShownCodes(p), xyz, &sums, set);
        }
    }
    for (size_t k = 0; k < earlier.size(); ++k) {
        for (const KroRefineMeasuredStruct& m : earlierCharts[k]) {
            // Looked up in the table that chart was measured through, since refining changes a
            // node's codes. A node shown as (100, 100, 100) then and (102, 100, 100) now gives two
            // separate readings; with unchanged codes it gives one reading of count 2.
            KROAddReading(earlier[k].lut.node[m.node], m.xyz, &sums, set);
        }
    }
    // Maps a node to the index of its pooled reading, with -1 for a node not in the current chart.
    // Nodes with equal codes share one index.
    set->chartReading.assign(kKroNodeCount, -1);
    for (const KroRefineMeasuredStruct& m : chart) {
        KROAddReading(lut->node[m.node], m.xyz, &sums, set);
        set->chartReading[static_cast<size_t>(m.node)] =
            sums[KroCodeKey{lut->node[m.node].c0, lut->node[m.node].c1, lut->node[m.node].c2}]
                .reading;
    }
    // Collected from the map and not from the chart, so the nodes come out ascending and once
    // each, even if the chart lists one twice.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (set->chartReading[static_cast<size_t>(i)] >= 0) {
            set->chartNodes.push_back(i);
        }
    }
    for (const auto& entry : sums) {
        const KroSumStruct& s = entry.second;
        KroReadingStruct& r = set->reading[static_cast<size_t>(s.reading)];
        const double n = static_cast<double>(r.count);
        r.xyz = {s.sum.c0 / n, s.sum.c1 / n, s.sum.c2 / n};
        // A single reading has a mean but tells nothing of the spread, and n - 1 would be 0.
        if (r.count < 2) {
            continue;
        }
        KroRepeatStruct repeat = {r.xyz, {0.0, 0.0, 0.0}, r.count};
        for (int32_t j = 0; j < 3; ++j) {
            const double mean = KROTripleAt(r.xyz, j);
            // Sum of squared deviations from the totals: readings 10 and 12 give 244 - 2 * 11 * 11
            // = 2, and over n - 1 a variance of 2. For nearly equal readings rounding can push the
            // difference below 0, hence the clamp.
            const double spread = KROTripleAt(s.squares, j) - n * mean * mean;
            KROSetTripleAt(&repeat.variance, j, spread > 0.0 ? spread / (n - 1.0) : 0.0);
        }
        set->repeats.push_back(repeat);
    }
    return true;
}

// Variance of a single reading, the two parts added as squares: relative 0.01 and floor 0.02 at
// value 3 give 0.0009 + 0.0004 = 0.0013. For a mean of several readings the caller divides by
// their count.
double KROReadingVariance(const KroReadingDeviationStruct& deviation, double value) {
    const double r = deviation.relative * value;
    return r * r + deviation.floor * deviation.floor;
}

// The repeats' variances fitted by (relative mean)^2 + floor^2: weighted
// least squares in the two squares, each repeat weighing by its degrees of
// freedom over the square of its variance as the previous fit predicts it
// (a few rounds from the default).
KroReadingDeviationStruct KROReadingDeviationOf(const KroReadingSetStruct& set,
                                                const KroRefineParamStruct& params) {
    if (params.deviationGiven) {
        KroReadingDeviationStruct d = params.deviation;
        d.source = kKroDeviationGiven;
        return d;
    }
    int32_t repeated = 0;
    for (const KroRepeatStruct& r : set.repeats) {
        // Counts degrees of freedom, not readings: codes read three times add 2.
        repeated += r.count - 1;
    }
    if (repeated < kKroMinRepeatReadings) {
        return kKroDefaultReadingDeviation;
    }
    // The fit runs on the squares a and b, in which the model is linear.
    double a = kKroDefaultReadingDeviation.relative * kKroDefaultReadingDeviation.relative;
    double b = kKroDefaultReadingDeviation.floor * kKroDefaultReadingDeviation.floor;
    for (int32_t round = 0; round < 4; ++round) {
        double m[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
        double rhs[2] = {0.0, 0.0};
        for (const KroRepeatStruct& r : set.repeats) {
            const double dof = static_cast<double>(r.count - 1);
            for (int32_t j = 0; j < 3; ++j) {
                const double x = KROTripleAt(r.mean, j) * KROTripleAt(r.mean, j);
                const double predicted = a * x + b;
                // A sample variance scatters in proportion to the true variance, so without this
                // weight the bright repeats would dominate and the floor would hardly be
                // determined.
                const double w = dof / (predicted * predicted);
                const double s2 = KROTripleAt(r.variance, j);
                m[0][0] += w * x * x;
                m[0][1] += w * x;
                m[1][1] += w;
                rhs[0] += w * x * s2;
                rhs[1] += w * s2;
            }
        }
        m[1][0] = m[0][1];
        double solved[2];
        // The equations are singular when all the squared means coincide, as one line cannot then
        // be told from another; the values of the round before stand.
        if (!KROSolve2(m, rhs, solved)) {
            break;
        }
        const double na = solved[0];
        const double nb = solved[1];
        // The solve is unconstrained and may return a negative square, which would have no real
        // root.
        a = std::max(kMinRelative * kMinRelative, na);
        b = std::max(kMinFloor * kMinFloor, nb);
        if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) {
            return kKroDefaultReadingDeviation;
        }
    }
    return {std::sqrt(a), std::sqrt(b), kKroDeviationFromReadings};
}
