// Validation of the golden and measurement sets before a generation: the
// expectations the engine has of its input, checked so that a set that
// breaks one is refused rather than turned into a table of NaN codes.
#include "io/kro_validate.h"
#include "engine/kro_layout.h"

#include <cmath>

namespace {

bool KROFinite(const KroTripleStruct& v) {
    return std::isfinite(v.c0) && std::isfinite(v.c1) && std::isfinite(v.c2);
}

// x >= 0, y >= 0, x + y <= 1: the chromaticity of a real colour. A colour
// on x + y = 1 (a primary on the spectrum locus' straight edge, Z = 0) has
// x and y each rounded once from X / (X + Y) and Y / (X + Y): their sum can
// come out a few units of the last place above 1, and is on the edge.
bool KROChromaReal(const KroTripleStruct& v) {
    return v.c0 >= 0.0 && v.c1 >= 0.0 && v.c0 + v.c1 <= 1.0 + kKroChromaRounding;
}

int32_t KROValidationResult(KroValidationStruct* result, int32_t rule, int32_t index) {
    if (result != nullptr) {
        result->rule = rule;
        result->index = index;
    }
    return rule == kKroRuleNone ? 1 : 0;
}

}  // namespace

int32_t KROValidateMeasureSet(const KroMeasureStruct* measure, KroValidationStruct* result) {
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        if (!KROFinite(measure->patch[p])) {
            return KROValidationResult(result, kKroRuleMeasureNotFinite, p);
        }
    }
    // Every patch, black included, is a colour a panel can show.
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        if (!KROChromaReal(measure->patch[p])) {
            return KROValidationResult(result, kKroRuleMeasureChromaOutside, p);
        }
        if (measure->patch[p].c2 < 0.0) {
            return KROValidationResult(result, kKroRuleMeasureYNegative, p);
        }
    }
    // Single-channel ramps, channel 0 first, each patch of a ramp brighter
    // than the one below: the gamma estimate takes logarithms of their
    // ratios. Within a channel the ramp patches come in level order.
    for (int32_t n = 0; n < 3; ++n) {
        int32_t below = -1;  // the ramp patch one level down
        for (int32_t p = 0; p < kKroGridPatches; ++p) {
            const KroPatchStruct& patch = kKroPatchLayout.patch[p];
            const int32_t code = KROCodeAt(patch.codes, n);
            if (patch.role != kKroPatchRoleRamp || code == 0) {
                continue;
            }
            if (below < 0 && !(measure->patch[p].c2 > 0.0)) {
                return KROValidationResult(result, kKroRuleRampNotPositive, p);
            }
            if (below >= 0 && !(measure->patch[p].c2 > measure->patch[below].c2)) {
                return KROValidationResult(result, kKroRuleRampNotRising, p);
            }
            below = p;
        }
    }
    // The gamut clamp divides by the triangle's doubled area; a sliver of a
    // triangle is no display's, whichever way round it is.
    const double area = KROPrimariesArea(measure);
    if (!(std::fabs(area) >= kKroMinPrimariesArea) || !std::isfinite(area)) {
        return KROValidationResult(result, kKroRulePrimariesCollinear, kKroPatchPrimary2);
    }
    if (!(measure->patch[kKroPatchWhite].c2 > kKroMinWhiteLuminance)) {
        return KROValidationResult(result, kKroRuleWhiteTooDark, kKroPatchWhite);
    }
    if (KROBrighterThanWhite(measure) >= 0) {
        return KROValidationResult(result, kKroRuleWhiteNotBrightest, kKroPatchWhite);
    }
    // Grid patches enter the forward model through their xyY; only black
    // may have x or y 0.
    for (int32_t p = kKroPatchBlack + 1; p < kKroGridPatches; ++p) {
        if (measure->patch[p].c0 == 0.0 || measure->patch[p].c1 == 0.0) {
            return KROValidationResult(result, kKroRuleGridChromaZero, p);
        }
    }
    return KROValidationResult(result, kKroRuleNone, -1);
}

int32_t KROBrighterThanWhite(const KroMeasureStruct* measure) {
    static const int32_t kBelowWhite[] = {KROGridPatchIndex(2, 2, 2), KROGridPatchIndex(1, 1, 1),
                                          kKroPatchPrimary0, kKroPatchPrimary1,
                                          kKroPatchPrimary2};
    for (const int32_t p : kBelowWhite) {
        if (measure->patch[p].c2 > measure->patch[kKroPatchWhite].c2) {
            return p;
        }
    }
    return -1;
}

int32_t KROValidateGoldenSet(const KroGoldenStruct* golden, KroValidationStruct* result) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (!KROFinite(golden->node[i])) {
            return KROValidationResult(result, kKroRuleGoldenNotFinite, i);
        }
    }
    // Node 0 (black, Y = 0) included: it holds a chromaticity too.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (!KROChromaReal(golden->node[i])) {
            return KROValidationResult(result, kKroRuleGoldenChromaOutside, i);
        }
        if (golden->node[i].c2 < 0.0) {
            return KROValidationResult(result, kKroRuleGoldenYNegative, i);
        }
    }
    for (int32_t i = 1; i < kKroNodeCount; ++i) {
        if (!(golden->node[i].c1 > 0.0)) {
            return KROValidationResult(result, kKroRuleGoldenYNotPositive, i);
        }
    }
    if (!(golden->node[kKroWhiteNode].c2 > 0.0)) {
        return KROValidationResult(result, kKroRuleGoldenWhiteNotPositive, kKroWhiteNode);
    }
    return KROValidationResult(result, kKroRuleNone, -1);
}

double KROPrimariesArea(const KroMeasureStruct* measure) {
    const KroTripleStruct& a = measure->patch[kKroPatchPrimary2];
    const KroTripleStruct& b = measure->patch[kKroPatchPrimary1];
    const KroTripleStruct& c = measure->patch[kKroPatchPrimary0];
    return ((b.c0 - a.c0) * (c.c1 - a.c1)) - ((b.c1 - a.c1) * (c.c0 - a.c0));
}
