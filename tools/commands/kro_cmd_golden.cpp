// kro golden: the golden set of a standard display, or of an ICC display
// profile (ops/kro_op_golden.h).
#include <cstdio>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "ops/kro_op_golden.h"
#include "panel/kro_ideal_display.h"

namespace {

// The ideal display of the options, and its black: false with the exit
// status in *status when an option is wrong.
bool KROGoldenDisplayOf(const KroArgsStruct& args, KroIdealDisplayStruct* display,
                        KroGoldenBlackStruct* black, int* status) {
    std::string message;
    KroXyStruct primary[3];
    int32_t transfer = kKroTransferGamma;
    double gamma = 0.0;
    KroXyStruct white = kKroDefaultTargetWhite;
    if (!KROIdealPrimariesFromText(args.Has("primaries") ? args.Get("primaries") : "srgb", primary,
                                   &message) ||
        !KROIdealTransferFromText(args.Has("transfer") ? args.Get("transfer") : "2.2", &transfer,
                                  &gamma, &message) ||
        (args.Has("white") && !KROIdealWhiteFromText(args.Get("white"), &white, &message)) ||
        !KROIdealDisplayOf(primary, transfer, gamma, white, display, &message)) {
        *status = KROCliFail("golden", message, kKroExitUsage);
        return false;
    }
    const bool bt1886 = args.Has("transfer") && args.Get("transfer") == "bt1886";
    if (args.Has("black-luminance") != args.Has("white-luminance") ||
        (args.Has("black-luminance") && !bt1886)) {
        *status = KROCliFail("golden",
                             "--black-luminance and --white-luminance go together, with "
                             "--transfer bt1886",
                             kKroExitUsage);
        return false;
    }
    if (args.Has("black-luminance") &&
        (!KROParseDouble("black-luminance", args.Get("black-luminance"), &black->black,
                         &message) ||
         !KROParseDouble("white-luminance", args.Get("white-luminance"), &black->white,
                         &message))) {
        *status = KROCliFail("golden", message, kKroExitUsage);
        return false;
    }
    return true;
}

}  // namespace

const KroCommandSpecStruct kKroGoldenSpec = {
    "golden",
    "Writes the golden set of an ideal display to G: the xyY it shows at each\n"
    "of the 4913 nodes' input codes, in node order (the golden file's format,\n"
    "17 significant digits). The display has the given primaries, one transfer\n"
    "curve for all channels (of code / 4095) and the white chromaticity, with\n"
    "white at Y = 1 and no black level (but for bt1886 with a black); the black\n"
    "node is (white x, white y, 0).\n"
    "  primaries  srgb and bt709 (0.64,0.33 0.30,0.60 0.15,0.06), p3\n"
    "             (0.680,0.320 0.265,0.690 0.150,0.060), bt2020 (0.708,0.292\n"
    "             0.170,0.797 0.131,0.046), or x,y,x,y,x,y\n"
    "  transfer   the linear light Y (white 1) of v = code / 4095, one of:\n"
    "    srgb      the piecewise sRGB curve: v / 12.92 up to v = 0.04045, else\n"
    "              ((v + 0.055) / 1.055)^2.4\n"
    "    2.2, 2.4  a pure gamma: v^2.2, v^2.4\n"
    "    gamma:G   v^G, G above 0 and at most 10\n"
    "    bt1886    ITU-R BT.1886: L = a max(v + b, 0)^2.4, a = (Lw^(1/2.4) -\n"
    "              Lb^(1/2.4))^2.4, b = Lb^(1/2.4) / (Lw^(1/2.4) - Lb^(1/2.4)),\n"
    "              Y = L / Lw, with the panel's black Lb and white Lw from\n"
    "              --black-luminance and --white-luminance (cd/m2): the golden\n"
    "              set keeps black at Lb / Lw of white, at the white's\n"
    "              chromaticity. Without them (or with Lb = 0) it is v^2.4.\n"
    "    lstar     CIE L*: the lightness 100 v as luminance, ((100 v + 16) /\n"
    "              116)^3 above L* = 8, else 100 v / 903.2963 (24389 / 27)\n"
    "  white      x,y, or d65 (0.3127,0.3290); default 0.299,0.315, the\n"
    "             default target white of kro generate\n"
    "The defaults (srgb, 2.2, 0.299,0.315) give the bundled golden set.\n"
    "With --icc, the golden set of an RGB display profile instead: each node's\n"
    "device RGB (code / 4095) through the profile to XYZ by LittleCMS, absolute\n"
    "colorimetric and not adapted to the profile connection space's D50 (the\n"
    "display's own colours), normalised to white Y = 1 (a component the\n"
    "profile's rounding puts below 0 taken as 0). kro generate warns when the\n"
    "golden white is not at the target white.",
    {
        {"out", "G", "golden set written, 4913 lines x,y,Y", true},
        {"primaries", "P", "srgb, bt709, p3, bt2020 or x,y,x,y,x,y (default srgb)", false},
        {"transfer", "T", "srgb, 2.2, 2.4, gamma:G, bt1886 or lstar (default 2.2)", false},
        {"black-luminance", "LB", "bt1886: the panel's black luminance, cd/m2", false},
        {"white-luminance", "LW",
         "bt1886: the panel's white luminance, cd/m2 (above 0.5, up to 1000000)", false},
        {"white", "W", "x,y or d65 (default 0.299,0.315)", false},
        {"icc", "PROFILE", "RGB display profile instead of the options above", false},
    }};

int KROCmdGolden(const KroArgsStruct& args) {
    const std::string outPath = args.Get("out");
    KroCmdRunStruct run = {"golden"};
    if (args.Has("icc") && !run.CheckOutput("out", outPath, {{"icc", args.Get("icc")}})) {
        return run.status;
    }
    const bool withBlack = args.Has("black-luminance");
    KroGoldenResultStruct result;
    if (args.Has("icc")) {
        for (const char* other :
             {"primaries", "transfer", "white", "black-luminance", "white-luminance"}) {
            if (args.Has(other)) {
                return KROCliFail("golden", std::string("--") + other +
                                                " does not go with --icc (the profile gives it)",
                                  kKroExitUsage);
            }
        }
        KROOpGoldenOfProfile(args.Get("icc"), outPath, &result);
    } else {
        KroIdealDisplayStruct display;
        KroGoldenBlackStruct black = {0.0, 0.0};
        int status = kKroExitOk;
        if (!KROGoldenDisplayOf(args, &display, &black, &status)) {
            return status;
        }
        KROOpGoldenOfDisplay(display, withBlack ? &black : nullptr, outPath, &result);
    }
    if (!result.op.ok && result.op.failure == kKroOpFailedValue) {
        return KROCliFail("golden", "--black-luminance " + args.Get("black-luminance") +
                                        ", --white-luminance " + args.Get("white-luminance") +
                                        ": " + result.op.error,
                          kKroExitUsage);
    }
    if (!result.op.ok) {
        return KROCmdOpFailed("golden", result.op, result.invalid ? "; nothing written" : "");
    }
    KROCmdPrintNotes("golden", result.op);
    const KroGoldenStruct& golden = *result.golden;
    if (!run.WriteXyy(outPath, golden.node, kKroNodeCount)) {
        return run.status;
    }
    const KroTripleStruct& white = golden.node[kKroWhiteNode];
    if (withBlack) {
        std::fprintf(KROCliSummaryStream(outPath),
                     "golden set written to %s: white (%.4f, %.4f), Y %.4f; black Y %.6f of "
                     "white\n",
                     KROEscapedText(outPath).c_str(), white.c0, white.c1, white.c2,
                     golden.node[0].c2);
    } else {
        std::fprintf(KROCliSummaryStream(outPath),
                     "golden set written to %s: white (%.4f, %.4f), Y %.4f\n",
                     KROEscapedText(outPath).c_str(), white.c0, white.c1, white.c2);
    }
    return kKroExitOk;
}
