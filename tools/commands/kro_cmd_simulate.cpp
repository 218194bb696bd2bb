// kro simulate: the colours a built-in virtual panel shows through a table,
// or a patch chart measured on it (ops/kro_op_simulate.h).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "inputs/kro_chart_codes.h"
#include "inputs/kro_input_error.h"
#include "interchange/kro_chart_names.h"
#include "interchange/kro_charts.h"
#include "ops/kro_op_simulate.h"

namespace {

// The --noise and --seed options of both forms.
const KroOptionSpecStruct kKroNoiseOption = {
    "noise", "SIGMA,FLOOR",
    "instrument noise of every reading: SIGMA percent, FLOOR cd/m2 (default exact)", false};
// The range is that of an unsigned 64-bit number: 18446744073709551615 is 2^64 - 1.
const KroOptionSpecStruct kKroSeedOption = {
    "seed", "N", "seed of the noise, 0..18446744073709551615 (default 1)", false};

// The instrument of those options (KROInstrumentFromOptions): exact without
// --noise. False with the exit status in *status when an option is wrong.
bool KROSimulateInstrument(const KroArgsStruct& args, KroInstrumentStruct* instrument,
                           int* status) {
    std::string message;
    // A null pointer says the option was not given, which an empty string could not tell apart
    // from an option given without a value. The addresses are of strings held by `args`, used only
    // during the call.
    if (!KROInstrumentFromOptions(args.Has("noise") ? &args.Get("noise") : nullptr,
                                  args.Has("seed") ? &args.Get("seed") : nullptr, instrument,
                                  &message)) {
        *status = KROCliFail("simulate", message, kKroExitUsage);
        return false;
    }
    // `status` is left untouched on success, so the caller's initial value stays in place.
    return true;
}

// The --warm-up and --drift options of both forms.
const KroOptionSpecStruct kKroWarmUpOption = {
    "warm-up", "PCT", "every reading PCT percent brighter (a warmed-up panel; default 0)", false};
// The percentage is the drift reached at the last reading, not a step per reading. With PCT 2 the
// middle of a run is about 1 percent up.
const KroOptionSpecStruct kKroDriftOption = {
    "drift", "PCT",
    "luminance drift: 0 at the first reading, PCT percent at the last (default 0)", false};

// The bench of those options (KROBenchFromOptions): still without them.
// False with the exit status in *status when an option is wrong.
bool KROSimulateBench(const KroArgsStruct& args, KroBenchDisturbanceStruct* bench, int* status) {
    std::string message;
    // The two options are passed in the same way as the noise and seed above: null for each one
    // not given, so that KROBenchFromOptions decides what its absence means.
    if (!KROBenchFromOptions(args.Has("warm-up") ? &args.Get("warm-up") : nullptr,
                             args.Has("drift") ? &args.Get("drift") : nullptr, bench,
                             &message)) {
        *status = KROCliFail("simulate", message, kKroExitUsage);
        return false;
    }
    return true;
}

// What both forms take alike: the panel of --panel, the instrument of
// --noise and --seed, the bench of --warm-up and --drift, checked in that
// order. False with the exit status in *status at the first that is wrong.
struct KroSimulateSetupStruct {
    // Filled from --panel, which both specs mark as required; the other two members have a meaning
    // without their options.
    KroPanelChoiceStruct panel;
    KroInstrumentStruct instrument;
    // Starts out undisturbed, so a setup is usable even before the bench options are looked at.
    KroBenchDisturbanceStruct bench = kKroBenchStill;
};

// Only options are parsed here and no file is touched, so both commands can call it before their
// file checks.
bool KROSimulateSetup(const KroArgsStruct& args, KroSimulateSetupStruct* setup, int* status) {
    std::string message;
    if (!KROParsePanelOption(args.Get("panel"), &setup->panel, &message)) {
        *status = KROCliFail("simulate", message, kKroExitUsage);
        return false;
    }
    // The second call is skipped when the first fails. One message is printed for a run, and
    // *status belongs to it.
    return KROSimulateInstrument(args, &setup->instrument, status) &&
           KROSimulateBench(args, &setup->bench, status);
}

// What the title of a chart says of the bench.
std::string KROBenchTitle(const KroArgsStruct& args) {
    // The values are quoted as typed, not as parsed: --warm-up 2 --drift 0.5 gives ", warm-up 2 %,
    // drift 0.5 %". Without either option the result is empty and the title stays unchanged. The
    // leading comma lets the text be appended directly.
    return (args.Has("warm-up") ? ", warm-up " + args.Get("warm-up") + " %" : std::string()) +
           (args.Has("drift") ? ", drift " + args.Get("drift") + " %" : std::string());
}

}  // namespace

// This form requires --lut and has no --chart; the chart form has a spec of its own under the same
// command name. The four bench and instrument options are shared constants, so their help cannot
// differ between the two.
const KroCommandSpecStruct kKroSimulateSpec = {
    "simulate",
    "Drives a built-in virtual panel through LUT: for every node, the panel is\n"
    "shown the node's table codes, and the xyY it shows is written to OUT, one\n"
    "line x,y,Y per node in node order (the golden file's format). Panels:\n"
    "  example      the panel of the bundled example data (kro example-data)\n"
    "  interacting  the example panel with strong channel interaction\n"
    "  low-gamma    a panel of gamma about 1.8 with a higher black level\n"
    "  drive-chroma the example panel with primaries whose chromaticity moves\n"
    "               with drive (towards white at low output)\n"
    "  tone-bump    the example panel with a bump in green's tone curve\n"
    "  knee         the example panel with a knee near full drive in red\n"
    "  power-limit  the example panel dimmed by the whole patch's load (an\n"
    "               OLED's power limit: full white at 87 % of its channels)\n"
    "  crosstalk    the example panel with strong crosstalk between the\n"
    "               channels' drives (a gray needs all three re-balanced)\n"
    "  wide-gamut   BT.2020 primaries (a red of Z about 0), black 0.0005\n"
    "  narrow-gamut primaries well inside sRGB's (targets outside its gamut)\n"
    "  ideal        the ideal target display of the bundled golden set\n"
    "The panels from drive-chroma to crosstalk lie outside a model of black,\n"
    "primaries times per-channel tone and products of channel outputs.\n"
    "With an identity table (every node its own input codes), OUT holds the\n"
    "panel uncorrected.\n"
    "With --noise, every node is read through a simulated instrument, once, in\n"
    "node order: X' = X (1 + c + e_X) + f_X (Y, Z alike), clipped at 0, with c\n"
    "and e_X normal of variance SIGMA^2 / 2 each (c common to X, Y and Z: it\n"
    "moves luminance; e per component: it moves chromaticity) and f normal of\n"
    "deviation FLOOR (the dark offset). SIGMA is in percent (0.1 is 0.1 %, the\n"
    "relative deviation of each component), FLOOR in cd/m2; for example\n"
    "--noise 0.1,0.003 (a good colorimeter) or 0.3,0.01 (a fast or spectral\n"
    "instrument); the ideal display's white is 1, so there FLOOR is a share of\n"
    "its white. The same --seed gives the same readings on every machine.\n"
    "--warm-up PCT and --drift PCT disturb the bench before the instrument reads:\n"
    "every node's luminance PCT percent brighter (a warmed-up panel), and a\n"
    "drift from 0 at node 0 to PCT percent at node 4912, in node order; the\n"
    "chromaticity stays.\n"
    "kro simulate --chart measure|verify|refine --panel P [--lut L] --out V.ti3: a\n"
    "patch chart measured as an instrument writes it (see kro simulate --chart\n"
    "measure --help).",
    {
        {"panel", "P", "built-in panel (the list above) or ideal", true},
        {"lut", "L", "table file the panel is driven through", true, kKroReadsFile},
        {"out", "V", "xyY file written, 4913 lines x,y,Y", true},
        kKroNoiseOption,
        kKroSeedOption,
        kKroWarmUpOption,
        kKroDriftOption,
    }};

// Runs the node form in order: options, file check, table, operation, notes, output. Nothing is
// written until the operation has filled all the nodes, so an early failure leaves an existing
// output file as it was.
int KROCmdSimulate(const KroArgsStruct& args) {
    KroSimulateSetupStruct setup;
    int status = kKroExitOk;
    // The setup has printed its own message when it fails, so only the status is left to pass on.
    if (!KROSimulateSetup(args, &setup, &status)) {
        return status;
    }
    const KroPanelChoiceStruct& panel = setup.panel;
    const std::string outPath = args.Get("out");
    // Allocated on the heap because a table has 4913 nodes, a large object for the stack.
    auto lut = std::make_unique<KroLutStruct>();
    KroCmdRunStruct run = {"simulate"};
    // The output is checked against the table before the table is read. With --out equal to --lut
    // the run stops here, where a later write would have replaced the table with colours.
    if (!run.CheckOutput("out", outPath, {{"lut", args.Get("lut")}}) ||
        !run.ReadLut(args.Get("lut"), lut.get())) {
        return run.status;
    }
    KroSimulateNodesResultStruct result;
    // The operation has no failure to test here: all that could be wrong was checked in the
    // options and the table read above. Its notes come back in `result.op`.
    KROOpSimulateNodes(panel, *lut, setup.instrument, &result, setup.bench);
    KROCmdPrintNotes("simulate", result.op);
    // The colours belong to `result`, which must stay in scope until the write is done. A failed
    // write has already printed its message and set `run.status`.
    return run.WriteXyy(outPath, result.xyy->node, kKroNodeCount) ? kKroExitOk : run.status;
}

// Here --lut is optional, and leaving it out is meaningful: the panel is then shown the chart's
// codes uncorrected.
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
    "virtual panel is kro simulate --chart {chart} --out {out} --panel P.\n"
    "--warm-up PCT and --drift PCT disturb the bench as a panel and a room do:\n"
    "every row's luminance is shown PCT percent brighter (a panel warmed up\n"
    "since the chart it is compared with), and drifts linearly from 0 at the\n"
    "first row to PCT percent at the last, in chart order; the chromaticity\n"
    "stays. Both apply before the instrument reads.",
    {
        {"chart", "measure|verify|refine",
         "chart measured: a chart of kro patches, or F.ti1, a file of the codes to show", true},
        {"panel", "P", "built-in panel (see kro simulate --help) or ideal", true},
        {"lut", "L", "table file the panel is driven through (default none)", false, kKroReadsFile},
        {"out", "V", "CGATS file written (.ti3)", true},
        kKroNoiseOption,
        kKroSeedOption,
        kKroWarmUpOption,
        kKroDriftOption,
    }};

// Handles two sources of patches, a built-in chart by name and a .ti1 file of codes. They differ
// in how the patches are obtained, then share the title, the notes and the .ti3 output.
int KROCmdSimulateChart(const KroArgsStruct& args) {
    std::string message;
    // One option carries both meanings. The ending decides: "verify" is looked up as a chart kind,
    // while "run1.ti1" is read as a file.
    const std::string chartName = args.Get("chart");
    // A .ti1 file is a chart of its own codes to show, a table already
    // applied (the instrument of a calibration session).
    const bool chartFile = KROCliFormatOfName(chartName, {"ti1"}) == "ti1";
    // Keeps this value for a chart file, where it is not used; for a named chart KROParseChartKind
    // replaces it.
    int32_t kind = kKroChartMeasure;
    // Refused, not ignored, because the file's codes may already have passed through a table, and
    // driving them through another would correct them twice.
    if (chartFile && args.Has("lut")) {
        return KROCliFail("simulate", "--lut: a chart file holds the codes to show already",
                          kKroExitUsage);
    }
    // The test on `chartFile` comes first, so that a file name is not rejected as an unknown chart
    // kind.
    if (!chartFile && !KROParseChartKind(chartName, &kind, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    // Kept as text beside the parsed panel, because the chart operations take both.
    const std::string panelName = args.Get("panel");
    KroSimulateSetupStruct setup;
    int status = kKroExitOk;
    // Reached only once --chart has been accepted, so a wrong chart name is reported before a
    // wrong panel or noise value.
    if (!KROSimulateSetup(args, &setup, &status)) {
        return status;
    }
    const KroPanelChoiceStruct& panel = setup.panel;
    const KroInstrumentStruct& instrument = setup.instrument;
    const KroBenchDisturbanceStruct& bench = setup.bench;
    const std::string outPath = args.Get("out");
    const bool corrected = args.Has("lut");
    // Allocated even when no table is given. Whether it holds one is told by `corrected`, and it
    // must not be passed on without that test.
    auto lut = std::make_unique<KroLutStruct>();
    KroCmdRunStruct run = {"simulate"};
    // The chart file is an input like any other here, and writing the result over it would destroy
    // the codes just measured. A built-in chart has no file to protect.
    if (chartFile && !run.CheckOutput("out", outPath, {{"chart", chartName}})) {
        return run.status;
    }
    // A chart file with --lut was refused above, so at most one of these two checks runs, and each
    // needs only its own input. The table is read only after its check has passed.
    if (corrected && (!run.CheckOutput("out", outPath, {{"lut", args.Get("lut")}}) ||
                      !run.ReadLut(args.Get("lut"), lut.get()))) {
        return run.status;
    }
    // The noise as typed, or empty for an exact instrument. It travels beside `instrument`, which
    // holds the same setting in parsed form.
    const std::string noise = args.Has("noise") ? args.Get("noise") : std::string();
    KroSimulateChartResultStruct result;
    // Both branches fill the same `result`. In the file branch the null pointer stands for the
    // table, so the codes are shown as they are.
    if (chartFile) {
        std::vector<KroChartCodesRowStruct> rows;
        KroInputErrorStruct error;
        // The file is read only now, after the options and the output have been checked. A failure
        // returns before any reading is simulated.
        if (!KROReadChartCodes(chartName, &rows, &error)) {
            return KROCliFail("simulate", KROInputErrorText(error));
        }
        // Each row becomes one patch in file order, which is also the order in which drift and
        // noise are applied. For the name passed below, "charts/a.ti1" gives "a.ti1"; without a
        // slash, rfind returns npos, adding 1 wraps it to 0 and the whole name is kept.
        std::vector<KroChartPatchStruct> chart;
        for (const KroChartCodesRowStruct& row : rows) {
            // `hasNode` goes along with `node`, so a row that names no node is still measured but
            // not taken for one.
            chart.push_back({row.codes, "file", row.hasNode, row.node});
        }
        // A chart file is named by its file name alone, so that a chart read
        // from another folder reads the same.
        KROOpSimulateChartRows(std::move(chart), chartName.substr(chartName.rfind('/') + 1),
                               panel, panelName, nullptr, instrument, noise, &result, bench);
    } else {
        // The table goes in only when --lut was given. Passing the allocated but unread object
        // instead of null would drive the panel through a table nobody supplied.
        KROOpSimulateChart(kind, panel, panelName, corrected ? lut.get() : nullptr, instrument,
                           noise, &result, bench);
    }
    // Must come before the .ti3 text is built, since the title is written into it. It applies to
    // both branches alike.
    result.title += KROBenchTitle(args);
    KROCmdPrintNotes("simulate", result.op);
    std::string text;
    // The text is made complete in memory first, so a chart that cannot be expressed fails here
    // with the output file not yet opened.
    if (!KROChartTi3Text(result.chart, result.xyz, result.title, &text, &message)) {
        return KROCliFail("simulate", message);
    }
    // WriteText has set `run.status` when it fails; on success the status is given directly.
    return run.WriteText(outPath, text) ? kKroExitOk : run.status;
}
