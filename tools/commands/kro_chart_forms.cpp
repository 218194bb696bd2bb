// The chart form of kro simulate and the instrument options of both forms.
#include "commands/kro_chart_forms.h"

#include <memory>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_chart_codes.h"
#include "inputs/kro_sets.h"
#include "interchange/kro_charts.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_instrument.h"
#include "panel/kro_virtual_panel.h"

const KroOptionSpecStruct kKroNoiseOption = {
    "noise", "SIGMA,FLOOR",
    "instrument noise of every reading: SIGMA percent, FLOOR cd/m2 (default exact)", false};
const KroOptionSpecStruct kKroSeedOption = {
    "seed", "N", "seed of the noise, 0..18446744073709551615 (default 1)", false};

bool KROSimulateInstrument(const KroArgsStruct& args, KroInstrumentStruct* instrument,
                           std::string* message) {
    return KROInstrumentFromOptions(args.Has("noise") ? &args.Get("noise") : nullptr,
                                    args.Has("seed") ? &args.Get("seed") : nullptr, instrument,
                                    message);
}

const KroCommandSpecStruct kKroSimulateChartSpec = {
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
    "LUMINANCE_XYZ_CDM2 is then the first white row's noisy reading.\n"
    "--chart F.ti1 (a name ending in .ti1) measures the chart of that file: each\n"
    "patch shown at exactly its codes (a table, if any, already applied, as kro\n"
    "patches --lut writes a chart; --lut is refused), its SAMPLE_ID node-R-G-B\n"
    "kept (the white is the white node's): kro calibrate's instrument on a\n"
    "virtual panel is kro simulate --chart {chart} --out {out} --panel P.",
    {
        {"chart", "measure|verify|refine",
         "chart measured: a chart of kro patches, or F.ti1, a file of the codes to show", true},
        {"panel", "P", "built-in panel: example, interacting, low-gamma or ideal", true},
        {"lut", "L", "table file the panel is driven through (default none)", false, kKroReadsFile},
        {"out", "V", "CGATS file written (.ti3)", true},
        kKroNoiseOption,
        kKroSeedOption,
    }};

int KROCmdSimulateChart(const KroArgsStruct& args) {
    std::string message;
    std::vector<KroChartPatchStruct> chart;
    const std::string chartName = args.Get("chart");
    // A .ti1 file is a chart of its own codes to show, a table already
    // applied (the instrument of a calibration session).
    const bool chartFile = KROCliFormatOfName(chartName, {"ti1"}) == "ti1";
    if (chartFile && args.Has("lut")) {
        return KROCliFail("simulate", "--lut: a chart file holds the codes to show already",
                          kKroExitUsage);
    }
    if (chartFile) {
        std::vector<KroChartCodesRowStruct> rows;
        KroInputErrorStruct error;
        if (!KROReadChartCodes(chartName, &rows, &error)) {
            return KROCliFail("simulate", KROInputErrorText(error));
        }
        for (const KroChartCodesRowStruct& row : rows) {
            chart.push_back({row.codes, "file", row.hasNode, row.node});
        }
    } else if (!KROParseChartOption(chartName, &chart, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    const std::string panelName = args.Get("panel");
    KroPanelChoiceStruct panel;
    if (!KROParsePanelOption(panelName, &panel, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    KroInstrumentStruct instrument;
    if (!KROSimulateInstrument(args, &instrument, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    const std::string outPath = args.Get("out");
    const bool corrected = args.Has("lut");
    if (chartFile && !KROCliCheckOutput("out", outPath, {{"chart", chartName}}, &message)) {
        return KROCliFail("simulate", message);
    }
    if (corrected && !KROCliCheckOutput("out", outPath, {{"lut", args.Get("lut")}}, &message)) {
        return KROCliFail("simulate", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (corrected && !KROInputReadLut(args.Get("lut"), lut.get(), &error)) {
        return KROCliFail("simulate", KROInputErrorText(error));
    }
    std::vector<KroTripleStruct> xyz;
    KroInstrumentReader reader(instrument);
    for (const KroChartPatchStruct& patch : chart) {
        const KroCodeStruct shown =
            corrected ? KROChartCodesThroughTable(*lut, patch.codes) : patch.codes;
        if (!panel.ideal) {
            xyz.push_back(KROVirtualPanelXyz(panel.panel, shown));
        } else {
            const KroTripleStruct xyy = KROIdealTargetXyy(shown);
            KroTripleStruct v = {0.0, 0.0, 0.0};
            KROXyyToXyz(&v.c0, &v.c1, &v.c2, xyy.c0, xyy.c1, xyy.c2);
            xyz.push_back(v);
        }
        // An exact instrument returns the value itself.
        xyz.back() = reader.ReadXyz(xyz.back());
    }
    // A chart file is named by its file name alone, so that a chart read
    // from another folder reads the same.
    const std::string title = "kro simulate: the " +
                              (chartFile ? chartName.substr(chartName.rfind('/') + 1)
                                         : chartName) +
                              " chart on the virtual panel " +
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
