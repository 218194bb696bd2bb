// kro refine: corrects a finished table from a chart of nodes measured
// through it.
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
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_sets.h"
#include "refine/kro_refine.h"
#include "report/kro_report.h"

namespace {

// The summary's fields in their order: name and value (JSON and CSV).
std::vector<std::pair<std::string, std::string>> KRORefineFields(const KroRefineSummaryStruct& s) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"measured_nodes", std::to_string(s.measuredNodes)},
        {"lattice", s.lattice ? "1" : "0"},
        {"lattice_axis", std::to_string(s.latticeAxis)},
    };
    const std::pair<const char*, const KroRefineFiguresStruct*> sets[2] = {{"before", &s.before},
                                                                           {"after", &s.after}};
    for (const auto& set : sets) {
        const std::string p = set.first;
        fields.emplace_back(p + "_count", std::to_string(set.second->count));
        fields.emplace_back(p + "_mean", KROJsonNumber(set.second->mean));
        fields.emplace_back(p + "_max", KROJsonNumber(set.second->max));
        fields.emplace_back(p + "_max_node", std::to_string(set.second->maxNode));
        fields.emplace_back(p + "_gray_mean", KROJsonNumber(set.second->grayMean));
        fields.emplace_back(p + "_white", KROJsonNumber(set.second->white));
    }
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
        j += std::string("  \"") + file + "\": " + KROJsonText(args.Get(file)) + ",\n";
    }
    j += "  \"summary\": {";
    const auto fields = KRORefineFields(s);
    for (size_t k = 0; k < fields.size(); ++k) {
        j += (k > 0 ? ", \"" : "\"") + fields[k].first + "\": " + fields[k].second;
    }
    j += ", \"line\": " + KROJsonText(KRORefineSummaryLine(s)) + "}\n}\n";
    return j;
}

std::string KRORefineCsv(const KroRefineSummaryStruct& s) {
    const auto fields = KRORefineFields(s);
    std::string header;
    std::string row;
    for (size_t k = 0; k < fields.size(); ++k) {
        header += (k > 0 ? "," : "") + fields[k].first;
        row += (k > 0 ? "," : "") + (fields[k].second == "null" ? std::string() : fields[k].second);
    }
    return header + "\n" + row + "\n";
}

}  // namespace

const KroCommandSpecStruct kKroRefineSpec = {
    "refine",
    "Corrects the table LUT, made from GOLDEN and the measurement set MEASURE,\n"
    "from MEASURED: a chart of table nodes shown on the panel through LUT and\n"
    "measured (kro patches --chart refine: the 5x5x5 sub-lattice of nodes and\n"
    "the 17 gray nodes, 137 patches; or any chart of nodes, white included), as\n"
    "CGATS (.ti3) or CSV with a header row. Luminances must be absolute (cd/m2,\n"
    "as MEASURE): XYZ normalised to white Y = 100 is multiplied by L / 100, L\n"
    "the second of the file's LUMINANCE_XYZ_CDM2 or --white-luminance. Patches\n"
    "that are no table node are ignored; a node measured more than once is\n"
    "averaged.\n"
    "What the panel shows beyond the forward model of MEASURE is carried to\n"
    "every node in residual form: the model's tone error per channel (a smooth\n"
    "curve over the codes, from every measured node), and the relative residual\n"
    "measured / predicted - 1 that remains, interpolated over the chart's\n"
    "sub-lattice (detrended along the gray axis), or taken from the measured\n"
    "nodes near a node when the chart holds no sub-lattice. Every node is then\n"
    "re-solved on the model times that residual, from its codes in LUT; the\n"
    "white node at the target chromaticity with the largest luminance the panel\n"
    "gives there (one channel at 4095), every other node at its golden colour\n"
    "with the luminance scaled to that white (as kro verify compares them).\n"
    "A node whose measured error (CIEDE2000) is within the noise NOISE of\n"
    "repeated measurements takes a damped step, the share e^2 / (e^2 + NOISE^2)\n"
    "of its move; a node no measured node supports, or whose re-solve would not\n"
    "lower its predicted error, keeps its codes. Codes stay in 0..4095. Measure\n"
    "the chart again through OUT and refine again for a second pass.\n"
    "Prints one line: the measured mean and maximum of the chart before, and\n"
    "the mean and maximum predicted for OUT.\n"
    "--json J writes that summary as one object {kro_refine (1), tool, version,\n"
    "golden, measure, lut, measured, out, summary {...}}, --csv C as a header\n"
    "row and one row; the summary's fields (stable names): measured_nodes,\n"
    "lattice (0|1), lattice_axis, before_count, before_mean, before_max,\n"
    "before_max_node, before_gray_mean, before_white, the same six of after\n"
    "(predicted for OUT), white_Y_before, white_Y_after (cd/m2), moved_nodes,\n"
    "damped_nodes, kept_nodes; the JSON adds line (the printed line).",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true},
        {"measure", "M", "the measurement set LUT was made from", true},
        {"lut", "T", "the table to refine", true},
        {"measured", "V", "the chart measured through LUT (.ti3 or CSV with a header)",
         true},
        {"out", "T2", "refined table written", true},
        kKroTargetWhiteOption,
        {"noise", "DE", "CIEDE2000 spread of repeated measurements (default 0.02)", false},
        {"white-luminance", "CDM2",
         "white's luminance of values normalised to white Y = 100", false},
        {"json", "J", "the summary as JSON, written to J (fields below)", false},
        {"csv", "C", "the summary as CSV, written to C (fields below)", false},
    }};

int KROCmdRefine(const KroArgsStruct& args) {
    if (!KROColourAvailable()) {
        return KROCliFail("refine", "this kro was built without LittleCMS 2: no colour differences");
    }
    std::string message;
    KroRefineParamStruct params = {kKroDefaultTargetWhite, kKroRefineDefaultNoise};
    if (!KROParseTargetWhite(args, &params.targetWhite, &message)) {
        return KROCliFail("refine", message, kKroExitUsage);
    }
    if (args.Has("noise")) {
        if (!KROParseDouble("noise", args.Get("noise"), &params.noiseDeltaE, &message)) {
            return KROCliFail("refine", message, kKroExitUsage);
        }
        if (params.noiseDeltaE < 0.0) {
            return KROCliFail("refine", "--noise: must not be negative", kKroExitUsage);
        }
    }
    KroLuminanceOptionsStruct luminance;
    if (args.Has("white-luminance") &&
        !KROParseWhiteLuminance(args.Get("white-luminance"), &luminance, &message)) {
        return KROCliFail("refine", message, kKroExitUsage);
    }
    luminance.needAbsolute = true;
    const std::string outPath = args.Get("out");
    const std::string measuredPath = args.Get("measured");
    if (!KROCliCheckOutput("out", outPath,
                           {{"golden", args.Get("golden")},
                            {"measure", args.Get("measure")},
                            {"lut", args.Get("lut")},
                            {"measured", measuredPath}},
                           &message)) {
        return KROCliFail("refine", message);
    }
    for (const char* option : {"json", "csv"}) {
        if (!args.Has(option)) {
            continue;
        }
        const std::string& path = args.Get(option);
        const bool other = path == outPath || KROCliSameFile(path, outPath) ||
                           (std::string(option) == "csv" && args.Has("json") &&
                            (path == args.Get("json") || KROCliSameFile(path, args.Get("json"))));
        if (path.empty() || other ||
            !KROCliCheckOutput(option, path,
                               {{"golden", args.Get("golden")},
                                {"measure", args.Get("measure")},
                                {"lut", args.Get("lut")},
                                {"measured", measuredPath}},
                               &message)) {
            return KROCliFail("refine", path.empty() || other
                                            ? std::string("--") + option + " " + path +
                                                  ": needs a file of its own; nothing written"
                                            : message);
        }
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadGolden(args.Get("golden"), golden.get(), &error) ||
        !KROReadMeasurementFile(args.Get("measure"), luminance, measure.get(), &error) ||
        !KROInputReadLut(args.Get("lut"), lut.get(), &error)) {
        return KROCliFail("refine", KROInputErrorText(error));
    }
    std::vector<KroMeasuredPatchStruct> patches;
    if (!KROReadMeasuredChart(measuredPath, luminance, &patches, &error)) {
        return KROCliFail("refine", KROInputErrorText(error));
    }
    std::vector<KroRefineMeasuredStruct> measured;
    int32_t ignored = 0;
    for (const KroMeasuredPatchStruct& patch : patches) {
        const int32_t node = KRONodeOfCodes(patch.codes);
        if (node < 0) {
            ++ignored;
            continue;
        }
        const KroTripleStruct& v = patch.xyy;
        if (!(v.c1 > 0.0) && v.c2 > 0.0) {
            return KROCliFail("refine", KROInputErrorText(KROMeasuredPatchError(
                                            measuredPath, patch, "chromaticity y must be above 0")));
        }
        KroRefineMeasuredStruct m = {node, {0.0, 0.0, 0.0}};
        KROXyyToXyz(&m.xyz.c0, &m.xyz.c1, &m.xyz.c2, v.c0, v.c1, v.c2);
        measured.push_back(m);
    }
    auto refined = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct summary;
    if (!KRORefineTable(golden.get(), measure.get(), lut.get(), measured, params, refined.get(),
                        &summary, &message)) {
        return KROCliFail("refine", measuredPath + ": " + message);
    }
    if (!KROCliWriteTable(outPath, refined->node, kKroNodeCount, &message)) {
        return KROCliFail("refine", message);
    }
    if (args.Has("json") && !KROCliWriteText(args.Get("json"), KRORefineJson(summary, args), &message)) {
        return KROCliFail("refine", message);
    }
    if (args.Has("csv") && !KROCliWriteText(args.Get("csv"), KRORefineCsv(summary), &message)) {
        return KROCliFail("refine", message);
    }
    std::FILE* stream = KROCliSummaryStream(outPath);
    if (ignored > 0) {
        std::fprintf(stream, "refine: %d patches of %s are no table node, ignored\n", ignored,
                     measuredPath.c_str());
    }
    std::fprintf(stream, "%s\n", KRORefineSummaryLine(summary).c_str());
    return kKroExitOk;
}
