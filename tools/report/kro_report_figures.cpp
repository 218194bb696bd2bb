// Figures of the generation and verification reports: one generation of the
// inputs, the forward model of the panel, and colour differences through
// LittleCMS.
#include "report/kro_report.h"
#include "engine/kro_layout.h"

#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_lookup.h"
#include "engine/kro_panel.h"
#include "colour/kro_lcms.h"
#include "report/kro_chart_verify.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

namespace {

// Chromaticity distance below which the gamut clamp counts as leaving a
// target where it was (it recomputes every target, moving it by rounding).
constexpr double kMovedXy = 1e-7;
// Golden targets are drawn once per point of this xy grid (per unit).
constexpr double kDotGrid = 1000.0;


KroXyStruct PatchXy(const KroMeasureStruct* measure, int32_t patch) {
    return {measure->patch[patch].c0, measure->patch[patch].c1};
}

// Orders differences ascending with a NaN (a target or colour that is not
// one) above every number, so that sorting is well defined with NaN among
// the values and such a node counts as the worst.
bool KROLessNanLast(double a, double b) {
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a < b;
}

// The ten largest differences, largest first (ties by node index).
std::vector<int32_t> WorstNodes(const std::vector<double>& delta, int32_t firstNode) {
    std::vector<int32_t> order(delta.size());
    for (size_t k = 0; k < delta.size(); ++k) {
        order[k] = static_cast<int32_t>(k);
    }
    const size_t keep = std::min<size_t>(10, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                      [&delta](int32_t a, int32_t b) {
                          if (KROLessNanLast(delta[b], delta[a])) {
                              return true;
                          }
                          if (KROLessNanLast(delta[a], delta[b])) {
                              return false;
                          }
                          return a < b;
                      });
    order.resize(keep);
    for (int32_t& k : order) {
        k += firstNode;
    }
    return order;
}

bool SameCodes(const KroCodeStruct& a, const KroCodeStruct& b) {
    return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2;
}

constexpr KroCodeStruct kWhiteCodes = {kKroCodeMax, kKroCodeMax, kKroCodeMax};

// The first patch at these codes, or -1.
int32_t FindPatch(const std::vector<KroReportPatch>& patches, const KroCodeStruct& codes) {
    for (size_t i = 0; i < patches.size(); ++i) {
        if (SameCodes(patches[i].codes, codes)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

double EffectiveGamma(int32_t level, double y, double w) {
    if (level <= 0 || level >= kKroCodeMax || !(y > 0.0) || !(w > 0.0)) {
        return std::nan("");
    }
    return std::log(y / w) / std::log(static_cast<double>(level) / kKroCodeMax);
}

// The skin tones of the test picture, as 8-bit values of an sRGB-like
// source (light to dark).
const int32_t kSkinTones[8][3] = {
    {255, 219, 172}, {241, 194, 125}, {224, 172, 105}, {194, 150, 130},
    {198, 134, 66},  {141, 85, 36},   {115, 82, 68},   {84, 54, 42},
};

int32_t Code8(int32_t v) {
    return (v * kKroCodeMax + 127) / 255;
}

}  // namespace

KroCodeStruct KROTestPictureCodes(int32_t x, int32_t y) {
    const int32_t half = kKroPictureWidth / 2;
    if (y < 16) {
        // The gray ramp, 0 to 4095 across the width.
        const int32_t g = (kKroCodeMax * x + (kKroPictureWidth - 1) / 2) / (kKroPictureWidth - 1);
        return {g, g, g};
    }
    if (y < 88) {
        // Red, green, blue, cyan, magenta, yellow: from black to full drive
        // over the left half, from full drive to white over the right half.
        static const int32_t kOn[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                          {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
        const int32_t* on = kOn[(y - 16) / 12];
        int32_t full = kKroCodeMax;
        int32_t off = 0;
        if (x < half) {
            full = (kKroCodeMax * x + (half - 1) / 2) / (half - 1);
        } else {
            off = (kKroCodeMax * (x - half) + (half - 1) / 2) / (half - 1);
        }
        return {on[0] != 0 ? full : off, on[1] != 0 ? full : off, on[2] != 0 ? full : off};
    }
    const int32_t* skin = kSkinTones[x / (kKroPictureWidth / 8)];
    return {Code8(skin[0]), Code8(skin[1]), Code8(skin[2])};
}

std::vector<KroToneLevel> KROToneResponseOf(const std::vector<KroReportPatch>& patches) {
    std::vector<KroToneLevel> levels;
    const int32_t white = FindPatch(patches, kWhiteCodes);
    if (white < 0) {
        return levels;
    }
    const double targetWhiteY = patches[static_cast<size_t>(white)].targetXyy.c2;
    const double shownWhiteY = patches[static_cast<size_t>(white)].shownXyy.c2;
    for (const KroReportPatch& p : patches) {
        const int32_t level = p.codes.c0;
        if (level <= 0 || p.codes.c1 != level || p.codes.c2 != level) {
            continue;
        }
        bool seen = false;
        for (const KroToneLevel& l : levels) {
            seen = seen || l.level == level;
        }
        if (!seen) {
            levels.push_back({level, p.targetXyy.c2, p.shownXyy.c2,
                              EffectiveGamma(level, p.targetXyy.c2, targetWhiteY),
                              EffectiveGamma(level, p.shownXyy.c2, shownWhiteY)});
        }
    }
    std::sort(levels.begin(), levels.end(),
              [](const KroToneLevel& a, const KroToneLevel& b) { return a.level < b.level; });
    return levels;
}

std::vector<KroReferenceColour> KROReferenceColoursOf(const std::vector<KroReportPatch>& patches) {
    static const struct {
        const char* name;
        KroCodeStruct codes;
    } kColours[] = {
        {"white", {kKroCodeMax, kKroCodeMax, kKroCodeMax}},
        {"red", {kKroCodeMax, 0, 0}},
        {"green", {0, kKroCodeMax, 0}},
        {"blue", {0, 0, kKroCodeMax}},
        {"cyan", {0, kKroCodeMax, kKroCodeMax}},
        {"magenta", {kKroCodeMax, 0, kKroCodeMax}},
        {"yellow", {kKroCodeMax, kKroCodeMax, 0}},
        {"black", {0, 0, 0}},
    };
    std::vector<KroReferenceColour> colours;
    for (const auto& c : kColours) {
        const int32_t k = FindPatch(patches, c.codes);
        if (k < 0) {
            continue;
        }
        const KroReportPatch& p = patches[static_cast<size_t>(k)];
        colours.push_back({c.name, c.codes, p.targetXyy, p.shownXyy,
                           KRODeltaUv({p.targetXyy.c0, p.targetXyy.c1}, {p.shownXyy.c0, p.shownXyy.c1}),
                           p.delta});
    }
    return colours;
}

int32_t KROVerdictOf(const KroDeltaStats& stats, double whiteDelta,
                     const KroVerifyLimits& recommended, const KroVerifyLimits& nominal) {
    auto within = [&](const KroVerifyLimits& l) {
        return stats.mean <= l.mean && stats.max <= l.max && whiteDelta <= l.white;
    };
    return within(recommended) ? 2 : within(nominal) ? 1 : 0;
}

KroDeltaStats KRODeltaStatsOf(const std::vector<double>& values) {
    KroDeltaStats stats = {static_cast<int32_t>(values.size()), 0.0, 0.0, 0.0};
    if (values.empty()) {
        return stats;
    }
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end(), KROLessNanLast);
    double sum = 0.0;
    for (double v : sorted) {
        sum += v;
    }
    stats.mean = sum / static_cast<double>(sorted.size());
    // Nearest rank: the smallest value with at least 95 % of the set at or below it.
    const size_t rank = (sorted.size() * 95 + 99) / 100;
    stats.p95 = sorted[rank - 1];
    stats.max = sorted.back();
    return stats;
}

bool KROGenerationFiguresOf(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                            const KroLutStruct* lut, KroXyStruct white,
                            KroGenerationFigures* figures, std::string* error) {
    KroGenerationFigures& f = *figures;
    f = KroGenerationFigures();

    // One generation of these inputs: what it found, and the table it makes.
    std::unique_ptr<KroGenerationResultStruct> resultRecord(new KroGenerationResultStruct);
    std::unique_ptr<KroLutStruct> freshTable(new KroLutStruct);
    const KroGenerationResultStruct& result = *resultRecord;
    const KroGenerationParamStruct params = {white.x, white.y, 0};
    if (KROGenerateCorrection(golden, measure, &params, freshTable.get(), resultRecord.get()) == 0) {
        *error = "the engine rejects these inputs (no white of the target chromaticity, or "
                 "golden white Y not positive)";
        return false;
    }
    f.targetWhite = white;
    f.gamma = result.gamma;
    f.measuredWhiteY = measure->patch[kKroPatchWhite].c2;
    f.measuredWhiteXy = PatchXy(measure, kKroPatchWhite);
    f.primaryXy[0] = PatchXy(measure, kKroPatchPrimary0);
    f.primaryXy[1] = PatchXy(measure, kKroPatchPrimary1);
    f.primaryXy[2] = PatchXy(measure, kKroPatchPrimary2);
    f.primaryY[0] = measure->patch[kKroPatchPrimary0].c2;
    f.primaryY[1] = measure->patch[kKroPatchPrimary1].c2;
    f.primaryY[2] = measure->patch[kKroPatchPrimary2].c2;
    f.whiteLevel = result.whiteLevel;
    f.whiteRecomputed = result.whiteCodes;
    f.goldenWhiteY = golden->node[kKroWhiteNode].c2;
    f.scale = result.scale;
    f.whiteTable = lut->node[kKroWhiteNode];
    f.tableCodes.assign(lut->node, lut->node + kKroNodeCount);

    // Which nodes no solver accepted, and whether the given table is this
    // generation's.
    f.differingNodes = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (result.node[i].solver == kKroSolverNone) {
            f.unaccepted.push_back(i);
            continue;
        }
        const KroCodeStruct& a = freshTable->node[i];
        const KroCodeStruct& b = lut->node[i];
        if (a.c0 != b.c0 || a.c1 != b.c1 || a.c2 != b.c2) {
            ++f.differingNodes;
        }
    }

    // Targets as the generation solved them (scaled, clamped), the
    // predictions of the table's codes, and their differences (node 0 is
    // fixed black: no difference).
    const KroTripleStruct whiteRef = KROXyzOfXyy({white.x, white.y, f.whiteLevel});
    f.targetXyy.resize(kKroNodeCount);
    f.shownXyy.resize(kKroNodeCount);
    std::map<std::pair<long, long>, KroXyStruct> moved;  // dot-grid point -> clamped xy
    std::map<std::pair<long, long>, bool> kept;
    f.clampedNodes = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        f.targetXyy[i] = result.node[i].target;
        const KroCodeStruct& e = lut->node[i];
        const KroTripleStruct codes = {KROClampCode(e.c0), KROClampCode(e.c1), KROClampCode(e.c2)};
        KroTripleStruct shown;
        KROPredictXyz(measure, &codes, &f.gamma, &shown);
        f.shownXyy[i] = KROXyyOfXyz(shown);
        if (i == 0) {
            continue;
        }
        // The chromaticity asked for: the golden one, the target white at the white node.
        const KroXyStruct before = i == kKroWhiteNode
                                       ? white
                                       : KroXyStruct{golden->node[i].c0, golden->node[i].c1};
        const KroTripleStruct& target = f.targetXyy[i];
        const std::pair<long, long> key(std::lround(before.x * kDotGrid), std::lround(before.y * kDotGrid));
        // The clamp recomputes every target; only a visible move counts.
        if (std::hypot(before.x - target.c0, before.y - target.c1) > kMovedXy) {
            ++f.clampedNodes;
            moved[key] = {target.c0, target.c1};
        } else {
            kept[key] = true;
        }
        const KroTripleStruct targetXyz = KROXyzOfXyy(target);
        f.nodeDelta.push_back(KRODeltaE2000(&whiteRef, &shown, &targetXyz));
    }
    f.stats = KRODeltaStatsOf(f.nodeDelta);
    f.worstNodes = WorstNodes(f.nodeDelta, 1);

    // Tone response and reference colours of the nodes, target against
    // predicted. White's target is the target white at the white level (the
    // generation records the trial white of its last step, a little below),
    // so that the target curve is the golden one scaled throughout; black's
    // is the golden entry. The verdict takes the white's difference from it.
    std::vector<KroReportPatch> nodes(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        KroReportPatch& p = nodes[i];
        p.codes = KRONodeCodes(i);
        p.node = i;
        p.targetXyy = i == kKroWhiteNode ? KroTripleStruct{white.x, white.y, f.whiteLevel}
                                         : f.targetXyy[i];
        p.shownXyy = f.shownXyy[i];
        if (i > 0 && i < kKroWhiteNode) {
            p.delta = f.nodeDelta[i - 1];
        } else {
            const KroTripleStruct a = KROXyzOfXyy(p.shownXyy);
            const KroTripleStruct b = KROXyzOfXyy(p.targetXyy);
            p.delta = KRODeltaE2000(&whiteRef, &a, &b);
        }
    }
    f.whiteDelta = nodes[kKroWhiteNode].delta;
    f.verdict = KROVerdictOf(f.stats, f.whiteDelta, kKroVerifyRecommended, kKroVerifyNominal);
    f.tone = KROToneResponseOf(nodes);
    f.reference = KROReferenceColoursOf(nodes);

    // The test picture shown uncorrected and through the table, by the model.
    f.pictureWidth = kKroPictureWidth;
    f.pictureHeight = kKroPictureHeight;
    f.pictureUncorrectedXyz.resize(static_cast<size_t>(kKroPictureWidth * kKroPictureHeight));
    f.pictureCorrectedXyz.resize(f.pictureUncorrectedXyz.size());
    f.pictureTargetXyz.resize(f.pictureUncorrectedXyz.size());
    for (int32_t y = 0; y < kKroPictureHeight; ++y) {
        for (int32_t x = 0; x < kKroPictureWidth; ++x) {
            const size_t at = static_cast<size_t>(y * kKroPictureWidth + x);
            const KroCodeStruct codes = KROTestPictureCodes(x, y);
            const KroTripleStruct in = {static_cast<double>(codes.c0),
                                        static_cast<double>(codes.c1),
                                        static_cast<double>(codes.c2)};
            KROPredictXyz(measure, &in, &f.gamma, &f.pictureUncorrectedXyz[at]);
            KroCodeStruct out = {0, 0, 0};
            KROLutTetrahedral(codes, lut->node, &out);
            const KroTripleStruct through = {KROClampCode(out.c0), KROClampCode(out.c1),
                                             KROClampCode(out.c2)};
            KROPredictXyz(measure, &through, &f.gamma, &f.pictureCorrectedXyz[at]);
            const KroTripleStruct target = KROGoldenXyzAt(golden, codes);
            f.pictureTargetXyz[at] = {target.c0 * f.scale, target.c1 * f.scale,
                                      target.c2 * f.scale};
        }
    }
    for (const auto& m : moved) {
        f.clampMoves.push_back({{m.first.first / kDotGrid, m.first.second / kDotGrid}, m.second});
    }
    for (const auto& k : kept) {
        f.keptDots.push_back({k.first.first / kDotGrid, k.first.second / kDotGrid});
    }
    return true;
}

bool KROVerifyFiguresOfPatches(const std::vector<KroReportPatch>& patches, KroXyStruct whiteXy,
                               const KroVerifyLimits& recommended, const KroVerifyLimits& nominal,
                               KroVerifyFigures* figures) {
    KroVerifyFigures& f = *figures;
    f = KroVerifyFigures();
    f.whitePatch = FindPatch(patches, kWhiteCodes);
    if (f.whitePatch < 0) {
        return false;
    }
    f.recommended = recommended;
    f.nominal = nominal;
    f.whiteXy = whiteXy;
    f.measuredWhiteY = patches[static_cast<size_t>(f.whitePatch)].shownXyy.c2;
    f.patches = patches;
    const KroTripleStruct whiteRef = KROXyzOfXyy({whiteXy.x, whiteXy.y, f.measuredWhiteY});
    std::vector<double> delta;
    for (KroReportPatch& p : f.patches) {
        const KroTripleStruct target = KROXyzOfXyy(p.targetXyy);
        const KroTripleStruct shown = KROXyzOfXyy(p.shownXyy);
        p.delta = KRODeltaE2000(&whiteRef, &shown, &target);
        delta.push_back(p.delta);
    }
    f.stats = KRODeltaStatsOf(delta);
    f.patchOrder.resize(delta.size());
    for (size_t k = 0; k < delta.size(); ++k) {
        f.patchOrder[k] = static_cast<int32_t>(k);
    }
    // Largest first, ties in patch order; a difference that is not a number
    // (a white of no luminance) counts as the largest.
    auto key = [&delta](int32_t k) {
        return std::isnan(delta[k]) ? HUGE_VAL : delta[k];
    };
    std::stable_sort(f.patchOrder.begin(), f.patchOrder.end(),
                     [&key](int32_t a, int32_t b) { return key(a) > key(b); });
    f.maxPatch = f.patchOrder.front();
    f.maxNode = -1;
    f.whiteDelta = delta[static_cast<size_t>(f.whitePatch)];
    f.verdict = KROVerdictOf(f.stats, f.whiteDelta, recommended, nominal);
    f.tone = KROToneResponseOf(f.patches);
    f.reference = KROReferenceColoursOf(f.patches);
    return true;
}

void KROVerifyFiguresOf(const KroGoldenStruct* golden, const KroNodeSetStruct* measured,
                        KroVerifyFigures* figures) {
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    const KroTripleStruct& measuredWhite = measured->node[kKroWhiteNode];
    const double scale = measuredWhite.c2 / goldenWhite.c2;
    std::vector<KroReportPatch> nodes(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& g = golden->node[i];
        nodes[i] = {KRONodeCodes(i), i, {g.c0, g.c1, g.c2 * scale}, measured->node[i], 0.0};
    }
    KroVerifyFigures& f = *figures;
    KROVerifyFiguresOfPatches(nodes, {goldenWhite.c0, goldenWhite.c1}, kKroVerifyRecommended,
                              kKroVerifyNominal, figures);
    f.scale = scale;
    f.measuredWhiteY = measuredWhite.c2;
    for (const KroReportPatch& p : f.patches) {
        f.goldenXyy.push_back(p.targetXyy);
        f.measuredXyy.push_back(p.shownXyy);
        f.nodeDelta.push_back(p.delta);
    }
    f.worstNodes = WorstNodes(f.nodeDelta, 0);
    f.maxNode = f.worstNodes.front();
    f.whiteDelta = f.nodeDelta[kKroWhiteNode];
    f.whitePatch = kKroWhiteNode;
    f.verdict = KROVerdictOf(f.stats, f.whiteDelta, kKroVerifyRecommended, kKroVerifyNominal);
}

bool KROGenerationReport(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                         const KroLutStruct* lut, KroXyStruct white,
                         const KroReportSources& sources, KroGenerationFigures* figures,
                         std::string* html, std::string* error) {
    if (!KROGenerationFiguresOf(golden, measure, lut, white, figures, error)) {
        return false;
    }
    *html = KRORenderGenerationReport(*figures, sources);
    return true;
}

void KROVerifyReport(const KroGoldenStruct* golden, const KroNodeSetStruct* measured,
                     const KroReportSources& sources, KroVerifyFigures* figures,
                     std::string* html) {
    KROVerifyFiguresOf(golden, measured, figures);
    *html = KRORenderVerifyReport(*figures, sources);
}
