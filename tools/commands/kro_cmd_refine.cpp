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
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_sets.h"
#include "refine/kro_refine.h"
#include "refine/kro_refine_chart.h"
#include "report/kro_report.h"

namespace {

// The table nodes of a measured chart as refinement readings; patches that
// are no node are counted in `ignored`.
bool KROReadRefineChart(const std::string& path, const KroLuminanceOptionsStruct& luminance,
                        std::vector<KroRefineMeasuredStruct>* measured, int32_t* ignored,
                        KroInputErrorStruct* error, std::string* fingerprint = nullptr) {
    std::vector<KroMeasuredPatchStruct> patches;
    if (!KROReadMeasuredChart(path, luminance, &patches, error)) {
        return false;
    }
    // The table a CGATS chart says it was shown through (kro patches --lut
    // writes its fingerprint); standard input is read once, a CSV file holds
    // no keywords.
    KroCgatsTableStruct table;
    KroInputErrorStruct ignoredError;
    if (fingerprint != nullptr && path != "-" && KROReadCgatsFile(path, &table, &ignoredError)) {
        KROCgatsKeyword(table, kKroTableFingerprintKeyword, fingerprint);
    }
    for (const KroMeasuredPatchStruct& patch : patches) {
        const int32_t node = KRONodeOfCodes(patch.codes);
        if (node < 0) {
            ++*ignored;
            continue;
        }
        const KroTripleStruct& v = patch.xyy;
        if (!(v.c1 > 0.0) && v.c2 > 0.0) {
            *error = KROMeasuredPatchError(path, patch, "chromaticity y must be above 0");
            return false;
        }
        KroRefineMeasuredStruct m = {node, {0.0, 0.0, 0.0}};
        KROXyyToXyz(&m.xyz.c0, &m.xyz.c1, &m.xyz.c2, v.c0, v.c1, v.c2);
        measured->push_back(m);
    }
    return true;
}

// --reading-deviation PCT[,FLOOR]: PCT in percent, FLOOR in cd/m2 (the
// default floor without it), both finite and at least 0, not both 0.
bool KROParseReadingDeviation(const std::string& text, KroReadingDeviationStruct* deviation,
                              std::string* message) {
    const size_t comma = text.find(',');
    double percent = 0.0;
    double floor = kKroDefaultReadingDeviation.floor;
    if (!KROParseDouble("reading-deviation", text.substr(0, comma), &percent, message) ||
        (comma != std::string::npos &&
         !KROParseDouble("reading-deviation", text.substr(comma + 1), &floor, message))) {
        return false;
    }
    if (percent < 0.0 || floor < 0.0 || percent >= 100.0 || (percent == 0.0 && floor == 0.0)) {
        *message = "--reading-deviation: '" + text + "'" +
                   " must be PCT[,FLOOR], 0 <= PCT < 100 (percent) and FLOOR >= 0 (cd/m2), "
                   "not both 0";
        return false;
    }
    *deviation = {percent / 100.0, floor, kKroDeviationGiven};
    return true;
}

// The earlier charts of the --earlier-measured and --earlier-lut pairs.
bool KROReadEarlierCharts(const KroArgsStruct& args, const std::string& outPath,
                          const KroLuminanceOptionsStruct& luminance,
                          std::vector<KroRefineChartStruct>* earlier, int32_t* ignored,
                          std::string* message) {
    const std::vector<std::string> charts = args.GetAll("earlier-measured");
    const std::vector<std::string> tables = args.GetAll("earlier-lut");
    if (charts.size() != tables.size()) {
        *message =
            "--earlier-measured and --earlier-lut go in pairs: " + std::to_string(charts.size()) +
            " charts, " + std::to_string(tables.size()) + " tables";
        return false;
    }
    for (size_t k = 0; k < charts.size(); ++k) {
        if (!KROCliCheckOutput("out", outPath,
                               {{"earlier-measured", charts[k]}, {"earlier-lut", tables[k]}},
                               message)) {
            return false;
        }
        auto chart = std::make_unique<KroRefineChartStruct>();
        KroInputErrorStruct error;
        if (!KROInputReadLut(tables[k], &chart->lut, &error) ||
            !KROReadRefineChart(charts[k], luminance, &chart->measured, ignored, &error,
                                &chart->fingerprint)) {
            *message = KROInputErrorText(error);
            return false;
        }
        earlier->push_back(std::move(*chart));
    }
    return true;
}

// The summary's fields in their order: name and value (JSON and CSV).
std::vector<std::pair<std::string, std::string>> KRORefineFields(const KroRefineSummaryStruct& s) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"readings", std::to_string(s.readings)},
        {"code_triples", std::to_string(s.codeTriples)},
        {"measured_nodes", std::to_string(s.measuredNodes)},
        {"earlier_charts", std::to_string(s.earlierCharts)},
        {"deviation_relative", KROJsonNumber(s.deviation.relative)},
        {"deviation_floor", KROJsonNumber(s.deviation.floor)},
        {"deviation_source", KROJsonText(KRODeviationSourceName(s.deviation.source))},
    };
    const std::pair<const char*, const KroSummaryStruct*> sets[4] = {
        {"before", &s.before}, {"after", &s.after}, {"given", &s.given}, {"refined", &s.refined}};
    for (const auto& set : sets) {
        const std::string p = set.first;
        fields.emplace_back(p + "_count", std::to_string(set.second->count));
        fields.emplace_back(p + "_mean", KROJsonNumber(set.second->mean));
        fields.emplace_back(p + "_max", KROJsonNumber(set.second->max));
        fields.emplace_back(p + "_max_node", std::to_string(set.second->maxNode));
        fields.emplace_back(p + "_gray_mean", KROJsonNumber(set.second->grayMean));
        fields.emplace_back(p + "_white", KROJsonNumber(set.second->white));
    }
    fields.emplace_back("uncertainty", KROJsonNumber(s.uncertainty));
    fields.emplace_back("white_Y_before", KROJsonNumber(s.whiteYBefore));
    fields.emplace_back("white_Y_after", KROJsonNumber(s.whiteYAfter));
    fields.emplace_back("moved_nodes", std::to_string(s.movedNodes));
    fields.emplace_back("damped_nodes", std::to_string(s.dampedNodes));
    fields.emplace_back("kept_nodes", std::to_string(s.keptNodes));
    return fields;
}

std::string KRORefineJson(const KroRefineSummaryStruct& s, const KroArgsStruct& args) {
    std::string j = "{\n  \"kro_refine\": 1,\n  \"tool\": \"kro\",\n  \"version\": " +
                    KROJsonText(KROToolVersion()) + ",\n";
    for (const char* file : {"golden", "measure", "lut", "measured", "out"}) {
        j += std::string("  \"") + file +
             "\": " + (args.Has(file) ? KROJsonText(args.Get(file)) : "null") + ",\n";
    }
    j += "  \"earlier\": [";
    const std::vector<std::string> charts = args.GetAll("earlier-measured");
    const std::vector<std::string> tables = args.GetAll("earlier-lut");
    for (size_t k = 0; k < charts.size() && k < tables.size(); ++k) {
        j += std::string(k > 0 ? ", " : "") + "{\"measured\": " + KROJsonText(charts[k]) +
             ", \"lut\": " + KROJsonText(tables[k]) + "}";
    }
    j += "],\n  \"summary\": {";
    const auto fields = KRORefineFields(s);
    for (size_t k = 0; k < fields.size(); ++k) {
        j += (k > 0 ? ", \"" : "\"") + fields[k].first + "\": " + fields[k].second;
    }
    j += ", \"line\": " + KROJsonText(KRORefineSummaryLine(s)) + "}\n}\n";
    return j;
}

// One header row and one row; a text field without its quotes, a missing
// number empty.
std::string KRORefineCsv(const KroRefineSummaryStruct& s) {
    const auto fields = KRORefineFields(s);
    std::string header;
    std::string row;
    for (size_t k = 0; k < fields.size(); ++k) {
        std::string value = fields[k].second == "null" ? std::string() : fields[k].second;
        if (value.size() >= 2 && value.front() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        header += (k > 0 ? "," : "") + fields[k].first;
        row += (k > 0 ? "," : "") + value;
    }
    return header + "\n" + row + "\n";
}

}  // namespace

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
    "uncertainty grows with the miss, and the summary says so. A node whose\n"
    "target the panel cannot show is aimed at the colour the panel can show\n"
    "nearest to it in CIEDE2000 (a search over its codes on the model), not at\n"
    "the target clamped into the primaries' triangle.\n"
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
        {"golden", "G", "golden set, 4913 lines x,y,Y", true},
        {"measure", "M", "the measurement set LUT was made from", true},
        {"lut", "T", "the table to refine", true},
        {"measured", "V",
         "the chart measured through LUT (.ti3 or CSV with a header); without it, LUT is "
         "refined from MEASURE (and the earlier charts) alone",
         false},
        {"out", "T2", "refined table written", true},
        {"earlier-measured", "V1",
         "an earlier chart, measured through the --earlier-lut of its pair", false, nullptr,
         true},
        {"earlier-lut", "T0", "the table the earlier chart of its pair was measured through",
         false, nullptr, true},
        {"reading-deviation", "PCT[,FLOOR]",
         "one reading's deviation: percent per X, Y, Z, and a floor in cd/m2", false},
        kKroTargetWhiteOption,
        kKroBitsOption,
        {"white-luminance", "CDM2", "white's luminance of values normalised to white Y = 100",
         false},
        {"json", "J", "the summary as JSON, written to J (fields below)", false},
        {"csv", "C", "the summary as CSV, written to C (fields below)", false},
    }};

int KROCmdRefine(const KroArgsStruct& args) {
    if (!KROColourAvailable()) {
        return KROCliFail("refine",
                          "this kro was built without LittleCMS 2: no colour differences");
    }
    std::string message;
    KroRefineParamStruct params = {kKroDefaultTargetWhite, false, kKroDefaultReadingDeviation};
    if (!KROParseTargetWhite(args, &params.targetWhite, &message)) {
        return KROCliFail("refine", message, kKroExitUsage);
    }
    if (args.Has("reading-deviation")) {
        if (!KROParseReadingDeviation(args.Get("reading-deviation"), &params.deviation, &message)) {
            return KROCliFail("refine", message, kKroExitUsage);
        }
        params.deviationGiven = true;
    }
    KroLuminanceOptionsStruct luminance;
    if (args.Has("white-luminance") &&
        !KROParseWhiteLuminance(args.Get("white-luminance"), &luminance, &message)) {
        return KROCliFail("refine", message, kKroExitUsage);
    }
    if (!KROParseBits(args, &luminance, &message)) {
        return KROCliFail("refine", message, kKroExitUsage);
    }
    luminance.needAbsolute = true;
    luminance.forFilesWithout = true;
    const std::string outPath = args.Get("out");
    const std::string measuredPath = args.Has("measured") ? args.Get("measured") : "";
    if (!KROCliCheckOutput("out", outPath,
                           {{"golden", args.Get("golden")},
                            {"measure", args.Get("measure")},
                            {"lut", args.Get("lut")},
                            {"measured", measuredPath}},
                           &message)) {
        return KROCliFail("refine", message);
    }
    for (const char* extra : {"json", "csv"}) {
        if (args.Has(extra) &&
            !KROCliCheckOutput(extra, args.Get(extra),
                               {{"golden", args.Get("golden")},
                                {"measure", args.Get("measure")},
                                {"lut", args.Get("lut")},
                                {"measured", measuredPath},
                                {"out", outPath}},
                               &message)) {
            return KROCliFail("refine", message);
        }
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    KroRepeatSummaryStruct repeats;
    if (!KROInputReadGolden(args.Get("golden"), golden.get(), &error) ||
        !KROReadMeasurementFile(args.Get("measure"), luminance, measure.get(), &error, &repeats) ||
        !KROInputReadLut(args.Get("lut"), lut.get(), &error)) {
        return KROCliFail("refine", KROInputErrorText(error));
    }
    KROCliNoteRepeats("refine", args.Get("measure"), repeats);
    std::vector<KroRefineMeasuredStruct> measured;
    std::vector<KroRefineChartStruct> earlier;
    int32_t ignored = 0;
    if (args.Has("measured") &&
        !KROReadRefineChart(measuredPath, luminance, &measured, &ignored, &error,
                            &params.measuredFingerprint)) {
        return KROCliFail("refine", KROInputErrorText(error));
    }
    if (!KROReadEarlierCharts(args, outPath, luminance, &earlier, &ignored, &message)) {
        return KROCliFail("refine", message);
    }
    auto refined = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct summary;
    if (!KRORefineTable(golden.get(), measure.get(), lut.get(), measured, earlier, params,
                        refined.get(), &summary, &message)) {
        return KROCliFail("refine",
                          (args.Has("measured") ? measuredPath : args.Get("measure")) + ": " +
                              message);
    }
    if (!KROCliWriteTable(outPath, refined->node, kKroNodeCount, &message)) {
        return KROCliFail("refine", message);
    }
    if (args.Has("json") &&
        !KROCliWriteText(args.Get("json"), KRORefineJson(summary, args), &message)) {
        return KROCliFail("refine", message);
    }
    if (args.Has("csv") && !KROCliWriteText(args.Get("csv"), KRORefineCsv(summary), &message)) {
        return KROCliFail("refine", message);
    }
    std::FILE* stream = KROCliSummaryStream(outPath);
    if (ignored > 0) {
        std::fprintf(stream, "refine: %d patches of the charts are no table node, ignored\n",
                     ignored);
    }
    std::fprintf(stream, "%s\n", KRORefineSummaryLine(summary).c_str());
    return kKroExitOk;
}
