// kro verify: measured colours of a corrected panel against the golden set.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "colour/kro_lcms.h"
#include "commands/kro_chart_forms.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_sets.h"
#include "report/kro_report.h"

namespace {

// --criteria AVG,MAX,WHITE: three limits, none negative.
bool KROParseCriteria(const std::string& text, KroLimitsStruct* limits, std::string* message) {
    std::vector<double> values;
    if (!KROParseDoubleList("criteria", text, 3, &values, message)) {
        return false;
    }
    if (values[0] < 0.0 || values[1] < 0.0 || values[2] < 0.0) {
        *message = "--criteria: " + text + ": the limits must not be negative";
        return false;
    }
    *limits = KroLimitsStruct{values[0], values[1], values[2]};
    return true;
}

}  // namespace

const KroCommandSpecStruct kKroVerifySpec = {
    "verify",
    "Compares the xyY measured at every node (MEASURED, 4913 lines x,y,Y in node\n"
    "order, as kro simulate writes them) with GOLDEN, golden luminances scaled\n"
    "to the measured white, as CIEDE2000. Passes at the recommended limits\n"
    "(average <= 1.0, maximum <= 3, white point <= 1) or the nominal ones (1.5,\n"
    "4, 2), or at the limits of --criteria. Prints a one-line summary and writes\n"
    "the HTML report. Exit status 0 when the panel passes, 3 when it fails the\n"
    "criteria (the report is written either way), 1 on bad input.\n"
    "MEASURED may instead be a measured chart of any number of patches (the\n"
    "verification chart of kro patches --chart verify, or any other): CGATS\n"
    "(.ti3: RGB_R RGB_G RGB_B in percent of 4095, each matched to the nearest\n"
    "12-bit code, and XYZ_X XYZ_Y XYZ_Z or XYY_X XYY_Y XYY_CAPY) or CSV with a\n"
    "header row (r,g,b codes and x,y,Y or X,Y,Z). It must hold white (4095,\n"
    "4095, 4095). A patch at a node's codes is compared with the node's golden\n"
    "target; between nodes with the tetrahedral interpolation of the golden XYZ\n"
    "of its cell (exact where the golden set is linear within the cell; near\n"
    "black on a gamma-2.2 set up to about 2 off, so the verification chart holds\n"
    "nodes only). The chart passes when the average, the maximum and the white's\n"
    "difference are within the criteria (default the recommended limits).",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true},
        {"measured", "V", "measured xyY of every node (4913 lines x,y,Y), or a measured chart",
         true},
        {"out", "R", "HTML report written", true},
        {"criteria", "AVG,MAX,WHITE", "CIEDE2000 limits (default 1,3,1)", false},
    }};

int KROCmdVerify(const KroArgsStruct& args) {
    if (!KROColourAvailable()) {
        return KROCliFail("verify", "this kro was built without LittleCMS 2: no reports");
    }
    std::string message;
    KroLimitsStruct criteria = kKroLimitsRecommended;
    if (args.Has("criteria") && !KROParseCriteria(args.Get("criteria"), &criteria, &message)) {
        return KROCliFail("verify", message, kKroExitUsage);
    }
    KroReportSourcesStruct sources = {args.Get("golden"), args.Get("measured"), ""};
    const std::string outPath = args.Get("out");
    if (KROMeasuredFileKind(sources.measure) != kKroMeasuredPlain) {
        return KROVerifyMeasuredChart(sources.golden, sources.measure, outPath, criteria);
    }
    if (!KROCliCheckOutput("out", outPath,
                           {{"golden", sources.golden}, {"measured", sources.measure}}, &message)) {
        return KROCliFail("verify", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measured = std::make_unique<KroNodeSetStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadGolden(sources.golden, golden.get(), &error) ||
        !KROInputReadNodeSet(sources.measure, measured.get(), &error)) {
        return KROCliFail("verify", KROInputErrorText(error));
    }
    // The verdict against the limits given, in place of the usual two sets,
    // on the page and in the summary.
    const bool given = args.Has("criteria");
    KroVerifyFiguresStruct figures;
    KROVerifyFiguresOf(golden.get(), KROVerifyNodePatches(measured->node), true, criteria,
                       given ? criteria : kKroLimitsNominal, &figures);
    if (!KROCliWriteText(outPath, KRORenderVerifyReport(figures, sources), &message)) {
        return KROCliFail("verify", message);
    }
    std::fprintf(KROCliSummaryStream(outPath), "%s\n", KROVerifySummary(figures).c_str());
    return figures.verdict > 0 ? kKroExitOk : kKroExitVerifyFailed;
}
