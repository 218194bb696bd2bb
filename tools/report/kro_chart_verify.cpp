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

bool Finite(const KroTripleStruct& v) {
    return std::isfinite(v.c0) && std::isfinite(v.c1) && std::isfinite(v.c2);
}

std::string CodesText(const KroCodeStruct& c) {
    return Fmt("(%d, %d, %d)", static_cast<int>(c.c0), static_cast<int>(c.c1),
               static_cast<int>(c.c2));
}

}  // namespace

bool KROChartVerifyFiguresOf(const KroGoldenStruct* golden,
                             const std::vector<KroMeasuredPatch>& patches,
                             const std::string& path, KroVerifyLimits criteria,
                             KroChartVerifyFigures* figures, std::string* message) {
    KroChartVerifyFigures& f = *figures;
    f = KroChartVerifyFigures();
    f.criteria = criteria;
    f.whitePatch = -1;
    for (size_t i = 0; i < patches.size(); ++i) {
        const KroMeasuredPatch& p = patches[i];
        if (!Finite(p.xyy) || p.xyy.c2 < 0.0) {
            *message = p.where + "the measured colour must be finite, its Y not negative";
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
    const KroMeasuredPatch& white = patches[static_cast<size_t>(f.whitePatch)];
    if (!(white.xyy.c2 > 0.0)) {
        *message = white.where + "the white patch's Y is not above 0";
        return false;
    }
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    f.scale = white.xyy.c2 / goldenWhite.c2;
    f.whiteReference = KROXyzOfXyy({goldenWhite.c0, goldenWhite.c1, white.xyy.c2});
    for (const KroMeasuredPatch& p : patches) {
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
