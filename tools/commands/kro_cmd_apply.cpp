// kro apply: maps code triples through a table by tetrahedral lookup
// (ops/kro_op_apply.h), from a file to a file or standard output as they are
// read.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "inputs/kro_input_error.h"
#include "io/kro_file.h"
#include "ops/kro_op_apply.h"

// Streams code triples from a file through a lookup table into a file or standard output. The
// table is loaded whole, while the triples are mapped as they are read, so the input may have any
// length. The output is opened, filled and then either committed or abandoned, and each path out
// of the command after the input is open closes it.
const KroCommandSpecStruct kKroApplySpec = {
    "apply",
    "Maps every code triple of IN (lines c0,c1,c2; any number of them, a\n"
    "whole table too) through LUT by tetrahedral interpolation and writes the\n"
    "results, one line each, to OUT (- for standard output) as they are read.\n"
    "Inputs outside 0..4095 are clamped. Lines of IN end in LF, CR LF or CR;\n"
    "a line longer than 4912 characters is an error.",
    {
        {"lut", "L", "table to map through", true, kKroReadsFile},
        {"in", "I", "code triples, one per line", true, kKroReadsStream},
        {"out", "O", "file of the mapped triples", true},
    }};

int KROCmdApply(const KroArgsStruct& args) {
    const std::string inPath = args.Get("in");
    const std::string outPath = args.Get("out");
    auto lut = std::make_unique<KroLutStruct>();
    KroCmdRunStruct run = {"apply"};
    // The output is compared with both inputs before anything is opened for writing. `run` keeps
    // the exit status of the step that failed.
    if (!run.CheckOutput("out", outPath, {{"lut", args.Get("lut")}, {"in", inPath}}) ||
        !run.ReadLut(args.Get("lut"), lut.get())) {
        return run.status;
    }
    // Binary mode leaves the line ends as they are in the file, since the mapping itself accepts
    // LF, CR LF and CR.
    std::FILE* in = std::fopen(inPath.c_str(), "rb");
    if (in == nullptr) {
        KroFileErrorStruct error;
        KROSetFileError(&error, kKroFileOpenFailed, 0, errno);
        return KROCliFail("apply", KROFileErrorText(inPath, error));
    }
    std::string message;
    KroCliOutputStruct output;
    // The output is opened after the input, so an input that cannot be opened leaves the output
    // alone.
    if (!KROCliOpenOutput(outPath, &output, &message)) {
        std::fclose(in);
        return KROCliFail("apply", message);
    }
    KroApplyResultStruct result;
    const bool mapped = KROOpApplyStream(*lut, in, inPath, output.file, &result);
    std::fclose(in);
    if (!mapped) {
        KROCliAbandonOutput(&output);
        return KROCmdOpFailed("apply", result.op);
    }
    // A mapping that succeeded can still fail here, so success is reported only after the commit.
    if (!KROCliCommitOutput(&output, result.failedLine, result.systemError, &message)) {
        return KROCliFail("apply", message);
    }
    return kKroExitOk;
}
