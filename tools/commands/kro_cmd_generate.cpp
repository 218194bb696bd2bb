// kro generate: a correction table from a golden file and a measurement file.
#include <cstdio>
#include <memory>
#include <string>

#include "commands/kro_batch.h"
#include "cli/kro_cli.h"

namespace {

constexpr int32_t kKroListedNodes = 16;  // nodes named in a warning, at most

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
            kKroTargetWhiteOption,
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

    auto lut = std::make_unique<KroLutStruct>();
    auto result = std::make_unique<KroGenerationResultStruct>();
    const KroGenerationParamStruct params = {white.x, white.y, 1};
    if (!KROGenerateCorrection(golden.get(), measure.get(), &params, lut.get(), result.get())) {
        char text[96];
        std::snprintf(text, sizeof text, "no white of chromaticity (%.17g, %.17g)", white.x,
                      white.y);
        return KROCliFail("generate", measurePath + ": " + text +
                                          " found on this panel; nothing written");
    }
    int32_t unsolved[kKroListedNodes];
    int32_t unsolvedCount = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (result->node[i].solver == kKroSolverNone) {
            if (unsolvedCount < kKroListedNodes) {
                unsolved[unsolvedCount] = i;
            }
            ++unsolvedCount;
        }
    }
    if (unsolvedCount > 0) {
        std::fprintf(stderr,
                     "kro generate: warning: %d node(s) accepted by no solver keep their own "
                     "input codes: %s\n",
                     unsolvedCount, KROListNodes(unsolved, unsolvedCount, kKroListedNodes).c_str());
    }
    // The low-gray solver has no lower bound, so a panel far from the golden
    // display can get codes below 0 there; they are written as they are, but
    // no panel can be driven with them, and kro's other commands refuse them.
    int32_t outOfRange[kKroListedNodes];
    int32_t outOfRangeCount = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& entry = lut->node[i];
        if (!KROCodeInRange(entry.c0) || !KROCodeInRange(entry.c1) || !KROCodeInRange(entry.c2)) {
            if (outOfRangeCount < kKroListedNodes) {
                outOfRange[outOfRangeCount] = i;
            }
            ++outOfRangeCount;
        }
    }
    if (outOfRangeCount > 0) {
        std::fprintf(stderr,
                     "kro generate: warning: %d node(s) have codes outside 0..4095: %s\n",
                     outOfRangeCount,
                     KROListNodes(outOfRange, outOfRangeCount, kKroListedNodes).c_str());
    }
    const std::string outPath = args.Get("out");
    if (!KROCliWriteTable(outPath, lut->node, kKroNodeCount, &message)) {
        return KROCliFail("generate", message);
    }
    const int32_t solverNodes = kKroNodeCount - 1;  // every node but the fixed black one
    std::printf("table written to %s\n", outPath.c_str());
    std::printf("white level %.4f at (%.4f, %.4f), measured white %.4f; %d of %d nodes solved\n",
                result->whiteLevel, white.x, white.y, measure->patch[kKroPatchWhite].c2,
                solverNodes - unsolvedCount, solverNodes);
    return kKroExitOk;
}
