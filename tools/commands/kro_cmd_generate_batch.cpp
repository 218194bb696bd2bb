// kro generate --batch: the command of the batch generation
// (ops/kro_op_generate_batch.h), its tables written by the tool's atomic
// writer, a progress line on a terminal.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "inputs/kro_input_error.h"
#include "ops/kro_op_generate_batch.h"

namespace {

// The batch's tables through the tool's outputs: each checked against its
// inputs and written by the atomic writer; a progress line on standard
// error when it is a terminal.
KroBatchSinkStruct KROBatchToolSink(bool showProgress) {
    KroBatchSinkStruct sink;
    // The check is made per file because the output name follows from the measurement's name. If
    // --out-dir and --batch name the same directory, a.csv would be written onto its own input.
    // The labels golden, batch and out-dir are the option names, for use in the message.
    sink.checkOutput = [](const std::string& outPath, const std::string& goldenPath,
                          const std::string& measurePath, std::string* message) {
        return KROCheckCommandFiles({{"golden", goldenPath}, {"batch", measurePath}},
                                    {{"out-dir", outPath}}, message);
    };
    // The callbacks capture nothing, so they hold no state of their own and work on their
    // arguments alone.
    sink.writeTable = [](const std::string& outPath, const KroLutStruct& lut,
                         std::string* message) {
        return KROCliWriteTable(outPath, lut.node, kKroNodeCount, message);
    };
    // Without a terminal the progress callback is left at its default.
    if (showProgress) {
        sink.progress = [](size_t finished, size_t total, size_t failed) {
            // The carriage return rewrites the same terminal line at each call. No newline is
            // printed here; KROCmdGenerateBatch adds one when the batch is over.
            std::fprintf(stderr, "\rkro generate: %zu of %zu files done, %zu failed", finished,
                         total, failed);
            std::fflush(stderr);
        };
    }
    return sink;
}

// -j N, 1 to 1024; without it, the number of processors.
bool KROBatchJobs(const KroArgsStruct& args, unsigned* jobs, int* status) {
    *jobs = std::max(1u, std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown, and the lower bound of 1 above
    // still gives one worker then.
    if (!args.Has("jobs")) {
        return true;
    }
    std::vector<int32_t> n;
    std::string message;
    // n[0] is read only after the parse has succeeded, since || stops at a failure. The range is
    // tested while the value is still signed: cast first, -1 would become a huge thread count. The
    // parser's own message is dropped in favour of one text for both kinds of error.
    if (!KROParseIntList("jobs", args.Get("jobs"), 1, &n, &message) || n[0] < 1 || n[0] > 1024) {
        *status = KROCliFail("generate",
                             "--jobs: '" + args.Get("jobs") + "' is not a thread count from 1 to 1024",
                             kKroExitUsage);
        return false;
    }
    *jobs = static_cast<unsigned>(n[0]);
    return true;
}

}  // namespace

// The command name is "generate" here too, so messages of the batch form carry the same name as
// those of the single form. As an example of the naming rule, p1.ti3 in DIR gives p1.csv in
// OUT_DIR.
const KroCommandSpecStruct kKroGenerateBatchSpec = {
    "generate",
    "Batch form: generates a table for every measurement file in DIR (*.csv:\n"
    "104 lines x,y,Y or CSV with a header row; *.ti3: CGATS; endings in any\n"
    "case, each file read as kro generate reads --measure) against one golden\n"
    "set and one target white, and writes each to OUT_DIR under the\n"
    "measurement file's name (a .ti3 file's with .csv for its ending).\n"
    "--white-luminance serves every file that states no luminance of its own\n"
    "(a CGATS file with LUMINANCE_XYZ_CDM2 keeps its own). N worker threads (-j N;\n"
    "default: the number of processors). A failed file does not stop the\n"
    "others; the failures are listed by file at the end (exit status 1).",
    {
        {"batch", "DIR", "directory of measurement files", true},
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
        {"out-dir", "OUT_DIR", "directory the tables are written to (created)", true},
        {"jobs", "N", "worker threads (also -j N)", false, kKroReadsNothing, "j"},
        kKroTargetWhiteOption,
        KROWhiteLuminanceOptionSaying(
            "white's luminance (above 0.5, up to 1000000 cd/m2) of the files normalised to "
            "white Y = 100 that state none"),
    }};

// White, thread count and luminance are checked first, then the directory is planned, then the
// golden set is read, and only then does the batch start. Mistakes that concern the whole batch
// are thus reported once, not per file.
int KROCmdGenerateBatch(const KroArgsStruct& args) {
    std::string message;
    KroXyStruct white;
    if (!KROParseTargetWhite(args, &white, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    unsigned jobs = 1;
    int status = kKroExitOk;
    if (!KROBatchJobs(args, &jobs, &status)) {
        return status;
    }
    KroLuminanceOptionsStruct luminance;
    // The white was parsed above, so nullptr is passed for it and this call supplies just the
    // luminance options.
    if (!KROParseMeasurementOptions(args, nullptr, &luminance, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    const std::string goldenPath = args.Get("golden");
    KroBatchPlanStruct plan;
    KroOpResultStruct planned;
    if (!KROOpBatchPlan(args.Get("batch"), args.Get("out-dir"), &plan, &planned)) {
        return KROCmdOpFailed("generate", planned);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    KroCmdRunStruct run = {"generate"};
    // The golden set is read once, and the batch uses this one copy for its measurement files.
    if (!run.ReadGolden(goldenPath, golden.get())) {
        return run.status;
    }
    // The flag decides both the progress callback and the closing newline below, so redirected
    // error output gets neither.
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    const KroBatchSinkStruct sink = KROBatchToolSink(showProgress);
    KroBatchResultStruct result;
    // False means that the batch as a whole failed. Failures of single files come back with true
    // and are counted in result.failed.
    if (!KROOpGenerateBatch(*golden, goldenPath, plan, white, luminance, jobs, sink, &result)) {
        return KROCmdOpFailed("generate", result.op);
    }
    if (showProgress) {
        std::fprintf(stderr, "\n");
    }
    KROCmdPrintNotes("generate", result.op);
    const size_t count = plan.names.size();
    // Tables written are derived as planned files minus failed ones: 12 files with 2 failures
    // print 10 tables.
    std::printf("batch: %zu measurement file(s), %zu table(s) written to %s, %zu failed\n",
                count, count - result.failed, KROEscapedText(plan.outDir).c_str(),
                result.failed);
    // One failed file is enough for the failure exit status, although the tables of the others
    // have been written. The list goes to standard error, apart from the summary on standard
    // output.
    if (result.failed > 0) {
        std::fprintf(stderr, "kro generate: failures by file:\n");
        for (const KroBatchFileStruct& file : result.files) {
            if (!file.ok) {
                std::fprintf(stderr, "  %s\n", file.message.c_str());
            }
        }
        return kKroExitFailure;
    }
    return kKroExitOk;
}
