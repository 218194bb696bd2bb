// kro export: a table as a .cube, .3dl or ICC device-link file for grading
// and colour tools.
#include <cstdio>
#include <memory>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_output.h"
#include "colour/kro_icc.h"
#include "engine/kro_layout.h"
#include "inputs/kro_sets.h"
#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"

const KroCommandSpecStruct kKroExportSpec = {
    "export",
    "Writes LUT (a table file) as a 3D look-up table for other tools. Channel 0\n"
    "is red, 1 green, 2 blue.\n"
    "  cube: LUT_3D_SIZE 17, values code / 4095 with six decimals, red fastest.\n"
    "        With --size N (2..129) the table is resampled to N x N x N points\n"
    "        by the tetrahedral interpolation of the device's lookup (point j\n"
    "        at table position 16 j / (N - 1) nodes, so the file's 0..1 spans\n"
    "        the 17 nodes at every size; 17 writes the nodes themselves), and\n"
    "        the summary line states the largest difference, in codes, between\n"
    "        the device's lookup and the file's grid interpolated alike, over\n"
    "        the codes 0, 64, ..., 4032, 4095 on each axis.\n"
    "  3dl:  the input mesh 0 256 ... 3840 4095, then 12-bit codes, blue fastest.\n"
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

int KROCmdExport(const KroArgsStruct& args) {
    const std::string format = args.Has("format")
                                   ? args.Get("format")
                                   : KROCliFormatOfName(args.Get("out"), {"cube", "3dl", "icc"});
    if (format.empty()) {
        return KROCliFail("export",
                          "no --format, and the name of --out ends in none of .cube, .3dl, .icc "
                          "and .icm: give --format cube|3dl|icc",
                          kKroExitUsage);
    }
    if (format != "cube" && format != "3dl" && format != "icc") {
        return KROCliFail("export", "--format: '" + format + "' is none of cube, 3dl and icc",
                          kKroExitUsage);
    }
    int32_t size = kKroAxisNodes;
    if (args.Has("size")) {
        const std::string& w = args.Get("size");
        const bool digits = !w.empty() && w.size() <= 3 && w[0] != '0' &&
                            w.find_first_not_of("0123456789") == std::string::npos;
        size = digits ? std::stoi(w) : 0;
        if (size < kKroGridSizeMin || size > kKroGridSizeMax) {
            return KROCliFail("export", "--size: '" + w + "' is no whole number of 2 to 129",
                              kKroExitUsage);
        }
        if (format != "cube") {
            return KROCliFail("export", "--size: only a .cube file is written in other sizes",
                              kKroExitUsage);
        }
    }
    std::string message;
    const std::string lutPath = args.Get("lut");
    const std::string outPath = args.Get("out");
    if (!KROCliCheckOutput("out", outPath, {{"lut", lutPath}}, &message)) {
        return KROCliFail("export", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadLut(lutPath, lut.get(), &error)) {
        return KROCliFail("export", KROInputErrorText(error));
    }
    std::string title = args.Has("title") ? args.Get("title") : lutPath;
    if (!args.Has("title")) {
        const size_t slash = title.find_last_of('/');
        if (slash != std::string::npos) {
            title = title.substr(slash + 1);
        }
    }
    std::string text;
    double largest = 0.0;
    if (format == "cube" && size == kKroAxisNodes) {
        text = KROFormatCube(lut.get(), title, "kro correction table, 17 x 17 x 17 nodes, 12-bit codes / 4095");
        if (args.Has("size")) {
            KroGridStruct grid;
            KROGridOfTable(lut.get(), &grid);
            largest = KROLargestDifferenceFromLookup(lut.get(), grid);
        }
    } else if (format == "cube") {
        KroGridStruct table;
        KROGridOfTable(lut.get(), &table);
        KroGridStruct grid;
        KROResampleGrid(table, size, &grid);
        const std::vector<KroCodeStruct> codes = KROGridCodes(grid);
        for (size_t i = 0; i < codes.size(); ++i) {
            grid.entry[i] = KROCodesAsTriple(codes[i]);
        }
        largest = KROLargestDifferenceFromLookup(lut.get(), grid);
        const std::string n = std::to_string(size);
        text = KROFormatCubeCodes(codes.data(), size, title,
                                  "kro correction table, 17 x 17 x 17 nodes resampled to " + n +
                                      " x " + n + " x " + n +
                                      " by tetrahedral interpolation, 12-bit codes / 4095");
    } else if (format == "3dl") {
        text = KROFormat3dl(lut.get());
    } else {
        std::string problem;
        if (!KROIccDeviceLink(lut.get(), title, KROToolVersion(), &text, &problem)) {
            return KROCliFail("export", problem);
        }
    }
    if (!KROCliWriteText(outPath, text, &message)) {
        return KROCliFail("export", message);
    }
    if (format == "icc") {
        std::fprintf(KROCliSummaryStream(outPath),
                     "device link written to %s: 17 x 17 x 17 CLUT of 16-bit entries, \"%s\"\n",
                     outPath.c_str(), title.c_str());
    } else if (args.Has("size")) {
        std::fprintf(KROCliSummaryStream(outPath),
                     "cube of size %d written to %s: largest difference from the table's lookup "
                     "%.2f codes\n",
                     static_cast<int>(size), outPath.c_str(), largest);
    }
    return kKroExitOk;
}
