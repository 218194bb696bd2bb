// kro white-point: rewrites a table's gray axis from a white correction matrix.
#include <memory>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_record_table.h"
#include "engine/kro_correction.h"
#include "inputs/kro_sets.h"

const KroCommandSpecStruct kKroWhitePointSpec = {
    "white-point",
    "Rewrites the 16 gray nodes of LUT from the diagonal of the row-major 3x3\n"
    "integer matrix: channel j of the gray node at level L becomes\n"
    "floor(m_jj / 4095 * L + 0.5). Every other node keeps its codes.",
    {
        {"lut", "L", "table to start from", true, kKroReadsFile},
        {"matrix", "m00,m01,...,m22", "nine integers, row by row", true},
        {"out", "O", "table file written", true},
    }};

int KROCmdWhitePoint(const KroArgsStruct& args) {
    std::string message;
    std::vector<int32_t> matrix;
    if (!KROParseIntList("matrix", args.Get("matrix"), 9, &matrix, &message)) {
        return KROCliFail("white-point", message, kKroExitUsage);
    }
    if (!KROCliCheckOutput("out", args.Get("out"), {{"lut", args.Get("lut")}}, &message)) {
        return KROCliFail("white-point", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadLut(args.Get("lut"), lut.get(), &error)) {
        return KROCliFail("white-point", KROInputErrorText(error));
    }
    auto record = std::make_unique<KroPointParamStruct>();
    KROLutToRecord(*lut, record.get());
    if (KROLutSetWhitePoint(record.get(), matrix.data()) != 0) {
        return KROCliFail("white-point", "the table or the matrix was rejected");
    }
    KRORecordToLut(*record, true, "white-point", lut.get());
    if (!KROCliWriteTable(args.Get("out"), lut->node, kKroNodeCount, &message)) {
        return KROCliFail("white-point", message);
    }
    return kKroExitOk;
}
