// The chart forms of kro simulate and kro verify.
#include "commands/kro_chart_forms.h"
#include "engine/kro_layout.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "cli/kro_cli.h"
#include "interchange/kro_charts.h"
#include "panel/kro_instrument.h"
#include "panel/kro_virtual_panel.h"
#include "report/kro_chart_verify.h"
#include "report/kro_report.h"

namespace {

// The axis index of a node code, else -1.
int32_t AxisIndexOf(int32_t code) {
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        if (KRONodeCode(k) == code) {
            return k;
        }
    }
    return -1;
}

// The codes a panel is shown for chart codes through a table: a node's
// codes get the node's entry (as kro simulate shows every node), other
// codes the table's tetrahedral lookup.
KroCodeStruct ThroughTable(const KroLutStruct& lut, const KroCodeStruct& codes) {
    const int32_t a = AxisIndexOf(codes.c0);
    const int32_t b = AxisIndexOf(codes.c1);
    const int32_t c = AxisIndexOf(codes.c2);
    if (a >= 0 && b >= 0 && c >= 0) {
        return lut.node[KRONodeIndex(a, b, c)];
    }
    KroCodeStruct shown = codes;
    KROLutTetrahedral(codes, lut.node, &shown);
    return shown;
}

}  // namespace

bool KROChartRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--chart") == 0 || std::strncmp(argv[i], "--chart=", 8) == 0) {
            return true;
        }
    }
    return false;
}

const KroOptionSpec kKroNoiseOption = {
    "noise", "SIGMA,FLOOR",
    "instrument noise of every reading: SIGMA percent, FLOOR cd/m2 (default exact)", false};
const KroOptionSpec kKroSeedOption = {
    "seed", "N", "seed of the noise, 0..18446744073709551615 (default 1)", false};

bool KROSimulateInstrument(const KroArgs& args, KroInstrumentStruct* instrument,
                           std::string* message) {
    return KROInstrumentFromOptions(args.Has("noise") ? &args.Get("noise") : nullptr,
                                    args.Has("seed") ? &args.Get("seed") : nullptr, instrument,
                                    message);
}

int KROCmdSimulateChart(int argc, char** argv) {
    static const KroCommandSpec kSpec = {
        "simulate",
        "Chart form: \"measures\" a patch chart of kro patches on a built-in virtual\n"
        "panel, as a display instrument would, and writes it to OUT as a CGATS .ti3\n"
        "file: SAMPLE_ID, RGB_R RGB_G RGB_B (the chart's codes in percent of 4095)\n"
        "and XYZ_X XYZ_Y XYZ_Z normalised to white Y = 100, with the white's\n"
        "absolute XYZ (cd/m2) as LUMINANCE_XYZ_CDM2. Without LUT the panel is\n"
        "shown the chart's codes (uncorrected); with LUT, a node's codes are shown\n"
        "as the node's table entry and other codes through the table's tetrahedral\n"
        "lookup. Panels: example (the panel of the bundled example data), the other\n"
        "built-in panels (interacting, low-gamma) and ideal (the ideal target display\n"
        "of the bundled golden set).\n"
        "  measure  the 104 patches, for kro generate --measure OUT\n"
        "  verify   the verification chart, for kro verify --measured OUT\n"
        "  refine   the refinement chart, for kro refine --measured OUT\n"
        "With --noise, every row of the chart is read through a simulated instrument,\n"
        "once, in chart order (the model: see kro simulate --help; SIGMA in percent,\n"
        "FLOOR in cd/m2): a patch the chart repeats (the refinement chart's white,\n"
        "black and darkest grays) is read again each time, with noise of its own.\n"
        "LUMINANCE_XYZ_CDM2 is then the first white row's noisy reading.",
        {
            {"chart", "measure|verify|refine", "chart measured", true},
            {"panel", "P", "built-in panel: example, interacting, low-gamma or ideal", true},
            {"lut", "L", "table file the panel is driven through (default none)", false},
            {"out", "V", "CGATS file written (.ti3)", true},
            kKroNoiseOption,
            kKroSeedOption,
        }};
    KroArgs args;
    const int parsed = KROParseOptions(kSpec, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    const std::string chartName = args.Get("chart");
    if (chartName != "measure" && chartName != "verify" && chartName != "refine") {
        return KROCliFail("simulate",
                          "--chart: '" + chartName + "' is no chart (measure, verify or refine)",
                          kKroExitUsage);
    }
    const std::string panelName = args.Get("panel");
    KroVirtualPanelStruct panel = KROVirtualPanelExample();
    if (panelName != "ideal" && !KROVirtualPanelByName(panelName.c_str(), &panel)) {
        std::string names;
        for (const char* name : kKroVirtualPanelNames) {
            names += std::string(name) + ", ";
        }
        return KROCliFail("simulate", "--panel: '" + panelName + "' is no built-in panel (" +
                                          names + "ideal)",
                          kKroExitUsage);
    }
    std::string message;
    KroInstrumentStruct instrument;
    if (!KROSimulateInstrument(args, &instrument, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    const std::string outPath = args.Get("out");
    const bool corrected = args.Has("lut");
    if (corrected && !KROCliCheckOutput("out", outPath, {{"lut", args.Get("lut")}}, &message)) {
        return KROCliFail("simulate", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    if (corrected && !KROCliReadLut(args.Get("lut"), lut.get(), &message)) {
        return KROCliFail("simulate", message);
    }
    const std::vector<KroChartPatch> chart =
        chartName == "measure" ? KROMeasureChart()
                               : (chartName == "refine" ? KRORefineChart() : KROVerifyChart());
    std::vector<KroTripleStruct> xyz;
    KroInstrumentReader reader(instrument);
    for (const KroChartPatch& patch : chart) {
        const KroCodeStruct shown = corrected ? ThroughTable(*lut, patch.codes) : patch.codes;
        if (panelName != "ideal") {
            xyz.push_back(KROVirtualPanelXyz(panel, shown));
        } else {
            const KroTripleStruct xyy = KROIdealTargetXyy(shown);
            KroTripleStruct v = {0.0, 0.0, 0.0};
            KROXyyToXyz(&v.c0, &v.c1, &v.c2, xyy.c0, xyy.c1, xyy.c2);
            xyz.push_back(v);
        }
        // An exact instrument returns the value itself.
        xyz.back() = reader.ReadXyz(xyz.back());
    }
    const std::string title = "kro simulate: the " + chartName + " chart on the virtual panel " +
                              panelName + (corrected ? ", through a table" : ", uncorrected") +
                              (args.Has("noise") ? ", read with noise " + args.Get("noise") +
                                                       " (percent, cd/m2), seed " +
                                                       std::to_string(instrument.seed)
                                                 : std::string());
    std::string text;
    if (!KROChartTi3Text(chart, xyz, title, &text, &message)) {
        return KROCliFail("simulate", message);
    }
    if (!KROCliWriteText(outPath, text, &message)) {
        return KROCliFail("simulate", message);
    }
    return kKroExitOk;
}

int KROVerifyMeasuredChart(const std::string& goldenPath, const std::string& measuredPath,
                           const std::string& outPath, const KroLimitsStruct& criteria) {
    std::string message;
    if (!KROCliCheckOutput("out", outPath, {{"golden", goldenPath}, {"measured", measuredPath}},
                           &message)) {
        return KROCliFail("verify", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    std::vector<KroMeasuredPatch> measured;
    if (!KROCliReadGolden(goldenPath, golden.get(), &message) ||
        !KROReadMeasuredChart(measuredPath, KroLuminanceOptions(), &measured, &message)) {
        return KROCliFail("verify", message);
    }
    std::vector<KroFigurePatchStruct> patches;
    if (!KROChartVerifyPatchesOf(measured, measuredPath, &patches, &message)) {
        return KROCliFail("verify", message);
    }
    // One set of limits: the chart passes or fails.
    KroVerifyFiguresStruct figures;
    KROVerifyFiguresOf(golden.get(), std::move(patches), false, criteria, criteria, &figures);
    const KroReportSourcesStruct sources = {goldenPath, measuredPath, ""};
    if (!KROCliWriteText(outPath, KRORenderVerifyReport(figures, sources), &message)) {
        return KROCliFail("verify", message);
    }
    std::fprintf(KROCliSummaryStream(outPath), "%s\n", KROVerifySummary(figures).c_str());
    return figures.verdict > 0 ? kKroExitOk : 3;
}
