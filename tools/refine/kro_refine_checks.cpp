// The refinement's checks of its inputs: the deviation given, the chart's
// luminance against M's, the table the chart was measured through, and
// whether it belongs to this panel at all.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_chart.h"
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

namespace {

// The chart's distance from the prior model at `table`'s codes: the mean
// CIEDE2000 of its bright readings (over the chart's luminance factor on
// the model) from the model's prediction there, and
// the mean deviation the readings' noise and the model's uncertainty give
// it.
struct KroBelongStruct {
    double distance;
    double expected;
    int32_t count;
};

KroBelongStruct KROBelongOf(const KroRefineRunStruct& run, const KroRefineModel& model,
                            const KroLutStruct& table,
                            const KroReadingDeviationStruct& deviation) {
    const KroTripleStruct& gw = run.golden->node[kKroWhiteNode];
    const KroTripleStruct white = KROXyzOfXyy({gw.c0, gw.c1, run.measuredWhite.c1});
    // The chart's luminance factor first (a warm-up is the luminance
    // stage's to remove, not a reason to refuse): the mean ratio of its
    // bright readings' Y to the model's.
    double ratio = 0.0;
    int32_t bright = 0;
    for (const KroRefineMeasuredStruct& m : *run.measured) {
        if (m.xyz.c1 < kBrightShare * run.measuredWhite.c1) {
            continue;
        }
        const double y = model.Shown(KROCodesAsTriple(table.node[m.node])).c1;
        if (y > 0.0) {
            ratio += m.xyz.c1 / y;
            ++bright;
        }
    }
    const double gain = bright > 0 && ratio > 0.0 ? ratio / static_cast<double>(bright) : 1.0;
    double distance = 0.0;
    double expected = 0.0;
    int32_t count = 0;
    for (const KroRefineMeasuredStruct& m : *run.measured) {
        if (m.xyz.c1 < kBrightShare * run.measuredWhite.c1) {
            continue;
        }
        const KroTripleStruct codes = KROCodesAsTriple(table.node[m.node]);
        const KroTripleStruct shown = model.Shown(codes);
        const KroTripleStruct read = {m.xyz.c0 / gain, m.xyz.c1 / gain, m.xyz.c2 / gain};
        const double u = KROUncertaintyAt(model, codes, shown, white);
        const double r = KROReadingErrorDeviation(deviation, read, 1, white);
        distance += KRODeltaE2000(&white, &read, &shown);
        expected += std::sqrt(u * u + r * r);
        ++count;
    }
    const double n = count > 0 ? static_cast<double>(count) : 1.0;
    return {distance / n, expected / n, count};
}

// Another table explains the chart this much better than lut's codes (and
// better by this many deviations of a mean of the readings): measured
// through that table.
constexpr double kBelongOtherRatio = 0.5;
constexpr double kBelongOtherDeviations = 3.0;
// The chart misses the prior model at lut's codes by more than this many of
// its expected deviations and by more than kBelongForeignMinimum: not this
// panel.
constexpr double kBelongForeignDeviations = 4.0;
constexpr double kBelongForeignMinimum = 0.25;

}  // namespace

bool KROCheckBelongs(const KroRefineRunStruct& run,
                     const std::vector<KroRefineChartStruct>& earlier,
                     const KroReadingDeviationStruct& deviation, std::string* message) {
    // The model of every reading but the chart's.
    KroRefineRunStruct prior = run;
    prior.measured = nullptr;
    std::string ignored;
    if (!KROPoolReadings(run.measure, run.lut, {}, earlier, &prior.set, &ignored)) {
        return true;  // the full pool's checks speak for these readings
    }
    KroRefineModel model(run.measure);
    KroReadingDeviationStruct d = deviation;
    if (!KROFitWithDeviation(prior, &d, &model, &ignored)) {
        return true;
    }
    KroMisfitStruct misfit = KROMisfitOf(prior.set, model, d);
    if (d.source == kKroDeviationFromResidual && d.relative > kKroLargestInstrumentDeviation) {
        misfit.heldOutRatio =
            std::max(misfit.heldOutRatio, d.relative / kKroLargestInstrumentDeviation);
    }
    model.SetMisfit(misfit);
    const KroBelongStruct own = KROBelongOf(run, model, *run.lut, deviation);
    char text[400];
    if (own.distance > kBelongForeignMinimum &&
        own.distance > kBelongForeignDeviations * own.expected) {
        std::snprintf(text, sizeof text,
                      "the chart does not fit this panel: its readings miss the model of M%s "
                      "at the table's codes by %.2f dE2000 on average, where the readings' noise "
                      "and the model's uncertainty explain %.2f (another panel's chart?)",
                      earlier.empty() ? "" : " and the earlier charts", own.distance,
                      own.expected);
        *message = text;
        return false;
    }
    auto identity = std::make_unique<KroLutStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        identity->node[i] = KRONodeCodes(i);
    }
    for (size_t k = 0; k <= earlier.size(); ++k) {
        const KroLutStruct& other = k == 0 ? *identity : earlier[k - 1].lut;
        bool same = true;
        for (int32_t i = 0; i < kKroNodeCount && same; ++i) {
            same = KROSameCodes(other.node[i], run.lut->node[i]);
        }
        if (same) {
            continue;
        }
        const KroBelongStruct at = KROBelongOf(run, model, other, deviation);
        // The difference of two means over the chart's readings, against
        // the deviation the noise leaves a mean of them.
        const double spread =
            own.expected / std::sqrt(static_cast<double>(std::max(1, own.count)));
        if (own.distance - at.distance > kBelongOtherDeviations * spread &&
            at.distance < kBelongOtherRatio * own.distance) {
            std::snprintf(text, sizeof text,
                          "the chart was not measured through --lut: its readings miss the model "
                          "at the table's codes by %.3f dE2000 on average (the noise and the "
                          "model's uncertainty explain %.3f) but by %.3f at %s",
                          own.distance, own.expected, at.distance,
                          k == 0 ? "the nodes' own codes (no table loaded?)"
                                 : ("the codes of earlier table " + std::to_string(k)).c_str());
            *message = text;
            return false;
        }
    }
    return true;
}

bool KROCheckFingerprints(const KroRefineParamStruct& params, const KroLutStruct& lut,
                          const std::vector<KroRefineChartStruct>& earlier,
                          std::string* message) {
    auto differs = [](const std::string& carried, const KroLutStruct& table, std::string* own) {
        if (carried.empty()) {
            return false;
        }
        *own = KRORefineTableFingerprint(table);
        return carried != *own;
    };
    std::string own;
    if (differs(params.measuredFingerprint, lut, &own)) {
        *message = "the chart was not shown through --lut: it carries the fingerprint " +
                   params.measuredFingerprint + " of the table it was shown through, --lut's is " +
                   own;
        return false;
    }
    for (size_t k = 0; k < earlier.size(); ++k) {
        if (differs(earlier[k].fingerprint, earlier[k].lut, &own)) {
            *message = "earlier chart " + std::to_string(k + 1) +
                       " was not shown through its --earlier-lut: it carries the fingerprint " +
                       earlier[k].fingerprint + ", its table's is " + own;
            return false;
        }
    }
    return true;
}
