// The chart forms of kro simulate and kro verify.
#include "commands/kro_chart_forms.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_real_colours.h"
#include "inputs/kro_repeats.h"
#include "inputs/kro_sets.h"
#include "inputs/kro_standard_input.h"
#include "interchange/kro_charts.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_instrument.h"
#include "panel/kro_virtual_panel.h"
#include "report/kro_chart_verify.h"
#include "report/kro_report.h"

// Simulates the measuring of a patch chart on a virtual panel and verifies a measured chart
// against the golden set. The simulation turns each patch into the codes shown, their XYZ, the
// disturbed XYZ and at last the instrument's reading, then writes all readings as CGATS text. The
// verification goes from path checks through reading, snapping and averaging to the figures, and
// ends in a helper that writes the page and the optional files and picks the exit status. Output
// paths are compared with the input paths before those inputs are read.
const KroOptionSpecStruct kKroNoiseOption = {
    "noise", "SIGMA,FLOOR",
    "instrument noise of every reading: SIGMA percent, FLOOR cd/m2 (default exact)", false};
// The header declares these options extern. Without that declaration in sight, a const at
// namespace scope would be local to this file and the other form of kro simulate could not link to
// it.
const KroOptionSpecStruct kKroSeedOption = {
    "seed", "N", "seed of the noise, 0..18446744073709551615 (default 1)", false};

const KroOptionSpecStruct kKroWarmUpOption = {
    "warm-up", "PCT", "every reading PCT percent brighter (a warmed-up panel; default 0)", false};
const KroOptionSpecStruct kKroDriftOption = {
    "drift", "PCT",
    "luminance drift: 0 at the first reading, PCT percent at the last (default 0)", false};

// A null pointer stands for an option not given, so the default is chosen in KROBenchFromOptions
// and not here. The pointers refer to strings held by `args` and need to last only for the call.
bool KROSimulateBench(const KroArgsStruct& args, KroBenchDisturbanceStruct* bench,
                      std::string* message) {
    return KROBenchFromOptions(args.Has("warm-up") ? &args.Get("warm-up") : nullptr,
                               args.Has("drift") ? &args.Get("drift") : nullptr, bench, message);
}

bool KROSimulateInstrument(const KroArgsStruct& args, KroInstrumentStruct* instrument,
                           std::string* message) {
    return KROInstrumentFromOptions(args.Has("noise") ? &args.Get("noise") : nullptr,
                                    args.Has("seed") ? &args.Get("seed") : nullptr, instrument,
                                    message);
}

// The four shared options are copied into this list. They are defined above it because objects of
// one file are initialised in the order of their definitions, so the copies are taken from
// finished values.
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
    "built-in panels (interacting, low-gamma, drive-chroma, tone-bump, knee,\n"
    "power-limit, crosstalk, wide-gamut, narrow-gamut: see kro simulate --help)\n"
    "and ideal (the ideal target display of the bundled golden set).\n"
    "  measure  the 104 patches, for kro generate --measure OUT\n"
    "  verify   the verification chart, for kro verify --measured OUT\n"
    "  refine   the refinement chart, for kro refine --measured OUT\n"
    "With --noise, every row of the chart is read through a simulated instrument,\n"
    "once, in chart order (the model: see kro simulate --help; SIGMA in percent,\n"
    "FLOOR in cd/m2): a patch the chart repeats (the refinement chart's white,\n"
    "black and darkest grays) is read again each time, with noise of its own.\n"
    "LUMINANCE_XYZ_CDM2 is then the first white row's noisy reading.\n"
    "--warm-up PCT and --drift PCT disturb the bench as a panel and a room do:\n"
    "every row's luminance is shown PCT percent brighter (a panel warmed up\n"
    "since the chart it is compared with), and drifts linearly from 0 at the\n"
    "first row to PCT percent at the last, in chart order; the chromaticity\n"
    "stays. Both apply before the instrument reads.",
    {
        {"chart", "measure|verify|refine", "chart measured", true},
        {"panel", "P", "built-in panel (see kro simulate --help) or ideal", true},
        {"lut", "L", "table file the panel is driven through (default none)", false},
        {"out", "V", "CGATS file written (.ti3)", true},
        kKroNoiseOption,
        kKroSeedOption,
        kKroWarmUpOption,
        kKroDriftOption,
    }};

// Options are parsed first and end in the usage status. Failures of files and of the chart text
// come later and take the default status of KROCliFail. The output is written last, so an earlier
// failure leaves OUT untouched.
int KROCmdSimulateChart(const KroArgsStruct& args) {
    std::string message;
    std::vector<KroChartPatchStruct> chart;
    if (!KROParseChartOption(args.Get("chart"), &chart, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    const std::string chartName = args.Get("chart");
    const std::string panelName = args.Get("panel");
    KroPanelChoiceStruct panel;
    if (!KROParsePanelOption(panelName, &panel, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    KroInstrumentStruct instrument;
    if (!KROSimulateInstrument(args, &instrument, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    KroBenchDisturbanceStruct bench;
    if (!KROSimulateBench(args, &bench, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    const std::string outPath = args.Get("out");
    const bool corrected = args.Has("lut");
    // Only --lut names an input file, so without it there is nothing the output could overwrite.
    // The check comes before the table is read.
    if (corrected && !KROCliCheckOutput("out", outPath, {{"lut", args.Get("lut")}}, &message)) {
        return KROCliFail("simulate", message);
    }
    // The table is filled only when --lut is given; `corrected` guards its use in the loop as
    // well.
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (corrected && !KROInputReadLut(args.Get("lut"), lut.get(), &error)) {
        return KROCliFail("simulate", KROInputErrorText(error));
    }
    std::vector<KroTripleStruct> xyz;
    // One reader is built before the loop and takes the rows in chart order, so a patch that the
    // chart repeats is a further reading by the same instrument.
    KroInstrumentReader reader(instrument);
    const int32_t rows = static_cast<int32_t>(chart.size());
    // Each pass appends exactly one XYZ and then changes it in place through back(), which keeps
    // `xyz` parallel to `chart`. KROChartTi3Text is given both.
    for (const KroChartPatchStruct& patch : chart) {
        const KroCodeStruct shown =
            corrected ? KROChartCodesThroughTable(*lut, patch.codes) : patch.codes;
        if (!panel.ideal) {
            xyz.push_back(KROVirtualPanelXyz(panel.panel, shown));
        } else {
            // The ideal target comes as xyY, while the bench factor, the reader and the chart text
            // work on XYZ, hence the conversion.
            const KroTripleStruct xyy = KROIdealTargetXyy(shown);
            KroTripleStruct v = {0.0, 0.0, 0.0};
            KROXyyToXyz(&v.c0, &v.c1, &v.c2, xyy.c0, xyy.c1, xyy.c2);
            xyz.push_back(v);
        }
        // The patch has been appended already, so size() - 1 is its row counted from 0: the first
        // patch gives 0 and the last gives rows - 1. Computing this before the push_back would
        // shift the drift by one row.
        const double factor =
            KROBenchFactor(bench, 0, static_cast<int32_t>(xyz.size()) - 1, rows);
        // One factor for X, Y and Z changes the luminance and keeps the chromaticity. For example
        // XYZ 20, 40, 20 times 1.05 is 21, 42, 21, and x is 0.25 in both. This must precede
        // ReadXyz, since the light is disturbed before the instrument adds its noise.
        if (factor != 1.0) {
            KroTripleStruct& v = xyz.back();
            v = KroTripleStruct{v.c0 * factor, v.c1 * factor, v.c2 * factor};
        }
        // An exact instrument returns the value itself.
        xyz.back() = reader.ReadXyz(xyz.back());
    }
    // The title records how the file was made. Noise, warm-up and drift are quoted as typed, but
    // the seed is taken from the parsed instrument, so a default seed is shown too. A seed given
    // without --noise is not mentioned.
    const std::string title = "kro simulate: the " + chartName + " chart on the virtual panel " +
                              panelName + (corrected ? ", through a table" : ", uncorrected") +
                              (args.Has("noise") ? ", read with noise " + args.Get("noise") +
                                                       " (percent, cd/m2), seed " +
                                                       std::to_string(instrument.seed)
                                                 : std::string()) +
                              (args.Has("warm-up") ? ", warm-up " + args.Get("warm-up") + " %"
                                                   : std::string()) +
                              (args.Has("drift") ? ", drift " + args.Get("drift") + " %"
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

bool KROVerifyCheckOutputs(const std::string& goldenPath, const std::string& measuredPath,
                           const std::string& outPath, const KroVerifyOutputsStruct& outputs,
                           std::string* message) {
    if (!KROCliCheckOutput("out", outPath, {{"golden", goldenPath}, {"measured", measuredPath}},
                           message)) {
        return false;
    }
    // The pairs hold pointers to the caller's strings, not copies. The loop relies on this below,
    // where it tells the CSV entry from the JSON entry by address, even when both paths have the
    // same text.
    const std::pair<const char*, const std::string*> extra[2] = {{"json", &outputs.json},
                                                                 {"csv", &outputs.csv}};
    for (const auto& e : extra) {
        const std::string& path = *e.second;
        if (path.empty()) {
            continue;
        }
        if (!KROCliCheckOutput(e.first, path, {{"golden", goldenPath}, {"measured", measuredPath}},
                               message)) {
            return false;
        }
        // Another output: the same name (existing or not) or the same file.
        const bool asOut = path == outPath || KROCliSameFile(path, outPath);
        // Only the CSV is compared with the JSON, as the reverse would test the same pair twice.
        // With --json a.txt --csv a.txt the first pass succeeds and the second fails, naming --csv
        // as the same file as --json.
        const bool asJson = e.second == &outputs.csv && !outputs.json.empty() &&
                            (path == outputs.json || KROCliSameFile(path, outputs.json));
        if (asOut || asJson) {
            *message = std::string("--") + e.first + " " + path + " is the same file as --" +
                       (asOut ? "out " + outPath : "json " + outputs.json) + "; nothing written";
            return false;
        }
    }
    return true;
}

KroReportSourcesStruct KROVerifySources(const std::string& goldenPath, const std::string& measuredPath,
                                        const KroVerifyOutputsStruct& outputs) {
    KroReportSourcesStruct sources = {goldenPath, measuredPath, ""};
    sources.labels = outputs.labels;
    sources.version = KROToolVersion();
    // Only a CGATS file has keywords to pass on. For the other kinds `instrument` gets no entries
    // here.
    if (KROMeasuredFileKind(measuredPath) == kKroMeasuredCgats) {
        KroCgatsTableStruct table;
        KroInputErrorStruct error;
        // The file is read here just for its keywords. If that fails the error is dropped and the
        // report goes without them, because metadata alone should not stop a verification.
        if (KROReadCgatsFile(measuredPath, &table, &error)) {
            for (const auto& keyword : table.keywords) {
                // These two keywords count the table's columns and rows. They describe the file's
                // layout and say nothing about the measurement.
                if (keyword.first != "NUMBER_OF_FIELDS" && keyword.first != "NUMBER_OF_SETS") {
                    sources.instrument.push_back(keyword);
                }
            }
        }
    }
    return sources;
}

// Writes in the order page, JSON, CSV and stops at the first failure. Nothing here removes the
// files written before it, so a status of failure can leave a page without its JSON or CSV.
int KROVerifyWriteAll(const KroVerifyFiguresStruct& figures, const KroReportSourcesStruct& sources,
                      const std::string& outPath, const KroVerifyOutputsStruct& outputs) {
    std::string message;
    if (!KROCliWriteText(outPath, KRORenderVerifyReport(figures, sources), &message)) {
        return KROCliFail("verify", message);
    }
    if (!outputs.json.empty() &&
        !KROCliWriteText(outputs.json, KROVerifyJson(figures, sources), &message)) {
        return KROCliFail("verify", message);
    }
    if (!outputs.csv.empty() && !KROCliWriteText(outputs.csv, KROVerifyCsv(figures), &message)) {
        return KROCliFail("verify", message);
    }
    // The summary is printed only once every requested file is written. The stream depends on
    // outPath, so use KROCliSummaryStream rather than stdout directly.
    std::fprintf(KROCliSummaryStream(outPath), "%s\n", KROVerifySummary(figures).c_str());
    return figures.verdict > 0 ? kKroExitOk : kKroExitVerifyFailed;
}

bool KROReadVerifyPatches(const std::string& path, std::vector<KroFigurePatchStruct>* patches,
                          bool* nodeForm, std::string* message) {
    KroInputErrorStruct error;
    *nodeForm = KROMeasuredFileKind(path) == kKroMeasuredPlain;
    // `nodeForm` is set from the file's kind before the reading, so it has a value even when the
    // function returns false. `patches` is meaningful only after true.
    if (*nodeForm) {
        auto measured = std::make_unique<KroNodeSetStruct>();
        if (!KROInputReadNodeSet(path, measured.get(), &error)) {
            *message = KROInputErrorText(error);
            return false;
        }
        *patches = KROVerifyNodePatches(measured->node);
        return true;
    }
    std::vector<KroMeasuredPatchStruct> measured;
    // The second call runs only if the first succeeds, and both report through the same `error`,
    // so the text below fits whichever failed. The default luminance options are used, as this
    // function takes none from its caller.
    if (!KROReadMeasuredChart(path, KroLuminanceOptionsStruct(), &measured, &error) ||
        !KROChartVerifyPatchesOf(measured, path, patches, &error)) {
        *message = KROInputErrorText(error);
        return false;
    }
    return true;
}

// Bad input ends the run before any file is written. The relative luminance below is only a
// warning and the verification goes on.
int KROVerifyMeasuredChart(const std::string& goldenPath, const std::string& measuredPath,
                           const std::string& outPath, const KroLimitsStruct& criteria,
                           const KroVerifyOutputsStruct& outputs,
                           const KroLuminanceOptionsStruct& luminance) {
    std::string message;
    if (!KROVerifyCheckOutputs(goldenPath, measuredPath, outPath, outputs, &message)) {
        return KROCliFail("verify", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    std::vector<KroMeasuredPatchStruct> measured;
    KroInputErrorStruct error;
    bool relative = false;
    // The caller's options are const, so a copy is made to carry the address of the local flag.
    // KROReadMeasuredChart can then report that the luminances are relative. The flag must be read
    // after that call.
    KroLuminanceOptionsStruct options = luminance;
    options.relative = &relative;
    if (!KROInputReadGolden(goldenPath, golden.get(), &error) ||
        !KROReadMeasuredChart(measuredPath, options, &measured, &error)) {
        return KROCliFail("verify", KROInputErrorText(error));
    }
    if (relative) {
        std::fprintf(stderr,
                     "kro verify: warning: %s: XYZ normalised to white Y = 100 and no "
                     "LUMINANCE_XYZ_CDM2: the luminances shown are relative (white 100), not "
                     "cd/m2; give --white-luminance CDM2\n",
                     KROEscapedText(KROInputShownName(measuredPath)).c_str());
    }
    KroRepeatSummaryStruct repeats;
    // Snapping comes before averaging, so the repeats are averaged from the snapped patches. Both
    // steps record what they did in `repeats`, which is why the note is printed after the two of
    // them.
    if (!KROSnapToRealColours(measuredPath, &measured, &repeats.edgeNote, &error)) {
        return KROCliFail("verify", KROInputErrorText(error));
    }
    KROAverageRepeats(&measured, &repeats);
    KROCliNoteRepeats("verify", measuredPath, repeats);
    std::vector<KroFigurePatchStruct> patches;
    // The patches are built from the averaged chart. Building them earlier would let a repeated
    // colour enter the figures once per reading.
    if (!KROChartVerifyPatchesOf(measured, measuredPath, &patches, &error)) {
        return KROCliFail("verify", KROInputErrorText(error));
    }
    // One set of limits: the chart passes or fails.
    KroVerifyFiguresStruct figures;
    // The same limits are passed twice, so there is no second, looser grade for a chart. `patches`
    // is moved from and must not be read after this call.
    KROVerifyFiguresOf(golden.get(), std::move(patches), false, criteria, criteria, &figures);
    return KROVerifyWriteAll(figures, KROVerifySources(goldenPath, measuredPath, outputs), outPath,
                             outputs);
}
