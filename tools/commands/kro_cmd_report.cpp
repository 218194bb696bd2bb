// kro report: the generation report of a table, as one HTML page.
#include <cstdio>
#include <memory>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "colour/kro_lcms.h"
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
    "generation node by node.",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true},
        {"measure", "M", "measurement set: 104 lines x,y,Y, or a measured chart (see kro "
                         "generate --help)", true},
        {"lut", "L", "table file of the generation", true},
        {"out", "R", "HTML file written", true},
        kKroTargetWhiteOption,
        {"white-luminance", "CDM2",
         "white's luminance of values normalised to white Y = 100", false},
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
    KroReportSourcesStruct sources = {args.Get("golden"), args.Get("measure"), args.Get("lut")};
    const std::string outPath = args.Get("out");
    if (!KROCliCheckOutput("out", outPath,
                           {{"golden", sources.golden},
                            {"measure", sources.measure},
                            {"lut", sources.lut}},
                           &message)) {
        return KROCliFail("report", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadGolden(sources.golden, golden.get(), &error) ||
        !KROReadMeasurementFile(sources.measure, luminance, measure.get(), &error) ||
        !KROInputReadLut(sources.lut, lut.get(), &error)) {
        return KROCliFail("report", KROInputErrorText(error));
    }
    KroGenerationFiguresStruct figures;
    std::string html;
    std::string problem;
    if (!KROGenerationReport(golden.get(), measure.get(), lut.get(), white,
                             sources, &figures, &html, &problem)) {
        return KROCliFail("report", sources.measure + ": " + problem + "; nothing written");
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
    if (figures.differingNodes > 0) {
        std::fprintf(stderr,
                     "kro report: warning: %s differs from a fresh generation of these inputs in "
                     "%d node(s)\n",
                     sources.lut.c_str(), static_cast<int>(figures.differingNodes));
    }
    return kKroExitOk;
}
