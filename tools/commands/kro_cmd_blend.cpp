// kro blend: the table of a setting between (or beyond) two tables' settings.
#include <memory>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_record_table.h"
#include "engine/kro_correction.h"
#include "inputs/kro_sets.h"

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
    if (!KROParseFloat("start-value", args.Get("start-value"), &startValue, &message) ||
        !KROParseFloat("end-value", args.Get("end-value"), &endValue, &message) ||
        !KROParseFloat("current", args.Get("current"), &currentValue, &message)) {
        return KROCliFail("blend", message, kKroExitUsage);
    }
    if (!KROCliCheckOutput("out", args.Get("out"),
                           {{"start", args.Get("start")}, {"end", args.Get("end")}}, &message)) {
        return KROCliFail("blend", message);
    }
    auto start = std::make_unique<KroLutStruct>();
    auto end = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadLut(args.Get("start"), start.get(), &error) ||
        !KROInputReadLut(args.Get("end"), end.get(), &error)) {
        return KROCliFail("blend", KROInputErrorText(error));
    }
    auto startRecord = std::make_unique<KroPointParamStruct>();
    auto endRecord = std::make_unique<KroPointParamStruct>();
    auto outRecord = std::make_unique<KroPointParamStruct>();
    KROLutToRecord(*start, startRecord.get());
    KROLutToRecord(*end, endRecord.get());
    if (KROLutInterpolation(outRecord.get(), startRecord.get(), endRecord.get(), startValue,
                            endValue, currentValue) != 0) {
        return KROCliFail("blend",
                          "positions rejected: A, B and C must not be negative and B must "
                          "exceed A by at least 1e-5",
                          kKroExitUsage);
    }
    auto out = std::make_unique<KroLutStruct>();
    KRORecordToLut(*outRecord, false, "blend", out.get());
    if (!KROCliWriteTable(args.Get("out"), out->node, kKroNodeCount, &message)) {
        return KROCliFail("blend", message);
    }
    return kKroExitOk;
}
