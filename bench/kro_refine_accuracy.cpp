// Accuracy of the closed refinement loop on the built-in virtual panels,
// beside ArgyllCMS given the same readings, on a still bench and under the
// bench's disturbances.
//
// For every panel, instrument (exact readings, then 0.1 % with a floor of
// 0.003 cd/m2 and 0.3 % with 0.01 cd/m2) and seed: the loop of
// KRORunRefineLoopOn with the tool's default options (the 104 patches, the
// generated table, then the refinement chart read through each table and
// the table refined from every reading so far, pass after pass), every
// reading through the simulated instrument, and beside it the one-pass
// refinement (the first table refined from the 104 patches alone) where the
// refinement takes it. Every table is shown on the noise-free panel and
// judged over all 4913 nodes against the ideal golden set (CIEDE2000 as
// kro verify computes it: mean, gray-axis mean, max, white).
//
// The same loops again on a disturbed bench (KroBenchDisturbanceStruct):
// warm-up (2.5 % brighter from pass 2 on), warm-up-early (2.5 % brighter
// from pass 1 on, after the 104 patches), drift (0 to 2.5 % within every
// chart, in reading order), outlier (one white repeat of every refinement
// chart 5 % off), and on request warming (2.5 % brighter at every pass),
// each against the still loop of the same seed (the same instrument
// draws).
//
// ArgyllCMS gets the still loop's readings (with --argyll-benches yes, the
// disturbed loops' too) at the same count: the first N
// readings the loop took (by default N of the last pass; --argyll-at all:
// every table's count) as a .ti3 file; colprof makes a display profile of
// them (shaper/matrix -as, and a cLUT, -al by default: Lab, colprof's own
// default) with -r set to the instrument's deviation; collink links the
// golden set's display to it (-G -iaw: absolute colorimetric, scaled to fit
// the white); the link looked up at every node's codes (xicclu) is a table,
// shown on the same panel and judged the same way. "ArgyllCMS's best" of a
// run is each figure the lower of the two pipelines. The golden set's display profile
// is colprof -aG of its exact colours at the nodes, its tone curves then
// written exactly (4096-entry tables, through LittleCMS) in place of
// colprof's 8.8 gamma.
//
//   kro_refine_accuracy [--quick] [--panels A,B] [--seeds N] [--passes N]
//                       [--levels exact,0.1,0.3] [--argyll none|sm|all]
//                       [--argyll-at last|all] [--argyll-benches yes|no]
//                       [--clut l|x|X]
//                       [--quality l|m|h] [--sm-quality l|m|h]
//                       [--benches still,warm-up,warm-up-early,warming,drift,outlier]
//                       [--bench-panels A,B] [--golden srgb|p3] [--jobs N]
//                       [--work DIR]
//
// The panels by default: every built-in one and golden-display, the golden
// set's own display as a virtual panel (a pure matrix display, where a
// shaper/matrix profile is exact); the disturbed benches on the same
// panels (--bench-panels). --golden p3: the golden set of P3 primaries
// (gamma 2.2, the default target white) in place of the bundled sRGB one,
// golden-display then a P3 display. --quick: the panels example, low-gamma,
// drive-chroma, power-limit, crosstalk and narrow-gamut, one seed, exact
// and 0.1 %, the shaper/matrix pipeline only, the disturbances on example
// (any option after --quick overrides it). Prints markdown tables on
// standard output (the mean over the seeds, the disturbed benches, every
// run) and the goal checks as PASS / FAIL lines; progress on standard
// error.
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "colour/kro_lcms.h"
#include "colour/kro_primaries.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "interchange/kro_charts.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_instrument.h"
#include "panel/kro_refine_loop.h"
#include "panel/kro_virtual_panel.h"
#include "refine/kro_refine_chart.h"

namespace {

struct LevelStruct {
    const char* name;  // as given to --levels
    KroInstrumentStruct instrument;
};

const LevelStruct kLevels[] = {
    {"exact", {0.0, 0.0, 1}},
    {"0.1", kKroInstrumentGood},
    {"0.3", kKroInstrumentFast},
};
constexpr int32_t kLevelCount = 3;

// The limits of white and max after two passes per noise level (the exact
// readings take the 0.1 % ones).
struct LimitStruct {
    double white;
    double max;
};
const LimitStruct kLimits[kLevelCount] = {{0.15, 1.0}, {0.15, 1.0}, {0.30, 1.5}};

// How much worse than the first table a pass may end (mean, max, white),
// and a pass 2 than pass 1.
constexpr double kWorseBy = 0.01;

struct OptionsStruct {
    std::vector<std::string> panels;
    std::vector<std::string> benchPanels;  // empty: the panels
    std::vector<std::string> benches = {"still", "warm-up", "warm-up-early", "drift", "outlier"};
    int32_t seeds = 3;
    int32_t passes = 2;
    std::vector<int32_t> levels = {0, 1, 2};
    std::string argyll = "all";  // none, sm (shaper/matrix only) or all
    bool argyllAtAll = false;
    bool argyllBenches = false;  // ArgyllCMS on the disturbed benches' readings too
    std::string clut = "l";
    std::string quality = "m";    // the cLUT's colprof and collink -q
    std::string smQuality = "m";  // the shaper/matrix's
    int32_t jobs = 4;
    std::string work;
    std::string golden = "srgb";  // the golden display's primaries: srgb or p3
    bool summaries = false;       // each refine's summary line after the tables
};

// The ArgyllCMS pipelines: colprof's algorithm.
struct PipelineStruct {
    std::string name;
    std::string algorithm;
    std::string quality;
};

struct RunStruct {
    int32_t panel;
    int32_t level;
    int32_t bench;  // index into OptionsStruct::benches
    uint64_t seed;
    KroLoopResultStruct loop;
    bool ok = false;
    // [pipeline][k]: ArgyllCMS at the count of table k (still runs only);
    // run when asked[k], failed when message is not empty.
    std::vector<bool> asked;
    std::vector<std::vector<KroSummaryStruct>> argyll;
    std::vector<std::vector<std::string>> argyllMessage;
};

struct JobStruct {
    size_t run;
    size_t pipeline;
    size_t table;
    std::string dir;
};

bool Have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Runs a shell command, its output to `log`; true on status 0.
bool Run(const std::string& command, const std::string& log) {
    return std::system((command + " >'" + log + "' 2>&1").c_str()) == 0;
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// The readings as an instrument's .ti3 file.
bool WriteReadings(const std::vector<KroLoopReadingStruct>& readings, size_t count,
                   const std::string& path) {
    std::vector<KroChartPatchStruct> chart;
    std::vector<KroTripleStruct> xyz;
    for (size_t i = 0; i < count; ++i) {
        chart.push_back({readings[i].codes, "reading"});
        xyz.push_back(readings[i].xyz);
    }
    std::string text;
    std::string message;
    return KROChartTi3Text(chart, xyz, "kro_refine_accuracy readings", &text, &message) &&
           WriteFile(path, text);
}

// The nodes' input codes in 0..1, one line each, for xicclu.
std::string NodeLookupText() {
    std::string text;
    char line[96];
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct c = KRONodeCodes(i);
        std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", c.c0 / 4095.0, c.c1 / 4095.0,
                      c.c2 / 4095.0);
        text += line;
    }
    return text;
}

// A code of a link's output in 0..1: nearest, within 0..4095.
int32_t CodeOf(double v) {
    const double scaled = v * 4095.0 + 0.5;
    if (!(scaled > 0.0)) {
        return 0;
    }
    if (scaled >= 4095.0) {
        return 4095;
    }
    return static_cast<int32_t>(scaled);
}

// The table of a link looked up at every node (xicclu's output).
bool ReadLinkTable(const std::string& path, KroLutStruct* lut) {
    std::ifstream in(path);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        double v[3];
        if (!(in >> v[0] >> v[1] >> v[2])) {
            return false;
        }
        lut->node[i] = {CodeOf(v[0]), CodeOf(v[1]), CodeOf(v[2])};
    }
    return true;
}

// The golden set's display as a profile: colprof -aG of its exact colours
// at the nodes, then its tone curves replaced by exact tables.
bool MakeTargetProfile(const KroIdealDisplayStruct& display, const std::string& work,
                       std::string* message) {
    std::vector<KroChartPatchStruct> chart;
    std::vector<KroTripleStruct> xyz;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        chart.push_back({KRONodeCodes(i), "node"});
        xyz.push_back(KROXyzOfXyy(KROIdealDisplayXyy(display, KRONodeCodes(i))));
    }
    std::string text;
    if (!KROChartTi3Text(chart, xyz, "the golden set's display", &text, message) ||
        !WriteFile(work + "/target.ti3", text)) {
        *message = "cannot write " + work + "/target.ti3";
        return false;
    }
    if (!Run("colprof -qh -aG -D target " + Quote(work + "/target"), work + "/target.log")) {
        *message = "colprof of the golden set's display failed (" + work + "/target.log)";
        return false;
    }
    cmsHPROFILE profile = cmsOpenProfileFromFile((work + "/target.icc").c_str(), "r");
    if (profile == nullptr) {
        *message = "cannot open " + work + "/target.icc";
        return false;
    }
    // The ideal display's curve, v^2.2, at the 4096 codes.
    std::vector<cmsUInt16Number> table(4096);
    for (int32_t i = 0; i < 4096; ++i) {
        table[static_cast<size_t>(i)] =
            static_cast<cmsUInt16Number>(std::pow(i / 4095.0, 2.2) * 65535.0 + 0.5);
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 4096, table.data());
    const bool ok = curve != nullptr && cmsWriteTag(profile, cmsSigRedTRCTag, curve) &&
                    cmsWriteTag(profile, cmsSigGreenTRCTag, curve) &&
                    cmsWriteTag(profile, cmsSigBlueTRCTag, curve) &&
                    cmsSaveProfileToFile(profile, (work + "/target_exact.icc").c_str());
    if (curve != nullptr) {
        cmsFreeToneCurve(curve);
    }
    cmsCloseProfile(profile);
    if (!ok) {
        *message = "cannot write " + work + "/target_exact.icc";
    }
    return ok;
}

std::string Figures(const KroSummaryStruct& s) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3f / %.3f / %.2f / %.2f", s.mean, s.grayMean, s.max,
                  s.white);
    return text;
}

// The mean of every figure over a set of summaries (the node of the max is
// the first's).
KroSummaryStruct MeanOf(const std::vector<KroSummaryStruct>& set) {
    KroSummaryStruct mean = {};
    for (const KroSummaryStruct& s : set) {
        mean.mean += s.mean / set.size();
        mean.grayMean += s.grayMean / set.size();
        mean.max += s.max / set.size();
        mean.white += s.white / set.size();
    }
    mean.count = set.empty() ? 0 : set.front().count;
    return mean;
}

std::string LevelTitle(int32_t level) {
    const KroInstrumentStruct& i = kLevels[level].instrument;
    if (KROInstrumentExact(i)) {
        return "exact";
    }
    char text[80];
    std::snprintf(text, sizeof text, "%.1f %%, %g", 100.0 * i.sigma, i.floor);
    return text;
}

// The golden set's own display as a virtual panel (sRGB primaries, pure
// gamma 2.2, white at the target white, 200 cd/m2, no black level and no
// channel interaction): every pipeline should leave it nearly as it is.
const KroVirtualPanelRowStruct kGoldenDisplayRow = {
    "golden-display",
    "the golden set's own display",
    true,
    kKroDefaultTargetWhite,
    200.0,
    {{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}},
     {0.0, 0.0, 0.0},
     {{1.0, 1.0, 1.0}, {2.2, 2.2, 2.2}, {0.0, 0.0, 0.0}},
     kKroDefaultTargetWhite,
     0.0,
     0.0,
     {}}};

// ArgyllCMS's best of a run at table k: each figure the lower of the
// pipelines that made a table (false when none did).
bool ArgyllBest(const RunStruct& run, size_t k, KroSummaryStruct* best) {
    bool any = false;
    for (size_t q = 0; q < run.argyll.size(); ++q) {
        if (k >= run.asked.size() || !run.asked[k] || !run.argyllMessage[q][k].empty()) {
            continue;
        }
        const KroSummaryStruct& f = run.argyll[q][k];
        if (!any) {
            *best = f;
        } else {
            best->mean = std::min(best->mean, f.mean);
            best->grayMean = std::min(best->grayMean, f.grayMean);
            best->max = std::min(best->max, f.max);
            best->white = std::min(best->white, f.white);
        }
        any = true;
    }
    return any;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kro_refine_accuracy [--quick] [--panels A,B] [--seeds N] [--passes N]\n"
                 "                           [--levels exact,0.1,0.3] [--argyll none|sm|all]\n"
                 "                           [--argyll-at last|all] [--argyll-benches yes|no]\n"
                 "                           [--clut l|x|X]\n"
                 "                           [--quality l|m|h] [--sm-quality l|m|h]\n"
                 "                           [--benches still,warm-up,warm-up-early,warming,drift,outlier]\n"
                 "                           [--bench-panels A,B] [--golden srgb|p3] [--jobs N]\n"
                 "                           [--work DIR] [--summaries]\n");
    return 2;
}

bool ParseLevels(const std::string& value, std::vector<int32_t>* levels) {
    levels->clear();
    for (const std::string& level : Split(value)) {
        int32_t found = -1;
        for (int32_t l = 0; l < kLevelCount; ++l) {
            found = level == kLevels[l].name ? l : found;
        }
        if (found < 0) {
            return false;
        }
        levels->push_back(found);
    }
    return !levels->empty();
}

bool ParseOptions(int argc, char** argv, OptionsStruct* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--quick") {
            options->panels = {"example",     "low-gamma", "drive-chroma",
                               "power-limit", "crosstalk", "narrow-gamut"};
            options->benchPanels = {"example"};
            options->seeds = 1;
            options->levels = {0, 1};
            options->argyll = "sm";
            continue;
        }
        if (name == "--summaries") {
            options->summaries = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--panels") {
            options->panels = Split(value);
        } else if (name == "--bench-panels") {
            options->benchPanels = Split(value);
        } else if (name == "--benches") {
            options->benches = Split(value);
        } else if (name == "--seeds") {
            options->seeds = std::atoi(value.c_str());
        } else if (name == "--passes") {
            options->passes = std::atoi(value.c_str());
        } else if (name == "--levels") {
            if (!ParseLevels(value, &options->levels)) {
                return false;
            }
        } else if (name == "--argyll") {
            options->argyll = value;
        } else if (name == "--argyll-at") {
            if (value != "last" && value != "all") {
                return false;
            }
            options->argyllAtAll = value == "all";
        } else if (name == "--argyll-benches") {
            if (value != "yes" && value != "no") {
                return false;
            }
            options->argyllBenches = value == "yes";
        } else if (name == "--clut") {
            options->clut = value;
        } else if (name == "--quality") {
            options->quality = value;
        } else if (name == "--sm-quality") {
            options->smQuality = value;
        } else if (name == "--jobs") {
            options->jobs = std::atoi(value.c_str());
        } else if (name == "--work") {
            options->work = value;
        } else if (name == "--golden") {
            if (value != "srgb" && value != "p3") {
                return false;
            }
            options->golden = value;
        } else {
            return false;
        }
    }
    if (options->panels.empty()) {
        options->panels.assign(kKroVirtualPanelNames, kKroVirtualPanelNames + kKroVirtualPanelCount);
        options->panels.push_back("golden-display");
    }
    if (options->benchPanels.empty()) {
        options->benchPanels = options->panels;
    }
    // The still bench always runs: the disturbed ones are judged against it.
    if (std::find(options->benches.begin(), options->benches.end(), "still") ==
        options->benches.end()) {
        options->benches.insert(options->benches.begin(), "still");
    }
    for (const std::string& bench : options->benches) {
        KroBenchDisturbanceStruct d;
        if (!KROBenchDisturbanceByName(bench, &d)) {
            return false;
        }
    }
    auto quality = [](const std::string& q) { return q == "l" || q == "m" || q == "h"; };
    return options->seeds >= 1 && options->passes >= 0 && options->jobs >= 1 &&
           (options->argyll == "none" || options->argyll == "sm" || options->argyll == "all") &&
           (options->clut == "X" || options->clut == "x" || options->clut == "l") &&
           quality(options->quality) && quality(options->smQuality);
}

// A goal's line: PASS or FAIL, what it asks, the count, and the runs that
// miss it (the first few).
struct GoalStruct {
    std::string what;
    int32_t met = 0;
    int32_t total = 0;
    int32_t needed = -1;  // runs that must meet it; -1: all
    std::vector<std::string> missed;
    bool skipped = false;
    std::string note;

    void Count(bool ok, const std::string& run) {
        ++total;
        met += ok ? 1 : 0;
        if (!ok) {
            missed.push_back(run);
        }
    }
    void Print() const {
        if (skipped || total == 0) {
            std::printf("- SKIP %s%s\n", what.c_str(), note.empty() ? "" : (": " + note).c_str());
            return;
        }
        const bool pass = needed < 0 ? met == total : met >= needed;
        std::printf("- %s %s: %d of %d", pass ? "PASS" : "FAIL", what.c_str(), met, total);
        if (needed >= 0) {
            std::printf(" (needs %d)", needed);
        }
        if (!note.empty()) {
            std::printf("; %s", note.c_str());
        }
        for (size_t i = 0; i < missed.size() && i < 6; ++i) {
            std::printf("%s%s", i == 0 ? "; missed: " : ", ", missed[i].c_str());
        }
        if (missed.size() > 6) {
            std::printf(" and %zu more", missed.size() - 6);
        }
        std::printf("\n");
    }
};

}  // namespace

int main(int argc, char** argv) {
    OptionsStruct options;
    if (!ParseOptions(argc, argv, &options)) {
        return Usage();
    }
    std::vector<KroVirtualPanelRowStruct> rows;
    for (const std::string& name : options.panels) {
        const KroVirtualPanelRowStruct* found =
            name == kGoldenDisplayRow.name ? &kGoldenDisplayRow : nullptr;
        for (const KroVirtualPanelRowStruct& row : kKroVirtualPanelRows) {
            found = name == row.name ? &row : found;
        }
        if (found == nullptr) {
            std::fprintf(stderr, "kro_refine_accuracy: '%s' is no built-in panel\n", name.c_str());
            return 2;
        }
        rows.push_back(*found);
    }
    // The golden set: the ideal target display (gamma 2.2, the default
    // target white) of sRGB or P3 primaries; golden-display takes its
    // primaries.
    KroIdealDisplayStruct display;
    {
        char white[64];
        std::snprintf(white, sizeof white, "%.17g,%.17g", kKroDefaultTargetWhite.x,
                      kKroDefaultTargetWhite.y);
        std::string problem;
        if (!KROIdealDisplayFromText(options.golden, "2.2", white, &display, &problem)) {
            std::fprintf(stderr, "kro_refine_accuracy: %s\n", problem.c_str());
            return 1;
        }
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    KROIdealDisplayGoldenSet(display, golden.get());
    std::vector<KroVirtualPanelStruct> panels;
    for (KroVirtualPanelRowStruct& row : rows) {
        if (std::strcmp(row.name, kGoldenDisplayRow.name) == 0) {
            for (int c = 0; c < 3; ++c) {
                row.panel.primary[c] = display.primary[c];
            }
        }
        panels.push_back(KROVirtualPanelOfRow(row));
    }
    if (!KROColourAvailable()) {
        std::fprintf(stderr, "kro_refine_accuracy: built without LittleCMS 2\n");
        return 1;
    }
    std::vector<PipelineStruct> pipelines;
    if (options.argyll != "none") {
        if (!Have("colprof") || !Have("collink") || !Have("xicclu")) {
            std::fprintf(stderr,
                         "kro_refine_accuracy: ArgyllCMS (colprof, collink, xicclu) not found: "
                         "install argyll or give --argyll none\n");
            return 1;
        }
        pipelines.push_back({"shaper/matrix -q" + options.smQuality, "s", options.smQuality});
        if (options.argyll == "all") {
            pipelines.push_back(
                {"cLUT -a" + options.clut + " -q" + options.quality, options.clut, options.quality});
        }
    }
    bool ownWork = false;
    if (options.work.empty()) {
        char dir[] = "/tmp/kro_refine_accuracy.XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::fprintf(stderr, "kro_refine_accuracy: cannot make a work directory\n");
            return 1;
        }
        options.work = dir;
        ownWork = true;
    } else if (std::system(("mkdir -p " + Quote(options.work)).c_str()) != 0) {
        std::fprintf(stderr, "kro_refine_accuracy: cannot make %s\n", options.work.c_str());
        return 1;
    }
    std::string message;
    if (!pipelines.empty() && !MakeTargetProfile(display, options.work, &message)) {
        std::fprintf(stderr, "kro_refine_accuracy: %s\n", message.c_str());
        return 1;
    }
    WriteFile(options.work + "/nodes.txt", NodeLookupText());

    // The loops, spread over worker threads: every still run, then every
    // disturbed one on the bench panels.
    const KroRefineParamStruct params = {kKroDefaultTargetWhite, false,
                                         kKroDefaultReadingDeviation};
    std::vector<RunStruct> runs;
    for (size_t b = 0; b < options.benches.size(); ++b) {
        for (int32_t level : options.levels) {
            const int32_t seeds = KROInstrumentExact(kLevels[level].instrument) ? 1 : options.seeds;
            for (size_t p = 0; p < panels.size(); ++p) {
                if (b > 0 && std::find(options.benchPanels.begin(), options.benchPanels.end(),
                                       options.panels[p]) == options.benchPanels.end()) {
                    continue;
                }
                for (int32_t s = 1; s <= seeds; ++s) {
                    RunStruct run;
                    run.panel = static_cast<int32_t>(p);
                    run.level = level;
                    run.bench = static_cast<int32_t>(b);
                    run.seed = static_cast<uint64_t>(s);
                    runs.push_back(std::move(run));
                }
            }
        }
    }
    {
        std::atomic<size_t> next(0);
        std::atomic<size_t> done(0);
        auto worker = [&]() {
            for (size_t r = next++; r < runs.size(); r = next++) {
                RunStruct& run = runs[r];
                KroInstrumentStruct instrument = kLevels[run.level].instrument;
                instrument.seed = run.seed;
                KroLoopOptionsStruct loop = {kKroBenchStill, run.bench == 0, golden.get()};
                KROBenchDisturbanceByName(options.benches[static_cast<size_t>(run.bench)],
                                          &loop.bench);
                run.ok = KRORunRefineLoopOn(panels[static_cast<size_t>(run.panel)], options.passes,
                                            params, instrument, loop, &run.loop);
                const size_t n = ++done;
                if (n % 25 == 0 || n == runs.size()) {
                    std::fprintf(stderr, "loops: %zu of %zu\n", n, runs.size());
                }
            }
        };
        std::vector<std::thread> workers;
        for (int32_t t = 0; t < options.jobs; ++t) {
            workers.emplace_back(worker);
        }
        for (std::thread& t : workers) {
            t.join();
        }
    }

    // ArgyllCMS on the still runs' readings, the jobs spread over worker
    // threads.
    std::vector<JobStruct> jobs;
    for (size_t r = 0; r < runs.size(); ++r) {
        RunStruct& run = runs[r];
        const size_t tables = run.loop.readings.size();
        run.asked.assign(tables, false);
        run.argyll.assign(pipelines.size(), std::vector<KroSummaryStruct>(tables));
        run.argyllMessage.assign(pipelines.size(), std::vector<std::string>(tables));
        if (run.bench != 0 && !options.argyllBenches) {
            continue;
        }
        for (size_t k = 0; k < tables; ++k) {
            run.asked[k] = options.argyllAtAll || k + 1 == tables;
            for (size_t q = 0; q < pipelines.size() && run.asked[k]; ++q) {
                const std::string dir = options.work + "/" + options.panels[run.panel] + "_" +
                                        kLevels[run.level].name + "_" + std::to_string(run.seed) +
                                        "_" + options.benches[static_cast<size_t>(run.bench)] +
                                        "_" + std::to_string(run.loop.readings[k]) + "_" +
                                        pipelines[q].algorithm;
                jobs.push_back({r, q, k, dir});
            }
        }
    }
    std::atomic<size_t> next(0);
    std::atomic<size_t> done(0);
    auto worker = [&]() {
        for (size_t j = next++; j < jobs.size(); j = next++) {
            const JobStruct& job = jobs[j];
            RunStruct& run = runs[job.run];
            std::string& failed = run.argyllMessage[job.pipeline][job.table];
            const KroInstrumentStruct& instrument = kLevels[run.level].instrument;
            // Argyll's -r: the instrument's deviation in percent; a small one
            // for exact readings.
            char deviation[32];
            std::snprintf(deviation, sizeof deviation, "%g",
                          KROInstrumentExact(instrument) ? 0.02 : 100.0 * instrument.sigma);
            const std::string& d = job.dir;
            const std::string& quality = pipelines[job.pipeline].quality;
            if (std::system(("mkdir -p " + Quote(d)).c_str()) != 0 ||
                !WriteReadings(run.loop.taken, static_cast<size_t>(run.loop.readings[job.table]),
                               d + "/panel.ti3")) {
                failed = "cannot write " + d + "/panel.ti3";
            } else if (!Run("colprof -q" + quality + " -a" + pipelines[job.pipeline].algorithm +
                                " -r " + deviation + " -D panel " + Quote(d + "/panel"),
                            d + "/colprof.log")) {
                failed = "colprof failed (" + d + "/colprof.log)";
            } else if (!Run("collink -q" + quality + " -G -iaw " +
                                Quote(options.work + "/target_exact.icc") + " " +
                                Quote(d + "/panel.icc") + " " + Quote(d + "/link.icc"),
                            d + "/collink.log")) {
                failed = "collink failed (" + d + "/collink.log)";
            } else if (std::system(("xicclu -v0 -ff " + Quote(d + "/link.icc") + " <" +
                                    Quote(options.work + "/nodes.txt") + " >" +
                                    Quote(d + "/link_nodes.txt") + " 2>/dev/null")
                                       .c_str()) != 0) {
                failed = "xicclu failed on " + d + "/link.icc";
            }
            const size_t n = ++done;
            if (n % 10 == 0 || n == jobs.size()) {
                std::fprintf(stderr, "ArgyllCMS: %zu of %zu\n", n, jobs.size());
            }
        }
    };
    std::vector<std::thread> workers;
    for (int32_t t = 0; t < options.jobs; ++t) {
        workers.emplace_back(worker);
    }
    for (std::thread& t : workers) {
        t.join();
    }
    auto lut = std::make_unique<KroLutStruct>();
    for (const JobStruct& job : jobs) {
        RunStruct& run = runs[job.run];
        std::string& failed = run.argyllMessage[job.pipeline][job.table];
        if (failed.empty() && !ReadLinkTable(job.dir + "/link_nodes.txt", lut.get())) {
            failed = "no table in " + job.dir + "/link_nodes.txt";
        }
        if (failed.empty()) {
            run.argyll[job.pipeline][job.table] =
                KROLoopFiguresOf(panels[static_cast<size_t>(run.panel)], golden.get(), lut.get());
        }
    }

    // The still run of the same panel, level and seed as a disturbed one.
    auto stillOf = [&](const RunStruct& run) -> const RunStruct* {
        for (const RunStruct& other : runs) {
            if (other.bench == 0 && other.panel == run.panel && other.level == run.level &&
                other.seed == run.seed) {
                return &other;
            }
        }
        return nullptr;
    };
    auto nameOf = [&](const RunStruct& run) {
        std::string name = options.panels[run.panel] + " " + kLevels[run.level].name;
        if (!KROInstrumentExact(kLevels[run.level].instrument)) {
            name += " seed " + std::to_string(run.seed);
        }
        if (run.bench != 0) {
            name += " " + options.benches[static_cast<size_t>(run.bench)];
        }
        return name;
    };
    const size_t last = static_cast<size_t>(options.passes);
    const std::string lastName = "pass " + std::to_string(options.passes);

    // The table of the goals: the mean over the seeds.
    std::printf("CIEDE2000 over all 4913 nodes against the noise-free panel, ideal golden set "
                "(%s primaries, gamma 2.2), target white %.3f, %.3f: mean / gray-axis mean / max / white. Refinement chart "
                "of %zu readings (%zu nodes and %d repeats) per pass; kro refine with its "
                "default options; one pass: the first table refined from the 104 patches alone. "
                "ArgyllCMS: colprof -r the instrument's deviation (0.02 for exact readings), "
                "collink -G -iaw, at the reading count of %s (%s); its best: each figure the lower of %s. "
                "Panels marked * lie outside the refinement's model or its gamut.\n\n",
                options.golden == "p3" ? "P3" : "sRGB", kKroDefaultTargetWhite.x,
                kKroDefaultTargetWhite.y, KRORefineChartRowNodes().size(),
                KRORefineChartRowNodes().size() - kKroRefineChartRepeats, kKroRefineChartRepeats,
                lastName.c_str(), options.argyllAtAll ? "and every other table's" : "only",
                pipelines.empty() ? "none"
                                  : (pipelines.size() == 1 ? pipelines[0].name
                                                           : pipelines[0].name + " and " +
                                                                 pipelines[1].name)
                                        .c_str());
    std::string header = "| readings | panel | first table | one pass |";
    std::string rule = "|---|---|---|---|";
    for (size_t k = 1; k <= last; ++k) {
        header += " pass " + std::to_string(k) + " |";
        rule += "---|";
    }
    header += " ArgyllCMS best |";
    rule += "---|";
    std::printf("Mean over the seeds (%d per noise level, 1 for exact readings):\n\n%s\n%s\n",
                options.seeds, header.c_str(), rule.c_str());
    for (int32_t level : options.levels) {
        for (size_t p = 0; p < panels.size(); ++p) {
            std::vector<const RunStruct*> set;
            bool failed = false;
            for (const RunStruct& run : runs) {
                if (run.bench == 0 && run.level == level && run.panel == static_cast<int32_t>(p)) {
                    failed = failed || !run.ok;
                    if (run.ok) {
                        set.push_back(&run);
                    }
                }
            }
            const std::string panelName = options.panels[p] + (rows[p].inModel ? "" : " *");
            if (set.empty()) {
                std::printf("| %s | %s | the loop failed in every run |\n",
                            LevelTitle(level).c_str(), panelName.c_str());
                continue;
            }
            std::printf("| %s | %s%s |", LevelTitle(level).c_str(), panelName.c_str(),
                        failed ? " (a loop failed)" : "");
            for (size_t k = 0; k <= last; ++k) {
                std::vector<KroSummaryStruct> kro;
                for (const RunStruct* run : set) {
                    kro.push_back(run->loop.figures[k]);
                }
                std::printf(" %s |", Figures(MeanOf(kro)).c_str());
                if (k == 0) {
                    std::vector<KroSummaryStruct> one;
                    for (const RunStruct* run : set) {
                        if (run->loop.onePassRan) {
                            one.push_back(run->loop.onePass);
                        }
                    }
                    std::printf(" %s |", one.size() == set.size() ? Figures(MeanOf(one)).c_str()
                                                                  : "n/a");
                }
            }
            std::vector<KroSummaryStruct> argyll;
            for (const RunStruct* run : set) {
                KroSummaryStruct best;
                if (ArgyllBest(*run, last, &best)) {
                    argyll.push_back(best);
                }
            }
            std::printf(" %s |\n", argyll.size() == set.size() && !argyll.empty()
                                       ? Figures(MeanOf(argyll)).c_str()
                                       : "n/a");
        }
    }

    // The disturbed benches against the still one.
    if (options.benches.size() > 1) {
        std::printf("\nDisturbed benches, %s (mean over the seeds), against the still bench of "
                    "the same seeds; deviation: the refinement's relative reading deviation at "
                    "%s (the instrument's: 0, 0.1 %%, 0.3 %%):\n\n"
                    "| readings | panel | bench | first table | %s | still %s | mean - still | "
                    "white - still | deviation | ArgyllCMS best |\n"
                    "|---|---|---|---|---|---|---|---|---|---|\n",
                    lastName.c_str(), lastName.c_str(), lastName.c_str(), lastName.c_str());
        for (size_t b = 1; b < options.benches.size(); ++b) {
            for (int32_t level : options.levels) {
                for (size_t p = 0; p < panels.size(); ++p) {
                    std::vector<KroSummaryStruct> first, end, still, argyll;
                    double deviation = 0.0;
                    int32_t count = 0;
                    int32_t failed = 0;
                    std::string failure;
                    for (const RunStruct& run : runs) {
                        if (run.bench != static_cast<int32_t>(b) || run.level != level ||
                            run.panel != static_cast<int32_t>(p)) {
                            continue;
                        }
                        const RunStruct* s = stillOf(run);
                        if (!run.ok || s == nullptr || !s->ok) {
                            if (failure.empty()) {
                                failure = !run.ok ? run.loop.message : s == nullptr ? "no still run" : s->loop.message;
                            }
                            ++failed;
                            continue;
                        }
                        first.push_back(run.loop.figures[0]);
                        end.push_back(run.loop.figures[last]);
                        still.push_back(s->loop.figures[last]);
                        if (last > 0) {
                            deviation += run.loop.summaries[last - 1].deviation.relative;
                        }
                        KroSummaryStruct best;
                        if (ArgyllBest(run, last, &best)) {
                            argyll.push_back(best);
                        }
                        ++count;
                    }
                    if (count == 0 && failed == 0) {
                        continue;
                    }
                    if (count == 0) {
                        std::printf("| %s | %s | %s | the loop failed: %s |\n",
                                    LevelTitle(level).c_str(), options.panels[p].c_str(),
                                    options.benches[b].c_str(), failure.c_str());
                        continue;
                    }
                    const KroSummaryStruct e = MeanOf(end);
                    const KroSummaryStruct s = MeanOf(still);
                    std::printf("| %s | %s | %s%s | %s | %s | %s | %+.4f | %+.3f | %.3f %% | %s |\n",
                                LevelTitle(level).c_str(), options.panels[p].c_str(),
                                options.benches[b].c_str(), failed > 0 ? " (a loop failed)" : "",
                                Figures(MeanOf(first)).c_str(), Figures(e).c_str(),
                                Figures(s).c_str(), e.mean - s.mean, e.white - s.white,
                                100.0 * deviation / count,
                                argyll.size() == static_cast<size_t>(count)
                                    ? Figures(MeanOf(argyll)).c_str()
                                    : "");
                }
            }
        }
    }

    // Every run.
    std::string runHeader = "| readings | panel | bench | seed | first table (max at node) | one pass |";
    std::string runRule = "|---|---|---|---|---|---|";
    for (size_t k = 1; k <= last; ++k) {
        runHeader += " pass " + std::to_string(k) + " |";
        runRule += "---|";
    }
    for (const PipelineStruct& q : pipelines) {
        runHeader += " " + q.name + " |";
        runRule += "---|";
    }
    runHeader += " deviation |";
    runRule += "---|";
    std::printf("\nEvery run (ArgyllCMS at the count of %s; deviation: the refinement's at %s, "
                "relative + floor, and where it came from):\n\n%s\n%s\n",
                lastName.c_str(), lastName.c_str(), runHeader.c_str(), runRule.c_str());
    for (const RunStruct& run : runs) {
        std::printf("| %s | %s | %s | %llu |", LevelTitle(run.level).c_str(),
                    options.panels[run.panel].c_str(),
                    options.benches[static_cast<size_t>(run.bench)].c_str(),
                    static_cast<unsigned long long>(run.seed));
        for (size_t k = 0; k < run.loop.figures.size(); ++k) {
            const KroSummaryStruct& f = run.loop.figures[k];
            if (k == 0) {
                std::printf(" %s (%d) | %s |", Figures(f).c_str(), f.maxNode,
                            !run.loop.onePassRan ? "n/a" : Figures(run.loop.onePass).c_str());
            } else {
                std::printf(" %s |", Figures(f).c_str());
            }
        }
        if (!run.ok) {
            std::printf(" the loop failed: %s |\n", run.loop.message.c_str());
            continue;
        }
        for (size_t q = 0; q < pipelines.size(); ++q) {
            const bool asked = last < run.asked.size() && run.asked[last];
            const std::string& failed = run.argyllMessage[q][last];
            std::printf(" %s |", !asked ? "" : (failed.empty() ? Figures(run.argyll[q][last])
                                                               : failed)
                                                   .c_str());
        }
        if (last > 0) {
            const KroReadingDeviationStruct& d = run.loop.summaries[last - 1].deviation;
            std::printf(" %.3g %% + %.3g (%s) |\n", 100.0 * d.relative, d.floor,
                        KRODeviationSourceName(d.source));
        } else {
            std::printf(" |\n");
        }
    }

    if (options.summaries) {
        std::printf("\nEvery refine's summary line:\n\n");
        for (const RunStruct& run : runs) {
            const std::string name = options.panels[static_cast<size_t>(run.panel)] + " " +
                                     kLevels[run.level].name + " " +
                                     options.benches[static_cast<size_t>(run.bench)] + " seed " +
                                     std::to_string(run.seed);
            if (run.loop.onePassRan) {
                std::printf("- %s, one pass: %s\n", name.c_str(),
                            KRORefineSummaryLine(run.loop.onePassSummary).c_str());
            }
            for (size_t k = 0; k < run.loop.summaries.size(); ++k) {
                std::printf("- %s, pass %zu (max on the panel at node %d): %s\n", name.c_str(),
                            k + 1, run.loop.figures[k + 1].maxNode,
                            KRORefineSummaryLine(run.loop.summaries[k]).c_str());
            }
        }
    }

    // The goal checks.
    std::printf("\nGoals (PASS: every run meets it unless a count is named; a failed loop "
                "misses every goal of its run):\n\n");
    // The first two goals per bench.
    std::vector<GoalStruct> neverWorseOf(options.benches.size());
    std::vector<GoalStruct> pass2Of(options.benches.size());
    for (size_t b = 0; b < options.benches.size(); ++b) {
        neverWorseOf[b].what = options.benches[b] +
                               " bench: never worse than the first table (every pass and the one "
                               "pass within 0.01 of its mean, max and white), every panel and level";
        pass2Of[b].what =
            options.benches[b] + " bench: pass 2 no worse than pass 1 (mean, max and white within 0.01)";
    }
    GoalStruct outside;
    outside.what = "outside the model, " + lastName +
                   ": mean and max at or below ArgyllCMS's best at equal readings (per run)";
    GoalStruct crosstalk;
    crosstalk.what = "crosstalk, exact readings, " + lastName + ": gray-axis mean <= 0.025";
    GoalStruct family01;
    family01.what = "in the model's family, 0.1 %, " + lastName +
                    ": mean within 0.005 of the exact readings' (mean over the seeds, per panel)";
    GoalStruct family03;
    family03.what = "in the model's family, 0.3 %, " + lastName +
                    ": mean <= 1/2 ArgyllCMS's best (mean over the seeds, per panel)";
    GoalStruct limits;
    limits.what = "in the model's family, " + lastName +
                  ": white and max within 0.15 / 1.0 (0.1 %) and 0.30 / 1.5 (0.3 %)";
    GoalStruct benchShift;
    benchShift.what = "warm-ups and drift, " + lastName + ": mean within 0.005 of the still bench";
    GoalStruct outlierWhite;
    outlierWhite.what = "outlier, " + lastName + ": white within 0.02 of the still bench";
    GoalStruct outlierDeviation;
    outlierDeviation.what =
        "outlier, " + lastName + ": the refinement's deviation within 30 % of the instrument's";
    GoalStruct onePass;
    onePass.what = "one pass: below the first table in mean, max and white";
    std::string onePassMessage;
    for (const RunStruct& run : runs) {
        const std::string name = nameOf(run);
        const bool exact = KROInstrumentExact(kLevels[run.level].instrument);
        const std::string& bench = options.benches[static_cast<size_t>(run.bench)];
        const bool inModel = rows[static_cast<size_t>(run.panel)].inModel;
        GoalStruct& neverWorse = neverWorseOf[static_cast<size_t>(run.bench)];
        GoalStruct& pass2 = pass2Of[static_cast<size_t>(run.bench)];
        if (!run.ok) {
            neverWorse.Count(false, name + " (loop failed)");
            if (last >= 2) {
                pass2.Count(false, name + " (loop failed)");
            }
            continue;
        }
        const std::vector<KroSummaryStruct>& f = run.loop.figures;
        auto worse = [&](const KroSummaryStruct& a, const KroSummaryStruct& b) {
            return a.mean > b.mean + kWorseBy || a.max > b.max + kWorseBy ||
                   a.white > b.white + kWorseBy;
        };
        bool ok = true;
        for (size_t k = 1; k < f.size(); ++k) {
            ok = ok && !worse(f[k], f[0]);
        }
        if (run.loop.onePassRan) {
            ok = ok && !worse(run.loop.onePass, f[0]);
        }
        neverWorse.Count(ok, name);
        if (last >= 2) {
            pass2.Count(!worse(f[2], f[1]), name);
        }
        if (run.bench == 0 && !pipelines.empty() && !inModel) {
            KroSummaryStruct best;
            if (ArgyllBest(run, last, &best)) {
                outside.Count(f[last].mean <= best.mean && f[last].max <= best.max, name);
            }
        }
        if (run.bench == 0 && exact && options.panels[run.panel] == "crosstalk") {
            crosstalk.Count(f[last].grayMean <= 0.025, name);
        }
        if (run.bench == 0 && inModel && !exact) {
            limits.Count(f[last].white <= kLimits[run.level].white &&
                             f[last].max <= kLimits[run.level].max,
                         name);
        }
        if (run.bench == 0) {
            if (run.loop.onePassRan) {
                onePass.Count(run.loop.onePass.mean < f[0].mean &&
                                  run.loop.onePass.max < f[0].max &&
                                  run.loop.onePass.white < f[0].white,
                              name);
            } else if (onePassMessage.empty()) {
                onePassMessage = run.loop.onePassMessage;
            }
        }
        const RunStruct* still = run.bench != 0 ? stillOf(run) : nullptr;
        if (still != nullptr && still->ok && last > 0) {
            const KroSummaryStruct& a = f[last];
            const KroSummaryStruct& b = still->loop.figures[last];
            if (bench == "warm-up" || bench == "warm-up-early" || bench == "warming" ||
                bench == "drift") {
                benchShift.Count(std::fabs(a.mean - b.mean) <= 0.005, name);
            } else if (bench == "outlier") {
                outlierWhite.Count(std::fabs(a.white - b.white) <= 0.02, name);
                if (!exact) {
                    const double truth = kLevels[run.level].instrument.sigma;
                    const double learnt = run.loop.summaries[last - 1].deviation.relative;
                    outlierDeviation.Count(std::fabs(learnt - truth) <= 0.3 * truth, name);
                }
            }
        }
    }
    // The family goals over the means of the seeds, per panel.
    for (size_t p = 0; p < panels.size(); ++p) {
        if (!rows[p].inModel) {
            continue;
        }
        auto meanAt = [&](int32_t level, bool argyll, double* value) {
            double sum = 0.0;
            int32_t n = 0;
            for (const RunStruct& run : runs) {
                if (run.bench != 0 || run.level != level || run.panel != static_cast<int32_t>(p) ||
                    !run.ok) {
                    continue;
                }
                KroSummaryStruct best;
                if (!argyll) {
                    sum += run.loop.figures[last].mean;
                } else if (ArgyllBest(run, last, &best)) {
                    sum += best.mean;
                } else {
                    continue;
                }
                ++n;
            }
            *value = n > 0 ? sum / n : 0.0;
            return n > 0;
        };
        double exactMean = 0.0, mean01 = 0.0, mean03 = 0.0, argyll03 = 0.0;
        if (meanAt(0, false, &exactMean) && meanAt(1, false, &mean01)) {
            char text[160];
            std::snprintf(text, sizeof text, "%s (%.4f vs %.4f)", options.panels[p].c_str(),
                          mean01, exactMean);
            family01.Count(mean01 <= exactMean + 0.005, text);
        }
        if (meanAt(2, false, &mean03) && meanAt(2, true, &argyll03)) {
            char text[160];
            std::snprintf(text, sizeof text, "%s (%.4f vs %.4f)", options.panels[p].c_str(),
                          mean03, argyll03);
            family03.Count(mean03 <= 0.5 * argyll03, text);
        }
    }
    for (GoalStruct& pass2 : pass2Of) {
        pass2.needed = (pass2.total * 29 + 29) / 30;  // 29 of 30, rounded up
        pass2.note = "at least 29 of 30";
    }
    if (onePass.total == 0) {
        onePass.skipped = true;
        onePass.note = "the refinement takes no table without a chart (" + onePassMessage + ")";
    }
    // The cost: the eleventh refine of a loop on the example panel at 0.1 %
    // (ten earlier charts), timed as the difference of an 11-pass and a
    // 10-pass loop of the same seed, the quicker of three.
    GoalStruct cost;
    cost.what = "cost: a refine with ten earlier charts under a second";
    {
        KroVirtualPanelStruct example = KROVirtualPanelExample();
        auto seconds = [&](int32_t passes) {
            double best = HUGE_VAL;
            for (int32_t repeat = 0; repeat < 3; ++repeat) {
                KroLoopResultStruct timed;
                const auto start = std::chrono::steady_clock::now();
                KRORunRefineLoop(example, passes, params, kKroInstrumentGood, &timed);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                best = std::min(best, took.count());
            }
            return best;
        };
        const double eleventh = seconds(11) - seconds(10);
        char text[96];
        std::snprintf(text, sizeof text, "%.3f s (example, 0.1 %%)", eleventh);
        cost.note = text;
        cost.Count(eleventh < 1.0, "example");
    }
    for (size_t b = 0; b < options.benches.size(); ++b) {
        neverWorseOf[b].Print();
        pass2Of[b].Print();
    }
    for (const GoalStruct* goal : {&outside, &crosstalk, &family01, &family03, &limits,
                                   &benchShift, &outlierWhite, &outlierDeviation, &onePass,
                                   &cost}) {
        goal->Print();
    }
    if (ownWork && std::system(("rm -rf " + Quote(options.work)).c_str()) != 0) {
        std::fprintf(stderr, "kro_refine_accuracy: cannot remove %s\n", options.work.c_str());
    }
    return 0;
}
