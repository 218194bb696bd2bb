// Figures of the generation and verification reports: one generation of the
// inputs and the forward model of the panel; the verification figures of a
// set of patches; colour differences through LittleCMS.
#include "report/kro_report.h"

#include "colour/kro_figures.h"
#include "colour/kro_ictcp.h"
#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "engine/kro_lookup.h"
#include "engine/kro_panel.h"
#include "report/kro_report_svg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

namespace {

// Chromaticity distance below which the gamut clamp counts as leaving a
// target where it was (it recomputes every target, moving it by rounding).
constexpr double kKroMovedXy = 1e-7;
// Golden targets are drawn once per point of this xy grid (per unit).
constexpr double kKroDotGrid = 1000.0;

KroXyStruct KROPatchXy(const KroMeasureStruct* measure, int32_t patch) {
    return {measure->patch[patch].c0, measure->patch[patch].c1};
}

constexpr KroCodeStruct kKroWhiteCodes = {kKroCodeMax, kKroCodeMax, kKroCodeMax};

// The first patch at these codes, or -1.
int32_t KROFindPatch(const std::vector<KroFigurePatchStruct>& patches, const KroCodeStruct& codes) {
    // A linear scan in the set's order, so when codes repeat the earliest patch wins. Callers
    // index with the result and must test for -1 first.
    for (size_t i = 0; i < patches.size(); ++i) {
        if (KROSameCodes(patches[i].codes, codes)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The exponent g for which y / w equals (level / 4095) to the power g. For example level 2048 at y
// / w = 0.2176 gives log(0.2176) / log(0.5001) = -1.525 / -0.693, about 2.2.
double KROEffectiveGamma(int32_t level, double y, double w) {
    // Level 0 would take the logarithm of 0, and level 4095 would divide by log(1) = 0. The
    // negated comparisons also turn a NaN luminance away.
    if (level <= 0 || level >= kKroCodeMax || !(y > 0.0) || !(w > 0.0)) {
        return std::nan("");
    }
    return std::log(y / w) / std::log(static_cast<double>(level) / kKroCodeMax);
}

// The skin tones of the test picture, as 8-bit values of an sRGB-like
// source (light to dark).
const int32_t kKroSkinTones[8][3] = {
    {255, 219, 172}, {241, 194, 125}, {224, 172, 105}, {194, 150, 130},
    {198, 134, 66},  {141, 85, 36},   {115, 82, 68},   {84, 54, 42},
};

int32_t KROCode8(int32_t v) {
    // Adding 127, half the divisor rounded down, makes the integer division round to nearest: 128
    // gives (524160 + 127) / 255 = 2056, and 255 gives exactly 4095.
    return (v * kKroCodeMax + 127) / 255;
}

}  // namespace

// Three stacked regions: rows 0 to 15 hold the gray ramp, rows 16 to 87 six colour bands of 12
// rows, rows 88 to 111 eight skin tiles of 32 columns. The coordinates are not checked here, and
// the table lookups rely on the range the header gives.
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
        // Rows 16 to 87 map to bands 0 to 5; the last row gives (87 - 16) / 12 = 5. A change to
        // the band limits must keep this index below 6.
        const int32_t* on = kOn[(y - 16) / 12];
        int32_t full = kKroCodeMax;
        int32_t off = 0;
        // Dividing by half - 1 = 127 lets both halves reach their end values exactly. Column 127
        // has full = 4095 and column 128 has off = 0, so the pure colour fills two neighbouring
        // columns, and column 255 reaches white.
        if (x < half) {
            full = (kKroCodeMax * x + (half - 1) / 2) / (half - 1);
        } else {
            off = (kKroCodeMax * (x - half) + (half - 1) / 2) / (half - 1);
        }
        return {on[0] != 0 ? full : off, on[1] != 0 ? full : off, on[2] != 0 ? full : off};
    }
    // Tiles are 256 / 8 = 32 columns wide, so column 255 picks entry 7, the last one. A different
    // number of tones needs the divisor changed with it.
    const int32_t* skin = kKroSkinTones[x / (kKroPictureWidth / 8)];
    return {KROCode8(skin[0]), KROCode8(skin[1]), KROCode8(skin[2])};
}

std::vector<KroGrayStepRowStruct> KROGrayStepsOf(const std::vector<KroFigurePatchStruct>& patches,
                                                 KroXyStruct targetWhite) {
    std::vector<KroGrayStepRowStruct> steps;
    auto stepOf = [&targetWhite](const KroTripleStruct& xyy) {
        // A colour without luminance has no meaningful chromaticity, so it gets the invalid marker
        // instead of being passed to the temperature calculation. The negated test also catches
        // NaN.
        if (!(xyy.c2 > 0.0)) {
            return KroGrayStepStruct{{false, 0.0, 0.0}, std::nan("")};
        }
        return KROGrayStepOf({xyy.c0, xyy.c1}, targetWhite);
    };
    for (size_t i = 0; i < patches.size(); ++i) {
        const KroFigurePatchStruct& p = patches[i];
        const int32_t level = p.codes.c0;
        // Equal codes are what makes a patch gray, so comparing the other two with the first
        // suffices. Black is dropped because it has no useful temperature.
        if (level <= 0 || p.codes.c1 != level || p.codes.c2 != level) {
            continue;
        }
        bool seen = false;
        for (const KroGrayStepRowStruct& s : steps) {
            seen = seen || s.level == level;
        }
        // The first patch of a level stands for it. The index stored is the position in the vector
        // passed in, so it refers to that vector and not to the sorted result.
        if (!seen) {
            steps.push_back({level, static_cast<int32_t>(i), p.targetXyy, p.shownXyy,
                             stepOf(p.targetXyy), stepOf(p.shownXyy)});
        }
    }
    // A chart may list its grays in any order. Levels are unique by now, so the unstable sort
    // still gives one definite order.
    std::sort(steps.begin(), steps.end(),
              [](const KroGrayStepRowStruct& a, const KroGrayStepRowStruct& b) {
                  return a.level < b.level;
              });
    return steps;
}

std::vector<KroToneLevelStruct> KROToneResponseOf(
    const std::vector<KroFigurePatchStruct>& patches) {
    std::vector<KroToneLevelStruct> levels;
    // White is needed before the loop because both curves are normalised by it, wherever in the
    // set it stands.
    const int32_t white = KROFindPatch(patches, kKroWhiteCodes);
    if (white < 0) {
        return levels;
    }
    // Target and shown luminances are each divided by their own white, so a panel that is dimmer
    // overall but has the right curve shape still shows the right gamma.
    const double targetWhiteY = patches[static_cast<size_t>(white)].targetXyy.c2;
    const double shownWhiteY = patches[static_cast<size_t>(white)].shownXyy.c2;
    for (const KroFigurePatchStruct& p : patches) {
        const int32_t level = p.codes.c0;
        if (level <= 0 || p.codes.c1 != level || p.codes.c2 != level) {
            continue;
        }
        bool seen = false;
        for (const KroToneLevelStruct& l : levels) {
            seen = seen || l.level == level;
        }
        if (!seen) {
            // The entry for level 4095 is kept for its luminances, although both its gammas are
            // NaN. Code that draws or averages gammas has to skip it.
            levels.push_back({level, p.targetXyy.c2, p.shownXyy.c2,
                              KROEffectiveGamma(level, p.targetXyy.c2, targetWhiteY),
                              KROEffectiveGamma(level, p.shownXyy.c2, shownWhiteY)});
        }
    }
    std::sort(levels.begin(), levels.end(),
              [](const KroToneLevelStruct& a, const KroToneLevelStruct& b) {
                  return a.level < b.level;
              });
    return levels;
}

std::vector<KroReferenceColourStruct> KROReferenceColoursOf(
    const std::vector<KroFigurePatchStruct>& patches) {
    // The order here is the order of the result. KROVerifyGamutOf finds the primaries by these
    // names, so renaming one means changing the comparison there too.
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
    std::vector<KroReferenceColourStruct> colours;
    for (const auto& c : kColours) {
        const int32_t k = KROFindPatch(patches, c.codes);
        if (k < 0) {
            continue;
        }
        const KroFigurePatchStruct& p = patches[static_cast<size_t>(k)];
        // The CIEDE2000 is copied from the patch, not computed, so KROFiguresOf must have run on
        // the patches before this function; otherwise the NaN they were created with would be
        // carried along.
        colours.push_back({c.name, c.codes, p.targetXyy, p.shownXyy,
                           KRODeltaUv({p.targetXyy.c0, p.targetXyy.c1},
                                      {p.shownXyy.c0, p.shownXyy.c1}),
                           p.delta});
    }
    return colours;
}


namespace {

// What the generation found, and the panel's own white and primaries.
void KROGenerationInputsOf(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                           const KroLutStruct* lut, KroXyStruct white,
                           const KroGenerationResultStruct& result,
                           KroGenerationFiguresStruct* figures) {
    // This step has to come first: the later ones read the target white, gamma, scale and white
    // level stored here.
    KroGenerationFiguresStruct& f = *figures;
    f.targetWhite = white;
    f.gamma = result.gamma;
    f.measuredWhiteY = measure->patch[kKroPatchWhite].c2;
    f.measuredWhiteXy = KROPatchXy(measure, kKroPatchWhite);
    f.primaryXy[0] = KROPatchXy(measure, kKroPatchPrimary0);
    f.primaryXy[1] = KROPatchXy(measure, kKroPatchPrimary1);
    f.primaryXy[2] = KROPatchXy(measure, kKroPatchPrimary2);
    f.primaryY[0] = measure->patch[kKroPatchPrimary0].c2;
    f.primaryY[1] = measure->patch[kKroPatchPrimary1].c2;
    f.primaryY[2] = measure->patch[kKroPatchPrimary2].c2;
    f.whiteLevel = result.whiteLevel;
    f.whiteRecomputed = result.whiteCodes;
    f.goldenWhiteY = golden->node[kKroWhiteNode].c2;
    f.scale = result.scale;
    f.whiteTable = lut->node[kKroWhiteNode];
    // The codes are stored as the table gives them. Clamping to the code range happens later, just
    // before they go into the panel model.
    f.tableCodes.assign(lut->node, lut->node + kKroNodeCount);
}

// Which nodes no solver accepted, and where the given table differs from
// this generation's.
void KROGenerationNodesOf(const KroLutStruct* lut, const KroLutStruct* freshTable,
                          const KroGenerationResultStruct& result,
                          KroGenerationFiguresStruct* figures) {
    KroGenerationFiguresStruct& f = *figures;
    f.differingNodes = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // A node without an accepted solution is listed on its own and left out of the comparison,
        // so no node counts both as unaccepted and as differing. The ascending loop also gives the
        // list its order.
        if (result.node[i].solver == kKroSolverNone) {
            f.unaccepted.push_back(i);
            continue;
        }
        if (!KROSameCodes(freshTable->node[i], lut->node[i])) {
            ++f.differingNodes;
        }
    }
}

// Targets as the generation solved them (scaled, clamped), the
// predictions of the table's codes, and the xy diagram's moved and kept
// targets.
void KROPredictedNodesOf(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                         const KroLutStruct* lut, const KroGenerationResultStruct& result,
                         KroGenerationFiguresStruct* figures) {
    // Needs the target white and gamma that KROGenerationInputsOf stored. It fills the target and
    // shown colours the verdict step reads.
    KroGenerationFiguresStruct& f = *figures;
    const KroXyStruct white = f.targetWhite;
    f.targetXyy.resize(kKroNodeCount);
    f.shownXyy.resize(kKroNodeCount);
    // Keyed by grid point, the map merges targets that would be drawn on the same dot, and its
    // sorted keys give the grid order of the lists built at the end.
    std::map<std::pair<long, long>, KroXyStruct> moved;  // dot-grid point -> clamped xy
    std::map<std::pair<long, long>, bool> kept;
    f.clampedNodes = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        f.targetXyy[i] = result.node[i].target;
        const KroCodeStruct& e = lut->node[i];
        // The model is fed codes within the panel's range, so a table entry outside it is
        // predicted as the limit it is held to.
        const KroTripleStruct codes = {KROClampCode(e.c0), KROClampCode(e.c1), KROClampCode(e.c2)};
        KroTripleStruct shown;
        KROPredictXyz(measure, &codes, &f.gamma, &shown);
        f.shownXyy[i] = KROXyyOfXyz(shown);
        // Black has its target and prediction stored above but takes no part in the clamp count or
        // the xy diagram.
        if (i == 0) {
            continue;
        }
        // The chromaticity asked for: the golden one, the target white at the white node.
        const KroXyStruct before = i == kKroWhiteNode
                                       ? white
                                       : KroXyStruct{golden->node[i].c0, golden->node[i].c1};
        const KroTripleStruct& target = f.targetXyy[i];
        // The grid has 1000 steps per unit, so a chromaticity of (0.3127, 0.3290) gets the key
        // (313, 329) and is drawn at (0.313, 0.329).
        const std::pair<long, long> key(std::lround(before.x * kKroDotGrid),
                                        std::lround(before.y * kKroDotGrid));
        // The clamp recomputes every target; only a visible move counts.
        if (std::hypot(before.x - target.c0, before.y - target.c1) > kKroMovedXy) {
            ++f.clampedNodes;
            // Nodes that share a grid point overwrite one another here and the last one's
            // destination is drawn. The count above is per node, so it can exceed the number of
            // moves in the diagram.
            moved[key] = {target.c0, target.c1};
        } else {
            // The same grid point can also be in the moved map, for instance when two nodes of one
            // chromaticity differ in whether the clamp moved them. Both lists then contain it.
            kept[key] = true;
        }
    }
    for (const auto& m : moved) {
        f.clampMoves.push_back({{m.first.first / kKroDotGrid, m.first.second / kKroDotGrid}, m.second});
    }
    for (const auto& k : kept) {
        f.keptDots.push_back({k.first.first / kKroDotGrid, k.first.second / kKroDotGrid});
    }
}

// The predicted differences once (KROFiguresOf) and their summary, the ten
// worst nodes, the verdict, the tone response and the reference colours of
// the nodes, target against predicted. The summary is that of nodes 1..4912
// against the targets solved (node 0 is fixed black). On the page white's
// target is the target white at the white level (the generation records
// the trial white of its last step, a little below), so that the target
// curve is the golden one scaled throughout, and black's is the golden
// entry; the summary's white and the verdict take the white's difference
// from that target.
void KROGenerationVerdictOf(const KroTripleStruct& whiteRef, KroGenerationFiguresStruct* figures) {
    // Works on two sets: the nodes against the targets they were solved for, which give the mean
    // and maximum, and black and white against the page's own targets, which give the white
    // difference and the ends of the tone curve.
    KroGenerationFiguresStruct& f = *figures;
    std::vector<KroFigurePatchStruct> solved;
    solved.reserve(kKroNodeCount - 1);
    for (int32_t i = 1; i < kKroNodeCount; ++i) {
        // Leaving out node 0 shifts the indices: entry k is node k + 1. The difference starts as
        // NaN and is filled in by KROFiguresOf.
        solved.push_back({KRONodeCodes(i), i, f.targetXyy[i], f.shownXyy[i], std::nan("")});
    }
    f.summary = KROFiguresOf(&solved, whiteRef);
    for (const KroFigurePatchStruct& p : solved) {
        f.nodeDelta.push_back(p.delta);
    }
    std::vector<KroFigurePatchStruct> ends = {
        {KRONodeCodes(0), 0, f.targetXyy[0], f.shownXyy[0], std::nan("")},
        {KRONodeCodes(kKroWhiteNode), kKroWhiteNode,
         {f.targetWhite.x, f.targetWhite.y, f.whiteLevel}, f.shownXyy[kKroWhiteNode],
         std::nan("")}};
    // Called for the differences it writes into the two patches; its summary of just these two is
    // of no use and is dropped.
    KROFiguresOf(&ends, whiteRef);
    // This must come before the verdict, which tests the white difference against its own limit.
    // Mean and maximum are not recomputed and still include the white node against its solved
    // target.
    f.summary.white = ends[1].delta;
    f.worstNodes = KROWorstPatchesOf(solved, 10);
    for (int32_t& k : f.worstNodes) {
        // The ranking returns positions in the solved set; this turns them into node numbers, so
        // position 0 becomes node 1.
        k = solved[static_cast<size_t>(k)].node;
    }
    f.verdict = KROVerdictOf(f.summary, kKroLimitsRecommended, kKroLimitsNominal);
    std::vector<KroFigurePatchStruct> nodes;
    nodes.reserve(kKroNodeCount);
    nodes.push_back(ends[0]);
    // The last solved entry is the white node. It is left out and the version with the page's
    // target is appended, which makes 1 + 4911 + 1 = 4913 patches in node order.
    nodes.insert(nodes.end(), solved.begin(), solved.end() - 1);
    nodes.push_back(ends[1]);
    f.tone = KROToneResponseOf(nodes);
    f.reference = KROReferenceColoursOf(nodes);
}

// The test picture shown uncorrected and through the table, by the model,
// and as the golden set asks for it.
void KROTestPictureOf(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                      const KroLutStruct* lut, KroGenerationFiguresStruct* figures) {
    // Uses the gamma and scale stored by KROGenerationInputsOf, so it has to run after that step.
    KroGenerationFiguresStruct& f = *figures;
    f.pictureWidth = kKroPictureWidth;
    f.pictureHeight = kKroPictureHeight;
    f.pictureUncorrectedXyz.resize(static_cast<size_t>(kKroPictureWidth * kKroPictureHeight));
    f.pictureCorrectedXyz.resize(f.pictureUncorrectedXyz.size());
    f.pictureTargetXyz.resize(f.pictureUncorrectedXyz.size());
    for (int32_t y = 0; y < kKroPictureHeight; ++y) {
        for (int32_t x = 0; x < kKroPictureWidth; ++x) {
            // Row by row: pixel x = 3, y = 2 lies at 2 * 256 + 3 = 515. The three pictures share
            // this index, so they can be compared pixel by pixel.
            const size_t at = static_cast<size_t>(y * kKroPictureWidth + x);
            const KroCodeStruct codes = KROTestPictureCodes(x, y);
            const KroTripleStruct in = KROCodesAsTriple(codes);
            // The uncorrected picture sends the codes straight to the panel model, as if no table
            // were loaded.
            KROPredictXyz(measure, &in, &f.gamma, &f.pictureUncorrectedXyz[at]);
            KroCodeStruct out = {0, 0, 0};
            // Picture codes mostly fall between nodes, so the table is interpolated, and the
            // result is clamped to the code range before the prediction.
            KROLutTetrahedral(codes, lut->node, &out);
            const KroTripleStruct through = {KROClampCode(out.c0), KROClampCode(out.c1),
                                             KROClampCode(out.c2)};
            KROPredictXyz(measure, &through, &f.gamma, &f.pictureCorrectedXyz[at]);
            const KroTripleStruct target = KROGoldenXyzAt(golden, codes);
            // Golden values are relative to the golden white. The scale brings them to the panel's
            // luminance, the unit of the two predicted pictures.
            f.pictureTargetXyz[at] = {target.c0 * f.scale, target.c1 * f.scale,
                                      target.c2 * f.scale};
        }
    }
}

}  // namespace

bool KROGenerationFiguresOf(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                            const KroLutStruct* lut, KroXyStruct white,
                            KroGenerationFiguresStruct* figures, std::string* error) {
    KroGenerationFiguresStruct& f = *figures;
    // Clears results of an earlier call, which matters because later steps append to vectors. It
    // also means that a failed call leaves the figures empty, not as they were.
    f = KroGenerationFiguresStruct();

    // One generation of these inputs: what it found, and the table it makes.
    std::unique_ptr<KroGenerationResultStruct> resultRecord(new KroGenerationResultStruct);
    std::unique_ptr<KroLutStruct> freshTable(new KroLutStruct);
    const KroGenerationParamStruct params = {white.x, white.y, 0};
    // A return of 0 means that no generation was made; neither record may be read then.
    if (KROGenerateCorrection(golden, measure, &params, freshTable.get(), resultRecord.get()) ==
        0) {
        *error = "the engine rejects these inputs (no white of the target chromaticity, or "
                 "golden white Y not positive)";
        return false;
    }
    const KroGenerationResultStruct& result = *resultRecord;
    // The order of these calls matters: inputs first, then the predictions, then the verdict that
    // compares them. The white reference below needs the white level that the first call stores.
    KROGenerationInputsOf(golden, measure, lut, white, result, &f);
    KROGenerationNodesOf(lut, freshTable.get(), result, &f);
    const KroTripleStruct whiteRef = KROXyzOfXyy({white.x, white.y, f.whiteLevel});
    KROPredictedNodesOf(golden, measure, lut, result, &f);
    KROGenerationVerdictOf(whiteRef, &f);
    KROTestPictureOf(golden, measure, lut, &f);
    KroGamutDisplayStruct panel = {{f.primaryXy[0], f.primaryXy[1], f.primaryXy[2]},
                                   measure->patch[kKroPatchWhite], measure->patch[0]};
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    const KroTripleStruct& goldenBlack = golden->node[0];
    KroGamutDisplayStruct target = {};
    // An axis has 17 nodes, 0 to 16, so index 16 on one axis and 0 on the others is a primary at
    // full drive.
    const int32_t primaryNode[3] = {KRONodeIndex(16, 0, 0), KRONodeIndex(0, 16, 0),
                                    KRONodeIndex(0, 0, 16)};
    for (int32_t c = 0; c < 3; ++c) {
        const KroTripleStruct& p = golden->node[primaryNode[c]];
        target.primary[c] = {p.c0, p.c1};
    }
    target.whiteXyy = {goldenWhite.c0, goldenWhite.c1, f.whiteLevel};
    // Black is scaled by the same factor as the other golden luminances, so the target's contrast
    // is set against the panel's in cd/m².
    target.blackXyy = {goldenBlack.c0, goldenBlack.c1, goldenBlack.c2 * f.scale};
    f.gamutFigures = KROGamutFiguresOf(panel, target, KroVolumeSpace::kCielab, whiteRef);
    std::vector<KroFigurePatchStruct> gray;
    for (int32_t k = 1; k < kKroAxisNodes; ++k) {
        // Gray nodes lie on the cube's diagonal. With 17 nodes per axis one step is 1 + 17 + 289 =
        // 307 nodes, and step 16 lands on white, 16 * 307 = 4912.
        const int32_t node = kKroGrayStride * k;
        // The difference is a filler: KROGrayStepsOf reads codes, target and shown colour but not
        // this field.
        gray.push_back({KRONodeCodes(node), node, f.targetXyy[node], f.shownXyy[node], 0.0});
    }
    f.graySteps = KROGrayStepsOf(gray, white);
    return true;
}

bool KROGenerationReport(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                         const KroLutStruct* lut, KroXyStruct white,
                         const KroReportSourcesStruct& sources, KroGenerationFiguresStruct* figures,
                         std::string* html, std::string* error) {
    // On failure the page string keeps what it held, while the figures have already been cleared.
    if (!KROGenerationFiguresOf(golden, measure, lut, white, figures, error)) {
        return false;
    }
    *html = KRORenderGenerationReport(*figures, sources);
    return true;
}

std::vector<KroFigurePatchStruct> KROVerifyNodePatches(const KroTripleStruct* measuredXyy) {
    std::vector<KroFigurePatchStruct> nodes(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // The input must hold 4913 entries, since the length cannot be checked from a pointer. The
        // zero targets are placeholders until KROVerifyFiguresOf replaces them.
        nodes[i] = {KRONodeCodes(i), i, {0.0, 0.0, 0.0}, measuredXyy[i], std::nan("")};
    }
    return nodes;
}

namespace {

// The gamut of the shown primaries against the targets', with the shown
// (target) white and black; none without the three primaries.
void KROVerifyGamutOf(KroVolumeSpace space, KroVerifyFiguresStruct* figures) {
    // Reads the reference colours, the black and white indices, the patches and the white
    // luminance, so these must be set first. Called once for CIELAB, and again for ITP when that
    // metric is applied, replacing the earlier result.
    KroVerifyFiguresStruct& f = *figures;
    KroGamutDisplayStruct panel = {};
    KroGamutDisplayStruct target = {};
    int32_t found = 0;
    for (const KroReferenceColourStruct& r : f.reference) {
        const std::string name = r.name;
        const int32_t c = name == "red" ? 0 : name == "green" ? 1 : name == "blue" ? 2 : -1;
        // A primary counts when both its colours have luminance, since otherwise its chromaticity
        // would be meaningless. Each name appears at most once in the reference list, so a count
        // of 3 means that all three are present.
        if (c >= 0 && r.shownXyy.c2 > 0.0 && r.targetXyy.c2 > 0.0) {
            panel.primary[c] = {r.shownXyy.c0, r.shownXyy.c1};
            target.primary[c] = {r.targetXyy.c0, r.targetXyy.c1};
            ++found;
        }
    }
    const KroBlackWhiteStruct& bw = f.blackWhite;
    if (found != 3 || bw.whiteIndex < 0) {
        // Resets the figures instead of leaving those of an earlier call in place, so the page
        // cannot show a gamut from another colour space.
        f.gamutFigures = KroGamutFiguresStruct();
        return;
    }
    const KroFigurePatchStruct& white = f.patches[static_cast<size_t>(bw.whiteIndex)];
    panel.whiteXyy = white.shownXyy;
    target.whiteXyy = white.targetXyy;
    // A chart need not contain black; both displays then keep the value-initialised black from
    // above.
    if (bw.blackIndex >= 0) {
        const KroFigurePatchStruct& black = f.patches[static_cast<size_t>(bw.blackIndex)];
        panel.blackXyy = black.shownXyy;
        target.blackXyy = black.targetXyy;
    }
    f.gamutFigures = KROGamutFiguresOf(panel, target, space,
                                       KROXyzOfXyy({f.whiteXy.x, f.whiteXy.y, f.measuredWhiteY}));
}

}  // namespace

bool KROVerifyFiguresOf(const KroGoldenStruct* golden, std::vector<KroFigurePatchStruct> patches,
                        bool nodeForm, const KroLimitsStruct& recommended,
                        const KroLimitsStruct& nominal, KroVerifyFiguresStruct* figures) {
    const int32_t white = KROFindPatch(patches, kKroWhiteCodes);
    // Checked before anything is changed, so a refusal leaves the caller's figures as they were.
    // The negated comparison refuses a NaN luminance too.
    if (white < 0 || !(patches[static_cast<size_t>(white)].shownXyy.c2 > 0.0)) {
        return false;
    }
    // Each patch's target once: the golden colour, luminance scaled to the
    // shown white.
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    // Fills in the targets in place and returns the factor used: a shown white of 250 cd/m²
    // against a golden white Y of 1 gives 250.
    const double scale =
        KROSetGoldenTargets(golden, patches[static_cast<size_t>(white)].shownXyy.c2, &patches);
    // The result can be ignored because its one reason to fail, a missing white, was excluded
    // above. The patches are moved away here and must not be read afterwards.
    KROVerifyFiguresOfPatches(std::move(patches), {goldenWhite.c0, goldenWhite.c1}, recommended,
                              nominal, figures);
    // The call above resets the figures to chart form with scale 0, so these two are set after it,
    // and the summary line is then built again in the right form.
    figures->nodeForm = nodeForm;
    figures->scale = scale;
    // The node form names nodes in its line.
    figures->line = KROVerifySummary(*figures);
    return true;
}

bool KROVerifyFiguresOfPatches(std::vector<KroFigurePatchStruct> patches, KroXyStruct whiteXy,
                               const KroLimitsStruct& recommended, const KroLimitsStruct& nominal,
                               KroVerifyFiguresStruct* figures) {
    KroVerifyFiguresStruct& f = *figures;
    // Happens before the search for white, so unlike KROVerifyFiguresOf a refusal here leaves the
    // figures emptied.
    f = KroVerifyFiguresStruct();
    const int32_t white = KROFindPatch(patches, kKroWhiteCodes);
    if (white < 0) {
        return false;
    }
    f.nodeForm = false;
    f.scale = 0.0;
    f.recommended = recommended;
    f.nominal = nominal;
    f.whiteXy = whiteXy;
    f.measuredWhiteY = patches[static_cast<size_t>(white)].shownXyy.c2;
    f.patches = std::move(patches);
    // Writes the difference into each patch. The order, the reference colours and the failure
    // counts below all read it, so this has to stay ahead of them.
    f.summary = KROFiguresOf(&f.patches, KROXyzOfXyy({whiteXy.x, whiteXy.y, f.measuredWhiteY}));
    f.patchOrder = KROWorstPatchesOf(f.patches, f.patches.size());
    f.verdict = KROVerdictOf(f.summary, recommended, nominal);
    f.tone = KROToneResponseOf(f.patches);
    f.reference = KROReferenceColoursOf(f.patches);
    f.blackWhite = KROBlackWhiteOf(f.patches);
    f.gray = KROGrayBalanceOf(f.patches, kKroGrayBalanceLevel);
    f.grayVerdict = KROGrayVerdictOf(f.gray);
    // Marks the patches themselves; the loop below counts those marks.
    f.gamutKnown = KROMarkOutsideGamut(&f.patches);
    for (const KroFigurePatchStruct& p : f.patches) {
        // Written as a negation so that a NaN difference counts as failing. At a nominal maximum
        // of 4, a difference of 4.0 passes and 4.2 fails.
        const bool failing = !(p.delta <= nominal.max);
        f.failing += failing ? 1 : 0;
        f.outsideGamut += p.outsideGamut ? 1 : 0;
        f.outsideGamutFailing += p.outsideGamut && failing ? 1 : 0;
        // Appended for each patch, with NaN where there is no chromaticity, so that the list stays
        // parallel to the patches.
        f.deltaUv.push_back(p.targetXyy.c2 > 0.0 && p.shownXyy.c2 > 0.0
                                ? KRODeltaUv({p.targetXyy.c0, p.targetXyy.c1},
                                             {p.shownXyy.c0, p.shownXyy.c1})
                                : std::nan(""));
    }
    // These three build on one another: the flag chooses the verdict's word, and the summary line
    // uses both.
    f.singleLimits = KROSameLimits(recommended, nominal);
    f.verdictWord = KROVerdictWordOf(f.verdict, f.singleLimits);
    f.line = KROVerifySummary(f);
    KROVerifyGamutOf(KroVolumeSpace::kCielab, &f);
    f.graySteps = KROGrayStepsOf(f.patches, whiteXy);
    return true;
}

void KROVerifyApplyItp(const KroLimitsStruct& limits, KroVerifyFiguresStruct* figures) {
    KroVerifyFiguresStruct& f = *figures;
    f.metric = kKroMetricItp;
    f.itpLimits = limits;
    // Saved before the verdict is replaced below. A second call on the same figures would save the
    // ΔE_ITP verdict here instead, so apply this once after the figures are computed.
    f.de2000Verdict = f.verdict;
    // Works on a copy, so the patches in the figures keep their CIEDE2000 differences.
    std::vector<KroFigurePatchStruct> itp = f.patches;
    f.deltaItp.clear();
    for (KroFigurePatchStruct& p : itp) {
        p.delta = KRODeltaItpOfXyz(KROXyzOfXyy(p.targetXyy), KROXyzOfXyy(p.shownXyy));
        f.deltaItp.push_back(p.delta);
    }
    f.itpSummary = KROSummaryOf(itp);
    KROVerifyGamutOf(KroVolumeSpace::kItp, &f);
    // Passing the same limits for both tiers leaves no middle result between pass and fail. The
    // figures' own single-limits flag is not touched and still describes the CIEDE2000 limits.
    f.verdict = KROVerdictOf(f.itpSummary, limits, limits);
    f.verdictWord = KROVerdictWordOf(f.verdict, true);
    const KroSummaryStruct& s = f.itpSummary;
    const KroSummaryStruct& e = f.summary;
    std::string at;
    // The copy has the same order as the figures' patches, so the index of the maximum is valid in
    // both. A negative index means there is no maximum to look up.
    if (!f.nodeForm && s.maxIndex >= 0) {
        const KroCodeStruct& c = f.patches[static_cast<size_t>(s.maxIndex)].codes;
        at = KROFmt("at (%d, %d, %d)", static_cast<int>(c.c0), static_cast<int>(c.c1),
                    static_cast<int>(c.c2));
    } else {
        at = KROFmt("(node %d)", static_cast<int>(s.maxNode));
    }
    f.line = (f.nodeForm ? std::string("verify: ")
                         : KROFmt("verify: %d patches, ", static_cast<int>(s.count))) +
             KROFmt("mean dE_ITP %.3f, max %.3f ", s.mean, s.max) + at +
             KROFmt(", white %.3f: %s (limits %g, %g, %g); dE2000 mean %.3f, max %.3f, white %.3f",
                    s.white, f.verdictWord.c_str(), limits.mean, limits.max, limits.white, e.mean,
                    e.max, e.white);
}

bool KROSameLimits(const KroLimitsStruct& a, const KroLimitsStruct& b) {
    // Exact comparison suits limits that are set, not calculated: 3 and 3.0000001 count as two
    // different sets.
    return a.mean == b.mean && a.max == b.max && a.white == b.white;
}

bool KROShownNominalLimits(const KroVerifyFiguresStruct& f, KroLimitsStruct* nominal) {
    if (!f.singleLimits) {
        *nominal = f.nominal;
        return true;
    }
    // For instance a chart judged at 1, 3, 1 alone still gets the nominal limits to show beside
    // them, whereas one judged at 2, 5, 2 gets none and the output is left untouched.
    if (KROSameLimits(f.recommended, kKroLimitsRecommended)) {
        *nominal = kKroLimitsNominal;
        return true;
    }
    return false;
}

const char* KROVerdictWordOf(int32_t verdict, bool single) {
    // Verdict 1 lies between two tiers, so it has a single wording whatever the flag says. Values
    // other than 2 and 1 read as a failure.
    return verdict == 2   ? (single ? "pass" : "pass (recommended)")
           : verdict == 1 ? "pass (nominal)"
                          : "fail";
}

const char* KROVerdictBadgeText(int32_t verdict, bool single) {
    // The dash is an HTML entity, so this text goes into the page as markup; escaping it again
    // would show the entity's letters.
    return verdict == 2   ? (single ? "PASS" : "PASS &mdash; recommended limits")
           : verdict == 1 ? "PASS &mdash; nominal limits"
                          : "FAIL";
}

std::string KROVerifySummary(const KroVerifyFiguresStruct& figures) {
    const KroVerifyFiguresStruct& f = figures;
    // Points into the figures' own string, so the verdict word must be set before this is called,
    // as both callers do.
    const char* verdict = f.verdictWord.c_str();
    // One set of limits is named after the verdict.
    const KroLimitsStruct& l = f.recommended;
    const std::string limits =
        f.singleLimits ? KROFmt(" (limits %g, %g, %g)", l.mean, l.max, l.white) : "";
    const KroSummaryStruct& s = f.summary;
    // The empty check protects the lookup of the worst patch's codes. A chart names that patch by
    // its codes because it may lie between nodes; the node form names the node.
    if (!f.nodeForm && !f.patches.empty()) {
        const KroCodeStruct& c = f.patches[static_cast<size_t>(s.maxIndex)].codes;
        return KROFmt("verify: %d patches, mean dE2000 %.3f, max %.3f at (%d, %d, %d), white %.3f: %s",
                   static_cast<int>(s.count), s.mean, s.max, static_cast<int>(c.c0),
                   static_cast<int>(c.c1), static_cast<int>(c.c2), s.white, verdict) +
               limits;
    }
    return KROFmt("verify: mean dE2000 %.3f, max %.3f (node %d), white %.3f: %s", s.mean, s.max,
               static_cast<int>(s.maxNode), s.white, verdict) +
           limits;
}
