// Accuracy of the closed refinement loop on the built-in virtual panels,
// beside ArgyllCMS given the same readings.
//
// For every panel, instrument (exact readings, then 0.1 % with a floor of
// 0.003 cd/m2 and 0.3 % with 0.01 cd/m2) and seed: the loop of
// KRORunRefineLoop with the tool's default options (the 104 patches, the
// generated table, then the refinement chart read through each table and
// the table refined from every reading so far, pass after pass), every
// reading through the simulated instrument. Every table is shown on the
// noise-free panel and judged over all 4913 nodes against the ideal golden
// set (CIEDE2000 as kro verify computes it: mean, gray-axis mean, max,
// white).
//
// ArgyllCMS gets the same readings at the same count: the first N readings
// the loop took (N = 104 for the first table, then 104 plus k charts) as a
// .ti3 file; colprof makes a display profile of them (shaper/matrix -as,
// and a cLUT, -al by default: Lab, colprof's own default) with -r set to
// the instrument's deviation;
// collink links the golden set's display to it (-G -iaw: absolute
// colorimetric, scaled to fit the white); the link looked up at every
// node's codes (xicclu) is a table, shown on the same panel and judged the
// same way. The golden set's display profile is colprof -aG of its exact
// colours at the nodes, its tone curves then written exactly (4096-entry
// tables, through LittleCMS) in place of colprof's 8.8 gamma.
//
//   kro_refine_accuracy [--panels A,B] [--seeds N] [--passes N]
//                       [--levels exact,0.1,0.3] [--argyll none|sm|all]
//                       [--clut l|x|X] [--quality l|m|h] [--jobs N]
//                       [--work DIR]
//
// The panels by default: the built-in ones and golden-display, the golden
// set's own display as a virtual panel (a pure matrix display, where a
// shaper/matrix profile is exact). Prints markdown tables on standard
// output (the mean over the seeds, then every run) and the goal counts;
// progress on standard error.
#include <lcms2.h>

#include <algorithm>
#include <atomic>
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

// The goals of the refinement per noise level: white and max after two
// passes.
struct GoalStruct {
    double white;
    double max;
};
const GoalStruct kGoals[kLevelCount] = {{0.15, 1.0}, {0.15, 1.0}, {0.30, 1.5}};

struct OptionsStruct {
    std::vector<std::string> panels;
    int32_t seeds = 3;
    int32_t passes = 3;
    std::vector<int32_t> levels = {0, 1, 2};
    std::string argyll = "all";  // none, sm (shaper/matrix only) or all
    std::string clut = "l";
    std::string quality = "m";
    int32_t jobs = 6;
    std::string work;
};

// The ArgyllCMS pipelines: colprof's algorithm.
struct PipelineStruct {
    std::string name;
    std::string algorithm;
};

struct RunStruct {
    int32_t panel;
    int32_t level;
    uint64_t seed;
    KroLoopResultStruct loop;
    bool ok = false;
    // [pipeline][k]: ArgyllCMS at the count of table k; failed when message
    // is not empty.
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
bool MakeTargetProfile(const std::string& work, std::string* message) {
    std::vector<KroChartPatchStruct> chart;
    std::vector<KroTripleStruct> xyz;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        chart.push_back({KRONodeCodes(i), "node"});
        xyz.push_back(KROXyzOfXyy(KROIdealTargetXyy(KRONodeCodes(i))));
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
        return "exact readings";
    }
    char text[80];
    std::snprintf(text, sizeof text, "%.1f %%, floor %g cd/m2", 100.0 * i.sigma, i.floor);
    return text;
}

std::string TableName(size_t k) {
    return k == 0 ? "first table" : "pass " + std::to_string(k);
}

// The golden set's own display as a virtual panel (sRGB primaries, pure
// gamma 2.2, white at the target white, 200 cd/m2, no black level and no
// channel interaction): every pipeline should leave it nearly as it is.
KroVirtualPanelStruct GoldenDisplayPanel() {
    KroVirtualPanelStruct panel = {};
    panel.primary[0] = KroXyStruct{0.64, 0.33};
    panel.primary[1] = KroXyStruct{0.30, 0.60};
    panel.primary[2] = KroXyStruct{0.15, 0.06};
    KROPrimaryLuminances(panel.primary, kKroDefaultTargetWhite, 200.0, panel.peakY);
    for (int c = 0; c < 3; ++c) {
        panel.tone.gain[c] = 1.0;
        panel.tone.gamma[c] = 2.2;
        panel.tone.shoulder[c] = 0.0;
    }
    panel.blackXy = kKroDefaultTargetWhite;
    panel.blackY = 0.0;
    panel.interaction = 0.0;
    return panel;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kro_refine_accuracy [--panels A,B] [--seeds N] [--passes N]\n"
                 "                           [--levels exact,0.1,0.3] [--argyll none|sm|all]\n"
                 "                           [--clut l|x|X] [--quality l|m|h] [--jobs N]\n"
                 "                           [--work DIR]\n");
    return 2;
}

bool ParseOptions(int argc, char** argv, OptionsStruct* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--panels") {
            options->panels = Split(value);
        } else if (name == "--seeds") {
            options->seeds = std::atoi(value.c_str());
        } else if (name == "--passes") {
            options->passes = std::atoi(value.c_str());
        } else if (name == "--levels") {
            options->levels.clear();
            for (const std::string& level : Split(value)) {
                int32_t found = -1;
                for (int32_t l = 0; l < kLevelCount; ++l) {
                    found = level == kLevels[l].name ? l : found;
                }
                if (found < 0) {
                    return false;
                }
                options->levels.push_back(found);
            }
        } else if (name == "--argyll") {
            options->argyll = value;
        } else if (name == "--clut") {
            options->clut = value;
        } else if (name == "--quality") {
            options->quality = value;
        } else if (name == "--jobs") {
            options->jobs = std::atoi(value.c_str());
        } else if (name == "--work") {
            options->work = value;
        } else {
            return false;
        }
    }
    if (options->panels.empty()) {
        options->panels.assign(kKroVirtualPanelNames, kKroVirtualPanelNames + kKroVirtualPanelCount);
        options->panels.push_back("golden-display");
    }
    return options->seeds >= 1 && options->passes >= 0 && options->jobs >= 1 &&
           (options->argyll == "none" || options->argyll == "sm" || options->argyll == "all") &&
           (options->clut == "X" || options->clut == "x" || options->clut == "l") &&
           (options->quality == "l" || options->quality == "m" || options->quality == "h");
}

}  // namespace

int main(int argc, char** argv) {
    OptionsStruct options;
    if (!ParseOptions(argc, argv, &options)) {
        return Usage();
    }
    std::vector<KroVirtualPanelStruct> panels;
    for (const std::string& name : options.panels) {
        KroVirtualPanelStruct panel = GoldenDisplayPanel();
        if (name != "golden-display" && !KROVirtualPanelByName(name.c_str(), &panel)) {
            std::fprintf(stderr, "kro_refine_accuracy: '%s' is no built-in panel\n", name.c_str());
            return 2;
        }
        panels.push_back(panel);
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
        pipelines.push_back({"ArgyllCMS shaper/matrix", "s"});
        if (options.argyll == "all") {
            pipelines.push_back({"ArgyllCMS cLUT (-a" + options.clut + ")", options.clut});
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
    if (!pipelines.empty() && !MakeTargetProfile(options.work, &message)) {
        std::fprintf(stderr, "kro_refine_accuracy: %s\n", message.c_str());
        return 1;
    }
    WriteFile(options.work + "/nodes.txt", NodeLookupText());

    // The loops, one after another (each is quick).
    const KroRefineParamStruct params = {kKroDefaultTargetWhite, false,
                                         kKroDefaultReadingDeviation};
    std::vector<RunStruct> runs;
    for (int32_t level : options.levels) {
        const int32_t seeds = KROInstrumentExact(kLevels[level].instrument) ? 1 : options.seeds;
        for (size_t p = 0; p < panels.size(); ++p) {
            for (int32_t s = 1; s <= seeds; ++s) {
                RunStruct run;
                run.panel = static_cast<int32_t>(p);
                run.level = level;
                run.seed = static_cast<uint64_t>(s);
                KroInstrumentStruct instrument = kLevels[level].instrument;
                instrument.seed = run.seed;
                std::fprintf(stderr, "loop: %s, %s, seed %d\n", options.panels[p].c_str(),
                             LevelTitle(level).c_str(), s);
                run.ok = KRORunRefineLoop(panels[p], options.passes, params, instrument, &run.loop);
                runs.push_back(std::move(run));
            }
        }
    }

    // ArgyllCMS on the same readings, the jobs spread over worker threads.
    std::vector<JobStruct> jobs;
    for (size_t r = 0; r < runs.size(); ++r) {
        RunStruct& run = runs[r];
        const size_t tables = run.loop.readings.size();
        run.argyll.assign(pipelines.size(), std::vector<KroSummaryStruct>(tables));
        run.argyllMessage.assign(pipelines.size(), std::vector<std::string>(tables));
        for (size_t q = 0; q < pipelines.size(); ++q) {
            for (size_t k = 0; k < tables; ++k) {
                const std::string dir = options.work + "/" + options.panels[run.panel] + "_" +
                                        kLevels[run.level].name + "_" + std::to_string(run.seed) +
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
            const std::string quality = pipelines[job.pipeline].algorithm == "s" ? "m"
                                                                                 : options.quality;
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
            std::fprintf(stderr, "ArgyllCMS: %zu of %zu\n", ++done, jobs.size());
        }
    };
    std::vector<std::thread> workers;
    for (int32_t t = 0; t < options.jobs; ++t) {
        workers.emplace_back(worker);
    }
    for (std::thread& t : workers) {
        t.join();
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    KROIdealGoldenSet(golden.get());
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

    // The tables.
    std::printf("CIEDE2000 over all 4913 nodes against the noise-free panel, ideal golden set, "
                "target white %.3f, %.3f: mean / gray-axis mean / max / white. Refinement chart "
                "of %zu readings (%zu nodes and %d repeats) per pass; kro refine with its "
                "default options. ArgyllCMS: colprof -r the instrument's deviation (0.02 for "
                "exact readings), collink -G -iaw, at the same reading count.\n\n",
                kKroDefaultTargetWhite.x, kKroDefaultTargetWhite.y, KRORefineChartRowNodes().size(),
                KRORefineChartRowNodes().size() - kKroRefineChartRepeats, kKroRefineChartRepeats);
    std::string header = "| readings | panel | table | count | kro refine |";
    std::string rule = "|---|---|---|---|---|";
    for (const PipelineStruct& q : pipelines) {
        header += " " + q.name + " |";
        rule += "---|";
    }
    std::printf("Mean over the seeds (%d per noise level):\n\n%s\n%s\n", options.seeds,
                header.c_str(), rule.c_str());
    for (int32_t level : options.levels) {
        for (size_t p = 0; p < panels.size(); ++p) {
            std::vector<const RunStruct*> set;
            for (const RunStruct& run : runs) {
                if (run.level == level && run.panel == static_cast<int32_t>(p) && run.ok) {
                    set.push_back(&run);
                }
            }
            if (set.empty()) {
                std::printf("| %s | %s | the loop failed | | |\n", LevelTitle(level).c_str(),
                            options.panels[p].c_str());
                continue;
            }
            for (size_t k = 0; k < set.front()->loop.figures.size(); ++k) {
                std::vector<KroSummaryStruct> kro;
                for (const RunStruct* run : set) {
                    kro.push_back(run->loop.figures[k]);
                }
                std::printf("| %s | %s | %s | %d | %s |", LevelTitle(level).c_str(),
                            options.panels[p].c_str(), TableName(k).c_str(),
                            set.front()->loop.readings[k], Figures(MeanOf(kro)).c_str());
                for (size_t q = 0; q < pipelines.size(); ++q) {
                    std::vector<KroSummaryStruct> argyll;
                    bool failed = false;
                    for (const RunStruct* run : set) {
                        argyll.push_back(run->argyll[q][k]);
                        failed = failed || !run->argyllMessage[q][k].empty();
                    }
                    std::printf(" %s |", failed ? "failed" : Figures(MeanOf(argyll)).c_str());
                }
                std::printf("\n");
            }
        }
    }
    std::printf("\nEvery run:\n\n%s\n%s\n",
                std::string("| readings | panel | seed | table | count | kro refine (max at node) |")
                    .append(header.substr(header.find("kro refine |") + 12))
                    .c_str(),
                (rule + "---|").c_str());
    for (const RunStruct& run : runs) {
        for (size_t k = 0; k < run.loop.figures.size(); ++k) {
            const KroSummaryStruct& f = run.loop.figures[k];
            std::printf("| %s | %s | %llu | %s | %d | %s (%d) |", LevelTitle(run.level).c_str(),
                        options.panels[run.panel].c_str(),
                        static_cast<unsigned long long>(run.seed), TableName(k).c_str(),
                        run.loop.readings[k], Figures(f).c_str(), f.maxNode);
            for (size_t q = 0; q < pipelines.size(); ++q) {
                const std::string& failed = run.argyllMessage[q][k];
                std::printf(" %s |", failed.empty() ? Figures(run.argyll[q][k]).c_str()
                                                    : failed.c_str());
            }
            std::printf("\n");
        }
        if (!run.ok) {
            std::printf("| %s | %s | %llu | the loop failed: %s | | |\n",
                        LevelTitle(run.level).c_str(), options.panels[run.panel].c_str(),
                        static_cast<unsigned long long>(run.seed), run.loop.message.c_str());
        }
    }

    // The goals after two passes, counted over the runs of each level.
    if (options.passes >= 2) {
        std::printf("\nGoals after two passes (runs meeting each of the runs of the level):\n\n");
        for (int32_t level : options.levels) {
            int32_t total = 0, belowArgyll = 0, white = 0, max = 0, notWorse = 0, pass2 = 0;
            std::string missed;
            for (const RunStruct& run : runs) {
                if (run.level != level) {
                    continue;
                }
                ++total;
                if (!run.ok) {
                    continue;
                }
                const KroSummaryStruct& f0 = run.loop.figures[0];
                const KroSummaryStruct& f1 = run.loop.figures[1];
                const KroSummaryStruct& f2 = run.loop.figures[2];
                // ArgyllCMS's best pipeline at the same count: lowest mean.
                const KroSummaryStruct* best = nullptr;
                for (size_t q = 0; q < pipelines.size(); ++q) {
                    if (run.argyllMessage[q][2].empty() &&
                        (best == nullptr || run.argyll[q][2].mean < best->mean)) {
                        best = &run.argyll[q][2];
                    }
                }
                belowArgyll += best != nullptr && f2.mean <= best->mean &&
                                       f2.grayMean <= best->grayMean
                                   ? 1
                                   : 0;
                white += f2.white <= kGoals[level].white ? 1 : 0;
                max += f2.max <= kGoals[level].max ? 1 : 0;
                notWorse += f2.mean <= f0.mean && f2.max <= f0.max ? 1 : 0;
                const bool holds = f2.mean <= f1.mean + 0.01 && f2.max <= f1.max + 0.2 &&
                                   f2.white <= f1.white + 0.05;
                pass2 += holds ? 1 : 0;
            }
            std::printf("- %s: mean and gray-axis mean at or below ArgyllCMS's best %d of %d; "
                        "white <= %.2f %d of %d; max <= %.1f %d of %d; never worse than the "
                        "first table (mean, max) %d of %d; pass 2 no worse than pass 1 (mean + "
                        "0.01, max + 0.2, white + 0.05) %d of %d\n",
                        LevelTitle(level).c_str(), belowArgyll, total, kGoals[level].white, white,
                        total, kGoals[level].max, max, total, notWorse, total, pass2, total);
        }
    }
    if (ownWork && std::system(("rm -rf " + Quote(options.work)).c_str()) != 0) {
        std::fprintf(stderr, "kro_refine_accuracy: cannot remove %s\n", options.work.c_str());
    }
    return 0;
}
