// The refinement's checks of its inputs: the deviation given, the chart's
// luminance against M's, and the table the chart was measured through.
#include <cmath>
#include <cstdio>
#include <memory>

#include "colour/kro_lcms.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_stages.h"

namespace {

// The largest luminance scale between the chart and M the instrument can
// explain (its white, and the gain fitted over its bright readings).
constexpr double kScaleTolerance = kKroLargestLuminanceChange;
// The largest relative scatter of the chart's bright readings about M's
// model (its error between its grid levels and the instrument's together).
constexpr double kScatterTolerance = 0.05;
// Readings at or above this share of the white's luminance count for the
// fitted gain and for the chart-through-which-table check.
constexpr double kBrightShare = 0.05;
// A chart is taken as measured through another table when that table's
// codes explain it this much better than lut's (and lut's not at all).
constexpr double kOtherTableRatio = 0.5;
constexpr double kOtherTableMinimum = 1.0;

// Mean CIEDE2000 of the chart's own readings (not pooled with earlier
// ones) against M's model at the codes `table` gives their nodes (the
// bright ones).
double KROChartDistance(const KroRefineRunStruct& run, const KroRefineModel& model,
                        const KroLutStruct& table) {
    const KroTripleStruct white = run.measuredWhite;
    double sum = 0.0;
    int32_t count = 0;
    for (const KroRefineMeasuredStruct& m : *run.measured) {
        if (m.xyz.c1 < kBrightShare * white.c1) {
            continue;
        }
        const KroTripleStruct predicted = model.Predict(KROCodesAsTriple(table.node[m.node]));
        sum += KRODeltaE2000(&white, &m.xyz, &predicted);
        ++count;
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

}  // namespace

bool KROCheckDeviationGiven(const KroRefineParamStruct& params, std::string* message) {
    const KroReadingDeviationStruct& given = params.deviation;
    if (params.deviationGiven &&
        (!std::isfinite(given.relative) || !std::isfinite(given.floor) || given.relative < 0.0 ||
         given.floor < 0.0 || (given.relative == 0.0 && given.floor == 0.0))) {
        // A deviation of 0 would weigh no reading at all: the table would
        // come back unchanged as if refined.
        *message = "the reading deviation given must be finite and not negative, not both 0";
        return false;
    }
    return true;
}

bool KROCheckWhites(KroRefineRunStruct* run, const KroRefineModel& model, std::string* message) {
    if (run->chartGiven && run->set.chartReading[kKroWhiteNode] < 0) {
        *message = "the measured chart holds no white (node 4912, codes 4095,4095,4095)";
        return false;
    }
    if (!(run->goldenWhiteY > 0.0)) {
        *message = "golden white Y must be above 0";
        return false;
    }
    run->measuredWhite =
        run->chartGiven
            ? run->set.reading[static_cast<size_t>(run->set.chartReading[kKroWhiteNode])].xyz
            : model.ModelWhite();
    if (run->chartGiven && !(run->measuredWhite.c1 > 0.0)) {
        *message = "measured white Y must be above 0";
        return false;
    }
    if (!(model.ModelWhite().c1 > 0.0)) {
        *message = "the white of the measurement set must be above 0";
        return false;
    }
    return true;
}

// The chart against M's luminance scale: its white and the gain fitted
// over its bright readings (each reading against M's model at its codes)
// within what an instrument's error explains, and the readings' scatter
// about that gain (a random gain per reading) too.
bool KROCheckScale(const KroRefineRunStruct& run, const KroRefineModel& model,
                   std::string* message) {
    const double whiteY = model.Predict(KROCodesAsTriple(run.lut->node[kKroWhiteNode])).c1;
    double mp = 0.0;
    double pp = 0.0;
    double rr = 0.0;
    double white = 0.0;
    int32_t whites = 0;
    int32_t count = 0;
    for (const KroRefineMeasuredStruct& m : *run.measured) {
        const double p = model.Predict(KROCodesAsTriple(run.lut->node[m.node])).c1;
        if (m.node == kKroWhiteNode) {
            white += m.xyz.c1;
            ++whites;
        }
        if (p >= kBrightShare * whiteY) {
            mp += m.xyz.c1 * p;
            pp += p * p;
            rr += m.xyz.c1 * m.xyz.c1;
            ++count;
        }
    }
    white /= static_cast<double>(whites);
    const double whiteScale = white / whiteY;
    const double gain = pp > 0.0 ? mp / pp : 1.0;
    // The relative scatter about the gain: sum (r - gain p)^2 / sum (gain p)^2.
    const double scatter =
        pp > 0.0 && count > 1 ? std::sqrt(std::max(0.0, rr / (gain * gain * pp) - 1.0)) : 0.0;
    char text[320];
    if (!(std::fabs(whiteScale - 1.0) <= kScaleTolerance) ||
        !(std::fabs(gain - 1.0) <= kScaleTolerance)) {
        std::snprintf(text, sizeof text,
                      "the chart's luminance is not M's: its white reads Y %.4g cd/m2 where M "
                      "predicts %.4g (x %.3f), its readings x %.3f of M's model; more than an "
                      "instrument or a warm-up changes (%.0f %%)",
                      white, whiteY, whiteScale, gain, 100.0 * kScaleTolerance);
        *message = text;
        return false;
    }
    if (!(scatter <= kScatterTolerance)) {
        std::snprintf(text, sizeof text,
                      "the chart's luminance scatters by %.1f %% about M's model, more than an "
                      "instrument's %.0f %% (a gain that changed from reading to reading?)",
                      100.0 * scatter, 100.0 * kScatterTolerance);
        *message = text;
        return false;
    }
    return true;
}

// A chart that another table explains far better than lut: the identity
// table (shown at the nodes' own codes: no table loaded) or an earlier one.
bool KROCheckTable(const KroRefineRunStruct& run, const KroRefineModel& model,
                   const std::vector<KroRefineChartStruct>& earlier, std::string* message) {
    const double own = KROChartDistance(run, model, *run.lut);
    auto identity = std::make_unique<KroLutStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        identity->node[i] = KRONodeCodes(i);
    }
    for (size_t k = 0; k <= earlier.size(); ++k) {
        const KroLutStruct& other = k == 0 ? *identity : earlier[k - 1].lut;
        const double d = KROChartDistance(run, model, other);
        if (own > kOtherTableMinimum && d < kOtherTableRatio * own) {
            char text[320];
            std::snprintf(text, sizeof text,
                          "the chart was not measured through --lut: it reads %.2f dE2000 from "
                          "M's model at the table's codes but %.2f at %s",
                          own, d,
                          k == 0 ? "the nodes' own codes (no table loaded?)"
                                 : ("the codes of earlier table " + std::to_string(k)).c_str());
            *message = text;
            return false;
        }
    }
    return true;
}
