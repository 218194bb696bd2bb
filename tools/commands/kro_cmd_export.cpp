// kro export: a table as a .cube, .3dl or ICC device-link file for grading
// and colour tools (ops/kro_op_export.h).
#include <cstdio>
#include <memory>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "engine/kro_layout.h"
#include "interchange/kro_grid.h"
#include "ops/kro_op_export.h"

namespace {

// The format (from --format or the name of --out) and the size of the file;
// false with the exit status in *status when an option is wrong.
bool KROExportOptions(const KroArgsStruct& args, int32_t* format, int32_t* size, int* status) {
    // An explicit --format wins over the file name, so --format 3dl --out x.cube writes 3dl data.
    // Without it the ending of --out decides, and an empty name means that no known ending was
    // found.
    const std::string name = args.Has("format")
                                 ? args.Get("format")
                                 : KROCliFormatOfName(args.Get("out"), {"cube", "3dl", "icc"});
    if (name.empty()) {
        *status = KROCliFail("export",
                             "no --format, and the name of --out ends in none of .cube, .3dl, "
                             ".icc and .icm: give --format cube|3dl|icc",
                             kKroExitUsage);
        return false;
    }
    *format = name == "cube" ? kKroExportCube
              : name == "3dl" ? kKroExport3dl
              : name == "icc" ? kKroExportIcc
                              : -1;
    // The names are compared exactly, so a --format value such as CUBE falls through to -1 and is
    // refused here.
    if (*format < 0) {
        *status = KROCliFail("export", "--format: '" + name + "' is none of cube, 3dl and icc",
                             kKroExitUsage);
        return false;
    }
    // Without --size, *size is left alone and the caller's default of kKroAxisNodes stands.
    if (!args.Has("size")) {
        return true;
    }
    const std::string& w = args.Get("size");
    // The text is tested before std::stoi because stoi throws on text without digits and on
    // numbers too large for an int. At most three digits can't overflow, and a leading zero, sign
    // or blank is refused. "33" gives 33, while "1000", "017" and "+9" give 0, which the range
    // test below rejects.
    const bool digits = !w.empty() && w.size() <= 3 && w[0] != '0' &&
                        w.find_first_not_of("0123456789") == std::string::npos;
    *size = digits ? std::stoi(w) : 0;
    if (*size < kKroGridSizeMin || *size > kKroGridSizeMax) {
        *status = KROCliFail("export", "--size: '" + w + "' is no whole number of 2 to 129",
                             kKroExitUsage);
        return false;
    }
    // The test is for the option's presence, not its value, so --size 17 with 3dl or icc is
    // refused too, although 17 is the size those formats have.
    if (*format != kKroExportCube) {
        *status = KROCliFail("export", "--size: only a .cube file is written in other sizes",
                             kKroExitUsage);
        return false;
    }
    return true;
}

}  // namespace

// A worked case of the resampling in the text: with --size 33, point j lies at node 16 j / 32 = j
// / 2, so even points fall on nodes and point 1 lies half way between nodes 0 and 1, at code 128.
// With 17, point j is node j.
const KroCommandSpecStruct kKroExportSpec = {
    "export",
    "Writes LUT (a table file) as a 3D look-up table for other tools. Channel 0\n"
    "is red, 1 green, 2 blue.\n"
    "  cube: LUT_3D_SIZE 17, values code / 4095 with six decimals, red fastest.\n"
    "        The device's lookup places node k of each axis at code 256 k, the\n"
    "        last node at 4096 (so the identity table maps 4095 to 4094); the\n"
    "        file states that domain as DOMAIN_MIN 0 0 0 and DOMAIN_MAX\n"
    "        4096/4095 (1.0002442002442002) on each axis, so that a reader that\n"
    "        honours it (OpenColorIO, ffmpeg's lut3d) reads code q, given as\n"
    "        q / 4095, where the device does.\n"
    "        With --size N (2..129) the table is resampled to N x N x N points\n"
    "        by the tetrahedral interpolation of the device's lookup (point j\n"
    "        at table position 16 j / (N - 1) nodes, so the file's domain spans\n"
    "        the 17 nodes at every size; 17 writes the nodes themselves), and\n"
    "        the summary line states the largest difference, in codes, between\n"
    "        the device's lookup and the file's grid interpolated alike, over\n"
    "        the codes 0, 64, ..., 4032, 4095 on each axis.\n"
    "  3dl:  the input mesh 0 256 ... 3840 4095, then 12-bit codes, blue fastest\n"
    "        (the mesh ends at the top code, so readers place node 16 at 4095).\n"
    "  icc:  an ICC device link (version 2.4, RGB to RGB): one 17 x 17 x 17 CLUT\n"
    "        of 16-bit entries (code x 65535 / 4095), the description tag the\n"
    "        title, the copyright tag the tool's version; written through\n"
    "        LittleCMS. An input code q reads as q x 16 on its 16-bit scale.\n"
    "        LittleCMS's optimised transforms move white onto white unless\n"
    "        built with cmsFLAGS_NOWHITEONWHITEFIXUP: a table that corrects the\n"
    "        white needs that flag (or cmsFLAGS_NOOPTIMIZE).",
    {
        {"format", "cube|3dl|icc", "file format written (default: from F's name, .cube, .3dl, .icc or .icm in any case)", false},
        {"lut", "L", "table file read", true, kKroReadsFile},
        {"out", "F", "file written", true},
        {"title", "T", "TITLE of the .cube file, description of the .icc (default: the table's file name)", false},
        {"size", "N", "points per axis of the .cube file, 2..129 (default 17)", false},
    }};

// Options are settled before a file is touched. Then the output path is checked, the table read,
// the file text built in memory by KROOpExport, and that text written in one step at the end, so a
// failed conversion leaves the output file as it was.
int KROCmdExport(const KroArgsStruct& args) {
    int32_t format = kKroExportCube;
    int32_t size = kKroAxisNodes;
    int status = kKroExitOk;
    if (!KROExportOptions(args, &format, &size, &status)) {
        return status;
    }
    const std::string lutPath = args.Get("lut");
    const std::string outPath = args.Get("out");
    auto lut = std::make_unique<KroLutStruct>();
    KroCmdRunStruct run = {"export"};
    // The order matters: the output is compared with the input before the table is read, and ||
    // stops at the first failure, whose exit status is kept in run.
    if (!run.CheckOutput("out", outPath, {{"lut", lutPath}}) || !run.ReadLut(lutPath, lut.get())) {
        return run.status;
    }
    // The title: given, or the table's file name.
    std::string title = args.Has("title") ? args.Get("title") : lutPath;
    // Only a defaulted title is cut to its last path component: luts/panel.csv becomes panel.csv,
    // and a path without a slash stays whole. A given title such as "A/B" keeps its slash.
    const size_t slash = title.find_last_of('/');
    if (!args.Has("title") && slash != std::string::npos) {
        title = title.substr(slash + 1);
    }
    KroExportResultStruct result;
    // Whether --size was given is passed beside the size itself, since an explicit 17 and the
    // default 17 are the same number.
    if (!KROOpExport(*lut, format, size, args.Has("size"), title, KROToolVersion(), &result)) {
        return KROCmdOpFailed("export", result.op);
    }
    KROCmdPrintNotes("export", result.op);
    if (!run.WriteText(outPath, result.text)) {
        return run.status;
    }
    // A summary line follows for a device link and for a cube with an explicit --size, the case
    // that reports result.largest. A 3dl file or a cube of default size is written without one.
    if (format == kKroExportIcc) {
        std::fprintf(KROCliSummaryStream(outPath),
                     "device link written to %s: 17 x 17 x 17 CLUT of 16-bit entries, \"%s\"\n",
                     outPath.c_str(), title.c_str());
    } else if (args.Has("size")) {
        std::fprintf(KROCliSummaryStream(outPath),
                     "cube of size %d written to %s: largest difference from the table's lookup "
                     "%.2f codes\n",
                     static_cast<int>(size), outPath.c_str(), result.largest);
    }
    return kKroExitOk;
}
