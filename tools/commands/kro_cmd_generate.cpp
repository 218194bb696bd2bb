// kro generate: a correction table from a golden file and a measurement file.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "ops/kro_op_generate.h"

// Turns a golden set and a panel measurement into a correction table file. The spec declares the
// options, and KROCmdGenerate takes them through parsing, path checks, reading, generation and
// writing, in that order. The target white steers the generation, while the luminance options
// affect how the measurement file is read. A KroCmdRunStruct carries the exit status of the file
// steps, so a failed step ends the command with the status stored there.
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
        kKroWhiteLuminanceOption,
    }};

int KROCmdGenerate(const KroArgsStruct& args) {
    std::string message;
    KroXyStruct white;
    KroLuminanceOptionsStruct luminance;
    // One call fills both the target white and the luminance options, so a wrong value in either
    // ends the command as a usage error before a file is opened.
    if (!KROParseMeasurementOptions(args, &white, &luminance, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    const std::string measurePath = args.Get("measure");
    const std::string outPath = args.Get("out");
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    KroCmdRunStruct run = {"generate"};
    // The steps run from left to right and stop at the first failure. The output path is compared
    // with both inputs first, so a clash is reported before the inputs are read. The luminance
    // must be known by the time the measurement is read: with a white of 400 cd/m2, a normalised Y
    // of 50 becomes 50 x 400 / 100 = 200.
    if (!run.CheckOutput("out", outPath, {{"golden", args.Get("golden")}, {"measure", measurePath}}) ||
        !run.ReadGolden(args.Get("golden"), golden.get()) ||
        !run.ReadMeasurement(measurePath, luminance, measure.get())) {
        return run.status;
    }
    KroGenerateResultStruct result;
    // The output is not opened until the generation has succeeded, so a failure here leaves an
    // existing table untouched.
    if (!KROOpGenerate(*golden, *measure, white, measurePath, &result)) {
        return KROCmdOpFailed("generate", result.op, "; nothing written");
    }
    // Notes and warnings are printed before the write, so they are seen even when the write fails.
    KROCmdPrintNotes("generate", result.op);
    if (!run.WriteTable(outPath, *result.lut)) {
        return run.status;
    }
    std::FILE* summary = KROCliSummaryStream(outPath);
    std::fprintf(summary, "table written to %s\n", KROEscapedText(outPath).c_str());
    // Identity-filled nodes don't change the exit status; this line and the warning are where they
    // show. The measured white is the Y (c2) of the white patch, in the units of the measurement.
    std::fprintf(summary,
                 "white level %.4f at (%.4f, %.4f), measured white %.4f; of %d nodes %d solved, "
                 "%d fixed (black), %d identity-filled\n",
                 result.generation->whiteLevel, white.x, white.y,
                 measure->patch[kKroPatchWhite].c2, kKroNodeCount, result.solvedNodes,
                 result.fixedNodes, result.filledNodes);
    return kKroExitOk;
}
