// kro generate: a correction table from a golden file and a measurement file.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_panel.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_sets.h"
#include "inputs/kro_input_error.h"

namespace {

constexpr size_t kKroListedNodes = 16;  // nodes named in a warning, at most

// The nodes of a generation whose record satisfies `test`, ascending.
template <typename Test>
std::vector<int32_t> KRONodesWhere(const KroGenerationResultStruct& result, Test test) {
    std::vector<int32_t> nodes;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (test(result.node[i])) {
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

}  // namespace

const KroCommandSpecStruct kKroGenerateSpec = {
    "generate",
    "Generates the correction table that makes the measured panel show the\n"
    "golden colours, with golden white on the brightest white the panel reaches\n"
    "at the target white chromaticity. GOLDEN holds 4913 lines x,y,Y in node\n"
    "order, MEASURE the 104 measured patches x,y,Y. Both are checked before the\n"
    "generation. Nodes that no solver accepts keep their own input codes (a\n"
    "warning lists them). OUT is written in the table-file format.\n"
    "MEASURE may also be an instrument's file of the measurement chart (kro\n"
    "patches): CGATS such as .ti3 (RGB_R RGB_G RGB_B in percent of 4095, each\n"
    "matched to the nearest 12-bit code; XYZ_X XYZ_Y XYZ_Z or XYY_X XYY_Y\n"
    "XYY_CAPY) or CSV with a header row (r,g,b codes and x,y,Y or X,Y,Z), the\n"
    "patches in any order, others ignored; a patch read more than once is\n"
    "averaged in XYZ (a note gives the count and the largest spread in\n"
    "CIEDE2000, a warning names each patch spread above 1). Luminances are\n"
    "absolute, in cd/m2:\n"
    "XYZ normalised to white Y = 100 is multiplied by L / 100, L the second of\n"
    "the file's LUMINANCE_XYZ_CDM2 or, without it, --white-luminance. An\n"
    "instrument file holds at most 100000 patches (a CGATS file at most 2048\n"
    "keywords and 100 fields); a larger one is refused before it is parsed.\n"
    "kro generate --batch DIR --golden G --out-dir O [-j N]: a table for every\n"
    "measurement file of DIR (see kro generate --batch --help).",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
        {"measure", "M", "measurement set: 104 lines x,y,Y, or a measured chart", true,
         kKroReadsFile},
        {"out", "O", "table file written", true},
        kKroTargetWhiteOption,
        kKroBitsOption,
        {"white-luminance", "CDM2",
         "white's luminance of values normalised to white Y = 100", false},
    }};

int KROCmdGenerate(const KroArgsStruct& args) {
    std::string message;
    KroXyStruct white;
    if (!KROParseTargetWhite(args, &white, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    KroLuminanceOptionsStruct luminance;
    if (args.Has("white-luminance") &&
        !KROParseWhiteLuminance(args.Get("white-luminance"), &luminance, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    if (!KROParseBits(args, &luminance, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    const std::string measurePath = args.Get("measure");
    const std::string outPath = args.Get("out");
    if (!KROCliCheckOutput("out", outPath,
                           {{"golden", args.Get("golden")}, {"measure", measurePath}}, &message)) {
        return KROCliFail("generate", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    KroInputErrorStruct error;
    KroRepeatSummaryStruct repeats;
    if (!KROInputReadGolden(args.Get("golden"), golden.get(), &error) ||
        !KROReadMeasurementFile(measurePath, luminance, measure.get(), &error, &repeats)) {
        return KROCliFail("generate", KROInputErrorText(error));
    }
    KROCliNoteRepeats("generate", measurePath, repeats);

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
    const std::vector<int32_t> unsolved = KRONodesWhere(
        *result, [](const KroNodeResultStruct& n) { return n.solver == kKroSolverNone; });
    if (!unsolved.empty()) {
        std::fprintf(stderr,
                     "kro generate: warning: %zu node(s) accepted by no solver keep their own "
                     "input codes: %s\n",
                     unsolved.size(), KROListNodes(unsolved).c_str());
    }
    // The low-gray solver has no lower bound, so a panel far from the golden
    // display can get codes below 0 there; the engine clamps them into the
    // 12-bit range, which no longer matches the colour it solved for.
    const std::vector<int32_t> clamped =
        KRONodesWhere(*result, [](const KroNodeResultStruct& n) { return n.clamped != 0; });
    if (!clamped.empty()) {
        std::fprintf(stderr,
                     "kro generate: warning: %zu node(s) had solved codes outside 0..4095, "
                     "clamped into the range: %s\n",
                     clamped.size(), KROListNodes(clamped).c_str());
    }
    // The white the table shows, by the panel model, against the white asked for.
    KroTripleStruct whiteCodes = {static_cast<double>(result->whiteCodes.c0),
                                  static_cast<double>(result->whiteCodes.c1),
                                  static_cast<double>(result->whiteCodes.c2)};
    KroTripleStruct whiteXyz;
    KROPredictXyz(measure.get(), &whiteCodes, &result->gamma, &whiteXyz);
    KroTripleStruct whiteShown;
    KROXyzToXyy(&whiteShown, whiteXyz.c0, whiteXyz.c1, whiteXyz.c2);
    if (KROChromaticityMisses(whiteShown.c0, whiteShown.c1, white)) {
        std::fprintf(stderr,
                     "kro generate: warning: the white found, (%.4f, %.4f), misses the target "
                     "white (%.4f, %.4f): is the target outside the panel's primaries, or did "
                     "the white search stop at its first step?\n",
                     whiteShown.c0, whiteShown.c1, white.x, white.y);
    }
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    if (KROChromaticityMisses(goldenWhite.c0, goldenWhite.c1, white)) {
        std::fprintf(stderr,
                     "kro generate: warning: the golden white (%.4f, %.4f) is not the target "
                     "white (%.4f, %.4f): the table puts white at the target white\n",
                     goldenWhite.c0, goldenWhite.c1, white.x, white.y);
    }
    if (!KROCliWriteTable(outPath, lut->node, kKroNodeCount, &message)) {
        return KROCliFail("generate", message);
    }
    const int32_t fixed = 1;  // the black node
    const int32_t filled = static_cast<int32_t>(unsolved.size());
    std::FILE* summary = KROCliSummaryStream(outPath);
    std::fprintf(summary, "table written to %s\n", KROEscapedText(outPath).c_str());
    std::fprintf(summary,
                 "white level %.4f at (%.4f, %.4f), measured white %.4f; of %d nodes %d solved, "
                 "%d fixed (black), %d identity-filled\n",
                 result->whiteLevel, white.x, white.y, measure->patch[kKroPatchWhite].c2,
                 kKroNodeCount, kKroNodeCount - fixed - filled, fixed, filled);
    return kKroExitOk;
}
