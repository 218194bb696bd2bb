// kro import: a .cube file of size 17 back into a table file.
#include <memory>

#include "cli/kro_cli.h"
#include "interchange/kro_interchange.h"

int KROCmdImport(int argc, char** argv) {
    static const KroCommandSpec kSpec = {
        "import",
        "Reads a .cube 3D look-up table of size 17 (domain 0 to 1, red fastest) and\n"
        "writes it as a table file: each value x 4095 rounded to the nearest code.\n"
        "Values outside 0 to 1 are refused with their line.",
        {
            {"format", "cube", "file format read", true},
            {"in", "F", "file read", true},
            {"out", "L", "table file written", true},
        }};
    KroArgs args;
    const int parsed = KROParseOptions(kSpec, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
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
    if (!KROReadTextFile(inPath, kKroCubeMaxBytes, &text, &message)) {
        return KROCliFail("import", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    KroInterchangeError error;
    if (!KROParseCube(text, lut.get(), &error)) {
        const std::string where = error.line > 0 ? "line " + std::to_string(error.line) + ": " : "";
        return KROCliFail("import", inPath + ": " + where + error.message);
    }
    if (!KROCliWriteTable(args.Get("out"), lut->node, kKroNodeCount, &message)) {
        return KROCliFail("import", message);
    }
    return kKroExitOk;
}
