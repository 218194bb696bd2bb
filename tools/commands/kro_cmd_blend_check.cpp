// kro blend-check: the tables a device blends between its calibrated white
// levels, checked at every level of a brightness ladder, and the fewest
// levels to calibrate (ops/kro_op_blend_check.h).
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "engine/kro_colour.h"
#include "engine/kro_panel.h"
#include "inputs/kro_fields.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_measured_chart.h"
#include "ops/kro_op_blend_check.h"
#include "panel/kro_brightness_panel.h"

namespace {

// LEVEL=FILE: a level above 0 and a file name.
bool KROLevelFileOf(const char* option, const std::string& text, double* level, std::string* path,
                    std::string* message) {
    // The first equals sign divides the text, so a file name may contain others: 100=a=b.csv is
    // level 100 and file a=b.csv.
    const size_t equals = text.find('=');
    // The tests run in order, so the level is looked at only after it has been parsed. Writing !(x
    // > 0) instead of x <= 0 also refuses NaN. The parser's own message is replaced by one that
    // shows the whole argument. `path` is left unset on failure.
    if (equals == std::string::npos || equals + 1 >= text.size() ||
        !KROParseDouble(option, text.substr(0, equals), level, message) || !(*level > 0.0)) {
        *message = std::string("--") + option + ": " + KROQuoted(text) +
                   " is not LEVEL=FILE (a white level in cd/m2 above 0, then a file)";
        return false;
    }
    *path = text.substr(equals + 1);
    return true;
}

// A list of levels above 0.
bool KROLevelsOf(const char* option, const std::string& text, std::vector<double>* levels,
                 std::string* message) {
    // Any default the caller put in the list is dropped. After a failure the list holds the levels
    // before the bad one and must not be used.
    levels->clear();
    for (const std::string& part : KROSplitCommas(text)) {
        double level = 0.0;
        // Infinity passes the test for being above 0, so it needs the separate isfinite; NaN fails
        // the first test already.
        if (!KROParseDouble(option, part, &level, message) || !(level > 0.0) ||
            !std::isfinite(level)) {
            *message = std::string("--") + option + ": " + KROQuoted(text) +
                       " is not a list of white levels in cd/m2, each above 0";
            return false;
        }
        levels->push_back(level);
    }
    return true;
}

// The xyY of XYZ, black (Y 0) at the white's chromaticity.
KroTripleStruct KROXyyOrBlack(const KroTripleStruct& xyz, const KroXyStruct& white) {
    const double sum = xyz.c0 + xyz.c1 + xyz.c2;
    // A sum of 0 would divide by zero below, and the negated form also catches NaN. Otherwise XYZ
    // 20, 40, 20 has the sum 80 and gives x 0.25, y 0.5 and Y 40.
    if (!(sum > 0.0)) {
        return {white.x, white.y, 0.0};
    }
    return {xyz.c0 / sum, xyz.c1 / sum, xyz.c1};
}

// Prints both the rows of the tables checked and those of the recommendation, so the two lists
// have the same columns. The widths in the heading and in the row format must be changed together.
void KROPrintRows(std::FILE* out, const std::vector<KroBlendCheckRowStruct>& rows) {
    std::fprintf(out, "  %8s  %-17s  %6s  %7s  %7s  %7s  %s\n", "level", "blend of", "weight",
                 "mean", "max", "white", "verdict");
    for (const KroBlendCheckRowStruct& r : rows) {
        char between[40];
        // Equal bounds mark a level shown through a single table, with no blend. Otherwise the
        // text names both neighbours, such as 100 .. 500. Two %g numbers and the dots fit well
        // within the 40 characters.
        if (r.lower == r.upper) {
            std::snprintf(between, sizeof between, "%g (its table)", r.lower);
        } else {
            std::snprintf(between, sizeof between, "%g .. %g", r.lower, r.upper);
        }
        // A verdict above 0 is a pass. Rows judged from a chart are marked as measured, so that
        // they are not taken for predictions.
        std::fprintf(out, "  %8g  %-17s  %6.3f  %7.3f  %7.3f  %7.3f  %s\n", r.level, between,
                     r.weight, r.summary.mean, r.summary.max, r.summary.white,
                     r.measured ? (r.verdict > 0 ? "pass (measured)" : "fail (measured)")
                                : (r.verdict > 0 ? "pass" : "fail"));
    }
}

std::string KROLevelList(const std::vector<double>& levels) {
    std::string text;
    for (double level : levels) {
        char one[32];
        // The text being empty tells the first level, which gets no comma: the levels 500 and 2
        // give "500, 2".
        std::snprintf(one, sizeof one, "%s%g", text.empty() ? "" : ", ", level);
        text += one;
    }
    return text;
}

}  // namespace

// The help repeats defaults that are set in the code below, such as the ladder's nine levels and
// the three levels needed for a recommendation, so change both together. The LEVEL=FILE options
// are marked as reading nothing because their value is no plain file name; the command splits it
// itself. Their last field makes them repeatable, and they are fetched with GetAll.
const KroCommandSpecStruct kKroBlendCheckSpec = {
    "blend-check",
    "Checks the tables a device blends between its calibrated white levels at\n"
    "every level of a brightness ladder, and recommends the fewest levels to\n"
    "calibrate so that every blend stays within the limits.\n"
    "The ladder: --panel brightness, the virtual panel whose tone and white\n"
    "point change with its brightness (the example panel with, from 500 to 2\n"
    "cd/m2, its native white moved by (+0.016, +0.014) in xy, its channels'\n"
    "gammas raised by 0.20, 0.28, 0.40 and its shoulders to a third, on a\n"
    "log scale of the level; its black 0.08 L / 450 + 0.0015 cd/m2), at each\n"
    "level of --levels (default 500,300,200,100,50,20,10,5,2): its 104 patches\n"
    "as measured there, and what it shows there. Or --measure LEVEL=FILE, once\n"
    "a level: the measurement sets of a panel at each level (any measurement\n"
    "file kro generate reads), what the panel shows there predicted by the\n"
    "engine's panel model of that set.\n"
    "The tables: --table LEVEL=FILE, once a level (two or more), or generated\n"
    "from the ladder's measurement at each level of --calibrate (default the\n"
    "highest and the lowest level), at the target white.\n"
    "At each level L of the ladder the device shows the blend of the tables of\n"
    "the calibrated levels A < L < B by the library's KROLutInterpolation (as\n"
    "kro blend: start A, end B, current L), the settings the levels in cd/m2\n"
    "(--weights luminance) or log2 of each level over the lowest (--weights\n"
    "log); a calibrated level shows its own table, a level beyond the\n"
    "calibrated ones the nearest table. That table is shown on the panel at\n"
    "L, every node, and verified against GOLDEN as kro verify does (CIEDE2000,\n"
    "golden luminances scaled to the white shown), pass or fail at --criteria\n"
    "(default 1,3,1).\n"
    "--measured LEVEL=FILE, once a level of the ladder: a chart measured on the\n"
    "panel at L through the table the device blends there (kro blend's table at\n"
    "L, shown by kro patches --chart verify --lut, read back as kro verify reads\n"
    "a chart: the white's drift taken out, repeats averaged); that level's\n"
    "figures and verdict are then the chart's as kro verify gives them, marked\n"
    "(measured), the prediction beside them in the JSON; the recommendation\n"
    "stays predicted.\n"
    "With three ladder levels or more the fewest levels of the ladder are\n"
    "searched (the highest and the lowest among them) whose blends keep every\n"
    "level within the limits; when even a table at every level leaves a\n"
    "level failing, those levels are named.\n"
    "--json J: kro_blend_check (1), weights, limits {mean, max, white},\n"
    "calibrated [{level}], levels [{level, lower, upper, weight, mean, max,\n"
    "max_node, white, verdict_level (2 pass, 0 fail), measured, and when\n"
    "measured predicted {mean, max, max_node, white, verdict_level}}],\n"
    "recommendation {made,\n"
    "found, levels [{level}], rows [as levels], failing [{level}]}.\n"
    "Exit status 0 when every level of the tables checked passes, 3 when one\n"
    "fails, 1 on bad input, 2 on a bad option.",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
        {"panel", "P", "brightness: the virtual panel of the ladder", false},
        {"levels", "L,L,...", "white levels of the ladder, cd/m2, with --panel", false},
        {"measure", "LEVEL=FILE", "a measurement set of the panel at that level (repeatable)",
         false, kKroReadsNothing, nullptr, true},
        {"table", "LEVEL=FILE", "a table calibrated at that level (repeatable)", false,
         kKroReadsNothing, nullptr, true},
        {"measured", "LEVEL=FILE",
         "a chart measured at that level through the table blended there (repeatable)", false,
         kKroReadsNothing, nullptr, true},
        {"calibrate", "L,L,...", "the levels to generate tables at (default the ends)", false},
        {"criteria", "AVG,MAX,WHITE", "CIEDE2000 limits (default 1,3,1)", false},
        {"weights", "W", "luminance (default) or log: the settings the blend is given", false},
        kKroTargetWhiteOption,
        {"json", "J", "the check as JSON, written to J", false},
    }};

namespace {

// The options that choose the ladder and the tables, which go together.
bool KROBlendCheckSourcesOk(const KroArgsStruct& args, KroCmdRunStruct* run) {
    // Comparing the two flags for equality refuses both cases at once: neither source given, and
    // both given. After this test, exactly one of --panel and --measure is present, which
    // KROCmdBlendCheck relies on when it picks the ladder.
    if (args.Has("panel") == args.Has("measure")) {
        return run->Fail("give the ladder as --panel brightness or as --measure LEVEL=FILE, one "
                         "of them",
                         kKroExitUsage);
    }
    if (args.Has("panel") && args.Get("panel") != kKroBrightnessPanelName) {
        return run->Fail("--panel: " + KROQuoted(args.Get("panel")) +
                             " is no panel of the ladder (brightness)",
                         kKroExitUsage);
    }
    // The levels of a measured ladder come from its LEVEL=FILE arguments, so a separate list would
    // have nothing to act on.
    if (args.Has("levels") && !args.Has("panel")) {
        return run->Fail("--levels goes with --panel", kKroExitUsage);
    }
    // --calibrate names levels whose tables are to be generated, while --table supplies finished
    // ones.
    if (args.Has("table") && args.Has("calibrate")) {
        return run->Fail("--table and --calibrate do not go together", kKroExitUsage);
    }
    return true;
}

// --target-white, --calibrate, --criteria and --weights into the input.
bool KROBlendCheckSettingsOf(const KroArgsStruct& args, KroBlendCheckInputStruct* input,
                             KroCmdRunStruct* run) {
    std::string message;
    // An absent --calibrate leaves input->calibrate as it was. The same holds for the limits and
    // the weights further down: only options that are given overwrite the input's defaults.
    if (!KROParseTargetWhite(args, &input->targetWhite, &message) ||
        (args.Has("calibrate") &&
         !KROLevelsOf("calibrate", args.Get("calibrate"), &input->calibrate, &message))) {
        return run->Fail(message, kKroExitUsage);
    }
    if (args.Has("criteria")) {
        std::vector<double> limits;
        // The three limits are indexed only after the parser has succeeded, as the list may be
        // shorter when it fails. Zero is accepted as a limit.
        if (!KROParseDoubleList("criteria", args.Get("criteria"), 3, &limits, &message) ||
            limits[0] < 0.0 || limits[1] < 0.0 || limits[2] < 0.0) {
            // An empty message means that the parsing succeeded and a negative limit was found, so
            // that text is supplied here. Otherwise the parser's message is passed on.
            return run->Fail(
                message.empty() ? "--criteria: the limits must not be negative" : message,
                kKroExitUsage);
        }
        input->limits = {limits[0], limits[1], limits[2]};
    }
    if (args.Has("weights")) {
        const std::string weights = args.Get("weights");
        if (weights != "luminance" && weights != "log") {
            return run->Fail("--weights: " + KROQuoted(weights) + " is neither luminance nor log",
                             kKroExitUsage);
        }
        input->weights = weights == "log" ? KroBlendWeights::kLog : KroBlendWeights::kLuminance;
    }
    return true;
}

// --panel brightness at each level of --levels.
bool KROBlendCheckPanelLadderOf(const KroArgsStruct& args, KroBlendCheckInputStruct* input,
                                KroCmdRunStruct* run) {
    std::string message;
    // Used when --levels is absent; KROLevelsOf clears it before it stores the levels given.
    std::vector<double> levels = {500, 300, 200, 100, 50, 20, 10, 5, 2};
    if (args.Has("levels") && !KROLevelsOf("levels", args.Get("levels"), &levels, &message)) {
        return run->Fail(message, kKroExitUsage);
    }
    // Each level gets a panel of its own, which supplies both the measurement for generating
    // tables and the colours shown when they are checked.
    for (double level : levels) {
        const KroVirtualPanelStruct panel = KROBrightnessPanelAt(level);
        KroBlendLevelStruct at;
        at.level = level;
        KROVirtualPanelMeasure(panel, &at.measure);
        // The panel is captured by value. The function is kept in the ladder and called after this
        // pass of the loop has ended, when a reference to `panel` would dangle.
        at.shownXyy = [panel](const KroCodeStruct& codes) {
            return KROVirtualPanelXyy(panel, codes);
        };
        input->ladder.push_back(at);
    }
    return true;
}

// --measure LEVEL=FILE: each level's measurement set, what the panel shows
// there the engine's panel model of it.
bool KROBlendCheckMeasuredLadderOf(const KroArgsStruct& args, const KroXyStruct& goldenWhite,
                                   KroBlendCheckInputStruct* input, KroCmdRunStruct* run) {
    std::string message;
    KroLuminanceOptionsStruct luminance;
    for (const std::string& given : args.GetAll("measure")) {
        double level = 0.0;
        std::string path;
        if (!KROLevelFileOf("measure", given, &level, &path, &message)) {
            return run->Fail(message, kKroExitUsage);
        }
        // The level is filled on the heap and then copied into the ladder, so this object lasts
        // for one pass only.
        auto at = std::make_shared<KroBlendLevelStruct>();
        at->level = level;
        if (!run->ReadMeasurement(path, luminance, &at->measure)) {
            return false;
        }
        // The gamma is estimated once for each level from the set just read and is then reused for
        // every colour predicted there.
        KroTripleStruct gamma;
        KROEstimateGamma(&at->measure, &gamma);
        // The closure gets its own copy of the measurement. Capturing `at` by reference would
        // leave it pointing to an object released at the end of the pass.
        const KroMeasureStruct measure = at->measure;
        at->shownXyy = [measure, gamma, goldenWhite](const KroCodeStruct& codes) {
            const KroTripleStruct q = {static_cast<double>(codes.c0),
                                       static_cast<double>(codes.c1),
                                       static_cast<double>(codes.c2)};
            KroTripleStruct xyz;
            KROPredictXyz(&measure, &q, &gamma, &xyz);
            // A prediction with no light has no chromaticity of its own, so it takes that of the
            // golden white, with Y 0.
            return KROXyyOrBlack(xyz, goldenWhite);
        };
        input->ladder.push_back(*at);
    }
    return true;
}

// --table LEVEL=FILE: the tables given.
bool KROBlendCheckTablesOf(const KroArgsStruct& args, KroBlendCheckInputStruct* input,
                           KroCmdRunStruct* run) {
    std::string message;
    // Without --table the loop does not run and input->tables stays empty; the tables are then
    // generated from the ladder's measurements.
    for (const std::string& given : args.GetAll("table")) {
        KroBlendTableStruct table;
        std::string path;
        if (!KROLevelFileOf("table", given, &table.level, &path, &message)) {
            return run->Fail(message, kKroExitUsage);
        }
        // The table is held by a shared pointer, so the copy pushed into the input refers to the
        // same codes and does not duplicate them.
        table.lut = std::make_shared<KroLutStruct>();
        if (!run->ReadLut(path, table.lut.get())) {
            return false;
        }
        input->tables.push_back(table);
    }
    return true;
}

// --measured LEVEL=FILE: a chart at a level of the ladder, one a level.
bool KROBlendCheckChartsOf(const KroArgsStruct& args, KroBlendCheckInputStruct* input,
                           KroCmdRunStruct* run) {
    // The charts are attached to levels that exist already, so this must run after the ladder has
    // been built.
    std::string message;
    for (const std::string& given : args.GetAll("measured")) {
        double level = 0.0;
        std::string path;
        if (!KROLevelFileOf("measured", given, &level, &path, &message)) {
            return run->Fail(message, kKroExitUsage);
        }
        KroBlendLevelStruct* at = nullptr;
        for (KroBlendLevelStruct& candidate : input->ladder) {
            // The tolerance is relative, as the two levels were parsed from separate texts. At 100
            // cd/m2 it is 1e-7, so 100.00000001 matches and 100.001 does not.
            if (std::fabs(candidate.level - level) <= 1e-9 * level) {
                at = &candidate;
            }
        }
        // A chart that is not empty shows that an earlier --measured took this level. A second one
        // is refused rather than replacing the first.
        if (at == nullptr || !at->measuredChart.empty()) {
            return run->Fail("--measured: " + KROQuoted(given) +
                                 (at == nullptr ? ": the level is not on the ladder"
                                                : ": the level has a chart already"),
                             kKroExitUsage);
        }
        KroInputErrorStruct error;
        // The chart is read straight into the ladder's entry. `at` points into input->ladder, so
        // nothing may be added to the ladder while it is in use.
        if (!KROReadMeasuredChart(path, KroLuminanceOptionsStruct(), &at->measuredChart,
                                  &error)) {
            return run->Fail(KROInputErrorText(error));
        }
        at->measuredName = path;
    }
    return true;
}

// The check on stdout: the levels, then the recommendation.
void KROBlendCheckPrint(std::FILE* out, const KroBlendCheckInputStruct& input,
                        const KroBlendCheckResultStruct& result) {
    const KroLimitsStruct& l = input.limits;
    std::fprintf(out, "blend-check: %zu levels, tables at %s, weights by %s, limits %g, %g, %g\n",
                 result.rows.size(), KROLevelList(result.calibrated).c_str(),
                 input.weights == KroBlendWeights::kLog ? "log luminance" : "luminance", l.mean,
                 l.max, l.white);
    KROPrintRows(out, result.rows);
    // There are three outcomes: a set of levels was found, the search found none, or no search was
    // made. In the last case nothing follows the rows.
    if (result.recommended && result.found) {
        std::fprintf(out, "recommended levels: %s (%zu tables): every level within the limits\n",
                     KROLevelList(result.recommendedLevels).c_str(),
                     result.recommendedLevels.size());
        KROPrintRows(out, result.recommendedRows);
    } else if (result.recommended) {
        // The verb agrees with the count: one failing level prints "2 fails", two print "5, 2
        // fail".
        std::fprintf(out,
                     "no set of levels keeps every level within the limits: %s fail%s even "
                     "with a table of their own\n",
                     KROLevelList(result.failing).c_str(), result.failing.size() == 1 ? "s" : "");
    }
}

}  // namespace

// Settles the options first, then reads the golden set, the ladder, the tables and the charts, and
// only then runs the check. Each helper returns false after storing its failure in `run`, so every
// early exit returns run.status.
int KROCmdBlendCheck(const KroArgsStruct& args) {
    KroBlendCheckInputStruct input;
    KroCmdRunStruct run = {"blend-check"};
    if (!KROBlendCheckSourcesOk(args, &run) || !KROBlendCheckSettingsOf(args, &input, &run)) {
        return run.status;
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    if (args.Has("json") &&
        !run.CheckOutput("json", args.Get("json"), {{"golden", args.Get("golden")}})) {
        return run.status;
    }
    if (!run.ReadGolden(args.Get("golden"), golden.get())) {
        return run.status;
    }
    // The input keeps a plain pointer, so `golden` must stay alive until KROOpBlendCheck has
    // returned.
    input.golden = golden.get();
    // The node holds xyY, so its first two values are the chromaticity that black takes in a
    // measured ladder.
    const KroTripleStruct& goldenWhiteXyy = golden->node[kKroWhiteNode];
    const KroXyStruct goldenWhite = {goldenWhiteXyy.c0, goldenWhiteXyy.c1};
    const bool ladderRead = args.Has("panel")
                                ? KROBlendCheckPanelLadderOf(args, &input, &run)
                                : KROBlendCheckMeasuredLadderOf(args, goldenWhite, &input, &run);
    // The order matters because KROBlendCheckChartsOf looks up its levels in the finished ladder.
    if (!ladderRead || !KROBlendCheckTablesOf(args, &input, &run) ||
        !KROBlendCheckChartsOf(args, &input, &run)) {
        return run.status;
    }
    // The highest and the lowest level always belong to the set searched for, so a ladder of two
    // would leave nothing to choose.
    input.recommend = input.ladder.size() >= 3;
    KroBlendCheckResultStruct result;
    if (!KROOpBlendCheck(input, &result)) {
        return KROCmdOpFailed("blend-check", result.op);
    }
    KROCmdPrintNotes("blend-check", result.op);
    // The JSON is written before the rows are printed, so a failed write ends the command without
    // a result on standard output.
    if (args.Has("json") && !run.WriteText(args.Get("json"), KRORecordJson(result.record))) {
        return run.status;
    }
    KROBlendCheckPrint(stdout, input, result);
    // The status follows the tables that were checked, not the recommendation: a run that finds a
    // better set of levels still reports failure when one of its rows fails.
    return result.allPass ? kKroExitOk : kKroExitVerifyFailed;
}
