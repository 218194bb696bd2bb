// kro generate: a correction table from a golden file and a measurement file.
#include <cstdio>
#include <memory>
#include <string>

#include "kro_batch.h"
#include "kro_cli.h"

namespace {

// The white level the generator finds: the same set-up as the generator's
// (gamma, primaries matrix, search from patch 63's Y), run once more because
// the generator does not hand the level out.
double KROGeneratedWhiteLevel(const KroMeasureStruct& measure) {
    KroTripleStruct gamma = {0.0, 0.0, 0.0};
    KROEstimateGamma(&measure, &gamma);
    KroMatrixStruct primaries = {};
    KROBuildPrimariesMatrix(&measure, &primaries);
    double level = measure.patch[kKroPatchWhite].c2;
    KroCodeStruct white = {0, 0, 0};
    KROFindWhiteLevel(&measure, &gamma, &primaries, &level, &white);
    return level;
}

// Up to `listed` node indices of `nodes`, comma-separated, "..." when more.
std::string KROListNodes(const int32_t* nodes, int32_t count, int32_t listed) {
    std::string list;
    const int32_t shown = count < listed ? count : listed;
    for (int32_t i = 0; i < shown; ++i) {
        list += (i > 0 ? ", " : "") + std::to_string(nodes[i]);
    }
    if (shown < count) {
        list += ", ...";
    }
    return list;
}

bool KROCodeInRange(int32_t code) {
    return code >= 0 && code <= kKroCodeMax;
}

}  // namespace

int KROCmdGenerate(int argc, char** argv) {
    if (KROBatchRequested(argc, argv)) {
        return KROCmdGenerateBatch(argc, argv);
    }
    static const KroCommandSpec kSpec = {
        "generate",
        "Generates the correction table that makes the measured panel show the\n"
        "golden colours, with golden white on the brightest white the panel reaches\n"
        "at the target white chromaticity. GOLDEN holds 4913 lines x,y,Y in node\n"
        "order, MEASURE the 104 measured patches x,y,Y. Both are checked before the\n"
        "generation. Nodes that no solver accepts keep their own input codes (a\n"
        "warning lists them). OUT is written in the table-file format.\n"
        "kro generate --batch DIR --golden G --out-dir O [-j N]: a table for every\n"
        "measurement file of DIR (see kro generate --batch --help).",
        {
            {"golden", "G", "golden set, 4913 lines x,y,Y", true},
            {"measure", "M", "measurement set, 104 lines x,y,Y", true},
            {"out", "O", "table file written", true},
            {"target-white", "X,Y", "target white chromaticity (default 0.299,0.315)", false},
        }};
    KroArgs args;
    const int parsed = KROParseOptions(kSpec, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    std::string message;
    KroXyStruct white;
    if (!KROParseTargetWhite(args, &white, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    const std::string measurePath = args.Get("measure");
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    if (!KROCliReadGolden(args.Get("golden"), golden.get(), &message) ||
        !KROCliReadMeasure(measurePath, measure.get(), &message)) {
        return KROCliFail("generate", message);
    }

    KROSetTargetWhite(white.x, white.y);
    auto lut = std::make_unique<KroLutStruct>();
    KroGenerationStruct summary;
    if (!KROGenerateWithIdentity(golden.get(), measure.get(), lut.get(), &summary)) {
        char text[96];
        std::snprintf(text, sizeof text, "no white of chromaticity (%.17g, %.17g)", white.x,
                      white.y);
        return KROCliFail("generate", measurePath + ": " + text +
                                          " found on this panel; nothing written");
    }
    if (summary.unacceptedCount > 0) {
        std::fprintf(stderr,
                     "kro generate: warning: %d node(s) accepted by no solver keep their own "
                     "input codes: %s\n",
                     summary.unacceptedCount,
                     KROListNodes(summary.unaccepted, summary.unacceptedCount,
                                  kKroUnacceptedListed)
                         .c_str());
    }
    // The low-gray solver has no lower bound, so a panel far from the golden
    // display can get codes below 0 there; they are written as they are, but
    // no panel can be driven with them, and kro's other commands refuse them.
    int32_t outOfRange[kKroUnacceptedListed];
    int32_t outOfRangeCount = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& entry = lut->node[i];
        if (!KROCodeInRange(entry.c0) || !KROCodeInRange(entry.c1) || !KROCodeInRange(entry.c2)) {
            if (outOfRangeCount < kKroUnacceptedListed) {
                outOfRange[outOfRangeCount] = i;
            }
            ++outOfRangeCount;
        }
    }
    if (outOfRangeCount > 0) {
        std::fprintf(stderr,
                     "kro generate: warning: %d node(s) have codes outside 0..4095: %s\n",
                     outOfRangeCount,
                     KROListNodes(outOfRange, outOfRangeCount, kKroUnacceptedListed).c_str());
    }
    const std::string outPath = args.Get("out");
    if (!KROCliWriteTable(outPath, lut->node, kKroNodeCount, &message)) {
        return KROCliFail("generate", message);
    }
    const double level = KROGeneratedWhiteLevel(*measure);
    const int32_t solverNodes = kKroNodeCount - 1;  // every node but the fixed black one
    std::printf("table written to %s\n", outPath.c_str());
    std::printf("white level %.4f at (%.4f, %.4f), measured white %.4f; %d of %d nodes solved\n",
                level, white.x, white.y, measure->patch[kKroPatchWhite].c2,
                solverNodes - summary.unacceptedCount, solverNodes);
    return kKroExitOk;
}
