// Golden sets of ideal displays and of display profiles.
#include "ops/kro_op_golden.h"

#include <cmath>
#include <vector>

#include "colour/kro_icc.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_problems.h"

namespace {

// The set checked as the engine expects.
bool KROGoldenChecked(const std::string& name, KroGoldenResultStruct* result) {
    // On failure the set stays in result->golden, because the problem text is built from it
    // together with the validation record.
    if (KROValidateGoldenSet(result->golden.get(), &result->validation)) {
        return true;
    }
    // Sets this failure apart from the others that also return kKroOpFailedInput, such as an
    // unreadable profile.
    result->invalid = true;
    return result->op.Fail(kKroOpFailedInput,
                           KROInputErrorText(KROGoldenProblem(name, *result->golden,
                                                              result->validation)));
}

}  // namespace

// The display is taken by value, so setting its black changes only this call's copy. A null
// `black` skips that step and leaves the display's black as given.
bool KROOpGoldenOfDisplay(KroIdealDisplayStruct display, const KroGoldenBlackStruct* black,
                          const std::string& name, KroGoldenResultStruct* result) {
    std::string message;
    if (black != nullptr && !KROIdealDisplaySetBlack(black->black, black->white, &display,
                                                     &message)) {
        return result->op.Fail(kKroOpFailedValue, message);
    }
    result->golden = std::make_unique<KroGoldenStruct>();
    KROIdealDisplayGoldenSet(display, result->golden.get());
    return KROGoldenChecked(name, result);
}

bool KROOpGoldenOfProfile(const std::string& profilePath, const std::string& name,
                          KroGoldenResultStruct* result) {
    std::vector<KroTripleStruct> xyz;
    std::string problem;
    std::string warning;
    if (!KROIccNodeXyz(profilePath, &xyz, &problem, &warning)) {
        return result->op.Fail(kKroOpFailedInput, profilePath + ": " + problem);
    }
    if (!warning.empty()) {
        result->op.Warn(KROEscapedText(profilePath) + ": " + warning);
    }
    const double whiteY = xyz[kKroWhiteNode].c1;
    // whiteY divides every component below. The negated comparison also catches NaN, which a plain
    // `whiteY <= 0.0` would let through.
    if (!(whiteY > 0.0) || !std::isfinite(whiteY)) {
        return result->op.Fail(kKroOpFailedInput,
                               profilePath + ": the profile's white has no luminance");
    }
    result->golden = std::make_unique<KroGoldenStruct>();
    KroGoldenStruct& golden = *result->golden;
    // Components a hair below 0 count as 0: no display emits them.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& node = xyz[static_cast<size_t>(i)];
        const double raw[3] = {node.c0, node.c1, node.c2};
        double v[3];
        for (int32_t k = 0; k < 3; ++k) {
            // One divisor for X, Y and Z keeps the chromaticity: with whiteY 0.5, (0.2, 0.25, 0.1)
            // becomes (0.4, 0.5, 0.2).
            const double component = raw[k] / whiteY;
            v[k] = component > 0.0 ? component : 0.0;
        }
        KROXyzToXyy(&golden.node[i], v[0], v[1], v[2]);
    }
    // Read after the loop, once the white node holds xyY. Black of zero XYZ has no chromaticity of
    // its own (x would be 0/0), so it takes the white's, and any luminance the profile gives black
    // is dropped.
    const KroTripleStruct white = golden.node[kKroWhiteNode];
    golden.node[0] = KroTripleStruct{white.c0, white.c1, 0.0};
    return KROGoldenChecked(name, result);
}
