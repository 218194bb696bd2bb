// kro verify: measured colours of a corrected panel against the golden set.
#include <sys/stat.h>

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
#include "inputs/kro_golden_levels.h"
#include "inputs/kro_luminance.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_sets.h"
#include "ops/kro_op_verify.h"

namespace {

// The measured file, read once: its kind, and the 4913 nodes of a plain
// file (made absolute by the white luminance when given) or a chart's
// patches and CGATS keywords, into the verification's input.
bool KROReadVerifyMeasured(const std::string& path, const KroLuminanceOptionsStruct& luminance,
                           KroVerifyInputStruct* input, KroInputErrorStruct* error) {
    KroMeasuredFileStruct measured;
    // A copy, because the caller's options are constant and one field has to point at this
    // verification's input.
    KroLuminanceOptionsStruct options = luminance;
    // The reader reports through this pointer, straight into the input. It must therefore be set
    // before the call below.
    options.relative = &input->relative;
    // The first read decides between the two forms; a file that cannot be read leaves `error` set
    // for the caller to print.
    if (!KROReadMeasuredFile(path, options, &measured, error)) {
        return false;
    }
    input->nodeForm = measured.kind == kKroMeasuredPlain;
    if (input->nodeForm) {
        // The plain form is read again by the node reader, which fills the 4913 nodes in order.
        // The object is a temporary on the heap, and its values are copied into the input further
        // down.
        auto nodes = std::make_unique<KroNodeSetStruct>();
        if (!KROInputReadNodeSet(path, nodes.get(), error)) {
            return false;
        }
        // Scaling is done here for the plain form only, since the node reader above takes no
        // luminance options. A chart had them in KROReadMeasuredFile, so doing this for both would
        // treat a chart twice.
        if (luminance.hasWhiteLuminance) {
            KROApplyWhiteLuminance(luminance.whiteLuminance, nodes->node, kKroNodeCount);
        }
        // Copies the nodes after the scaling, so the input holds the absolute values. `nodes` is
        // released at the end of this block.
        input->nodes.assign(nodes->node, nodes->node + kKroNodeCount);
    }
    // The patches are moved, not copied, since a chart may hold up to 100000 of them.
    // `measured.patches` must not be used after this line.
    input->chart = std::move(measured.patches);
    // The path is kept twice, once for the verification itself and once among the sources.
    input->measuredName = path;
    input->sources.measure = path;
    // Moved out like the patches; `measured` is not used again afterwards.
    input->sources.instrument = std::move(measured.keywords);
    return true;
}

// The metric of the verdict: --metric when given, else itp for an HDR
// golden set (its levels file beside it, of this very set) and de2000 for
// any other. The levels are read when the file is there: a levels file
// that cannot be read or belongs to another set is named in a warning and
// the set taken as SDR. False with the message when --metric names none.
void KROVerifyMetricOf(const KroArgsStruct& args, const std::string& goldenPath,
                       const KroGoldenStruct& golden, KroVerifyInputStruct* input,
                       std::vector<std::string>* warnings) {
    // Turned on in one place only, when the levels file was read and its hash matches. Each other
    // path leaves the set taken as SDR.
    bool hdr = false;
    const std::string levelsPath = KROGoldenLevelsPath(goldenPath);
    KroGoldenLevelsStruct levels;
    KroInputErrorStruct error;
    struct stat info;
    // A missing levels file is the normal case for an SDR set and gives no warning. The same holds
    // for a path that is not a regular file, such as a directory.
    if (stat(levelsPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // Trouble with the levels gives a warning and not an error, so the verification goes on
        // with the CIEDE2000 metric unless --metric says otherwise.
        if (!KROReadGoldenLevels(levelsPath, &levels, &error)) {
            warnings->push_back(KROInputErrorText(error) + "; the golden set taken as SDR");
        } else if (levels.goldenHash != KROGoldenSetHash(golden)) {
            // The hash is taken from the golden values just read, so a levels file left beside a
            // golden set that was since replaced is noticed, even though its name still fits.
            warnings->push_back(KROEscapedText(levelsPath) +
                                ": the levels of another golden set (its hash is not " +
                                KROEscapedText(goldenPath) + "'s); the golden set taken as SDR");
        } else {
            hdr = true;
            // Recorded whenever the levels match, even if --metric de2000 then overrides the
            // choice of metric.
            input->goldenLevels = KROGoldenLevelsDescription(levels);
        }
    }
    input->metric = hdr ? kKroMetricItp : kKroMetricDe2000;
    // The option wins over what was found beside the golden set, but the warnings above are still
    // given. Any text other than "itp" would mean de2000 here, so KROCmdVerify must refuse other
    // names before calling.
    if (args.Has("metric")) {
        input->metric = args.Get("metric") == "itp" ? kKroMetricItp : kKroMetricDe2000;
    }
}

}  // namespace

// The field names in this text describe the JSON and CSV that users parse, so a change to those
// outputs has to be made here too. --label is the one option marked repeatable, which is why the
// command reads it with GetAll.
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
    "header row (r,g,b codes and x,y,Y or X,Y,Z), of at most 100000 patches\n"
    "(a larger file is refused before it is parsed). It must hold white (4095,\n"
    "4095, 4095). A patch at a node's codes is compared with the node's golden\n"
    "target; between nodes with the tetrahedral interpolation of the golden XYZ\n"
    "of its cell (exact where the golden set is linear within the cell; near\n"
    "black on a gamma-2.2 set up to about 2 off, so the verification chart holds\n"
    "nodes only). The chart passes when the average, the maximum and the white's\n"
    "difference are within the criteria (default the recommended limits).\n"
    "The page shows beside the verdict: black and white levels (cd/m2) and the\n"
    "contrast ratio, the black's difference apart (named when the panel's black\n"
    "level alone keeps it from its target); the grayscale balance (the gray\n"
    "patches whose target is at least 10 % of white: largest du'v' and largest\n"
    "CIEDE2000, limits 0.004 and 2 recommended, 0.006 and 3 nominal; shown\n"
    "beside the verdict, not part of it); per patch target and measured\n"
    "L*a*b* and the CIEDE2000 terms dL = dL'/SL, dC = dC'/SC, dH = dH'/SH\n"
    "(their squares and the rotation term add up to dE2000 squared), and a\n"
    "flag where the target lies outside the gamut of the measured primaries\n"
    "(by more than 0.002 in u'v'), named under the verdict when failures are\n"
    "gamut-limited; the measured file's CGATS keywords (ORIGINATOR, CREATED,\n"
    "INSTRUMENT, DISPLAY, ...), the labels of --label, the tool's version and\n"
    "the files' names.\n"
    "--json J: one object, field names stable: kro_verify (1), tool, version,\n"
    "golden, measured, form (nodes|chart), labels {KEY: VALUE}, instrument\n"
    "{KEYWORD: value}, white {x, y, Y}, scale, summary {count, mean, p95, max,\n"
    "max_patch, max_node, white, gray_mean, verdict, verdict_level (2, 1, 0),\n"
    "line}, criteria {recommended, nominal: {mean, max, white}, single_limits}\n"
    "(the limits the page shows: single_limits true when the verdict is taken\n"
    "at the recommended limits alone, as a chart's is, nominal then where the\n"
    "set stands against the nominal limits, null for limits of --criteria),\n"
    "black_white\n"
    "{black_Y, white_Y, target_black_Y, contrast, black_dE2000, black_limited},\n"
    "gray_balance {level, count, max_delta_uv, max_delta_uv_patch, max_dE2000,\n"
    "max_dE2000_patch, verdict_level, recommended, nominal}, gamut {known,\n"
    "outside, failing, outside_failing}, patches [...]. Patch fields (also the\n"
    "CSV header of --csv C, one row a patch in the set's order): patch (1-based),\n"
    "node (-1 between nodes), r, g, b, target_x, target_y, target_Y,\n"
    "measured_x, measured_y, measured_Y, target_L, target_a, target_b,\n"
    "measured_L, measured_a, measured_b, dE2000, dL, dC, dH, delta_uv,\n"
    "outside_gamut (0|1). Luminances in cd/m2; numbers to 17 digits; a figure\n"
    "that is none (x, y and delta_uv of a colour of Y 0) is null, empty in CSV.\n"
    "The field metric {name (de2000|itp), limits {mean, max, white}} says what\n"
    "the verdict is taken on; with itp also mean, p95, max, max_patch, max_node,\n"
    "white, gray_mean, verdict_level (1, 0), dE2000_verdict_level (2, 1, 0: the\n"
    "CIEDE2000 figures' own verdict at their recommended and nominal limits,\n"
    "beside it) and golden_levels (the HDR golden set's levels), and each\n"
    "patch (JSON and CSV) a last field dE_ITP. Then gamut_figures {known,\n"
    "primaries {red, green, blue: {panel_x, panel_y, target_x, target_y}},\n"
    "panel {srgb, display_p3, bt2020, target: {coverage_uv, coverage_xy,\n"
    "relative_size_uv, relative_size_xy}}, target {srgb, display_p3, bt2020},\n"
    "volume {space (cielab|itp), panel, target, ratio}}: the measured\n"
    "primaries' triangle against each reference and the target's (coverage:\n"
    "the intersection's area over the reference's; relative size: the areas'\n"
    "ratio), the gamut volumes of the panel (measured primaries, white and\n"
    "black) and of the target in CIELAB against the CIELAB white above, or in\n"
    "ITP units with the metric itp; and gray_steps [{level, patch, target_Y,\n"
    "measured_Y, target_cct, measured_cct, measured_duv,\n"
    "delta_uv_from_white}], each gray step's CCT (Robertson), Duv and distance\n"
    "in u'v' from the golden white. A chart's JSON ends with white_drift\n"
    "{readings, corrected, mean_Y, change_percent, spread_percent, fit}: with\n"
    "white read more than once (the verification chart reads it at its start,\n"
    "middle and end), a straight line of the white's Y fitted in reading\n"
    "order (least squares), every reading scaled by the mean of the white\n"
    "readings over the line at its row (X, Y, Z together), so the chart is at\n"
    "the mean of its white readings; change_percent is the line's change from\n"
    "the first row to the last, spread_percent the readings' range, both in\n"
    "percent of that mean (0 when not corrected). A chart that reads white\n"
    "once is taken as read.\n"
    "HDR: --metric itp takes the verdict on dE_ITP of ITU-R BT.2124: XYZ (cd/m2,\n"
    "the golden luminances scaled to the measured white, so the measured file\n"
    "must be absolute) to linear BT.2020 RGB, LMS, the inverse PQ EOTF, ICtCp of\n"
    "ITU-R BT.2100, and 720 sqrt(dI^2 + (dCt / 2)^2 + dCp^2), no chromatic\n"
    "adaptation (the golden white is taken as it is; D65 for kro golden's HDR\n"
    "sets). One dE_ITP is about one just-noticeable difference (BT.2124); the\n"
    "default limits are average <= 5, maximum <= 15, white <= 1, pass or fail:\n"
    "on calibrated panels dE_ITP runs about 5 times CIEDE2000 in the average and\n"
    "the maximum (absolute luminance weighs dark colours more than CIELAB\n"
    "relative to the white) and about equal at white, so these stand where the\n"
    "CIEDE2000 limits 1, 3, 1 stand; --criteria gives others. The CIEDE2000 figures are shown\n"
    "beside it with their own verdict. The default metric is itp when GOLDEN is\n"
    "an HDR golden set of kro golden --transfer pq|hlg (its levels file\n"
    "GOLDEN.levels beside it, written for this very set: its hash matches),\n"
    "else de2000.",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
        {"measured", "V", "measured xyY of every node (4913 lines x,y,Y), or a measured chart",
         true, kKroReadsFile},
        {"out", "R", "HTML report written", true},
        {"criteria", "AVG,MAX,WHITE",
         "limits of the metric (default CIEDE2000 1,3,1 with 1.5,4,2; dE_ITP 5,15,1)", false},
        {"metric", "M", "de2000 or itp (default itp for an HDR golden set, else de2000)",
         false},
        KROWhiteLuminanceOptionSaying(
            "white's luminance (above 0.5, up to 1000000 cd/m2) of values normalised to white "
            "Y = 100 (a chart without "
            "LUMINANCE_XYZ_CDM2, a CSV chart, the plain node file)"),
        {"json", "J", "the verification as JSON, written to J (fields below)", false},
        {"csv", "C", "every patch as CSV, written to C (the patch fields below)", false},
        {"label", "KEY=VALUE", "a label of the panel or run for the page and the JSON (repeatable)",
         false, kKroReadsNothing, nullptr, true},
    }};

// Options are parsed first, then files are checked, then read; the metric is chosen once the
// golden set is known. The operation builds the page, JSON and CSV as texts, and only then is
// anything written.
int KROCmdVerify(const KroArgsStruct& args) {
    if (!KROColourAvailable()) {
        return KROCliFail("verify", "this kro was built without LittleCMS 2: no reports");
    }
    std::string message;
    KroVerifyInputStruct input;
    // Whether limits were given is kept apart from their values, because the operation has to tell
    // limits of --criteria from the defaults.
    input.criteriaGiven = args.Has("criteria");
    if (input.criteriaGiven && !KROParseCriteria(args.Get("criteria"), &input.criteria, &message)) {
        return KROCliFail("verify", message, kKroExitUsage);
    }
    // An unknown metric is refused here with the usage status, before any file is read.
    // KROVerifyMetricOf relies on this and has no failure of its own.
    if (args.Has("metric") && args.Get("metric") != "de2000" && args.Get("metric") != "itp") {
        return KROCliFail("verify", "--metric: '" + args.Get("metric") +
                                        "' is neither de2000 nor itp",
                          kKroExitUsage);
    }
    // All --label values are parsed together, and the first bad one ends the command with the
    // message in `message`.
    if (!KROParseLabels(args.GetAll("label"), &input.sources.labels, &message)) {
        return KROCliFail("verify", message, kKroExitUsage);
    }
    // An option present with an empty value would otherwise count as given and reach the writer
    // without a file name.
    for (const char* option : {"json", "csv"}) {
        if (args.Has(option) && args.Get(option).empty()) {
            return KROCliFail("verify", std::string("--") + option + " needs a file name",
                              kKroExitUsage);
        }
    }
    const std::string goldenPath = args.Get("golden");
    const std::string measuredPath = args.Get("measured");
    const std::string outPath = args.Get("out");
    KroLuminanceOptionsStruct luminance;
    // The null pointer says that this command takes no target white; the report command passes a
    // place for it.
    if (!KROParseMeasurementOptions(args, nullptr, &luminance, &message)) {
        return KROCliFail("verify", message, kKroExitUsage);
    }
    // The list holds only the outputs asked for. With --out r.html --csv r.html it has two
    // entries, and the check refuses the second as the same file as --out.
    std::vector<KroCliInputStruct> outputs = {{"out", outPath}};
    for (const char* option : {"json", "csv"}) {
        if (args.Has(option)) {
            outputs.push_back({option, args.Get(option)});
        }
    }
    // Runs before either input is opened. Beyond inputs, it also compares the outputs with each
    // other, since up to three files are written one after the other and a later one could replace
    // an earlier one.
    if (!KROCheckCommandFiles({{"golden", goldenPath}, {"measured", measuredPath}}, outputs,
                              &message)) {
        return KROCliFail("verify", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    KroInputErrorStruct error;
    // The golden set is read first, so when both files are bad the message is about the golden
    // set.
    if (!KROInputReadGolden(goldenPath, golden.get(), &error) ||
        !KROReadVerifyMeasured(measuredPath, luminance, &input, &error)) {
        return KROCliFail("verify", KROInputErrorText(error));
    }
    std::vector<std::string> levelsWarnings;
    // Has to follow the golden read, as it compares the hash of the set in memory with the one in
    // the levels file.
    KROVerifyMetricOf(args, goldenPath, *golden, &input, &levelsWarnings);
    // These warnings are printed here and are not among the operation's notes, so they appear even
    // when the operation fails afterwards.
    for (const std::string& warning : levelsWarnings) {
        std::fprintf(stderr, "kro verify: warning: %s\n", warning.c_str());
    }
    if (input.metric == kKroMetricItp) {
        // --criteria are the limits of the metric in force.
        if (input.criteriaGiven) {
            // Up to here --criteria sits in `criteria` whatever the metric, because the options
            // were parsed before the metric was known. With metric itp and --criteria 4,12,1, the
            // limits 4, 12, 1 move to `itpLimits`.
            input.itpLimits = input.criteria;
        }
        // The CIEDE2000 figures are still judged beside dE_ITP, at their own default limits.
        // Without this reset they would be held to limits meant for the other metric; clearing the
        // flag marks them as defaults again.
        input.criteria = kKroLimitsRecommended;
        input.criteriaGiven = false;
    }
    // The input only borrows the golden set, so `golden` must live until KROOpVerify has returned.
    input.golden = golden.get();
    input.sources.golden = goldenPath;
    input.sources.version = KROToolVersion();
    input.page = true;
    // Either file switches this on, while the patch records of the next line are asked for by
    // --json alone. With --csv only, `files` is true and `patchRecords` false.
    input.files = args.Has("json") || args.Has("csv");
    input.patchRecords = args.Has("json");
    auto result = std::make_unique<KroVerifyResultStruct>();
    // False means that the verification could not be made. A panel that misses its limits is no
    // failure here: it comes back true, with `passed` false.
    if (!KROOpVerify(input, result.get())) {
        return KROCmdOpFailed("verify", result->result);
    }
    // Printed before the writes, so the notes are seen even when an output cannot be written.
    KROCmdPrintNotes("verify", result->result);
    // The page, the JSON and the CSV are written in this order, and the first failure stops the
    // rest. Files already written stay: if the JSON fails, the page is there and the CSV is not.
    if (!KROCliWriteText(outPath, result->page, &message) ||
        (args.Has("json") && !KROCliWriteText(args.Get("json"), result->json, &message)) ||
        (args.Has("csv") && !KROCliWriteText(args.Get("csv"), result->csv, &message))) {
        return KROCliFail("verify", message);
    }
    // Printed once all requested files are written. The stream is chosen by the path of --out.
    std::fprintf(KROCliSummaryStream(outPath), "%s\n", result->figures.line.c_str());
    // Scripts can tell a panel outside its limits from bad input by this status. By this point the
    // report and other files are written in both cases.
    return result->passed ? kKroExitOk : kKroExitVerifyFailed;
}
