// kro report: the generation report of a table, as one HTML page.
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "colour/kro_lcms.h"
#include "commands/kro_chart_forms.h"
#include "engine/kro_layout.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_sets.h"
#include "report/kro_report.h"
#include "inputs/kro_input_error.h"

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
        {"white-luminance", "CDM2",
         "white's luminance of values normalised to white Y = 100", false},
        {"measured", "V", "what was measured through LUT: 4913 nodes or a chart", false,
         kKroReadsFile},
        {"refined-from", "T0", "the table LUT was refined from", false, kKroReadsFile},
    }};

int KROCmdReport(const KroArgsStruct& args) {
    if (!KROColourAvailable()) {
        return KROCliFail("report", "this kro was built without LittleCMS 2: no reports");
    }
    std::string message;
    KroXyStruct white;
    if (!KROParseTargetWhite(args, &white, &message)) {
        return KROCliFail("report", message, kKroExitUsage);
    }
    KroLuminanceOptionsStruct luminance;
    if (args.Has("white-luminance") &&
        !KROParseWhiteLuminance(args.Get("white-luminance"), &luminance, &message)) {
        return KROCliFail("report", message, kKroExitUsage);
    }
    if (!KROParseBits(args, &luminance, &message)) {
        return KROCliFail("report", message, kKroExitUsage);
    }
    KroReportSourcesStruct sources = {args.Get("golden"), args.Get("measure"), args.Get("lut")};
    const std::string outPath = args.Get("out");
    if (!KROCliCheckOutput("out", outPath,
                           {{"golden", sources.golden},
                            {"measure", sources.measure},
                            {"lut", sources.lut},
                            {"measured", args.Has("measured") ? args.Get("measured") : ""},
                            {"refined-from", args.Has("refined-from") ? args.Get("refined-from") : ""}},
                           &message)) {
        return KROCliFail("report", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    KroRepeatSummaryStruct repeats;
    if (!KROInputReadGolden(sources.golden, golden.get(), &error) ||
        !KROReadMeasurementFile(sources.measure, luminance, measure.get(), &error, &repeats) ||
        !KROInputReadLut(sources.lut, lut.get(), &error)) {
        return KROCliFail("report", KROInputErrorText(error));
    }
    KROCliNoteRepeats("report", sources.measure, repeats);
    KroGenerationFiguresStruct figures;
    std::string html;
    std::string problem;
    if (!args.Has("measured") && !args.Has("refined-from")) {
        if (!KROGenerationReport(golden.get(), measure.get(), lut.get(), white, sources, &figures,
                                 &html, &problem)) {
            return KROCliFail("report", sources.measure + ": " + problem + "; nothing written");
        }
    } else {
        if (!KROGenerationFiguresOf(golden.get(), measure.get(), lut.get(), white, &figures,
                                    &problem)) {
            return KROCliFail("report", sources.measure + ": " + problem + "; nothing written");
        }
        if (args.Has("refined-from")) {
            auto from = std::make_unique<KroLutStruct>();
            if (!KROInputReadLut(args.Get("refined-from"), from.get(), &error)) {
                return KROCliFail("report", KROInputErrorText(error));
            }
            KroGenerationFiguresStruct fromFigures;
            if (!KROGenerationFiguresOf(golden.get(), measure.get(), from.get(), white, &fromFigures,
                                        &problem)) {
                return KROCliFail("report", sources.measure + ": " + problem + "; nothing written");
            }
            figures.refinedFrom = args.Get("refined-from");
            figures.refinedFromDiffering = fromFigures.differingNodes;
            for (int32_t i = 0; i < kKroNodeCount; ++i) {
                figures.refinedChanged += KROSameCodes(lut->node[i], from->node[i]) ? 0 : 1;
            }
        }
        if (args.Has("measured")) {
            std::vector<KroFigurePatchStruct> patches;
            bool nodeForm = false;
            if (!KROReadVerifyPatches(args.Get("measured"), &patches, &nodeForm, &message)) {
                return KROCliFail("report", message);
            }
            if (!KROVerifyFiguresOf(golden.get(), std::move(patches), nodeForm, kKroLimitsRecommended,
                                    nodeForm ? kKroLimitsNominal : kKroLimitsRecommended,
                                    &figures.measured)) {
                return KROCliFail("report", args.Get("measured") + ": no white patch of Y above 0");
            }
            figures.measuredKnown = true;
            figures.measuredPath = args.Get("measured");
        }
        html = KRORenderGenerationReport(figures, sources);
    }
    if (!KROCliWriteText(outPath, html, &message)) {
        return KROCliFail("report", message);
    }
    std::FILE* summary = KROCliSummaryStream(outPath);
    std::fprintf(summary, "report written to %s\n", KROEscapedText(outPath).c_str());
    std::fprintf(summary,
                 "white level %.4f; predicted dE2000 mean %.3f, p95 %.3f, max %.3f; "
                 "%d node(s) accepted by no solver\n",
                 figures.whiteLevel, figures.summary.mean, figures.summary.p95, figures.summary.max,
                 static_cast<int>(figures.unaccepted.size()));
    if (figures.measuredKnown) {
        std::fprintf(summary, "measured through the table: %s\n",
                     KROVerifySummary(figures.measured).c_str());
    }
    if (!figures.refinedFrom.empty()) {
        std::fprintf(summary, "refined from %s: %d node(s) changed%s\n", figures.refinedFrom.c_str(),
                     static_cast<int>(figures.refinedChanged),
                     figures.refinedFromDiffering == 0
                         ? ", that table the generation of these inputs"
                         : "; that table is no fresh generation of these inputs either");
    }
    if (figures.differingNodes > 0 && (figures.refinedFrom.empty() || figures.refinedFromDiffering > 0)) {
        std::fprintf(stderr,
                     "kro report: warning: %s differs from a fresh generation of these inputs in "
                     "%d node(s)\n",
                     sources.lut.c_str(), static_cast<int>(figures.differingNodes));
    }
    return kKroExitOk;
}
