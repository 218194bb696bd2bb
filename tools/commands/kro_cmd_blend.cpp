// kro blend: the table of a setting between (or beyond) two tables' settings
// (ops/kro_op_blend.h).
#include <memory>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "ops/kro_op_blend.h"

// Blends two tables into the table of a third setting. The three settings are parsed first, then
// the paths are checked, both tables are read, the blend is made and the result is written. By the
// formula below, A 100, B 500 and C 300 give the weight 0.5, so codes 1000 and 1101 blend to
// 1050.5, which is truncated to 1050.
const KroCommandSpecStruct kKroBlendSpec = {
    "blend",
    "Blends two tables linearly: each code of OUT is the code of START moved\n"
    "towards END by the weight (C - A) / (B - A), in 32-bit float and truncated\n"
    "(a position outside A..B extrapolates; codes below 0 become 0).\n"
    "A, B and C must not be negative, and B must exceed A by at least 1e-5.",
    {
        {"start", "S", "table at the setting A", true, kKroReadsFile},
        {"end", "E", "table at the setting B", true, kKroReadsFile},
        {"start-value", "A", "setting of START", true},
        {"end-value", "B", "setting of END", true},
        {"current", "C", "setting wanted", true},
        {"out", "O", "table file written", true},
    }};

int KROCmdBlend(const KroArgsStruct& args) {
    std::string message;
    float startValue = 0.0f;
    float endValue = 0.0f;
    float currentValue = 0.0f;
    // A setting that is not a number ends in the usage status before any file is touched.
    if (!KROParseFloat("start-value", args.Get("start-value"), &startValue, &message) ||
        !KROParseFloat("end-value", args.Get("end-value"), &endValue, &message) ||
        !KROParseFloat("current", args.Get("current"), &currentValue, &message)) {
        return KROCliFail("blend", message, kKroExitUsage);
    }
    auto start = std::make_unique<KroLutStruct>();
    auto end = std::make_unique<KroLutStruct>();
    KroCmdRunStruct run = {"blend"};
    // The steps run left to right and stop at the first failure, whose status is in `run`. The
    // output check comes first.
    if (!run.CheckOutput("out", args.Get("out"),
                         {{"start", args.Get("start")}, {"end", args.Get("end")}}) ||
        !run.ReadLut(args.Get("start"), start.get()) || !run.ReadLut(args.Get("end"), end.get())) {
        return run.status;
    }
    KroTableResultStruct result;
    // This command does not compare the settings with each other; a refused blend is reported
    // through result.op.
    if (!KROOpBlend(*start, *end, startValue, endValue, currentValue, &result)) {
        return KROCmdOpFailed("blend", result.op);
    }
    KROCmdPrintNotes("blend", result.op);
    return run.WriteTable(args.Get("out"), *result.lut) ? kKroExitOk : run.status;
}
