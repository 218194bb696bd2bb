// kro report: the generation report of a table, as one HTML page.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "colour/kro_lcms.h"
#include "commands/kro_cmd_run.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_repeats.h"
#include "inputs/kro_sets.h"
#include "inputs/kro_white_drift.h"
#include "ops/kro_op_report.h"
#include "report/kro_chart_verify.h"

namespace {

// What was measured through the table, read once: the 4913 nodes of a
// plain file, else a chart's patches (as kro verify reads them, their
// luminances as the file gives them).
bool KROReadMeasuredThrough(const std::string& path, std::vector<KroFigurePatchStruct>* patches,
                            bool* nodeForm, KroInputErrorStruct* error) {
    // This first read settles the kind of the file and, for a chart, brings its patches. The plain
    // form takes nothing but the kind from it.
    KroMeasuredFileStruct file;
    // Default luminance options go in here, so what the command line says about luminance for the
    // measurement set has no effect on the values measured through the table.
    if (!KROReadMeasuredFile(path, KroLuminanceOptionsStruct(), &file, error)) {
        return false;
    }
    *nodeForm = file.kind == kKroMeasuredPlain;
    // A plain file is opened a second time, now by the node reader, which fills a node set in node
    // order. KROVerifyNodePatches then turns those nodes into patches, so both forms leave the
    // function as the same kind of list.
    if (*nodeForm) {
        auto measured = std::make_unique<KroNodeSetStruct>();
        if (!KROInputReadNodeSet(path, measured.get(), error)) {
            return false;
        }
        *patches = KROVerifyNodePatches(measured->node);
        return true;
    }
    // A chart's white read more than once: its drift taken out and its
    // repeats averaged, as kro verify takes them.
    KroWhiteDriftStruct drift;
    // The drift must come out before the repeats are averaged: it is found from white readings at
    // different places in the chart, and averaging merges those readings into one.
    KROCorrectWhiteDrift(&file.patches, &drift);
    KroRepeatSummaryStruct repeats;
    KROAverageRepeats(&file.patches, &repeats);
    // A chart can still be refused at this step. The error is then set as for a failed read, and
    // the caller prints it the same way.
    return KROChartVerifyPatchesOf(file.patches, path, patches, error);
}

// The sets a report reads, held for the operation's input.
struct KroReportSetsStruct {
    // The operation's input holds plain pointers into these four objects, so the struct must stay
    // alive until KROOpReport has returned. KROCmdReport keeps it on its own stack for that
    // reason.
    std::unique_ptr<KroGoldenStruct> golden = std::make_unique<KroGoldenStruct>();
    std::unique_ptr<KroMeasureStruct> measure = std::make_unique<KroMeasureStruct>();
    std::unique_ptr<KroLutStruct> lut = std::make_unique<KroLutStruct>();
    std::unique_ptr<KroLutStruct> from = std::make_unique<KroLutStruct>();
};

// The report's inputs, each read once into `sets` and named in `input`:
// the golden set, the measurement set and the table (the note on the
// measurement set's repeated readings once all three are read), then the
// table it was refined from and what was measured through it, when given.
bool KROReadReportInputs(const KroArgsStruct& args, const KroLuminanceOptionsStruct& luminance,
                         KroReportSetsStruct* sets, KroReportInputStruct* input,
                         KroCmdRunStruct* run) {
    // The three paths were put into the input by KROCmdReport before this call. They are read from
    // there, not from the arguments again.
    const KroReportSourcesStruct& sources = input->sources;
    KroInputErrorStruct error;
    KroRepeatSummaryStruct repeats;
    // The chain stops at the first file that fails, so `error` describes that file and the ones
    // after it are not opened.
    if (!KROInputReadGolden(sources.golden, sets->golden.get(), &error) ||
        !KROReadMeasurementFile(sources.measure, luminance, sets->measure.get(), &error,
                                &repeats) ||
        !KROInputReadLut(sources.lut, sets->lut.get(), &error)) {
        return run->Fail(KROInputErrorText(error));
    }
    // By now all three files have been read, so a run that fails on one of them prints its error
    // without notes about the measurement set before it.
    KROCmdPrintRepeats(run->command, sources.measure, repeats);
    input->golden = sets->golden.get();
    input->measure = sets->measure.get();
    input->lut = sets->lut.get();
    if (args.Has("refined-from")) {
        if (!KROInputReadLut(args.Get("refined-from"), sets->from.get(), &error)) {
            return run->Fail(KROInputErrorText(error));
        }
        // The pointer is set only after the table was read. Without --refined-from it keeps its
        // initial value, although `sets->from` is always allocated.
        input->refinedFrom = sets->from.get();
        input->refinedFromName = args.Get("refined-from");
    }
    if (args.Has("measured")) {
        // The flag goes up before the read. That does no harm on failure, because the command then
        // ends and the operation never sees the input.
        input->measuredKnown = true;
        input->measuredName = args.Get("measured");
        if (!KROReadMeasuredThrough(input->measuredName, &input->measuredPatches,
                                    &input->measuredNodeForm, &error)) {
            return run->Fail(KROInputErrorText(error));
        }
    }
    return true;
}

}  // namespace

// Each option row gives the name, the placeholder, the help text, whether the option is required
// and whether it names a file that is read.
const KroCommandSpecStruct kKroReportSpec = {
    "report",
    "Writes a self-contained HTML report of the generation of LUT from GOLDEN\n"
    "and MEASURE: white level and target white, per-channel gamma, the xy\n"
    "diagram with the primaries and the gamut clamp's moves, the gray axis, the\n"
    "predicted CIEDE2000 of every node (forward model of the panel against the\n"
    "scaled, clamped target) and the nodes no solver accepted. The figures come\n"
    "from one generation of GOLDEN and MEASURE (white level, targets, solvers)\n"
    "and from the forward model at LUT's codes; LUT is compared with that\n"
    "generation node by node.\n"
    "A table that is no fresh generation (a refined one) is named as such:\n"
    "with --refined-from T0 the page says the table is refined from T0 (in\n"
    "green when T0 is the generation of these inputs) and how many nodes the\n"
    "refinement changed; with --measured V (what was measured through the\n"
    "table: 4913 nodes or a chart, as kro verify reads it) the verdict at the\n"
    "top and the criteria are the measured ones, and the model's figures\n"
    "follow as its predictions of the table. Both print a line more.",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
        {"measure", "M", "measurement set: 104 lines x,y,Y, or a measured chart (see kro "
                         "generate --help)", true, kKroReadsFile},
        {"lut", "L", "table file of the generation", true, kKroReadsFile},
        {"out", "R", "HTML file written", true},
        kKroTargetWhiteOption,
        kKroBitsOption,
        kKroWhiteLuminanceOption,
        {"measured", "V", "what was measured through LUT: 4913 nodes or a chart", false,
         kKroReadsFile},
        {"refined-from", "T0", "the table LUT was refined from", false, kKroReadsFile},
    }};

int KROCmdReport(const KroArgsStruct& args) {
    // Tested first, so a build without the colour library stops before any option is parsed or
    // file opened.
    if (!KROColourAvailable()) {
        return KROCliFail("report", "this kro was built without LittleCMS 2: no reports");
    }
    std::string message;
    KroReportInputStruct input;
    KroLuminanceOptionsStruct luminance;
    // Fills both the target white of the input and the luminance options for the measurement set.
    // A bad value ends with the usage status, unlike a file that cannot be read.
    if (!KROParseMeasurementOptions(args, &input.white, &luminance, &message)) {
        return KROCliFail("report", message, kKroExitUsage);
    }
    input.sources = {args.Get("golden"), args.Get("measure"), args.Get("lut")};
    const std::string outPath = args.Get("out");
    KroCmdRunStruct run = {"report"};
    KroReportSetsStruct sets;
    // The file check stands before the reads in one condition, so nothing is opened for reading
    // when --out names an input. Options not given pass an empty path.
    if (!run.CheckFiles({{"golden", input.sources.golden},
                         {"measure", input.sources.measure},
                         {"lut", input.sources.lut},
                         {"measured", args.Has("measured") ? args.Get("measured") : ""},
                         {"refined-from", args.Has("refined-from") ? args.Get("refined-from")
                                                                   : ""}},
                        {{"out", outPath}}) ||
        !KROReadReportInputs(args, luminance, &sets, &input, &run)) {
        return run.status;
    }
    auto result = std::make_unique<KroReportResultStruct>();
    if (!KROOpReport(input, result.get())) {
        return KROCmdOpFailed("report", result->result);
    }
    // The summary below comes after this write, so "report written to" is not printed for a page
    // that could not be written.
    if (!run.WriteText(outPath, result->page)) {
        return run.status;
    }
    std::FILE* summary = KROCliSummaryStream(outPath);
    std::fprintf(summary, "report written to %s\n", KROEscapedText(outPath).c_str());
    for (const std::string& line : result->lines) {
        std::fprintf(summary, "%s\n", line.c_str());
    }
    // On success the notes come last. A failed operation has its notes printed by KROCmdOpFailed
    // instead, so they appear once.
    KROCmdPrintNotes("report", result->result);
    return kKroExitOk;
}
