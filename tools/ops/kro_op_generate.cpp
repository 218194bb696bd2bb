// The generation of one correction table.
#include "ops/kro_op_generate.h"

#include <cmath>
#include <cstdio>

#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_panel.h"

namespace {

constexpr size_t kKroListedNodes = 16;  // nodes named in a warning, at most

// The nodes of a generation whose record satisfies `test`, ascending.
template <typename Test>
std::vector<int32_t> KRONodesWhere(const KroGenerationResultStruct& generation, Test test) {
    std::vector<int32_t> nodes;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (test(generation.node[i])) {
            nodes.push_back(i);
        }
    }
    return nodes;
}

// The first node indices of `nodes`, comma-separated, "..." when more.
std::string KROListNodes(const std::vector<int32_t>& nodes) {
    std::string list;
    const size_t shown = nodes.size() < kKroListedNodes ? nodes.size() : kKroListedNodes;
    for (size_t i = 0; i < shown; ++i) {
        list += (i > 0 ? ", " : "") + std::to_string(nodes[i]);
    }
    if (shown < nodes.size()) {
        list += ", ...";
    }
    return list;
}

// True when (x, y) is more than 0.002 from the white in x or in y.
bool KROChromaticityMisses(double x, double y, KroXyStruct white) {
    constexpr double kTolerance = 0.002;
    return !(std::fabs(x - white.x) <= kTolerance && std::fabs(y - white.y) <= kTolerance);
}

// The white the table shows, by the panel model: xyY at the white codes.
KroTripleStruct KROWhiteShown(const KroMeasureStruct& measure,
                              const KroGenerationResultStruct& generation) {
    KroTripleStruct whiteCodes = {static_cast<double>(generation.whiteCodes.c0),
                                  static_cast<double>(generation.whiteCodes.c1),
                                  static_cast<double>(generation.whiteCodes.c2)};
    KroTripleStruct whiteXyz;
    KROPredictXyz(&measure, &whiteCodes, &generation.gamma, &whiteXyz);
    KroTripleStruct shown;
    KROXyzToXyy(&shown, whiteXyz.c0, whiteXyz.c1, whiteXyz.c2);
    return shown;
}

// The warnings of a finished generation, in their order.
void KROGenerationWarnings(const KroGoldenStruct& golden, KroXyStruct white,
                           KroGenerateResultStruct* result) {
    char text[320];
    if (!result->unsolved.empty()) {
        result->op.Warn(std::to_string(result->unsolved.size()) +
                        " node(s) accepted by no solver keep their own input codes: " +
                        KROListNodes(result->unsolved));
    }
    // The low-gray solver has no lower bound, so a panel far from the golden
    // display can get codes below 0 there; the engine clamps them into the
    // 12-bit range, which no longer matches the colour it solved for.
    if (!result->clamped.empty()) {
        result->op.Warn(std::to_string(result->clamped.size()) +
                        " node(s) had solved codes outside 0..4095, clamped into the range: " +
                        KROListNodes(result->clamped));
    }
    const KroTripleStruct& shown = result->whiteShown;
    result->whiteMissed = KROChromaticityMisses(shown.c0, shown.c1, white);
    if (result->whiteMissed) {
        std::snprintf(text, sizeof text,
                      "the white found, (%.4f, %.4f), misses the target white (%.4f, %.4f): is "
                      "the target outside the panel's primaries, or did the white search stop "
                      "at its first step?",
                      shown.c0, shown.c1, white.x, white.y);
        result->op.Warn(text);
    }
    const KroTripleStruct& goldenWhite = golden.node[kKroWhiteNode];
    if (KROChromaticityMisses(goldenWhite.c0, goldenWhite.c1, white)) {
        std::snprintf(text, sizeof text,
                      "the golden white (%.4f, %.4f) is not the target white (%.4f, %.4f): the "
                      "table puts white at the target white",
                      goldenWhite.c0, goldenWhite.c1, white.x, white.y);
        result->op.Warn(text);
    }
}

}  // namespace

bool KROOpGenerate(const KroGoldenStruct& golden, const KroMeasureStruct& measure,
                   KroXyStruct targetWhite, const std::string& measureName,
                   KroGenerateResultStruct* result) {
    result->lut = std::make_unique<KroLutStruct>();
    result->generation = std::make_unique<KroGenerationResultStruct>();
    const KroGenerationParamStruct params = {targetWhite.x, targetWhite.y, 1};
    if (!KROGenerateCorrection(&golden, &measure, &params, result->lut.get(),
                               result->generation.get())) {
        char text[96];
        std::snprintf(text, sizeof text, "no white of chromaticity (%.17g, %.17g)", targetWhite.x,
                      targetWhite.y);
        return result->op.Fail(kKroOpFailedInput,
                               measureName + ": " + text + " found on this panel");
    }
    const KroGenerationResultStruct& generation = *result->generation;
    result->unsolved = KRONodesWhere(
        generation, [](const KroNodeResultStruct& n) { return n.solver == kKroSolverNone; });
    result->clamped =
        KRONodesWhere(generation, [](const KroNodeResultStruct& n) { return n.clamped != 0; });
    result->whiteShown = KROWhiteShown(measure, generation);
    result->fixedNodes = 1;  // the black node
    result->filledNodes = static_cast<int32_t>(result->unsolved.size());
    result->solvedNodes = kKroNodeCount - result->fixedNodes - result->filledNodes;
    KROGenerationWarnings(golden, targetWhite, result);
    return true;
}
