// kro golden --icc on any file: the profile read by the tool itself and
// through LittleCMS with the tool's error handler, and the checks of its
// golden set. Whatever the bytes, the read ends with a refusal that says
// something, or with 4913 colours of a display: finite, none below 0 by
// more than the tables' rounding, none brighter than the white by more
// than the golden sets' tolerance, the white's luminance positive.
#include <cmath>
#include <string>
#include <vector>

#include "colour/kro_icc.h"
#include "engine/kro_layout.h"
#include "kro_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = KROFuzzScratchPath("golden_icc");
    KROFuzzWriteFile(path, data, size);
    std::vector<KroTripleStruct> xyz;
    std::string problem;
    std::string warning;
    if (!KROIccNodeXyz(path, &xyz, &problem, &warning)) {
        KRO_FUZZ_CHECK(!problem.empty());
        KRO_FUZZ_CHECK(problem.find('\n') == std::string::npos);
        return 0;
    }
    KRO_FUZZ_CHECK(xyz.size() == static_cast<size_t>(kKroNodeCount));
    const double whiteY = xyz[static_cast<size_t>(kKroWhiteNode)].c1;
    KRO_FUZZ_CHECK(std::isfinite(whiteY) && whiteY > 0.0);
    for (const KroTripleStruct& node : xyz) {
        const double v[3] = {node.c0 / whiteY, node.c1 / whiteY, node.c2 / whiteY};
        for (double component : v) {
            KRO_FUZZ_CHECK(std::isfinite(component) && component >= -kKroGoldenYTolerance);
        }
        KRO_FUZZ_CHECK(v[1] <= 1.0 + kKroGoldenYTolerance);
    }
    return 0;
}
