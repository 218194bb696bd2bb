// Closed-loop refinement: the checks of the chart, the stages in order, the
// figures and the summary line, and the refinement chart.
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
// The largest luminance scale between the chart and M the instrument can
// explain (its white, and the gain fitted over its bright readings).
constexpr double kScaleTolerance = 0.03;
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
// A node's share of its move is below this: its correction is within its
// uncertainty (counted as damped).
constexpr double kDampedShare = 0.5;

// What the checks and the stages share.
struct KroRefineRunStruct {
    const KroGoldenStruct* golden;
    const KroMeasureStruct* measure;
    const KroLutStruct* lut;
    const KroRefineParamStruct* params;
    const std::vector<KroRefineMeasuredStruct>* measured;  // the chart's own readings
    KroReadingSetStruct set;
    double goldenWhiteY;
    KroTripleStruct measuredWhite;  // the chart's white through lut
    // Some earlier chart was read through another table than lut: lut is
    // a later pass of readings pooled here.
    bool laterPass;
};

// The target XYZ of node i, the golden luminance scaled to `whiteY`.
KroTripleStruct KROTargetOf(const KroRefineRunStruct& run, int32_t i, double whiteY) {
    const KroTripleStruct& g = run.golden->node[i];
    return KROXyzOfXyy({g.c0, g.c1, g.c2 * (whiteY / run.goldenWhiteY)});
}

KroTripleStruct KROWhiteOf(const KroRefineRunStruct& run, double whiteY) {
    return KROXyzOfXyy(
        {run.golden->node[kKroWhiteNode].c0, run.golden->node[kKroWhiteNode].c1, whiteY});
}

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
                      "instrument's %.0f %%",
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

// Uncertainty (CIEDE2000) of the model's prediction at `codes`: the
// covariance of its X, Y and Z factored as L L^T (Cholesky), and the
// CIEDE2000 of a move along each column of L summed in quadrature: for a
// difference locally quadratic in XYZ this is its expected square under
// the covariance whatever the factoring, so that errors the components
// share (a tone error along a primary, a common gain) count by the colour
// difference they make together, not as three independent moves.
double KROUncertaintyAt(const KroRefineModel& model, const KroTripleStruct& codes,
                        const KroTripleStruct& shown, const KroTripleStruct& white) {
    double cov[3][3];
    model.Covariance(codes, cov);
    double l[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    for (int32_t k = 0; k < 3; ++k) {
        double d = cov[k][k];
        for (int32_t p = 0; p < k; ++p) {
            d -= l[k][p] * l[k][p];
        }
        if (!(d > 0.0)) {
            continue;  // no variance left along this column
        }
        l[k][k] = std::sqrt(d);
        for (int32_t i = k + 1; i < 3; ++i) {
            double v = cov[i][k];
            for (int32_t p = 0; p < k; ++p) {
                v -= l[i][p] * l[k][p];
            }
            l[i][k] = v / l[k][k];
        }
    }
    double sum = 0.0;
    for (int32_t k = 0; k < 3; ++k) {
        const KroTripleStruct moved = {shown.c0 + l[0][k], shown.c1 + l[1][k], shown.c2 + l[2][k]};
        const double d = KRODeltaE2000(&white, &shown, &moved);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The share of a correction c with uncertainty u a node moves by: the
// Wiener share c^2 / (c^2 + u^2), all of a correction well above its
// uncertainty, half of one as large as it, little of one within it.
double KROShareOf(double c, double u) {
    const double c2 = c * c;
    const double u2 = u * u;
    return c2 + u2 > 0.0 ? c2 / (c2 + u2) : 1.0;
}

// Whether a node may move for a predicted improvement `gain` with
// uncertainty u. Refined from readings all taken through lut (one chart,
// or earlier ones through the same table: the same readings pooled), the
// readings say nothing of how lut was made, and they cannot tell a table
// within their noise from one a pass can still improve: the model's own
// error at the node is as large as u, and a node re-solved onto it takes
// that error on. Then a node moves only when its predicted improvement
// exceeds its uncertainty. When an earlier chart was read through another
// table, lut is a later pass of readings pooled here, whose noise the
// pooled fit now averages out: the Wiener share alone decides.
bool KROMayMove(const KroRefineRunStruct& run, double gain, double u) {
    return run.laterPass || gain > u;
}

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
    KroResidualFieldStruct field;
    if (!KROFitResidualField(KROResidualsOf(run.set, *model, deviation), model->Gamma(), &field)) {
        *message = "the readings give no residual field (singular normal equations)";
        return false;
    }
    model->SetField(field);
    return true;
}

// Stage 5: the white, from the fitted model (every reading near white
// pooled in it), moved its Wiener share toward the target chromaticity at
// the largest luminance; kept where the solve is not closer, or (readings
// all through lut) where its predicted error is within its uncertainty.
KroCodeStruct KROWhiteStage(const KroRefineRunStruct& run, const KroRefineModel& model,
                            KroRefineSummaryStruct* s) {
    const KroCodeStruct old = run.lut->node[kKroWhiteNode];
    const KroXyStruct target = run.params->targetWhite;
    const KroTripleStruct shown = model.Shown(KROCodesAsTriple(old));
    const double oldDistance = KROXyDistance(shown, target);
    KroCodeStruct solved;
    if (!KROSolveWhiteCodes(model, target, old, &solved) ||
        !(KROXyDistance(model.Shown(KROCodesAsTriple(solved)), target) <= oldDistance)) {
        return old;
    }
    const KroTripleStruct asked = KROXyzOfXyy({target.x, target.y, shown.c1});
    const double c = KRODeltaE2000(&asked, &shown, &asked);
    const double u = KROUncertaintyAt(model, KROCodesAsTriple(old), shown, asked);
    if (!KROMayMove(run, c, u)) {
        ++s->keptNodes;
        return old;
    }
    const double share = KROShareOf(c, u);
    if (share < kDampedShare) {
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
void KROResolveStage(const KroRefineRunStruct& run, const KroRefineModel& model, double whiteY,
                     KroLutStruct* out, KroRefineSummaryStruct* s) {
    const KroTripleStruct white = KROWhiteOf(run, whiteY);
    double uncertainty = 0.0;
    for (int32_t i = 1; i < kKroWhiteNode; ++i) {
        const KroTripleStruct target = KROTargetOf(run, i, whiteY);
        KroTripleStruct solveTarget = target;
        KROClampXyzToGamut(run.measure, &solveTarget);
        const KroTripleStruct start = KROCodesAsTriple(run.lut->node[i]);
        const KroTripleStruct oldShown = model.Shown(start);
        const double oldError = KRODeltaE2000(&white, &oldShown, &target);
        const double u = KROUncertaintyAt(model, start, oldShown, white);
        uncertainty += u;
        const double share = KROShareOf(oldError, u);
        if (share < kDampedShare) {
            ++s->dampedNodes;
        }
        double newError = 0.0;
        const KroCodeStruct codes =
            KROResolveNode(model, target, solveTarget, white, run.lut->node[i], share, &newError);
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
                                 bool measured, double whiteY) {
    std::vector<KroFigurePatchStruct> patches;
    patches.reserve(nodes.size());
    for (int32_t node : nodes) {
        const KroTripleStruct shown =
            measured ? run.set.reading[static_cast<size_t>(run.set.chartReading[node])].xyz
                     : model.Shown(KROCodesAsTriple(table.node[node]));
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

}  // namespace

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

bool KRORefineTable(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                    const KroLutStruct* lut, const std::vector<KroRefineMeasuredStruct>& measured,
                    const std::vector<KroRefineChartStruct>& earlier,
                    const KroRefineParamStruct& params, KroLutStruct* refined,
                    KroRefineSummaryStruct* summary, std::string* message) {
    if (!KROColourAvailable()) {
        *message = "this kro was built without LittleCMS 2: no colour differences";
        return false;
    }
    const KroReadingDeviationStruct& given = params.deviation;
    if (params.deviationGiven &&
        (!std::isfinite(given.relative) || !std::isfinite(given.floor) || given.relative < 0.0 ||
         given.floor < 0.0 || (given.relative == 0.0 && given.floor == 0.0))) {
        // A deviation of 0 would weigh no reading at all: the table would
        // come back unchanged as if refined.
        *message = "the reading deviation given must be finite and not negative, not both 0";
        return false;
    }
    KroRefineRunStruct run = {golden, measure, lut, &params, &measured, {},
                              golden->node[kKroWhiteNode].c2, {0.0, 0.0, 0.0}, false};
    for (const KroRefineChartStruct& chart : earlier) {
        for (int32_t i = 0; i < kKroNodeCount && !run.laterPass; ++i) {
            run.laterPass = !KROSameCodes(chart.lut.node[i], lut->node[i]);
        }
    }
    // Stage 1: every reading, repeats averaged.
    if (!KROPoolReadings(measure, lut, measured, earlier, &run.set, message)) {
        return false;
    }
    if (run.set.chartReading[kKroWhiteNode] < 0) {
        *message = "the measured chart holds no white (node 4912, codes 4095,4095,4095)";
        return false;
    }
    if (!(run.goldenWhiteY > 0.0)) {
        *message = "golden white Y must be above 0";
        return false;
    }
    run.measuredWhite =
        run.set.reading[static_cast<size_t>(run.set.chartReading[kKroWhiteNode])].xyz;
    if (!(run.measuredWhite.c1 > 0.0)) {
        *message = "measured white Y must be above 0";
        return false;
    }
    KroRefineModel model(measure);
    if (!(model.ModelWhite().c1 > 0.0)) {
        *message = "the white of the measurement set must be above 0";
        return false;
    }
    if (!KROCheckTable(run, model, earlier, message) || !KROCheckScale(run, model, message)) {
        return false;
    }
    KroRefineSummaryStruct s = {};
    s.readings = run.set.readings;
    s.codeTriples = static_cast<int32_t>(run.set.reading.size());
    s.measuredNodes = static_cast<int32_t>(run.set.chartNodes.size());
    s.earlierCharts = static_cast<int32_t>(earlier.size());
    s.deviation = KROReadingDeviationOf(run.set, params);
    s.whiteYBefore = run.measuredWhite.c1;
    s.before = KROFiguresStage(run, model, run.set.chartNodes, *lut, true, run.measuredWhite.c1);
    // Stages 2 to 4: the panel's curves, the residuals, the field; fitted
    // again at the deviation their residuals tell when no other source
    // tells it.
    if (!KROFitModel(run, s.deviation, &model, message)) {
        return false;
    }
    if (s.deviation.source == kKroDeviationDefault) {
        const double scale = KROResidualScale(run.set, model, s.deviation);
        if (scale > 0.0) {
            s.deviation = {std::max(kKroMinDeviation.relative, s.deviation.relative * scale),
                           std::max(kKroMinDeviation.floor, s.deviation.floor * scale),
                           kKroDeviationFromResidual};
            if (!KROFitModel(run, s.deviation, &model, message)) {
                return false;
            }
        }
    }
    // Stages 5 and 6: the white, then every other node.
    auto out = std::make_unique<KroLutStruct>(*lut);
    out->node[kKroWhiteNode] = KROWhiteStage(run, model, &s);
    const double whiteY = model.Shown(KROCodesAsTriple(out->node[kKroWhiteNode])).c1;
    s.whiteYAfter = whiteY;
    KROResolveStage(run, model, whiteY, out.get(), &s);
    // Stage 7: the figures, predicted for both tables on the fitted model.
    std::vector<int32_t> all(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        all[static_cast<size_t>(i)] = i;
        s.movedNodes += KROSameCodes(lut->node[i], out->node[i]) ? 0 : 1;
    }
    const double givenWhiteY = model.Shown(KROCodesAsTriple(lut->node[kKroWhiteNode])).c1;
    s.after = KROFiguresStage(run, model, run.set.chartNodes, *out, false, whiteY);
    s.given = KROFiguresStage(run, model, all, *lut, false, givenWhiteY);
    s.refined = KROFiguresStage(run, model, all, *out, false, whiteY);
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
    return line;
}
