// The verification figures: for the report's sources (tools/report), the
// verification operation (ops/kro_op_verify.h) and the figures'
// tests.
//
// One pipeline for every set of patches a panel is judged by (the 4913
// nodes, or a chart of any size): each patch gets its target once
// (KROGoldenTargetOf), the set goes through one figures function once
// (KROFiguresOf: its CIEDE2000 in CIELAB relative to one white, then the
// summary), and the summary meets the criteria in one verdict
// (KROVerdictOf). Colour differences are CIEDE2000 through LittleCMS
// (KRODeltaE2000); without it they are NaN, and so is every figure of the
// summary that depends on them.
#ifndef KRO_TOOLS_COLOUR_KRO_FIGURES_H
#define KRO_TOOLS_COLOUR_KRO_FIGURES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/kro_types.h"

// One patch of a set: the codes put on the panel, the node whose own codes
// they are (-1 for codes between nodes), the colour asked for and the colour
// shown (measured, or predicted by a panel model), both xyY in one
// luminance unit (cd/m² once the target is scaled to the white shown), and
// their CIEDE2000 (set by KROFiguresOf). KROFiguresOf also sets both
// colours' CIELAB and the weighted lightness, chroma and hue terms of the
// difference (KRODeltaE2000Parts, shown against target: their squares and
// the rotation term add up to delta²); KROMarkOutsideGamut the gamut flag.
struct KroFigurePatchStruct {
    KroCodeStruct codes;
    int32_t node;
    KroTripleStruct targetXyy;
    KroTripleStruct shownXyy;
    double delta;
    KroTripleStruct targetLab = {0.0, 0.0, 0.0};
    KroTripleStruct shownLab = {0.0, 0.0, 0.0};
    double deltaL = 0.0;  // ΔL′ / SL
    double deltaC = 0.0;  // ΔC′ / SC
    double deltaH = 0.0;  // ΔH′ / SH
    bool outsideGamut = false;
};

// The summary of a set of patch differences. A difference that is not a
// number (a target or colour that is not one) counts above every number.
struct KroSummaryStruct {
    int32_t count;      // patches in the set
    double mean;        // of all differences, summed in ascending order
    double p95;         // 95th percentile, nearest rank
    double max;         // the largest (NaN when any is NaN)
    int32_t maxIndex;   // index in the set of the first patch with the largest; -1 for no patch
    int32_t maxNode;    // that patch's node, -1 between nodes
    int32_t grayCount;  // patches of three equal codes (black and white included)
    double grayMean;    // their mean difference, summed in set order; 0 without any
    double white;       // difference of the first patch at 4095, 4095, 4095; NaN without one
};

// Limits of the calibration criteria on CIEDE2000: average, maximum and white.
struct KroLimitsStruct {
    double mean;
    double max;
    double white;
};
constexpr KroLimitsStruct kKroLimitsRecommended = {1.0, 3.0, 1.0};
constexpr KroLimitsStruct kKroLimitsNominal = {1.5, 4.0, 2.0};

// The verdict of a summary: 2 when its mean, max and white are each at or
// below the recommended limits, else 1 when at or below the nominal ones,
// else 0. A figure that is not a number is within no limit. One set of
// limits given twice gives 2 (pass) or 0 (fail).
int32_t KROVerdictOf(const KroSummaryStruct& summary, const KroLimitsStruct& recommended,
                     const KroLimitsStruct& nominal);

// The golden XYZ at any codes, in the golden set's luminance unit: the
// node's own entry (as XYZ) when the codes are a node's codes; between
// nodes, the tetrahedral interpolation (KROTetrahedronOf) of the golden XYZ
// of the cell's corners, each channel's fraction taken between its nodes'
// own codes (the last cell, 3840 to 4095, is 255 codes wide). Codes outside
// 0..4095 are taken at the nearest end.
KroTripleStruct KROGoldenXyzAt(const KroGoldenStruct* golden, const KroCodeStruct& codes);

// The target xyY of a patch at `codes`, its luminance scaled by `scale`
// (shown white Y / golden white Y): at a node's codes the golden entry with
// Y times `scale`; between nodes KROGoldenXyzAt times `scale`, as xyY.
KroTripleStruct KROGoldenTargetOf(const KroGoldenStruct* golden, const KroCodeStruct& codes,
                                  double scale);

// Every patch's target, once: KROGoldenTargetOf at its codes with the golden
// luminances scaled to the shown white of luminance `shownWhiteY`. Returns
// that scale (shown white Y / golden white Y).
double KROSetGoldenTargets(const KroGoldenStruct* golden, double shownWhiteY,
                           std::vector<KroFigurePatchStruct>* patches);

// The summary of the differences (`delta`) of a set of patches, as
// KroSummaryStruct describes it; an empty set gives count 0, mean, p95, max
// and grayMean 0, maxIndex and maxNode -1, white NaN.
KroSummaryStruct KROSummaryOf(const std::vector<KroFigurePatchStruct>& patches);

// The indices of the `keep` patches of largest difference (all of them when
// `keep` is at least the count), largest first, a difference that is not a
// number above every number, equal differences in set order.
std::vector<int32_t> KROWorstPatchesOf(const std::vector<KroFigurePatchStruct>& patches,
                                       size_t keep);

// The one figures function: sets every patch's `delta` to the CIEDE2000 of
// its shown colour against its target (both taken from xyY to XYZ) in
// CIELAB relative to `whiteXyz` (same luminance unit, components above 0),
// then returns KROSummaryOf the set.
KroSummaryStruct KROFiguresOf(std::vector<KroFigurePatchStruct>* patches,
                              const KroTripleStruct& whiteXyz);

// The first patch at `codes`; -1 when the set has none.
int32_t KROFindPatchOf(const std::vector<KroFigurePatchStruct>& patches, const KroCodeStruct& codes);

// The panel's gamut as a set shows it: the chromaticities of its patches at
// full red, green and blue (4095 on one channel, 0 on the others). A target
// whose chromaticity lies outside their triangle in the CIE 1976 u′v′
// diagram by more than kKroGamutMargin (a corrected panel shows an in-gamut
// primary at its target, so the triangle is at most the panel's own; the
// margin keeps measurement noise on its edges in) gets outsideGamut; a
// target of Y 0 never. Returns false, flagging nothing, when the set lacks
// one of the three primaries or one of them has Y 0.
constexpr double kKroGamutMargin = 0.002;
bool KROMarkOutsideGamut(std::vector<KroFigurePatchStruct>* patches);

// Black and white as shown: the first patches at 0, 0, 0 and at 4095,
// 4095, 4095 (index -1 when absent), their luminances and the contrast
// ratio white / black (infinite for a black of Y 0, NaN without either).
// `blackLimited`: the target asks for a black darker than the panel shows
// at the lowest codes it has (the black patch's codes are 0, 0, 0 and its
// target Y is below the Y shown), so the panel's black level alone keeps it
// from its target.
struct KroBlackWhiteStruct {
    int32_t blackIndex;
    int32_t whiteIndex;
    double blackY;
    double whiteY;
    double targetBlackY;
    double contrast;
    double blackDelta;
    bool blackLimited;
};
KroBlackWhiteStruct KROBlackWhiteOf(const std::vector<KroFigurePatchStruct>& patches);

// The grayscale-balance criterion: over the gray patches (three equal
// codes) whose target luminance is at least `level` of the white target's
// (kKroGrayBalanceLevel, 10 %), the largest distance in u′v′ of the shown
// chromaticity from the target's and the largest CIEDE2000, each with the
// patch's index (-1 when no patch qualifies: count 0, figures 0).
constexpr double kKroGrayBalanceLevel = 0.10;
struct KroGrayBalanceStruct {
    int32_t count;
    double maxDeltaUv;
    int32_t maxDeltaUvIndex;
    double maxDelta;
    int32_t maxDeltaIndex;
};
KroGrayBalanceStruct KROGrayBalanceOf(const std::vector<KroFigurePatchStruct>& patches, double level);

// Limits of the grayscale balance: largest Δu′v′ and largest CIEDE2000.
struct KroGrayLimitsStruct {
    double deltaUv;
    double delta;
};
constexpr KroGrayLimitsStruct kKroGrayLimitsRecommended = {0.004, 2.0};
constexpr KroGrayLimitsStruct kKroGrayLimitsNominal = {0.006, 3.0};

// 2 within the recommended gray limits, 1 within the nominal, else 0 (a
// set without qualifying gray patches is within every limit).
int32_t KROGrayVerdictOf(const KroGrayBalanceStruct& gray);

#endif  // KRO_TOOLS_COLOUR_KRO_FIGURES_H
