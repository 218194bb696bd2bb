// Closed-loop refinement: the stages in order (the checks of the inputs in
// kro_refine_checks.cpp, the decision at every node in
// kro_refine_decision.cpp), the figures and the summary line, and the
// refinement chart.
#include "refine/kro_refine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_stages.h"

namespace {

// Node indices per axis of the refinement chart's sub-lattice.
constexpr int32_t kChartLattice[] = {0, 4, 8, 12, 16};
// Without a chart, the white moves only where the model meets M's white
// reading within this many deviations of its noise.
constexpr double kWhiteMissDeviations = 2.0;
// A chart's luminance factor against M's is removed when it is further from
// 1 than this (nearer, it is the instrument's noise about the fit).
constexpr double kMinLuminanceChange = 5e-4;

// The target XYZ of node i, the golden luminance scaled to `whiteY`.
KroTripleStruct KROTargetOf(const KroRefineRunStruct& run, int32_t i, double whiteY) {
    const KroTripleStruct& g = run.golden->node[i];
    return KROXyzOfXyy({g.c0, g.c1, g.c2 * (whiteY / run.goldenWhiteY)});
}

KroTripleStruct KROWhiteOf(const KroRefineRunStruct& run, double whiteY) {
    return KROXyzOfXyy(
        {run.golden->node[kKroWhiteNode].c0, run.golden->node[kKroWhiteNode].c1, whiteY});
}

// What node i is solved on: the model (or, where it fails, M's model plus
// the chart's offsets), and at a node read through lut where the model
// errs, what was read there in part (KROMeasuredOffset).
KroShownStruct KROShownAtNode(const KroRefineRunStruct& run, const KroRefineModel& model,
                              const KroLocalOffsetsStruct& local,
                              const KroReadingDeviationStruct& deviation, int32_t i) {
    KroShownStruct on = KROLocalShownAt(model, local, i);
    if (!local.active) {
        on.offset = KROMeasuredOffset(run, model, deviation, i);
    }
    return on;
}

// The uncertainty (CIEDE2000 against `white`) of node i shown at `codes`
// as `shown` on `on`: with the chart's offsets, their noise; else the
// model's u (KROUncertaintyAt), and where the node's reading holds it (a
// measured offset in `on`) the model's and the reading's together,
// 1 / sqrt(1 / u^2 + 1 / n^2) (n the CIEDE2000 the reading's noise makes).
double KRONodeUncertainty(const KroRefineRunStruct& run, const KroRefineModel& model,
                          const KroLocalOffsetsStruct& local, const KroShownStruct& on,
                          const KroReadingDeviationStruct& deviation, int32_t i,
                          const KroTripleStruct& codes, const KroTripleStruct& shown,
                          const KroTripleStruct& white) {
    if (local.active) {
        return local.noise[static_cast<size_t>(i)];
    }
    const double u = KROUncertaintyAt(model, codes, shown, white);
    if (on.offset.c0 == 0.0 && on.offset.c1 == 0.0 && on.offset.c2 == 0.0) {
        return u;
    }
    const size_t k = static_cast<size_t>(run.set.chartReading[static_cast<size_t>(i)]);
    const KroReadingStruct& r = run.set.reading[k];
    const double n = KROReadingErrorDeviation(deviation, r.xyz, r.count, white);
    return n > 0.0 && u > 0.0 ? 1.0 / std::sqrt(1.0 / (u * u) + 1.0 / (n * n)) : u;
}

// Stage 5: the white, from the fitted model (every reading near white
// pooled in it), moved its Wiener share toward the target chromaticity at
// the largest luminance; kept where the solve is not closer, or (readings
// all through lut) where its predicted error is within its uncertainty.
KroCodeStruct KROWhiteStage(const KroRefineRunStruct& run, const KroRefineModel& model,
                            const KroLocalOffsetsStruct& local, KroRefineSummaryStruct* s) {
    const KroCodeStruct old = run.lut->node[kKroWhiteNode];
    const KroXyStruct target = run.params->targetWhite;
    const KroShownStruct on = KROShownAtNode(run, model, local, s->deviation, kKroWhiteNode);
    const KroTripleStruct shown = on.Shown(KROCodesAsTriple(old));
    const double oldDistance = KROXyDistance(shown, target);
    if (!run.chartGiven) {
        // No reading through lut: the white was aimed from M's own white
        // reading, and a model that misses that reading beyond its noise
        // knows the white less well than the reading did.
        const KroTripleStruct read = KROXyzOfXyy(run.measure->patch[kKroPatchWhite]);
        const KroTripleStruct fitted = model.Shown({4095.0, 4095.0, 4095.0});
        const double miss = KRODeltaE2000(&read, &fitted, &read);
        if (!(miss <= kWhiteMissDeviations * KROReadingErrorDeviation(s->deviation, read, 1, read))) {
            ++s->keptNodes;
            return old;
        }
    }
    KroCodeStruct solved;
    if (!KROSolveWhiteCodes(on, target, old, &solved) ||
        !(KROXyDistance(on.Shown(KROCodesAsTriple(solved)), target) <= oldDistance)) {
        return old;
    }
    const KroTripleStruct asked = KROXyzOfXyy({target.x, target.y, shown.c1});
    const double c = KRODeltaE2000(&asked, &shown, &asked);
    const double u = KRONodeUncertainty(run, model, local, on, s->deviation, kKroWhiteNode,
                                        KROCodesAsTriple(old), shown, asked);
    if (!KROMayMove(run, c, u)) {
        ++s->keptNodes;
        return old;
    }
    const double share = KROShareOf(c, u);
    if (share < kKroDampedShare) {
        ++s->dampedNodes;
    }
    auto partWay = [share](int32_t from, int32_t to) {
        return KRORoundHalfUp(static_cast<double>(from) + share * static_cast<double>(to - from));
    };
    return {partWay(old.c0, solved.c0), partWay(old.c1, solved.c1), partWay(old.c2, solved.c2)};
}

// Stage 6: every node but black and white re-solved on the fitted model
// from its codes in lut, moved the Wiener share of its correction (its
// predicted error against the uncertainty of the prediction), and kept at
// lut's codes when the new ones are not predicted better (readings all
// through lut: better by more than the uncertainty).
void KROResolveStage(const KroRefineRunStruct& run, const KroRefineModel& model,
                     const KroLocalOffsetsStruct& local, double whiteY, KroLutStruct* out,
                     KroRefineSummaryStruct* s) {
    const KroTripleStruct white = KROWhiteOf(run, whiteY);
    double uncertainty = 0.0;
    for (int32_t i = 1; i < kKroWhiteNode; ++i) {
        const KroTripleStruct target = KROTargetOf(run, i, whiteY);
        KroTripleStruct solveTarget = target;
        KROClampXyzToGamut(run.measure, &solveTarget);
        const KroTripleStruct start = KROCodesAsTriple(run.lut->node[i]);
        const KroShownStruct on = KROShownAtNode(run, model, local, s->deviation, i);
        const KroTripleStruct oldShown = on.Shown(start);
        const double oldError = KRODeltaE2000(&white, &oldShown, &target);
        const double u =
            KRONodeUncertainty(run, model, local, on, s->deviation, i, start, oldShown, white);
        uncertainty += u;
        const double share = KROShareOf(oldError, u);
        if (share < kKroDampedShare) {
            ++s->dampedNodes;
        }
        double newError = 0.0;
        const KroCodeStruct codes =
            KROResolveNode(on, target, solveTarget, white, run.lut->node[i], share, &newError);
        if (newError < oldError && KROMayMove(run, oldError - newError, u)) {
            out->node[i] = codes;
        } else {
            ++s->keptNodes;
        }
    }
    s->uncertainty = uncertainty / static_cast<double>(kKroWhiteNode - 1);
}

// Stage 7: the figures of a set of nodes shown through `table`, read
// (`measured`: the pooled readings at lut's codes) or predicted on the
// model, against the targets scaled to `whiteY`.
KroSummaryStruct KROFiguresStage(const KroRefineRunStruct& run, const KroRefineModel& model,
                                 const std::vector<int32_t>& nodes, const KroLutStruct& table,
                                 bool measured, double whiteY,
                                 const KroLocalOffsetsStruct* local = nullptr) {
    std::vector<KroFigurePatchStruct> patches;
    patches.reserve(nodes.size());
    for (int32_t node : nodes) {
        const KroTripleStruct shown =
            measured ? run.set.reading[static_cast<size_t>(run.set.chartReading[node])].xyz
                     : (local != nullptr ? KROLocalShownAt(model, *local, node)
                                         : KroShownStruct{&model, false, {0.0, 0.0, 0.0}})
                           .Shown(KROCodesAsTriple(table.node[node]));
        KroTripleStruct shownXyy;
        KROXyzToXyy(&shownXyy, shown.c0, shown.c1, shown.c2);
        const KroTripleStruct& g = run.golden->node[node];
        patches.push_back({KRONodeCodes(node),
                           node,
                           {g.c0, g.c1, g.c2 * (whiteY / run.goldenWhiteY)},
                           shownXyy,
                           0.0});
    }
    return KROFiguresOf(&patches, KROWhiteOf(run, whiteY));
}

// Each chart's luminance factor against M's on `scale` (the model of M's
// readings alone): a factor beyond kKroLargestLuminanceChange refuses the
// chart, factors further from 1 than `least` are removed from their
// readings, which are pooled and fitted again.
bool KROLuminanceStage(KroRefineRunStruct* run, std::vector<KroRefineMeasuredStruct>* chart,
                       std::vector<KroRefineChartStruct>* charts, KroRefineSummaryStruct* s,
                       const KroRefineModel& scale, double least, KroRefineModel* model,
                       bool* rescaled, std::string* message) {
    *rescaled = false;
    const double reference = KROMeasureGain(scale, run->measure);
    if (!(reference > 0.0)) {
        return true;
    }
    bool rescale = false;
    std::vector<double> factor(charts->size() + 1, 1.0);
    for (size_t k = 0; k <= charts->size(); ++k) {
        const bool newest = k == charts->size();
        if (newest && !run->chartGiven) {
            continue;
        }
        const KroLutStruct& table = newest ? *run->lut : (*charts)[k].lut;
        const auto& readings = newest ? *chart : (*charts)[k].measured;
        factor[k] = KROChartGain(scale, table, readings) / reference;
        const double total = newest ? s->luminanceFactor * factor[k] : factor[k];
        if (!(std::fabs(total - 1.0) <= kKroLargestLuminanceChange)) {
            char text[320];
            std::snprintf(text, sizeof text,
                          "%sthe chart's luminance is not M's: its readings x %.3f of M's on the "
                          "fitted model, more than an instrument or a warm-up changes (%.0f %%)",
                          newest ? "" : ("earlier chart " + std::to_string(k + 1) + ": ").c_str(),
                          total, 100.0 * kKroLargestLuminanceChange);
            *message = text;
            return false;
        }
        rescale = rescale || std::fabs(factor[k] - 1.0) > least;
    }
    if (!rescale) {
        return true;
    }
    *rescaled = true;
    if (std::fabs(factor.back() - 1.0) > least) {
        s->luminanceFactor *= factor.back();
    }
    for (size_t k = 0; k <= charts->size(); ++k) {
        if (std::fabs(factor[k] - 1.0) > least) {
            KROScaleChart(factor[k], k == charts->size() ? chart : &(*charts)[k].measured);
        }
    }
    if (!KROPoolReadings(run->measure, run->lut, *chart, *charts, &run->set, message) ||
        !KROCheckWhites(run, *model, message)) {
        return false;
    }
    s->deviation = KROReadingDeviationOf(run->set, *run->params);
    return KROFitWithDeviation(*run, &s->deviation, model, message);
}

// M's drift in patch order against the model of the charts alone (fitted
// where that model describes the charts within their noise); true when one
// was removed from `corrected` (a copy of M).
bool KROMeasureDriftStage(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                          const KroLutStruct* lut, const std::vector<KroRefineMeasuredStruct>& chart,
                          const std::vector<KroRefineChartStruct>& charts,
                          const KroRefineParamStruct& params, KroRefineSummaryStruct* s,
                          KroMeasureStruct* corrected) {
    auto none = std::make_unique<KroMeasureStruct>(*measure);
    for (KroTripleStruct& p : none->patch) {
        p = {std::nan(""), std::nan(""), std::nan("")};
    }
    KroRefineRunStruct charted = {golden, none.get(), lut, &params, &chart, {},
                                  golden->node[kKroWhiteNode].c2, {0.0, 0.0, 0.0}, false, true};
    std::string ignored;
    KroRefineModel fromCharts(measure);
    if (!KROPoolReadings(none.get(), lut, chart, charts, &charted.set, &ignored)) {
        return false;
    }
    KroReadingDeviationStruct d = KROReadingDeviationOf(charted.set, params);
    if (!KROFitWithDeviation(charted, &d, &fromCharts, &ignored) ||
        d.source != kKroDeviationFromReadings ||
        KROMisfitOf(charted.set, fromCharts, d).heldOutRatio > kKroMisfitRatio) {
        return false;
    }
    s->measureDrift = KROFitMeasureDrift(fromCharts, corrected);
    return s->measureDrift != 0.0;
}

// The readings before the newest chart and the model fitted to them: M
// and the earlier charts up to `previous` (the pass that made lut), the
// chart of `previous` as the one read through its table. False when the
// readings do not pool or the fit fails.
bool KROFitBefore(const KroRefineRunStruct& run, const std::vector<KroRefineChartStruct>& earlier,
                  int32_t previous, KroRefineRunStruct* before, KroRefineModel* model) {
    const KroRefineChartStruct& chart = earlier[static_cast<size_t>(previous)];
    const std::vector<KroRefineChartStruct> older(earlier.begin(), earlier.begin() + previous);
    *before = {run.golden, run.measure, &chart.lut, run.params, &chart.measured, {},
               run.goldenWhiteY, {0.0, 0.0, 0.0}, false, true};
    std::string message;
    if (!KROPoolReadings(run.measure, &chart.lut, chart.measured, older, &before->set, &message)) {
        return false;
    }
    KroReadingDeviationStruct deviation = KROReadingDeviationOf(before->set, *run.params);
    return KROFitWithDeviation(*before, &deviation, model, &message);
}

// The mean CIEDE2000 the readings before the newest chart predicted for
// its nodes through lut: lut's chart nodes predicted on the model fitted
// before it (KROFitBefore). NaN when that fit fails.
double KROPredictedBefore(const KroRefineRunStruct& run,
                          const std::vector<KroRefineChartStruct>& earlier, int32_t previous) {
    KroRefineRunStruct before = {};
    KroRefineModel model(run.measure);
    if (!KROFitBefore(run, earlier, previous, &before, &model)) {
        return std::nan("");
    }
    const double whiteY = model.Shown(KROCodesAsTriple(run.lut->node[kKroWhiteNode])).c1;
    return KROFiguresStage(before, model, run.set.chartNodes, *run.lut, false, whiteY).mean;
}

// In a later pass, which forecast the newest chart measured better: the
// model fitted to M and the earlier charts (before the newest chart), or
// the chart before's offsets on M's model (each node's reading through the
// table before, less M's model there, added to M's model at lut's codes),
// over the chart's nodes whose codes lut changed (the mean CIEDE2000 of each
// forecast from the reading). True when the model's forecast was the better:
// it describes the panel as far as the refinement needs, however far the
// held-out readings miss it.
bool KROModelForecastTheChart(const KroRefineRunStruct& run,
                              const std::vector<KroRefineChartStruct>& earlier,
                              const KroRefineSummaryStruct& s) {
    if (!run.laterPass || !run.chartGiven || !(s.heldOutRatio > kKroLocalRatio)) {
        return false;
    }
    const int32_t previous = KROTableBeforeOf(*run.lut, earlier);
    if (previous < 0) {
        return false;
    }
    const KroRefineChartStruct& chart = earlier[static_cast<size_t>(previous)];
    KroRefineRunStruct before = {};
    KroRefineModel model(run.measure);
    if (!KROFitBefore(run, earlier, previous, &before, &model)) {
        return false;
    }
    double modelMiss = 0.0;
    double localMiss = 0.0;
    int32_t count = 0;
    for (int32_t node : run.set.chartNodes) {
        const size_t at = static_cast<size_t>(node);
        const int32_t now = run.set.chartReading[at];
        const int32_t then = before.set.chartReading[at];
        if (now < 0 || then < 0 || KROSameCodes(chart.lut.node[node], run.lut->node[node])) {
            continue;
        }
        const KroReadingStruct& r = run.set.reading[static_cast<size_t>(now)];
        const KroReadingStruct& q = before.set.reading[static_cast<size_t>(then)];
        const KroTripleStruct fitted = model.Shown(KROCodesAsTriple(r.codes));
        const KroTripleStruct forward = model.Predict(KROCodesAsTriple(r.codes));
        const KroTripleStruct there = model.Predict(KROCodesAsTriple(q.codes));
        const KroTripleStruct local = {forward.c0 + (q.xyz.c0 - there.c0),
                                       forward.c1 + (q.xyz.c1 - there.c1),
                                       forward.c2 + (q.xyz.c2 - there.c2)};
        modelMiss += KRODeltaE2000(&run.measuredWhite, &r.xyz, &fitted);
        localMiss += KRODeltaE2000(&run.measuredWhite, &r.xyz, &local);
        ++count;
    }
    return count > 0 && modelMiss <= localMiss;
}

// What was measured outranks the model: a chart node whose codes in lut
// measured worse than an earlier table's there goes back to that table's
// codes; when the chart through lut measured worse than the chart through
// the table before (mean, max or white, beyond the readings' noise), the
// table before is taken, with lut's codes at the nodes the chart measured
// better through lut.
void KROMeasuredStage(const KroRefineRunStruct& run,
                      const std::vector<KroRefineChartStruct>& earlier, KroLutStruct* out,
                      KroRefineSummaryStruct* s) {
    KroEvidenceStruct evidence;
    KROMeasuredEvidence(run, earlier, s->deviation, &evidence);
    if (evidence.compared) {
        s->measuredMean = evidence.newestMean;
        s->measuredBeforeMean = evidence.beforeMean;
    }
    if (evidence.compared && evidence.worse) {
        s->fellBack = true;
        s->predictedMean = KROPredictedBefore(run, earlier, evidence.previous);
        const KroLutStruct& before = earlier[static_cast<size_t>(evidence.previous)].lut;
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            const size_t at = static_cast<size_t>(i);
            out->node[i] = evidence.newestBetter[at] != 0 ? run.lut->node[i] : before.node[i];
            if (evidence.best[at] >= 0) {
                out->node[i] = earlier[static_cast<size_t>(evidence.best[at])].lut.node[i];
            }
        }
        return;
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const int32_t k = evidence.best[static_cast<size_t>(i)];
        if (k >= 0) {
            out->node[i] = earlier[static_cast<size_t>(k)].lut.node[i];
            ++s->undoneNodes;
        }
    }
}

}  // namespace

// Stages 2 to 4: the panel's curves, the residuals against them, the
// residual field, at `deviation`.
bool KROFitModel(const KroRefineRunStruct& run, const KroReadingDeviationStruct& deviation,
                 KroRefineModel* model, std::string* message) {
    KroPanelCurvesStruct curves = model->Curves();
    if (!KROFitPanelCurves(run.set, *model, deviation, &curves)) {
        *message = "the readings give no panel curves (singular normal equations)";
        return false;
    }
    model->SetCurves(curves);
    model->SetField({0, {0.0, 0.0, 0.0}, {}, {}});
    const std::vector<KroResidualStruct> residuals = KROResidualsOf(run.set, *model, deviation);
    // The field's stiffness chosen by the held-out readings: of the priors
    // loosened by each factor, the one whose fit misses the readings left
    // out least (the field's own prior first: a looser one must do better).
    KroResidualFieldStruct best = {0, {0.0, 0.0, 0.0}, {}, {}};
    double bestRatio = 0.0;
    for (double looseness : kKroFieldLooseness) {
        KroResidualFieldStruct field;
        if (!KROFitResidualField(residuals, model->Gamma(), &field, looseness)) {
            if (best.levels == 0) {
                *message = "the readings give no residual field (singular normal equations)";
                return false;
            }
            break;
        }
        model->SetField(field);
        const double ratio = KROMisfitOf(run.set, *model, deviation).heldOutRatio;
        if (best.levels == 0 || ratio < bestRatio * kKroLoosenGain) {
            best = std::move(field);
            bestRatio = ratio;
        }
    }
    model->SetField(best);
    return true;
}

// Stages 2 to 4 at the deviation `*deviation`, fitted again at the one
// their residuals tell when no other source tells it (`*deviation` then
// says so).
bool KROFitWithDeviation(const KroRefineRunStruct& run, KroReadingDeviationStruct* deviation,
                         KroRefineModel* model, std::string* message) {
    if (!KROFitModel(run, *deviation, model, message)) {
        return false;
    }
    if (deviation->source == kKroDeviationDefault) {
        const double scale = KROResidualScale(run.set, *model, *deviation);
        if (scale > 0.0) {
            *deviation = {std::max(kKroMinDeviation.relative, deviation->relative * scale),
                          std::max(kKroMinDeviation.floor, deviation->floor * scale),
                          kKroDeviationFromResidual};
            if (!KROFitModel(run, *deviation, model, message)) {
                return false;
            }
        }
    }
    return true;
}

std::vector<int32_t> KRORefineChartNodes() {
    std::vector<int32_t> nodes;
    for (int32_t a : kChartLattice) {
        for (int32_t b : kChartLattice) {
            for (int32_t c : kChartLattice) {
                nodes.push_back(KRONodeIndex(a, b, c));
            }
        }
    }
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        nodes.push_back(k * kKroGrayStride);
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

namespace {

// The bench as it is: of every chart, the repeats far off the others of
// their codes left out (counted and named in the summary) and a drift in
// reading order removed.
void KROBenchStage(const KroLutStruct& lut, std::vector<KroRefineMeasuredStruct>* chart,
                   std::vector<KroRefineChartStruct>* charts, KroRefineSummaryStruct* s) {
    std::vector<std::string> notes;
    KROCleanChart(lut, "", chart, &notes);
    s->drift = KROFitChartDrift(lut, chart);
    for (size_t k = 0; k < charts->size(); ++k) {
        KROCleanChart((*charts)[k].lut, "earlier chart " + std::to_string(k + 1) + ": ",
                      &(*charts)[k].measured, &notes);
        KROFitChartDrift((*charts)[k].lut, &(*charts)[k].measured);
    }
    s->outliers = static_cast<int32_t>(notes.size());
    for (size_t k = 0; k < notes.size(); ++k) {
        s->outlierNote += (k > 0 ? "; " : "") + notes[k];
    }
}

// Stage 1: every reading pooled, repeats averaged, and the checks of the
// whites, the chart's table and luminance; the readings' figures and the
// figures of lut before, then the chart refused when it does not belong to
// this panel or to lut.
bool KROReadingsStage(KroRefineRunStruct* run, const KroRefineModel& model,
                      const std::vector<KroRefineChartStruct>& charts, KroRefineSummaryStruct* s,
                      std::string* message) {
    if (!KROPoolReadings(run->measure, run->lut, *run->measured, charts, &run->set, message)) {
        return false;
    }
    if (!KROCheckWhites(run, model, message) ||
        (run->chartGiven &&
         (!KROCheckTable(*run, model, charts, message) || !KROCheckScale(*run, model, message)))) {
        return false;
    }
    s->readings = run->set.readings;
    s->codeTriples = static_cast<int32_t>(run->set.reading.size());
    s->measuredNodes = static_cast<int32_t>(run->set.chartNodes.size());
    s->earlierCharts = static_cast<int32_t>(charts.size());
    s->edgeReadings = run->set.edgeReadings;
    s->deviation = KROReadingDeviationOf(run->set, *run->params);
    s->whiteYBefore = run->measuredWhite.c1;
    if (run->chartGiven) {
        s->before = KROFiguresStage(*run, model, run->set.chartNodes, *run->lut, true,
                                    run->measuredWhite.c1);
    }
    return !run->chartGiven || KROCheckBelongs(*run, charts, s->deviation, message);
}

// Each chart's luminance factor against M's, on the fitted model: beyond
// an instrument's or a warm-up's refused, else removed and the model fitted
// again to the readings at M's luminance. The scale is M's: each chart
// against the model of M's readings alone (a model fitted to all of them
// would follow the chart part of the way and find the factor short).
bool KROChartScaleStage(KroRefineRunStruct* run, std::vector<KroRefineMeasuredStruct>* chart,
                        std::vector<KroRefineChartStruct>* charts, KroRefineSummaryStruct* s,
                        KroRefineModel* model, std::string* message) {
    if (!run->chartGiven && charts->empty()) {
        return true;
    }
    KroRefineRunStruct own = *run;
    std::string ignored;
    KroRefineModel scale(run->measure);
    if (!KROPoolReadings(run->measure, run->lut, {}, {}, &own.set, &ignored)) {
        return true;
    }
    KroReadingDeviationStruct d = KROReadingDeviationOf(own.set, *run->params);
    if (!KROFitWithDeviation(own, &d, &scale, &ignored)) {
        return true;
    }
    bool rescaled = false;
    // Nearer 1 than twice the relative deviation M's readings show about
    // their own model, a factor is that model's error at the chart's codes,
    // not the panel's change.
    const double least = std::max(kMinLuminanceChange, 2.0 * d.relative);
    return KROLuminanceStage(run, chart, charts, s, scale, least, model, &rescaled, message);
}

// The model tested against the readings it was fitted to, each held out:
// where it misses them beyond their noise, the uncertainty grows.
void KROMisfitStage(KroRefineRunStruct* run, KroRefineModel* model, KroRefineSummaryStruct* s) {
    KroMisfitStruct misfit = KROMisfitOf(run->set, *model, s->deviation);
    if (s->deviation.source == kKroDeviationFromResidual &&
        s->deviation.relative > kKroLargestInstrumentDeviation) {
        // No repeats tell the noise, and the residual tells more than any
        // instrument: the rest is the model's misfit.
        misfit.heldOutRatio = std::max(misfit.heldOutRatio,
                                       s->deviation.relative / kKroLargestInstrumentDeviation);
    }
    model->SetMisfit(misfit);
    s->heldOutRatio = model->Misfit().heldOutRatio;
    run->misfit = s->heldOutRatio > kKroMisfitRatio;
}

// Stage 7: the nodes moved and the figures, predicted for both tables on
// the fitted model.
void KROFinalFiguresStage(const KroRefineRunStruct& run, const KroRefineModel& model,
                          const KroLocalOffsetsStruct& local, const KroLutStruct& out,
                          KroRefineSummaryStruct* s) {
    const KroLutStruct* lut = run.lut;
    const KroShownStruct whiteOn = KROLocalShownAt(model, local, kKroWhiteNode);
    const double whiteY = whiteOn.Shown(KROCodesAsTriple(out.node[kKroWhiteNode])).c1;
    s->whiteYAfter = whiteY;
    std::vector<int32_t> all(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        all[static_cast<size_t>(i)] = i;
        s->movedNodes += KROSameCodes(lut->node[i], out.node[i]) ? 0 : 1;
    }
    const double givenWhiteY = whiteOn.Shown(KROCodesAsTriple(lut->node[kKroWhiteNode])).c1;
    if (run.chartGiven) {
        s->after = KROFiguresStage(run, model, run.set.chartNodes, out, false, whiteY, &local);
    } else {
        s->whiteYBefore = givenWhiteY;
    }
    s->given = KROFiguresStage(run, model, all, *lut, false, givenWhiteY, &local);
    s->refined = KROFiguresStage(run, model, all, out, false, whiteY, &local);
}

}  // namespace

bool KRORefineTable(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                    const KroLutStruct* lut, const std::vector<KroRefineMeasuredStruct>& measured,
                    const std::vector<KroRefineChartStruct>& earlier,
                    const KroRefineParamStruct& params, KroLutStruct* refined,
                    KroRefineSummaryStruct* summary, std::string* message) {
    if (!KROColourAvailable()) {
        *message = "this kro was built without LittleCMS 2: no colour differences";
        return false;
    }
    if (!KROCheckDeviationGiven(params, message) ||
        !KROCheckFingerprints(params, *lut, earlier, message)) {
        return false;
    }
    KroRefineSummaryStruct s = {};
    std::vector<KroRefineMeasuredStruct> chart = measured;
    std::vector<KroRefineChartStruct> charts = earlier;
    KROBenchStage(*lut, &chart, &charts, &s);
    KroRefineRunStruct run = {golden, measure, lut, &params, &chart, {},
                              golden->node[kKroWhiteNode].c2, {0.0, 0.0, 0.0},
                              KROTableBeforeOf(*lut, charts) >= 0, !measured.empty()};
    KroRefineModel model(measure);
    if (!KROReadingsStage(&run, model, charts, &s, message)) {
        return false;
    }
    // M's own drift, against the model of the charts alone (M holds no
    // repeats to tell it), where that model describes the charts; M's
    // readings pooled again without it.
    auto measureCopy = std::make_unique<KroMeasureStruct>(*measure);
    if (!chart.empty() &&
        KROMeasureDriftStage(golden, measure, lut, chart, charts, params, &s, measureCopy.get())) {
        run.measure = measureCopy.get();
        if (!KROPoolReadings(run.measure, lut, chart, charts, &run.set, message) ||
            !KROCheckWhites(&run, model, message)) {
            return false;
        }
        s.readings = run.set.readings;
        s.codeTriples = static_cast<int32_t>(run.set.reading.size());
    }
    // Stages 2 to 4: the panel's curves, the residuals, the field; then
    // each chart's luminance against M's.
    if (!KROFitWithDeviation(run, &s.deviation, &model, message) ||
        !KROChartScaleStage(&run, &chart, &charts, &s, &model, message)) {
        return false;
    }
    KROMisfitStage(&run, &model, &s);
    // Where the model misses the readings far beyond their noise, the
    // chart's own readings give each node's level.
    KroLocalOffsetsStruct local;
    if (!KROModelForecastTheChart(run, charts, s)) {
        KROLocalOffsets(run, model, s.deviation, s.heldOutRatio, run.measuredWhite, &local);
    }
    s.localOffsets = local.active;
    if (local.active) {
        // The model's misfit is what the offsets measured; their noise is
        // the uncertainty now, and in a later pass the share alone decides.
        run.misfit = false;
    }
    // Stages 5 and 6: the white, then every other node.
    auto out = std::make_unique<KroLutStruct>(*lut);
    out->node[kKroWhiteNode] = KROWhiteStage(run, model, local, &s);
    const KroShownStruct whiteOn = KROLocalShownAt(model, local, kKroWhiteNode);
    KROResolveStage(run, model, local, whiteOn.Shown(KROCodesAsTriple(out->node[kKroWhiteNode])).c1,
                    out.get(), &s);
    // What the charts measured outranks the model's re-solve.
    KROMeasuredStage(run, charts, out.get(), &s);
    KROFinalFiguresStage(run, model, local, *out, &s);
    *refined = *out;
    *summary = s;
    return true;
}

const char* KRODeviationSourceName(int32_t source) {
    switch (source) {
        case kKroDeviationFromReadings:
            return "readings";
        case kKroDeviationGiven:
            return "given";
        case kKroDeviationDefault:
            return "default";
        case kKroDeviationFromResidual:
            return "residual";
        default:
            return "unknown";
    }
}

namespace {

// The summary line without a chart: the one-pass table from M's readings
// (and earlier charts) alone.
std::string KROOnePassLine(const KroRefineSummaryStruct& s, const char* source) {
    char line[768];
    std::snprintf(line, sizeof line,
                  "refine: no chart measured through the table: refined from the readings of "
                  "the measurement set and %d earlier charts alone; %d entries changed; %d "
                  "readings, deviation %.3g %% + %.3g cd/m2 (%s); all nodes predicted: mean "
                  "%.3f -> %.3f, max %.3f -> %.3f, white %.3f -> %.3f, uncertainty %.3f; %d "
                  "nodes within it, %d kept at the given codes (not predicted better)",
                  s.earlierCharts, s.movedNodes, s.readings, 100.0 * s.deviation.relative,
                  s.deviation.floor, source, s.given.mean, s.refined.mean, s.given.max,
                  s.refined.max, s.given.white, s.refined.white, s.uncertainty, s.dampedNodes,
                  s.keptNodes);
    return line;
}

}  // namespace

std::string KRORefineSummaryLine(const KroRefineSummaryStruct& s) {
    const char* source = s.deviation.source == kKroDeviationGiven     ? "given"
                         : s.deviation.source == kKroDeviationDefault ? "default"
                         : s.deviation.source == kKroDeviationFromResidual
                             ? "from the fit's residual"
                             : "from repeated readings";
    char line[768];
    std::snprintf(line, sizeof line,
                  "refine: %d nodes measured: mean dE2000 %.3f, max %.3f (node %d), white %.3f "
                  "before; predicted after: mean %.3f, max %.3f (node %d), white %.3f; "
                  "%d entries changed; %d readings (%d earlier charts), deviation %.3g %% + "
                  "%.3g cd/m2 (%s); all nodes predicted: mean %.3f -> %.3f, max %.3f -> %.3f, "
                  "white %.3f -> %.3f, uncertainty %.3f; %d nodes within it, %d kept at the "
                  "given codes (not predicted better)",
                  s.measuredNodes, s.before.mean, s.before.max, s.before.maxNode, s.before.white,
                  s.after.mean, s.after.max, s.after.maxNode, s.after.white, s.movedNodes,
                  s.readings, s.earlierCharts, 100.0 * s.deviation.relative, s.deviation.floor,
                  source, s.given.mean, s.refined.mean, s.given.max, s.refined.max, s.given.white,
                  s.refined.white, s.uncertainty, s.dampedNodes, s.keptNodes);
    std::string text = s.measuredNodes == 0 ? KROOnePassLine(s, source) : std::string(line);
    if (s.luminanceFactor != 1.0 || s.drift != 0.0) {
        char bench[200];
        std::snprintf(bench, sizeof bench,
                      "; the chart's luminance x %.4f of M's and a drift of %+.2f %% over its "
                      "readings, removed",
                      s.luminanceFactor, 100.0 * s.drift);
        text += bench;
    }
    if (s.measureDrift != 0.0) {
        char bench[160];
        std::snprintf(bench, sizeof bench,
                      "; a drift of %+.2f %% over the measurement set's patches, removed",
                      100.0 * s.measureDrift);
        text += bench;
    }
    if (s.outliers > 0) {
        text += "; " + std::to_string(s.outliers) +
                (s.outliers == 1 ? " repeated reading" : " repeated readings") +
                " left out: " + s.outlierNote;
    }
    if (s.heldOutRatio > kKroMisfitRatio) {
        char misfit[200];
        std::snprintf(misfit, sizeof misfit,
                      "; held-out readings miss the model by %.2f x their noise: it does not "
                      "describe every reading, its uncertainty raised where they miss",
                      s.heldOutRatio);
        text += misfit;
    }
    if (s.localOffsets) {
        text += "; every node re-solved on the measurement set's model plus the offset the "
                "chart read at or near it";
    }
    if (s.fellBack) {
        char fell[400];
        std::snprintf(fell, sizeof fell,
                      "; the pass that made the table predicted %.3f; this chart measured %.3f "
                      "through it, %.3f through the table before: the model does not describe "
                      "this panel; fell back node by node to the better measured table",
                      s.predictedMean, s.measuredMean, s.measuredBeforeMean);
        text += fell;
    } else if (s.undoneNodes > 0) {
        text += "; " + std::to_string(s.undoneNodes) +
                (s.undoneNodes == 1 ? " node" : " nodes") +
                " set back to the codes an earlier chart measured better";
    }
    if (s.edgeReadings > 0) {
        text += "; " + std::to_string(s.edgeReadings) +
                (s.edgeReadings == 1 ? " chart reading" : " chart readings") +
                " just outside the real colours set onto their edge";
    }
    return text;
}
