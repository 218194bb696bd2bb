// kro white-point: rewrites a table's gray axis from a white correction
// matrix (ops/kro_op_white_point.h).
#include <memory>
#include <string>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "ops/kro_op_white_point.h"

// Parses the nine integers, reads the table, has the operation compute a new one, then prints the
// notes and writes the result. Each step runs only if the one before succeeded, so a failure
// before the last step returns its exit status with no table written.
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
    auto lut = std::make_unique<KroLutStruct>();
    KroCmdRunStruct run = {"white-point"};
    // The || checks the output path against the input before the table is read, and stops at the
    // first failure, whose exit status is in run.status.
    if (!run.CheckOutput("out", args.Get("out"), {{"lut", args.Get("lut")}}) ||
        !run.ReadLut(args.Get("lut"), lut.get())) {
        return run.status;
    }
    KroTableResultStruct result;
    // By the rule in the spec, a diagonal entry of 2048 takes level 1000 to floor(500.12 + 0.5) =
    // 500.
    if (!KROOpWhitePoint(*lut, matrix.data(), &result)) {
        return KROCmdOpFailed("white-point", result.op);
    }
    KROCmdPrintNotes("white-point", result.op);
    return run.WriteTable(args.Get("out"), *result.lut) ? kKroExitOk : run.status;
}
