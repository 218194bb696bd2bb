#include "report/kro_chart_verify.h"
#include "engine/kro_layout.h"

#include <cmath>

#include "engine/kro_colour.h"
#include "report/kro_report_svg.h"

using kro_report::Fmt;

namespace {


// The axis index of a code that is a node's code, else -1.
int32_t NodeIndexOfCode(int32_t code) {
    if (code == kKroCodeMax) {
        return kKroAxisNodes - 1;
    }
    return code >= 0 && code < kKroCodeMax && code % kKroNodeStep == 0 ? code / kKroNodeStep : -1;
}

// The cell (lower axis index, 0..15) of a code in 0..4095 and its fraction
// between the cell's two node codes.
void CellOf(int32_t code, int32_t* cell, double* fraction) {
    const int32_t clamped = code < 0 ? 0 : (code > kKroCodeMax ? kKroCodeMax : code);
    const int32_t k = clamped / kKroNodeStep < kKroAxisNodes - 2 ? clamped / kKroNodeStep
                                                                 : kKroAxisNodes - 2;
    const int32_t low = KRONodeCode(k);
    const int32_t high = KRONodeCode(k + 1);
    *cell = k;
    *fraction = static_cast<double>(clamped - low) / static_cast<double>(high - low);
}

bool Finite(const KroTripleStruct& v) {
    return std::isfinite(v.c0) && std::isfinite(v.c1) && std::isfinite(v.c2);
}

std::string CodesText(const KroCodeStruct& c) {
    return Fmt("(%d, %d, %d)", static_cast<int>(c.c0), static_cast<int>(c.c1),
               static_cast<int>(c.c2));
}

}  // namespace

KroTripleStruct KROGoldenXyzAt(const KroGoldenStruct* golden, const KroCodeStruct& codes) {
    const int32_t a = NodeIndexOfCode(codes.c0);
    const int32_t b = NodeIndexOfCode(codes.c1);
    const int32_t c = NodeIndexOfCode(codes.c2);
    if (a >= 0 && b >= 0 && c >= 0) {
        return KROXyzOfXyy(golden->node[KRONodeIndex(a, b, c)]);
    }
    int32_t cell[3];
    double f[3];
    CellOf(codes.c0, &cell[0], &f[0]);
    CellOf(codes.c1, &cell[1], &f[1]);
    CellOf(codes.c2, &cell[2], &f[2]);
    // The axes by falling fraction (ties in channel order): the tetrahedron
    // runs from the cell's first corner along the largest fraction's axis,
    // then the middle one's, to the opposite corner.
    int32_t order[3] = {0, 1, 2};
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = i + 1; j < 3; ++j) {
            if (f[order[j]] > f[order[i]]) {
                const int32_t t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
        }
    }
    int32_t step[3] = {0, 0, 0};
    KroTripleStruct vertex[4];
    for (int32_t v = 0; v < 4; ++v) {
        if (v > 0) {
            step[order[v - 1]] = 1;
        }
        vertex[v] = KROXyzOfXyy(
            golden->node[KRONodeIndex(cell[0] + step[0], cell[1] + step[1], cell[2] + step[2])]);
    }
    const double w[4] = {1.0 - f[order[0]], f[order[0]] - f[order[1]], f[order[1]] - f[order[2]],
                         f[order[2]]};
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    for (int32_t v = 0; v < 4; ++v) {
        xyz.c0 += w[v] * vertex[v].c0;
        xyz.c1 += w[v] * vertex[v].c1;
        xyz.c2 += w[v] * vertex[v].c2;
    }
    return xyz;
}

bool KROChartVerifyFiguresOf(const KroGoldenStruct* golden,
                             const std::vector<KroMeasuredPatchStruct>& patches,
                             const std::string& path, KroVerifyLimits criteria,
                             KroChartVerifyFigures* figures, std::string* message) {
    KroChartVerifyFigures& f = *figures;
    f = KroChartVerifyFigures();
    f.criteria = criteria;
    f.whitePatch = -1;
    for (size_t i = 0; i < patches.size(); ++i) {
        const KroMeasuredPatchStruct& p = patches[i];
        if (!Finite(p.xyy) || p.xyy.c2 < 0.0) {
            *message = KROInputErrorText(KROMeasuredPatchError(
                path, p, "the measured colour must be finite, its Y not negative"));
            return false;
        }
        if (f.whitePatch < 0 && p.codes.c0 == kKroCodeMax && p.codes.c1 == kKroCodeMax &&
            p.codes.c2 == kKroCodeMax) {
            f.whitePatch = static_cast<int32_t>(i);
        }
    }
    if (f.whitePatch < 0) {
        *message = path + ": no white patch (codes 4095, 4095, 4095): the luminances are scaled "
                          "to the measured white";
        return false;
    }
    const KroMeasuredPatchStruct& white = patches[static_cast<size_t>(f.whitePatch)];
    if (!(white.xyy.c2 > 0.0)) {
        *message = KROInputErrorText(
            KROMeasuredPatchError(path, white, "the white patch's Y is not above 0"));
        return false;
    }
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    f.scale = white.xyy.c2 / goldenWhite.c2;
    f.whiteReference = KROXyzOfXyy({goldenWhite.c0, goldenWhite.c1, white.xyy.c2});
    for (const KroMeasuredPatchStruct& p : patches) {
        const int32_t a = NodeIndexOfCode(p.codes.c0);
        const int32_t b = NodeIndexOfCode(p.codes.c1);
        const int32_t c = NodeIndexOfCode(p.codes.c2);
        const bool atNode = a >= 0 && b >= 0 && c >= 0;
        KroTripleStruct expectedXyz;
        KroTripleStruct expectedXyy;
        if (atNode) {
            // The golden target as given, its luminance scaled, as the
            // 4913-node verification takes it.
            const KroTripleStruct& g = golden->node[KRONodeIndex(a, b, c)];
            expectedXyy = {g.c0, g.c1, g.c2 * f.scale};
            expectedXyz = KROXyzOfXyy(expectedXyy);
        } else {
            const KroTripleStruct xyz = KROGoldenXyzAt(golden, p.codes);
            expectedXyz = {xyz.c0 * f.scale, xyz.c1 * f.scale, xyz.c2 * f.scale};
            expectedXyy = KROXyyOfXyz(expectedXyz);
        }
        const KroTripleStruct measuredXyz = KROXyzOfXyy(p.xyy);
        f.codes.push_back(p.codes);
        f.atNode.push_back(atNode ? 1 : 0);
        f.expectedXyz.push_back(expectedXyz);
        f.expectedXyy.push_back(expectedXyy);
        f.measuredXyz.push_back(measuredXyz);
        f.measuredXyy.push_back(p.xyy);
        f.delta.push_back(KRODeltaE2000(&f.whiteReference, &measuredXyz, &expectedXyz));
    }
    f.stats = KRODeltaStatsOf(f.delta);
    f.maxPatch = 0;
    for (size_t i = 1; i < f.delta.size(); ++i) {
        if (f.delta[i] > f.delta[static_cast<size_t>(f.maxPatch)]) {
            f.maxPatch = static_cast<int32_t>(i);
        }
    }
    f.whiteDelta = f.delta[static_cast<size_t>(f.whitePatch)];
    f.pass = f.stats.mean <= criteria.mean && f.stats.max <= criteria.max &&
             f.whiteDelta <= criteria.white;
    return true;
}

std::string KROChartVerifySummary(const KroChartVerifyFigures& figures) {
    const KroChartVerifyFigures& f = figures;
    return Fmt("verify: %d patches, mean dE2000 %.3f, max %.3f at %s, white %.3f: %s (limits %g, "
               "%g, %g)",
               static_cast<int>(f.stats.count), f.stats.mean, f.stats.max,
               CodesText(f.codes[static_cast<size_t>(f.maxPatch)]).c_str(), f.whiteDelta,
               f.pass ? "pass" : "fail", f.criteria.mean, f.criteria.max, f.criteria.white);
}

std::string KRORenderChartVerifyReport(const KroChartVerifyFigures& figures,
                                       const KroReportSources& sources) {
    // The verification page of any set of patches, at this chart's criteria
    // (one set of limits: pass or fail).
    const KroChartVerifyFigures& f = figures;
    std::vector<KroReportPatch> patches;
    for (size_t k = 0; k < f.codes.size(); ++k) {
        const KroCodeStruct& c = f.codes[k];
        const int32_t node = f.atNode[k] != 0 ? KRONodeIndex(NodeIndexOfCode(c.c0),
                                                             NodeIndexOfCode(c.c1),
                                                             NodeIndexOfCode(c.c2))
                                              : -1;
        patches.push_back({c, node, f.expectedXyy[k], f.measuredXyy[k], f.delta[k]});
    }
    const KroTripleStruct whiteXyy = KROXyyOfXyz(f.whiteReference);
    KroVerifyFigures page;
    KROVerifyFiguresOfPatches(patches, {whiteXyy.c0, whiteXyy.c1}, f.criteria, f.criteria, &page);
    page.scale = f.scale;
    return KRORenderVerifyReport(page, sources);
}
