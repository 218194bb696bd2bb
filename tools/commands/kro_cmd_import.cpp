// kro import: a .cube file of size 17 back into a table file.
#include <memory>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_output.h"
#include "inputs/kro_text_file.h"
#include "interchange/kro_interchange.h"

const KroCommandSpecStruct kKroImportSpec = {
    "import",
    "Reads a .cube 3D look-up table of size 17 (domain 0 to 1, red fastest) and\n"
    "writes it as a table file: each value x 4095 rounded to the nearest code.\n"
    "Values outside 0 to 1 are refused with their line.",
    {
        {"format", "cube", "file format read", true},
        {"in", "F", "file read", true},
        {"out", "L", "table file written", true},
    }};

int KROCmdImport(const KroArgsStruct& args) {
    if (args.Get("format") != "cube") {
        return KROCliFail("import", "--format: '" + args.Get("format") + "' is not cube",
                          kKroExitUsage);
    }
    std::string message;
    std::string text;
    const std::string inPath = args.Get("in");
    if (!KROCliCheckOutput("out", args.Get("out"), {{"in", inPath}}, &message)) {
        return KROCliFail("import", message);
    }
    KroInputErrorStruct error;
    if (!KROReadTextFile(inPath, kKroCubeMaxBytes, &text, &error)) {
        return KROCliFail("import", KROInputErrorText(error));
    }
    auto lut = std::make_unique<KroLutStruct>();
    error = KROInputError(inPath, 0, 0, "");
    if (!KROParseCube(text, lut.get(), &error)) {
        return KROCliFail("import", KROInputErrorText(error));
    }
    if (!KROCliWriteTable(args.Get("out"), lut->node, kKroNodeCount, &message)) {
        return KROCliFail("import", message);
    }
    return kKroExitOk;
}
