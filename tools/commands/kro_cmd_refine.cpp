// kro refine: corrects a finished table from every reading of the panel:
// the measurement set, a chart of nodes measured through the table, and
// earlier charts, each with the table it was measured through.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "colour/kro_lcms.h"
#include "commands/kro_cmd_run.h"
#include "engine/kro_layout.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_sets.h"
#include "ops/kro_op_refine.h"
#include "refine/kro_refine_chart.h"

namespace {

// --reading-deviation PCT[,FLOOR]: PCT in percent, FLOOR in cd/m2 (the
// default floor without it), decimal numbers in the refinement's range
// (KROIsReadingDeviation on PCT / 100).
bool KROParseReadingDeviation(const std::string& text, KroReadingDeviationStruct* deviation,
                              std::string* message) {
    // The first comma divides the text. With none, find gives npos and substr(0, npos) is the
    // whole text: "0.5" is 0.5 percent with the default floor, "0.5,0.01" is 0.5 percent with a
    // floor of 0.01. A second comma would stay in the floor's part and be handed to the number
    // parser with it.
    const size_t comma = text.find(',');
    double percent = 0.0;
    double floor = kKroDefaultReadingDeviation.floor;
    // The floor is parsed only when there is a comma. Without that test npos + 1 would wrap to 0,
    // substr would return the whole text again, and the percentage would be taken as the floor
    // too.
    if (!KROParseDouble("reading-deviation", text.substr(0, comma), &percent, message) ||
        (comma != std::string::npos &&
         !KROParseDouble("reading-deviation", text.substr(comma + 1), &floor, message))) {
        return false;
    }
    // The check and the stored value both use the fraction, not the percentage: 0.2 percent is
    // tested and kept as 0.002, and the upper limit of 20 percent is 0.2.
    if (!KROIsReadingDeviation(percent / 100.0, floor)) {
        *message = "--reading-deviation: '" + text + "'" +
                   " must be PCT[,FLOOR], PCT 0.001 .. 20 (percent) and FLOOR 0 .. 10 (cd/m2)";
        return false;
    }
    *deviation = {percent / 100.0, floor, kKroDeviationGiven};
    // The deviation is assigned only after both numbers have parsed and passed the range check, so
    // a refused text leaves the caller's value as it was.
    return true;
}

// A measured chart's table nodes as readings, XYZ as read, and the
// fingerprint of the table it says it was shown through (kro patches --lut
// writes it in a CGATS chart's header; empty when it says none), from one
// read of the file.
bool KROReadRefineChart(const std::string& path, const KroLuminanceOptionsStruct& luminance,
                        std::vector<KroRefineMeasuredStruct>* readings, int32_t* ignored,
                        std::string* fingerprint, KroInputErrorStruct* error) {
    KroMeasuredFileStruct file;
    if (!KROReadMeasuredFile(path, luminance, &file, error)) {
        return false;
    }
    if (file.kind == kKroMeasuredPlain) {
        // No chart: the chart reader says why.
        std::vector<KroMeasuredPatchStruct> patches;
        // Should the chart reader accept the file after all, its patches become readings just as
        // those below do, but the fingerprint is left untouched because no keywords are looked at
        // on this path.
        return KROReadMeasuredChart(path, luminance, &patches, error) &&
               KRORefineReadingsOfChart(path, patches, readings, ignored, error);
    }
    // The loop does not stop at a match, so when the keyword occurs twice the last value stands.
    // With no match the caller's string keeps its content, which is why callers pass one that is
    // still empty.
    for (const auto& keyword : file.keywords) {
        if (keyword.first == kKroTableFingerprintKeyword) {
            *fingerprint = keyword.second;
        }
    }
    return KRORefineReadingsOfChart(path, file.patches, readings, ignored, error);
}

// The earlier charts of the --earlier-measured and --earlier-lut pairs.
bool KROReadEarlierCharts(const std::vector<std::pair<std::string, std::string>>& pairs,
                          const KroLuminanceOptionsStruct& luminance,
                          std::vector<KroRefineChartStruct>* earlier, int32_t* ignored,
                          std::string* message) {
    // In each pair the first path is the chart and the second the table it was shown through. The
    // order of the pairs is kept in the result; the help asks for the oldest first.
    for (const auto& pair : pairs) {
        auto chart = std::make_unique<KroRefineChartStruct>();
        KroInputErrorStruct error;
        // The table is read before its chart, so when both are bad the message is about the table.
        // A failure drops the current pair but leaves those already added in the vector, so the
        // result is complete only when the function returns true.
        if (!KROInputReadLut(pair.second, &chart->lut, &error) ||
            !KROReadRefineChart(pair.first, luminance, &chart->measured, ignored,
                                &chart->fingerprint, &error)) {
            *message = KROInputErrorText(error);
            return false;
        }
        // The object is not used again after this, so its readings can be moved into the vector
        // instead of copied.
        earlier->push_back(std::move(*chart));
    }
    return true;
}

// The refinement's parameters and the luminance of its files from the
// options; false with `message` for a value that does not parse.
bool KROParseRefineOptions(const KroArgsStruct& args, KroRefineParamStruct* params,
                           KroLuminanceOptionsStruct* luminance, std::string* message) {
    // The options are parsed one after another and the first bad one ends the function, so the
    // message is about a single option and the structs may be partly filled on failure.
    if (!KROParseTargetWhite(args, &params->targetWhite, message)) {
        return false;
    }
    if (args.Has("reading-deviation")) {
        if (!KROParseReadingDeviation(args.Get("reading-deviation"), &params->deviation,
                                      message)) {
            return false;
        }
        // The flag tells a given deviation from the value the field starts with, even when the two
        // are equal. It matters because, by the help, a given deviation takes precedence over one
        // learned from repeated readings.
        params->deviationGiven = true;
    }
    if (!KROParseMeasurementOptions(args, nullptr, luminance, message)) {
        return false;
    }
    // Both flags are set after the option parser has filled the struct, so nothing it writes can
    // undo them. The refinement works in cd/m2: with --white-luminance 250, a reading of Y = 40
    // from a file normalised to 100 and stating no luminance of its own stands for 40 x 250 / 100
    // = 100 cd/m2.
    luminance->needAbsolute = true;
    luminance->forFilesWithout = true;
    return true;
}

// The run's files named (for the JSON too), every output checked against
// every input and every other output before anything is read or written.
bool KROCheckRefineFiles(const KroArgsStruct& args, KroRefineNamesStruct* names,
                         std::string* message) {
    *names = {KROToolVersion(), args.Get("golden"), args.Get("measure"), args.Get("lut"),
              args.Has("measured") ? args.Get("measured") : std::string(), args.Get("out"), {}};
    // Both options may be repeated. The two lists are matched by position: the first chart belongs
    // to the first table, the second to the second.
    const std::vector<std::string> charts = args.GetAll("earlier-measured");
    const std::vector<std::string> tables = args.GetAll("earlier-lut");
    std::vector<KroCliInputStruct> inputs = {
        {"golden", names->golden}, {"measure", names->measure}, {"lut", names->lut}};
    // A narrower list than the inputs: it holds the charts alone. Tables are left out on purpose,
    // because two earlier charts may well have been measured through the same table and that
    // repeats no reading.
    std::vector<KroCliInputStruct> readings;
    // Without --measured the name is empty and must not enter the lists, where it would count as a
    // path.
    if (!names->measured.empty()) {
        inputs.push_back({"measured", names->measured});
        readings.push_back({"measured", names->measured});
    }
    // Stops at the end of the shorter list, so neither is indexed past its end. With 3 charts and
    // 2 tables, two pairs are formed and the third chart is left over; KROCmdRefine compares the
    // counts later and refuses such a run before anything is written.
    for (size_t k = 0; k < charts.size() && k < tables.size(); ++k) {
        names->earlier.emplace_back(charts[k], tables[k]);
        inputs.push_back({"earlier-measured", charts[k]});
        inputs.push_back({"earlier-lut", tables[k]});
    }
    // Each chart read once: the same readings twice would weigh as twice
    // as many and shrink the uncertainty they give.
    for (const auto& pair : names->earlier) {
        readings.push_back({"earlier-measured", pair.first});
    }
    // This comes before the check of outputs, so a chart given twice is reported first when both
    // checks would fail.
    if (!KROCheckDistinctInputs(readings, "a chart's readings given twice", message)) {
        return false;
    }
    std::vector<KroCliInputStruct> outputs = {{"out", names->out}};
    // The two optional outputs are looked up by option name and listed only when given. Another
    // output option has to be added here as well, or its path would go unchecked.
    for (const char* extra : {"json", "csv"}) {
        if (args.Has(extra)) {
            outputs.push_back({extra, args.Get(extra)});
        }
    }
    return KROCheckCommandFiles(inputs, outputs, message);
}

}  // namespace

// The options golden, measure, lut and out are required. The pair earlier-measured and earlier-lut
// may be given many times, which is why the code below fetches them with GetAll. The ranges,
// defaults and field names in the help are plain text that nothing here ties to the code, so a
// change to either has to be carried over by hand.
const KroCommandSpecStruct kKroRefineSpec = {
    "refine",
    "Corrects the table LUT, made from GOLDEN and the measurement set MEASURE,\n"
    "from every reading of the panel: the 104 patches of MEASURE, MEASURED (a\n"
    "chart of table nodes shown on the panel through LUT and measured: kro\n"
    "patches --chart refine, 137 nodes and 29 repeated readings of white, black\n"
    "and the darkest grays, or any chart of nodes, white included) and any\n"
    "number of earlier charts, each given with the table it was measured\n"
    "through (--earlier-measured V1 --earlier-lut T0, pairs in order, oldest\n"
    "first). Charts are CGATS (.ti3) or CSV with a header row, of at most\n"
    "100000 patches each (a larger file is refused before it is parsed),\n"
    "luminances absolute (cd/m2, as MEASURE): XYZ normalised to white Y = 100 is\n"
    "multiplied by L / 100, L the second of the file's LUMINANCE_XYZ_CDM2 or\n"
    "--white-luminance. One --white-luminance serves every file of the run that\n"
    "states no luminance of its own (MEASURE and the charts alike): a CGATS file\n"
    "with LUMINANCE_XYZ_CDM2 or NORMALIZED_TO_Y_100 NO keeps its own, a CSV file\n"
    "(and a plain MEASURE) is multiplied by L / 100. Patches that are no table\n"
    "node are ignored. A reading\n"
    "is the codes shown and the XYZ read there: readings of the same codes (a\n"
    "node measured twice, a node an earlier table showed alike) are averaged.\n"
    "One smooth model of the panel is fitted to all readings by weighted least\n"
    "squares: black, the primaries, each channel's tone error (a curve whose\n"
    "bends are penalised), the channels' interaction, and a small residual\n"
    "field over the codes. Each reading weighs by the inverse of its variance,\n"
    "(DEV X)^2 + FLOOR^2 per X, Y and Z component (near black a reading is off\n"
    "by an offset, not a ratio), so the smoothing follows the instrument's\n"
    "noise. The deviation is DEV,FLOOR of --reading-deviation when given; else\n"
    "it is taken from repeated readings (at least 6 beyond the first), else from\n"
    "the fit's own residual, else the default 0.2 %,0.005 cd/m2; the summary\n"
    "line says which. Every node is then re-solved on the model from its codes\n"
    "in LUT (the white at the target chromaticity with the largest luminance,\n"
    "one channel at 4095; every other node at its golden colour with the\n"
    "luminance scaled to that white) and moves by the share c^2 / (c^2 + u^2)\n"
    "of its correction, c its predicted error and u the model's uncertainty\n"
    "there, so that within the noise the table stays as it is. A node whose new\n"
    "codes are not predicted better keeps LUT's codes (counted as kept); when\n"
    "every reading was taken through LUT (no earlier chart measured through\n"
    "another table), better by more than u: such readings say nothing of how\n"
    "LUT was made, and cannot tell a table within their noise from one a pass\n"
    "still improves.\n"
    "The bench as it is: of each chart, a repeated reading far off the others of\n"
    "its codes is left out (named); a drift in reading order, fitted to the\n"
    "repeats spread through the chart, and the chart's luminance factor against\n"
    "MEASURE's, fitted on the model, are removed (the summary says so).\n"
    "Measured evidence outranks the model: a node whose codes in LUT a chart\n"
    "measured worse than an earlier table's there gets that table's codes back,\n"
    "and when the chart measures worse than the chart through the table before\n"
    "(mean, max or white beyond the readings' noise) OUT falls back to that\n"
    "table node by node and the summary says the model does not describe the\n"
    "panel. Where held-out readings miss the model beyond their noise, its\n"
    "uncertainty grows with the miss, a node the chart read takes what was read\n"
    "there in the share the model's error and the reading's noise give (its\n"
    "uncertainty then theirs together), and the summary says so; where they\n"
    "miss by more than 4 times their noise, the model does not describe the\n"
    "panel and every node is re-solved on MEASURE's model plus the offset the\n"
    "chart read there (a node not read: the chart lattice's offsets around it,\n"
    "and the gray axis's near it), its uncertainty that offset's noise and the\n"
    "lattice's bend (in a later pass only when those offsets forecast the\n"
    "newest chart better than the model fitted before it). A node whose target\n"
    "the panel cannot show is aimed at the colour the panel can show nearest to\n"
    "it in CIEDE2000 (a search over its codes on the model), not at the target\n"
    "clamped into the primaries' triangle.\n"
    "Refused, nothing written: a chart whose luminance differs from MEASURE's\n"
    "by more than 10 % (another luminance scale, beyond an instrument or a\n"
    "warm-up), a chart that the model of every other reading predicts far\n"
    "better at other codes than at LUT's (measured without the table, or\n"
    "through an earlier one) or misses far beyond the noise and the model's\n"
    "uncertainty (another panel's chart), and a chart that carries the\n"
    "fingerprint of another table than its own (KRO_TABLE_FINGERPRINT, written\n"
    "by kro patches --lut). Measure the chart again through OUT and\n"
    "refine again, with this chart as an earlier one, for a second pass.\n"
    "Without --measured (a factory line that measures MEASURE only), LUT is\n"
    "refined from the 104 readings of MEASURE (and any earlier charts) alone:\n"
    "the one-pass table; the summary's before and after figures are then empty\n"
    "(count 0) and the line says so.\n"
    "Prints one line: the chart's figures before, those predicted for OUT, the\n"
    "readings pooled, the deviation used and where it came from.\n"
    "--json J writes that summary as one object {kro_refine (1), tool, version,\n"
    "golden, measure, lut, measured, out, earlier [{measured, lut}], summary\n"
    "{...}}, --csv C as a header row and one row; the summary's fields (stable\n"
    "names): readings, code_triples, measured_nodes, earlier_charts,\n"
    "deviation_relative, deviation_floor (cd/m2), deviation_source\n"
    "(readings|given|default|residual), before_count, before_mean, before_max,\n"
    "before_max_node, before_gray_mean, before_white (the chart as read), the\n"
    "same six of after (the chart predicted for OUT), of given and of refined\n"
    "(all nodes of LUT and of OUT predicted on the model), uncertainty,\n"
    "white_Y_before, white_Y_after (cd/m2), moved_nodes, damped_nodes,\n"
    "kept_nodes; the JSON adds line (the printed line).",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
        {"measure", "M", "the measurement set LUT was made from", true, kKroReadsFile},
        {"lut", "T", "the table to refine", true, kKroReadsFile},
        {"measured", "V",
         "the chart measured through LUT (.ti3 or CSV with a header); without it, LUT is "
         "refined from MEASURE (and the earlier charts) alone",
         false, kKroReadsFile},
        {"out", "T2", "refined table written", true},
        {"earlier-measured", "V1",
         "an earlier chart, measured through the --earlier-lut of its pair", false,
         kKroReadsFile, nullptr, true},
        {"earlier-lut", "T0", "the table the earlier chart of its pair was measured through",
         false, kKroReadsFile, nullptr, true},
        {"reading-deviation", "PCT[,FLOOR]",
         "one reading's deviation: percent per X, Y, Z (0.001 .. 20), and a floor in cd/m2 "
         "(0 .. 10)", false},
        kKroTargetWhiteOption,
        kKroBitsOption,
        kKroWhiteLuminanceOption,
        {"json", "J", "the summary as JSON, written to J (fields below)", false},
        {"csv", "C", "the summary as CSV, written to C (fields below)", false},
    }};

// Works in a fixed order: options, check of all paths, reading of the inputs, the refinement, then
// the outputs. Nothing is written before KROOpRefine has succeeded, so a refused chart or an
// unreadable file leaves existing outputs as they were.
int KROCmdRefine(const KroArgsStruct& args) {
    // Asked first because the refinement measures its results in colour differences, which need
    // LittleCMS 2; without the library the command ends before it looks at options or files.
    if (!KROColourAvailable()) {
        return KROCliFail("refine",
                          "this kro was built without LittleCMS 2: no colour differences");
    }
    std::string message;
    KroRefineInputStruct input;
    KroLuminanceOptionsStruct luminance;
    // The luminance options have to be complete before the first measurement is read, since the
    // measurement set and all the charts are read with this same struct.
    if (!KROParseRefineOptions(args, &input.params, &luminance, &message)) {
        return KROCliFail("refine", message, kKroExitUsage);
    }
    // A reference into input, not a copy: the names that KROCheckRefineFiles fills in reach
    // KROOpRefine as part of input.
    KroRefineNamesStruct& names = input.names;
    if (!KROCheckRefineFiles(args, &names, &message)) {
        return KROCliFail("refine", message);
    }
    // Fetched again for their counts. The pairs in names.earlier were already cut to the shorter
    // list and can no longer show that one was missing.
    const std::vector<std::string> charts = args.GetAll("earlier-measured");
    const std::vector<std::string> tables = args.GetAll("earlier-lut");
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    KroRepeatSummaryStruct repeats;
    // The three reads share one error object. The chain stops at the first failure, so the error
    // is that of the file that failed and the files after it are not opened.
    if (!KROInputReadGolden(names.golden, golden.get(), &error) ||
        !KROReadMeasurementFile(names.measure, luminance, measure.get(), &error, &repeats) ||
        !KROInputReadLut(names.lut, lut.get(), &error)) {
        return KROCliFail("refine", KROInputErrorText(error));
    }
    // Printed only once all three files have been read, so a failed read is not preceded by
    // remarks on repeated patches.
    KROCmdPrintRepeats("refine", names.measure, repeats);
    // Without --measured the readings and the fingerprint stay empty. With it the fingerprint goes
    // into the parameters, so that the refinement can compare it with LUT and refuse a chart shown
    // through another table.
    if (!names.measured.empty() &&
        !KROReadRefineChart(names.measured, luminance, &input.measured, &input.ignored,
                            &input.params.measuredFingerprint, &error)) {
        return KROCliFail("refine", KROInputErrorText(error));
    }
    // This has to come before the refinement: with 3 charts and 2 tables, names.earlier holds two
    // pairs, and without the test the third chart would be dropped without a word.
    if (charts.size() != tables.size()) {
        return KROCliFail("refine", "--earlier-measured and --earlier-lut go in pairs: " +
                                        std::to_string(charts.size()) + " charts, " +
                                        std::to_string(tables.size()) + " tables");
    }
    // The message already carries the full error text of the file that failed, so it is passed on
    // as it is. With no pairs the call succeeds and input.earlier stays empty.
    if (!KROReadEarlierCharts(names.earlier, luminance, &input.earlier, &input.ignored,
                              &message)) {
        return KROCliFail("refine", message);
    }
    // Plain pointers that own nothing. The unique_ptr objects above must keep their contents until
    // KROOpRefine has returned, so none of them may be reset or moved from before then.
    input.golden = golden.get();
    input.measure = measure.get();
    input.lut = lut.get();
    // A refinement without a chart is one of the measurement set alone.
    input.chartName = names.measured.empty() ? names.measure : names.measured;
    // Tells the operation that the summary is wanted as a file. Either option sets it, and the
    // writes below test each option again, so --json alone writes no CSV.
    input.files = args.Has("json") || args.Has("csv");
    auto result = std::make_unique<KroRefineResultStruct>();
    // On failure the reason is taken from result->result, and the function returns before any
    // output is opened.
    if (!KROOpRefine(input, result.get())) {
        return KROCmdOpFailed("refine", result->result);
    }
    KROCmdPrintNotes("refine", result->result);
    // Written in the order table, JSON, CSV, stopping at the first failure. A JSON file that
    // cannot be written therefore ends the command with an error although the table is already in
    // place, and the CSV is then not attempted.
    if (!KROCliWriteTable(names.out, result->refined.node, kKroNodeCount, &message) ||
        (args.Has("json") && !KROCliWriteText(args.Get("json"), result->json, &message)) ||
        (args.Has("csv") && !KROCliWriteText(args.Get("csv"), result->csv, &message))) {
        return KROCliFail("refine", message);
    }
    // Reached only when every requested file has been written, so the summary lines stand for a
    // complete set of outputs.
    std::FILE* stream = KROCliSummaryStream(names.out);
    for (const std::string& line : result->lines) {
        // Each line goes through %s and not as the format itself, because the summary may contain
        // percent signs, as in a deviation of 0.2 %.
        std::fprintf(stream, "%s\n", line.c_str());
    }
    return kKroExitOk;
}
