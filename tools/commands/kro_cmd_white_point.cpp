// kro white-point: rewrites a table's gray axis from a white correction matrix.
#include <memory>

#include "cli/kro_cli.h"

int KROCmdWhitePoint(int argc, char** argv) {
    static const KroCommandSpec kSpec = {
        "white-point",
        "Rewrites the 16 gray nodes of LUT from the diagonal of the row-major 3x3\n"
        "integer matrix: channel j of the gray node at level L becomes\n"
        "floor(m_jj / 4095 * L + 0.5). Every other node keeps its codes.",
        {
            {"lut", "L", "table to start from", true},
            {"matrix", "m00,m01,...,m22", "nine integers, row by row", true},
            {"out", "O", "table file written", true},
        }};
    KroArgs args;
    const int parsed = KROParseOptions(kSpec, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    std::string message;
    std::vector<int32_t> matrix;
    if (!KROParseIntList("matrix", args.Get("matrix"), 9, &matrix, &message)) {
        return KROCliFail("white-point", message, kKroExitUsage);
    }
    if (!KROCliCheckOutput("out", args.Get("out"), {{"lut", args.Get("lut")}}, &message)) {
        return KROCliFail("white-point", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    if (!KROCliReadLut(args.Get("lut"), lut.get(), &message)) {
        return KROCliFail("white-point", message);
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
