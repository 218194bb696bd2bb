// kro export: a table as a .cube or .3dl file for grading and colour tools.
#include <memory>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_output.h"
#include "inputs/kro_sets.h"
#include "interchange/kro_interchange.h"

const KroCommandSpecStruct kKroExportSpec = {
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

int KROCmdExport(const KroArgsStruct& args) {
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
    KroInputErrorStruct error;
    if (!KROInputReadLut(lutPath, lut.get(), &error)) {
        return KROCliFail("export", KROInputErrorText(error));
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
    if (!KROCliWriteText(args.Get("out"), text, &message)) {
        return KROCliFail("export", message);
    }
    return kKroExitOk;
}
