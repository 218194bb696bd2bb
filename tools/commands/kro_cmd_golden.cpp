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
#include "inputs/kro_golden_levels.h"
#include "inputs/kro_input_error.h"
#include "ops/kro_op_golden.h"
#include "panel/kro_ideal_display.h"

namespace {

// The HDR part of the options (--transfer pq or hlg with
// --peak-luminance, --black-luminance, --roll-off, --mastering-peak).
struct KroGoldenHdrStruct {
    // False for the other transfers and for --icc; the remaining fields then keep their defaults
    // and the HDR steps are skipped.
    bool on = false;
    KroHdrTransfer transfer = KroHdrTransfer::kPq;
    // In cd/m2. The 0 is a mere start value: an HDR transfer without --peak-luminance is refused.
    double peak = 0.0;
    double black = 0.0;
    // True means the BT.2390 roll-off, the default for pq. KROGoldenHdrOf clears it for --roll-off
    // none and for hlg.
    bool rollOff = true;
    // Used with the roll-off; the levels file gets 0 in its place when there is none.
    double masteringPeak = kKroPqPeak;
};

// The HDR options: false with the exit status in *status when one is wrong
// or given without its transfer.
bool KROGoldenHdrOf(const KroArgsStruct& args, KroGoldenHdrStruct* hdr, int* status) {
    // A missing --transfer becomes the empty text, which matches neither HDR name, so the default
    // display is not HDR.
    const std::string transfer = args.Has("transfer") ? args.Get("transfer") : "";
    hdr->on = transfer == "pq" || transfer == "hlg";
    std::string message;
    if (!hdr->on) {
        // --black-luminance is left out of this list because bt1886 takes it as well;
        // KROGoldenDisplayOf checks it for the transfers that are not HDR.
        for (const char* option : {"peak-luminance", "roll-off", "mastering-peak"}) {
            if (args.Has(option)) {
                *status = KROCliFail("golden", std::string("--") + option +
                                                   " goes with --transfer pq or hlg",
                                     kKroExitUsage);
                return false;
            }
        }
        return true;
    }
    hdr->transfer = transfer == "pq" ? KroHdrTransfer::kPq : KroHdrTransfer::kHlg;
    if (!args.Has("peak-luminance")) {
        *status = KROCliFail("golden", "--transfer " + transfer +
                                           " needs --peak-luminance (the panel's peak, cd/m2)",
                             kKroExitUsage);
        return false;
    }
    if (args.Has("white-luminance")) {
        *status = KROCliFail("golden",
                             "--white-luminance goes with --transfer bt1886; an HDR golden "
                             "set's white is --peak-luminance",
                             kKroExitUsage);
        return false;
    }
    // These two options are refused rather than ignored, so a user can't believe that a roll-off
    // was applied to an hlg set.
    if (hdr->transfer == KroHdrTransfer::kHlg &&
        (args.Has("roll-off") || args.Has("mastering-peak"))) {
        *status = KROCliFail("golden",
                             "--roll-off and --mastering-peak go with --transfer pq (HLG has "
                             "no mastering peak)",
                             kKroExitUsage);
        return false;
    }
    // The chain stops at the first value that doesn't parse, so message belongs to that option.
    // Absent options keep the defaults of the struct: black 0 and the mastering peak kKroPqPeak.
    // Whether the values suit the display is decided later, by KROIdealDisplaySetHdr.
    if (!KROParseDouble("peak-luminance", args.Get("peak-luminance"), &hdr->peak, &message) ||
        (args.Has("black-luminance") &&
         !KROParseDouble("black-luminance", args.Get("black-luminance"), &hdr->black,
                         &message)) ||
        (args.Has("mastering-peak") &&
         !KROParseDouble("mastering-peak", args.Get("mastering-peak"), &hdr->masteringPeak,
                         &message))) {
        *status = KROCliFail("golden", message, kKroExitUsage);
        return false;
    }
    if (args.Has("roll-off")) {
        const std::string rollOff = args.Get("roll-off");
        if (rollOff != "bt2390" && rollOff != "none") {
            *status = KROCliFail("golden", "--roll-off: '" + rollOff +
                                               "' is neither bt2390 nor none",
                                 kKroExitUsage);
            return false;
        }
        hdr->rollOff = rollOff == "bt2390";
        // With none the content is clipped at the panel's peak, so a mastering peak would have no
        // effect. The test needs rollOff to be set already, hence its place after the assignment.
        if (!hdr->rollOff && args.Has("mastering-peak")) {
            *status = KROCliFail("golden", "--mastering-peak goes with --roll-off bt2390",
                                 kKroExitUsage);
            return false;
        }
    }
    // The field starts as true and --roll-off can't be given with hlg, so it has to be cleared
    // here. Otherwise the levels file would state a roll-off and a mastering peak for an hlg set.
    if (hdr->transfer == KroHdrTransfer::kHlg) {
        hdr->rollOff = false;
    }
    return true;
}

// The ideal display of the options, and its black: false with the exit
// status in *status when an option is wrong.
bool KROGoldenDisplayOf(const KroArgsStruct& args, const KroGoldenHdrStruct& hdr,
                        KroIdealDisplayStruct* display, KroGoldenBlackStruct* black,
                        int* status) {
    std::string message;
    KroXyStruct primary[3];
    int32_t transfer = kKroTransferGamma;
    double gamma = 0.0;
    // The default white depends on the transfer, so hdr must be filled before this function is
    // called. It is set before the parsing below so that --white can replace it.
    KroXyStruct white = hdr.on ? KroXyStruct{0.3127, 0.3290} : kKroDefaultTargetWhite;
    const std::string primaries =
        args.Has("primaries") ? args.Get("primaries") : (hdr.on ? "bt2020" : "srgb");
    // The parses run in order and KROIdealDisplayOf comes last, as it takes their results. For pq
    // and hlg the transfer text is not parsed here: the display is first built with the start
    // values, kKroTransferGamma and gamma 0, and gets its HDR curve in the next step.
    if (!KROIdealPrimariesFromText(primaries, primary, &message) ||
        (!hdr.on && !KROIdealTransferFromText(args.Has("transfer") ? args.Get("transfer") : "2.2",
                                              &transfer, &gamma, &message)) ||
        (args.Has("white") && !KROIdealWhiteFromText(args.Get("white"), &white, &message)) ||
        !KROIdealDisplayOf(primary, transfer, gamma, white, display, &message)) {
        *status = KROCliFail("golden", message, kKroExitUsage);
        return false;
    }
    // The HDR levels are set on a display that has already been built from its primaries and
    // white. The peak, black, roll-off and mastering peak thus travel inside display, and *black
    // stays as the caller set it.
    if (hdr.on) {
        if (!KROIdealDisplaySetHdr(hdr.transfer, hdr.peak, hdr.black, hdr.rollOff,
                                   hdr.masteringPeak, display, &message)) {
            *status = KROCliFail("golden", "--peak-luminance " + args.Get("peak-luminance") +
                                               ": " + message,
                                 kKroExitUsage);
            return false;
        }
        return true;
    }
    const bool bt1886 = args.Has("transfer") && args.Get("transfer") == "bt1886";
    // The first test demands both luminances or neither: a black of 0.1 without a white is
    // refused, and so is a white alone. The second refuses the pair with any transfer but bt1886.
    // With neither given, both tests pass, and bt1886 is then the plain 2.4 power.
    if (args.Has("black-luminance") != args.Has("white-luminance") ||
        (args.Has("black-luminance") && !bt1886)) {
        *status = KROCliFail("golden",
                             "--black-luminance and --white-luminance go together, with "
                             "--transfer bt1886",
                             kKroExitUsage);
        return false;
    }
    // Testing for the black is enough, because the check above has made sure that the white is
    // there too.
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

// An HDR golden set: its levels file beside it first, then the set (a set
// left unwritten leaves a levels file whose hash is not the old set's, which
// kro verify names and ignores), and the summary line with the levels.
// Standard output (or a device) gets no levels file: the summary line says
// so.
int KROGoldenWriteLevels(const std::string& outPath, const KroGoldenHdrStruct& hdr,
                         const KroIdealDisplayStruct& display, const KroGoldenStruct& golden,
                         KroCmdRunStruct* run) {
    KroGoldenLevelsStruct levels;
    levels.transfer = hdr.transfer == KroHdrTransfer::kPq ? kKroLevelsPq : kKroLevelsHlg;
    levels.peak = hdr.peak;
    levels.black = hdr.black;
    levels.rollOff = hdr.rollOff;
    // Without a roll-off the mastering peak played no part in the set, so 0 is recorded instead of
    // the unused default.
    levels.masteringPeak = hdr.rollOff ? hdr.masteringPeak : 0.0;
    // Taken from the display and not from --peak-luminance, since the BT.2390 black lift can put
    // the white at code 4095 a little above the peak.
    levels.white = display.hdr.white;
    // The hash is taken from the nodes about to be written and ties the levels to this very set.
    levels.goldenHash = KROGoldenSetHash(golden);
    const std::string levelsPath = KROGoldenLevelsPath(outPath);
    std::string where = "levels in " + KROEscapedText(levelsPath);
    // A name such as /dev/fd/3 counts as a device by its first five characters. A path shorter
    // than that simply compares unequal. Here the levels file is skipped, while the golden set
    // itself is still written below.
    if (KROCliIsStandardOutput(outPath) || outPath.compare(0, 5, "/dev/") == 0) {
        where = "no levels file beside standard output or a device";
    } else if (!run->WriteText(levelsPath, KROGoldenLevelsText(levels))) {
        return run->status;
    }
    if (!run->WriteXyy(outPath, golden.node, kKroNodeCount)) {
        return run->status;
    }
    // c0, c1 and c2 are x, y and Y. The set's Y is relative to white, so the line puts the
    // absolute white beside it in cd/m2, and the black of node 0 is a fraction of white.
    const KroTripleStruct& white = golden.node[kKroWhiteNode];
    std::fprintf(KROCliSummaryStream(outPath),
                 "golden set written to %s: white (%.4f, %.4f), Y %.4f = %.6g cd/m2; black Y "
                 "%.6f of white; %s (%s)\n",
                 KROEscapedText(outPath).c_str(), white.c0, white.c1, white.c2, levels.white,
                 golden.node[0].c2, KROGoldenLevelsDescription(levels).c_str(), where.c_str());
    return kKroExitOk;
}

}  // namespace

// Worked numbers for the curves in the text. The sRGB curve changes pieces between code 165 (v =
// 0.0403, linear) and code 166 (v = 0.0405, power). For bt1886, v = 0 gives a b^2.4 = Lb and v = 1
// gives Lw, so Y runs from Lb / Lw to 1. The hlg system gamma at a peak of 500 is 1.2 + 0.42 x
// log10(0.5) = 1.2 - 0.126 = 1.07, and at 2000 it is 1.33.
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
    "    pq        SMPTE ST 2084 on a panel of peak LP and black LB (cd/m2,\n"
    "              --peak-luminance, --black-luminance, default 0): each channel's\n"
    "              PQ EOTF, L = 10000 (max(p - c1, 0) / (c2 - c3 p))^(1/m1) of\n"
    "              p = v^(1/m2), with --roll-off bt2390 (the default) the ITU-R\n"
    "              BT.2390 EETF from content of 0..LM (--mastering-peak, default\n"
    "              10000) to the panel's LB..LP, its knee at 1.5 LP' - 0.5 (LP'\n"
    "              the panel's peak in the content's normalised PQ codes), with\n"
    "              none clipped into LB..LP\n"
    "    hlg       ITU-R BT.2100 HLG on a panel of peak LP and black LB: the\n"
    "              inverse OETF of the black-lifted signal, then the OOTF\n"
    "              LP Ys^(gamma - 1) E with the system gamma 1.2 + 0.42\n"
    "              log10(LP / 1000) of the peak (1.2 at 1000, 1.07 at 500)\n"
    "    PQ and HLG sets take primaries bt2020 and white d65 by default.\n"
    "    Their luminances are relative to the white the panel shows at\n"
    "    code 4095 (the peak, but for the BT.2390 black lift: a little\n"
    "    above it), as the engine expects, so node (4095,4095,4095) has\n"
    "    Y 1. The absolute levels go into G.levels beside G (the\n"
    "    golden set's name with .levels added: transfer, peak, black,\n"
    "    roll-off, mastering peak, the white's luminance in cd/m2 and\n"
    "    a hash of the set they belong to), which kro verify reads to\n"
    "    verify the set as HDR; the summary line says them too.\n"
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
        {"transfer", "T", "srgb, 2.2, 2.4, gamma:G, bt1886, lstar, pq or hlg (default 2.2)",
         false},
        {"black-luminance", "LB", "bt1886, pq, hlg: the panel's black luminance, cd/m2", false},
        {"white-luminance", "LW",
         "bt1886: the panel's white luminance, cd/m2 (above 0.5, up to 1000000)", false},
        {"white", "W", "x,y or d65 (default 0.299,0.315; d65 for pq and hlg)", false},
        {"peak-luminance", "LP", "pq, hlg: the panel's peak luminance, cd/m2 (the golden white)",
         false},
        {"roll-off", "R", "pq: bt2390 (default) or none (clipped at the peak)", false},
        {"mastering-peak", "LM", "pq with bt2390: the content's peak, cd/m2 (default 10000)",
         false},
        {"icc", "PROFILE", "RGB display profile instead of the options above", false,
         kKroReadsFile},
    }};

// The golden set comes from one of two sources, an ICC profile or an ideal display built from the
// options. Both fill the same result, so failures, notes and the write are handled once below. HDR
// sets leave by a path of their own, since they also need a levels file.
int KROCmdGolden(const KroArgsStruct& args) {
    const std::string outPath = args.Get("out");
    KroCmdRunStruct run = {"golden"};
    // Only --icc names an input file, so only then can the output clash with one. The check comes
    // before the profile is opened.
    if (args.Has("icc") && !run.CheckOutput("out", outPath, {{"icc", args.Get("icc")}})) {
        return run.status;
    }
    bool withBlack = args.Has("black-luminance");
    KroGoldenResultStruct result;
    // With --icc this keeps its default, on = false, so the HDR branch further down is not taken
    // for a profile.
    KroGoldenHdrStruct hdr;
    // Declared outside the branch because the levels file needs the display's white after the set
    // has been computed.
    KroIdealDisplayStruct display = {};
    if (args.Has("icc")) {
        // A profile defines primaries, curve and white by itself. An option that would describe
        // the display a second time is refused, not silently ignored.
        for (const char* other :
             {"primaries", "transfer", "white", "black-luminance", "white-luminance",
              "peak-luminance", "roll-off", "mastering-peak"}) {
            if (args.Has(other)) {
                return KROCliFail("golden", std::string("--") + other +
                                                " does not go with --icc (the profile gives it)",
                                  kKroExitUsage);
            }
        }
        KROOpGoldenOfProfile(args.Get("icc"), outPath, &result);
    } else {
        KroGoldenBlackStruct black = {0.0, 0.0};
        int status = kKroExitOk;
        // KROGoldenHdrOf must run first: KROGoldenDisplayOf reads hdr to choose its defaults and
        // to set the HDR curve.
        if (!KROGoldenHdrOf(args, &hdr, &status) ||
            !KROGoldenDisplayOf(args, hdr, &display, &black, &status)) {
            return status;
        }
        // For pq and hlg the black is already part of display. The separate black is meant for
        // bt1886, so withBlack is cleared for HDR and nullptr is passed.
        withBlack = withBlack && !hdr.on;
        KROOpGoldenOfDisplay(display, withBlack ? &black : nullptr, outPath, &result);
    }
    // A refused value is the user's mistake, so it gets the usage exit status and a message that
    // names both luminance options with their texts. This test has to come before the general
    // failure below, which would catch it too.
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
    // KROGoldenWriteLevels writes the set as well as the levels and prints its own summary, so its
    // status is returned as it stands.
    if (hdr.on) {
        return KROGoldenWriteLevels(outPath, hdr, display, golden, &run);
    }
    if (!run.WriteXyy(outPath, golden.node, kKroNodeCount)) {
        return run.status;
    }
    const KroTripleStruct& white = golden.node[kKroWhiteNode];
    // The black is shown when bt1886 was given one. Node 0 holds it as a fraction of white: a
    // black of 0.1 and a white of 100 cd/m2 print as 0.001000.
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
