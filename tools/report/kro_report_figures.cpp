// Figures of the generation and verification reports: one generation of the
// inputs, the forward model of the panel, and colour differences through
// LittleCMS.
#include "report/kro_report.h"

#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_panel.h"

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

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

KroTripleStruct XyyToXyz(const KroTripleStruct& xyy) {
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, xyy.c0, xyy.c1, xyy.c2);
    return xyz;
}

KroTripleStruct XyzToXyy(const KroTripleStruct& xyz) {
    KroTripleStruct xyy = {0.0, 0.0, 0.0};
    KROXyzToXyy(&xyy, xyz.c0, xyz.c1, xyz.c2);
    return xyy;
}

KroXyStruct PatchXy(const KroMeasureStruct* measure, int32_t patch) {
    return {measure->patch[patch].c0, measure->patch[patch].c1};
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
                          if (delta[a] != delta[b]) {
                              return delta[a] > delta[b];
                          }
                          return a < b;
                      });
    order.resize(keep);
    for (int32_t& k : order) {
        k += firstNode;
    }
    return order;
}

}  // namespace

bool KROReportAvailable() {
#if defined(KRO_HAVE_LCMS2)
    return true;
#else
    return false;
#endif
}

double KRODeltaE2000(const KroTripleStruct* whiteXyz, const KroTripleStruct* xyzA,
                     const KroTripleStruct* xyzB) {
#if defined(KRO_HAVE_LCMS2)
    const cmsCIEXYZ white = {whiteXyz->c0, whiteXyz->c1, whiteXyz->c2};
    const cmsCIEXYZ a = {xyzA->c0, xyzA->c1, xyzA->c2};
    const cmsCIEXYZ b = {xyzB->c0, xyzB->c1, xyzB->c2};
    cmsCIELab labA;
    cmsCIELab labB;
    cmsXYZ2Lab(&white, &labA, &a);
    cmsXYZ2Lab(&white, &labB, &b);
    return cmsCIE2000DeltaE(&labA, &labB, 1.0, 1.0, 1.0);
#else
    (void)whiteXyz;
    (void)xyzA;
    (void)xyzB;
    return std::nan("");
#endif
}

KroDeltaStats KRODeltaStatsOf(const std::vector<double>& values) {
    KroDeltaStats stats = {static_cast<int32_t>(values.size()), 0.0, 0.0, 0.0};
    if (values.empty()) {
        return stats;
    }
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end());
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
    const KroTripleStruct whiteRef = XyyToXyz({white.x, white.y, f.whiteLevel});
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
        f.shownXyy[i] = XyzToXyy(shown);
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
        const KroTripleStruct targetXyz = XyyToXyz(target);
        f.nodeDelta.push_back(KRODeltaE2000(&whiteRef, &shown, &targetXyz));
    }
    f.stats = KRODeltaStatsOf(f.nodeDelta);
    f.worstNodes = WorstNodes(f.nodeDelta, 1);
    for (const auto& m : moved) {
        f.clampMoves.push_back({{m.first.first / kDotGrid, m.first.second / kDotGrid}, m.second});
    }
    for (const auto& k : kept) {
        f.keptDots.push_back({k.first.first / kDotGrid, k.first.second / kDotGrid});
    }
    return true;
}

void KROVerifyFiguresOf(const KroGoldenStruct* golden, const KroGoldenStruct* measured,
                        KroVerifyFigures* figures) {
    KroVerifyFigures& f = *figures;
    f = KroVerifyFigures();
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    const KroTripleStruct& measuredWhite = measured->node[kKroWhiteNode];
    f.scale = measuredWhite.c2 / goldenWhite.c2;
    f.measuredWhiteY = measuredWhite.c2;
    const KroTripleStruct whiteRef = XyyToXyz({goldenWhite.c0, goldenWhite.c1, measuredWhite.c2});
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& g = golden->node[i];
        f.goldenXyy.push_back({g.c0, g.c1, g.c2 * f.scale});
        f.measuredXyy.push_back(measured->node[i]);
        const KroTripleStruct target = XyyToXyz(f.goldenXyy.back());
        const KroTripleStruct shown = XyyToXyz(measured->node[i]);
        f.nodeDelta.push_back(KRODeltaE2000(&whiteRef, &shown, &target));
    }
    f.stats = KRODeltaStatsOf(f.nodeDelta);
    f.worstNodes = WorstNodes(f.nodeDelta, 0);
    f.maxNode = f.worstNodes.front();
    f.whiteDelta = f.nodeDelta[kKroWhiteNode];
    const KroVerifyLimits& r = kKroVerifyRecommended;
    const KroVerifyLimits& n = kKroVerifyNominal;
    const bool recommended = f.stats.mean <= r.mean && f.stats.max <= r.max && f.whiteDelta <= r.white;
    const bool nominal = f.stats.mean <= n.mean && f.stats.max <= n.max && f.whiteDelta <= n.white;
    f.verdict = recommended ? 2 : nominal ? 1 : 0;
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

void KROVerifyReport(const KroGoldenStruct* golden, const KroGoldenStruct* measured,
                     const KroReportSources& sources, KroVerifyFigures* figures,
                     std::string* html) {
    KROVerifyFiguresOf(golden, measured, figures);
    *html = KRORenderVerifyReport(*figures, sources);
}
