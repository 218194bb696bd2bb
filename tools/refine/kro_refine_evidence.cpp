// The refinement's measured evidence: every chart node read through two or
// more tables, compared as read, so that what was measured outranks what
// the model predicts.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_stages.h"

namespace {

// How many deviations of the difference of two readings' errors make it
// measured, not noise.
constexpr double kEvidenceDeviations = 2.0;

using KroCodeKey = std::tuple<int32_t, int32_t, int32_t>;

// One chart as read: per node, the CIEDE2000 of its reading against its
// target (the golden colour scaled to the chart's own white) and the
// deviation of that CIEDE2000 the reading's noise makes.
struct KroChartErrorStruct {
    bool valid = false;             // the chart holds white
    std::vector<double> error;      // per node, NaN where not read
    std::vector<double> deviation;  // per node
};

KroChartErrorStruct KROChartErrorOf(const KroRefineRunStruct& run,
                                    const std::map<KroCodeKey, int32_t>& index,
                                    const std::vector<KroRefineMeasuredStruct>& chart,
                                    const KroLutStruct& table,
                                    const KroReadingDeviationStruct& deviation) {
    KroChartErrorStruct out;
    auto readingOf = [&](int32_t node) -> const KroReadingStruct* {
        const KroCodeStruct& c = table.node[node];
        const auto found = index.find(KroCodeKey{c.c0, c.c1, c.c2});
        return found == index.end() ? nullptr
                                    : &run.set.reading[static_cast<size_t>(found->second)];
    };
    const KroReadingStruct* whiteReading = readingOf(kKroWhiteNode);
    bool haveWhite = false;
    for (const KroRefineMeasuredStruct& m : chart) {
        haveWhite = haveWhite || m.node == kKroWhiteNode;
    }
    if (!haveWhite || whiteReading == nullptr || !(whiteReading->xyz.c1 > 0.0)) {
        return out;
    }
    const double whiteY = whiteReading->xyz.c1;
    const KroTripleStruct& gw = run.golden->node[kKroWhiteNode];
    const KroTripleStruct white = KROXyzOfXyy({gw.c0, gw.c1, whiteY});
    out.valid = true;
    out.error.assign(kKroNodeCount, std::nan(""));
    out.deviation.assign(kKroNodeCount, 0.0);
    for (const KroRefineMeasuredStruct& m : chart) {
        const KroReadingStruct* r = readingOf(m.node);
        if (r == nullptr) {
            continue;
        }
        const KroTripleStruct& g = run.golden->node[m.node];
        const KroTripleStruct target =
            KROXyzOfXyy({g.c0, g.c1, g.c2 * (whiteY / run.goldenWhiteY)});
        out.error[static_cast<size_t>(m.node)] = KRODeltaE2000(&white, &r->xyz, &target);
        out.deviation[static_cast<size_t>(m.node)] =
            KROReadingErrorDeviation(deviation, r->xyz, r->count, white);
    }
    return out;
}

}  // namespace

// The CIEDE2000 one reading's noise makes at `xyz` (averaged over `count`
// readings): a deviation's move along each component, summed in
// quadrature.
double KROReadingErrorDeviation(const KroReadingDeviationStruct& d, const KroTripleStruct& xyz,
                                int32_t count, const KroTripleStruct& white) {
    double sum = 0.0;
    for (int32_t j = 0; j < 3; ++j) {
        const double v = std::sqrt(KROReadingVariance(d, std::max(0.0, KROTripleAt(xyz, j))) /
                                   static_cast<double>(std::max(1, count)));
        KroTripleStruct moved = xyz;
        KROSetTripleAt(&moved, j, KROTripleAt(xyz, j) + v);
        const double e = KRODeltaE2000(&white, &xyz, &moved);
        sum += e * e;
    }
    return std::sqrt(sum);
}

namespace {

// Every reading's index by the codes read.
std::map<KroCodeKey, int32_t> KROReadingIndexOf(const KroReadingSetStruct& set) {
    std::map<KroCodeKey, int32_t> index;
    for (size_t k = 0; k < set.reading.size(); ++k) {
        const KroCodeStruct& c = set.reading[k].codes;
        index.emplace(KroCodeKey{c.c0, c.c1, c.c2}, static_cast<int32_t>(k));
    }
    return index;
}

// Node by node: the table that measured best there, when lut's codes
// measured worse than it by more than the noise of both readings.
void KROBestMeasured(const KroLutStruct& lut, const std::vector<KroRefineChartStruct>& earlier,
                     const KroChartErrorStruct& newest,
                     const std::vector<KroChartErrorStruct>& charts, KroEvidenceStruct* out) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const double own = newest.error[static_cast<size_t>(i)];
        if (std::isnan(own)) {
            continue;
        }
        double bestError = own;
        for (size_t k = 0; k < charts.size(); ++k) {
            if (!charts[k].valid || KROSameCodes(earlier[k].lut.node[i], lut.node[i])) {
                continue;
            }
            const double e = charts[k].error[static_cast<size_t>(i)];
            const double d = std::sqrt(newest.deviation[static_cast<size_t>(i)] *
                                           newest.deviation[static_cast<size_t>(i)] +
                                       charts[k].deviation[static_cast<size_t>(i)] *
                                           charts[k].deviation[static_cast<size_t>(i)]);
            if (!std::isnan(e) && own - e > kEvidenceDeviations * d && e < bestError) {
                bestError = e;
                out->best[static_cast<size_t>(i)] = static_cast<int32_t>(k);
            }
        }
    }
}

// The chart against the chart through the table before (`previous`), over
// the nodes both read: mean, max and white, each beyond the noise of its
// readings.
void KROCompareWithBefore(const KroChartErrorStruct& newest, const KroChartErrorStruct& before,
                          int32_t previous, KroEvidenceStruct* out) {
    double sumNew = 0.0;
    double sumOld = 0.0;
    double variance = 0.0;
    double maxNew = 0.0;
    double maxOld = 0.0;
    double maxDeviation = 0.0;
    int32_t count = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const size_t at = static_cast<size_t>(i);
        if (std::isnan(newest.error[at]) || std::isnan(before.error[at])) {
            continue;
        }
        if (before.error[at] - newest.error[at] >
            kEvidenceDeviations * std::sqrt(newest.deviation[at] * newest.deviation[at] +
                                            before.deviation[at] * before.deviation[at])) {
            out->newestBetter[at] = 1;
        }
        sumNew += newest.error[at];
        sumOld += before.error[at];
        const double v =
            newest.deviation[at] * newest.deviation[at] + before.deviation[at] * before.deviation[at];
        variance += v;
        maxNew = std::max(maxNew, newest.error[at]);
        maxOld = std::max(maxOld, before.error[at]);
        maxDeviation = std::max(maxDeviation, std::sqrt(v));
        ++count;
    }
    if (count == 0) {
        return;
    }
    const double n = static_cast<double>(count);
    const size_t w = static_cast<size_t>(kKroWhiteNode);
    out->compared = true;
    out->previous = previous;
    out->newestMean = sumNew / n;
    out->beforeMean = sumOld / n;
    out->newestMax = maxNew;
    out->beforeMax = maxOld;
    out->newestWhite = newest.error[w];
    out->beforeWhite = before.error[w];
    const double whiteDeviation = std::sqrt(newest.deviation[w] * newest.deviation[w] +
                                            before.deviation[w] * before.deviation[w]);
    out->worse =
        out->newestMean - out->beforeMean > kEvidenceDeviations * std::sqrt(variance) / n ||
        maxNew - maxOld > kEvidenceDeviations * maxDeviation ||
        out->newestWhite - out->beforeWhite > kEvidenceDeviations * whiteDeviation;
}

}  // namespace

int32_t KROTableBeforeOf(const KroLutStruct& lut,
                         const std::vector<KroRefineChartStruct>& earlier) {
    for (size_t k = earlier.size(); k-- > 0;) {
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            if (!KROSameCodes(earlier[k].lut.node[i], lut.node[i])) {
                return static_cast<int32_t>(k);
            }
        }
    }
    return -1;
}

void KROMeasuredEvidence(const KroRefineRunStruct& run,
                         const std::vector<KroRefineChartStruct>& earlier,
                         const KroReadingDeviationStruct& deviation, KroEvidenceStruct* out) {
    *out = KroEvidenceStruct();
    out->best.assign(kKroNodeCount, -1);
    out->newestBetter.assign(kKroNodeCount, 0);
    if (!run.chartGiven || earlier.empty()) {
        return;
    }
    const std::map<KroCodeKey, int32_t> index = KROReadingIndexOf(run.set);
    const KroChartErrorStruct newest =
        KROChartErrorOf(run, index, *run.measured, *run.lut, deviation);
    if (!newest.valid) {
        return;
    }
    const int32_t previous = KROTableBeforeOf(*run.lut, earlier);
    std::vector<KroChartErrorStruct> charts(earlier.size());
    for (size_t k = 0; k < earlier.size(); ++k) {
        charts[k] = KROChartErrorOf(run, index, earlier[k].measured, earlier[k].lut, deviation);
    }
    KROBestMeasured(*run.lut, earlier, newest, charts, out);
    if (previous < 0 || !charts[static_cast<size_t>(previous)].valid) {
        return;
    }
    KROCompareWithBefore(newest, charts[static_cast<size_t>(previous)], previous, out);
}
