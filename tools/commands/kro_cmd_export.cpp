// kro export: a table as a .cube or .3dl file for grading and colour tools.
#include <memory>

#include "cli/kro_cli.h"
#include "interchange/kro_interchange.h"

int KROCmdExport(int argc, char** argv) {
    static const KroCommandSpec kSpec = {
        "export",
        "Writes LUT (a table file) as a 3D look-up table for other tools. Channel 0\n"
        "is red, 1 green, 2 blue.\n"
        "  cube: LUT_3D_SIZE 17, values code / 4095 with six decimals, red fastest.\n"
        "  3dl:  the input mesh 0 256 ... 3840 4095, then 12-bit codes, blue fastest.",
        {
            {"format", "cube|3dl", "file format written", true},
            {"lut", "L", "table file read", true},
            {"out", "F", "file written", true},
            {"title", "T", "TITLE of the .cube file (default: the table's file name)", false},
        }};
    KroArgs args;
    const int parsed = KROParseOptions(kSpec, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    const std::string format = args.Get("format");
    if (format != "cube" && format != "3dl") {
        return KROCliFail("export", "--format: '" + format + "' is neither cube nor 3dl",
                          kKroExitUsage);
    }
    std::string message;
    const std::string lutPath = args.Get("lut");
    if (!KROCliCheckOutput("out", args.Get("out"), {{"lut", lutPath}}, &message)) {
        return KROCliFail("export", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    if (!KROCliReadLut(lutPath, lut.get(), &message)) {
        return KROCliFail("export", message);
    }
    std::string text;
    if (format == "cube") {
        std::string title = args.Has("title") ? args.Get("title") : lutPath;
        if (!args.Has("title")) {
            const size_t slash = title.find_last_of('/');
            if (slash != std::string::npos) {
                title = title.substr(slash + 1);
            }
        }
        text = KROFormatCube(lut.get(), title, "kro correction table, 17 x 17 x 17 nodes, 12-bit codes / 4095");
    } else {
        text = KROFormat3dl(lut.get());
    }
    if (!KROWriteTextFile(args.Get("out"), text, &message)) {
        return KROCliFail("export", message);
    }
    return kKroExitOk;
}
