// The refinement loop under instrument noise over many seeds: for every
// built-in virtual panel and noise level, the loop (KRORunRefineLoop) run
// from each seed with the tool's default options, the figures of every
// table (CIEDE2000 over all 4913 nodes against the noise-free panel: mean,
// gray-axis mean, max, white), their means over the seeds, and how many
// runs miss each goal: white and max within the level's limits, the last
// table no worse than the first (mean, max), and each pass no worse than
// the one before (mean + 0.01, max + 0.2, white + 0.05).
//
//   kro_refine_seeds [--passes N] [--seeds N] [--first-seed N] [--threads N]
//                    [--noise SIGMA,FLOOR]... [--panel NAME]... [--bench NAME]
//                    [--runs]
//
// SIGMA in percent, FLOOR in cd/m2; without --noise the exact readings and
// the two levels of the accuracy benchmark (0.1,0.003 and 0.3,0.01).
// --bench: a disturbance of the bench (KROBenchDisturbanceByName: still,
// warm-up, warm-up-early, warming, drift, outlier; default still).
// --runs prints every run, not only the means.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "colour/kro_lcms.h"
#include "panel/kro_instrument.h"
#include "panel/kro_refine_loop.h"
#include "refine/kro_refine_chart.h"

namespace {

// A noise level with the limits its runs are judged by. KROLevelOf fills the limits, so a level
// from --noise and a built-in one are treated alike.
struct KroSeedsLevelStruct {
    // Relative deviation as a fraction, not a percentage: 0.001 is the 0.1 % level, and it is
    // multiplied by 100 only for printing.
    double sigma;
    double floor;
    double whiteLimit;
    double maxLimit;
};

// The slot of one seed. One worker writes it, and it is read only after the workers have been
// joined.
struct KroSeedsRunStruct {
    bool ok;
    KroLoopResultStruct result;
};

// The limits of the goals at a noise level (the exact readings take the
// tighter ones).
KroSeedsLevelStruct KROLevelOf(double sigma, double floor) {
    // Sigma alone picks the limits; the floor has no say. The threshold lies between the two
    // built-in noisy levels: 0.001 keeps the tight limits 0.15 and 1.0, 0.003 gets 0.30 and 1.5.
    const bool fast = sigma > 0.0015;
    return {sigma, floor, fast ? 0.30 : 0.15, fast ? 1.5 : 1.0};
}

// The four figures of a table, or their sums over runs.
struct KroSeedsFiguresStruct {
    double mean;
    double grayMean;
    double max;
    double white;
};

// Ends without a newline, so that the tables of a run can be chained on one line. The order must
// match the heading that main prints.
void KROPrintFigures(const char* what, const KroSeedsFiguresStruct& f) {
    std::printf("%s %.4f / %.4f / %.3f / %.3f", what, f.mean, f.grayMean, f.max, f.white);
}

// Runs the seeds of one panel at one level in parallel, then evaluates them on the calling thread
// in seed order, so the printed lines do not depend on which worker finished first. The name must
// be a known panel, which main checks beforehand, and passes, seeds and threads must be at least
// 1.
void KRORunLevel(const char* name, const KroSeedsLevelStruct& level, int32_t passes,
                 uint64_t firstSeed, int32_t seeds, int32_t threads, bool printRuns,
                 const KroBenchDisturbanceStruct& bench) {
    KroVirtualPanelStruct panel;
    KROVirtualPanelByName(name, &panel);
    // Sized before any worker starts and never resized, so the references the workers hold into it
    // stay valid and no lock is needed.
    std::vector<KroSeedsRunStruct> runs(static_cast<size_t>(seeds));
    std::atomic<int32_t> next(0);
    const KroRefineParamStruct params = {kKroDefaultTargetWhite, false,
                                         kKroDefaultReadingDeviation};
    auto work = [&]() {
        // The atomic increment hands each index to exactly one worker. Each worker stops at its
        // first index past the end, so 10 seeds with 6 threads leave the counter at 16.
        for (int32_t k = next++; k < seeds; k = next++) {
            // The seed follows from the index, not from the thread, so a run keeps its seed
            // whatever the value of --threads.
            const KroInstrumentStruct instrument = {level.sigma, level.floor,
                                                    firstSeed + static_cast<uint64_t>(k)};
            KroSeedsRunStruct& run = runs[static_cast<size_t>(k)];
            run.ok = KRORunRefineLoopOn(panel, passes, params, instrument, {bench, false},
                                        &run.result);
        }
    };
    std::vector<std::thread> pool;
    for (int32_t t = 0; t < threads; ++t) {
        pool.emplace_back(work);
    }
    // The workers use this function's locals by reference, so they must all end before the results
    // are read and before the function returns.
    for (std::thread& t : pool) {
        t.join();
    }
    // One sum per table: the first table and one after each pass, so 2 passes need 3 entries.
    std::vector<KroSeedsFiguresStruct> sum(static_cast<size_t>(passes + 1), {0.0, 0.0, 0.0, 0.0});
    int32_t failed = 0;
    int32_t whiteMissed = 0;
    int32_t maxMissed = 0;
    int32_t worseThanFirst = 0;
    int32_t worsePass = 0;
    double worstMax = 0.0;
    double worstWhite = 0.0;
    for (int32_t k = 0; k < seeds; ++k) {
        const KroSeedsRunStruct& run = runs[static_cast<size_t>(k)];
        // A run that failed or lacks a table is reported and left out of the sums, the miss counts
        // and the worst figures; it shows only in the failed count.
        if (!run.ok || run.result.figures.size() != static_cast<size_t>(passes + 1)) {
            ++failed;
            std::printf("  %s seed %llu failed: %s\n", name,
                        static_cast<unsigned long long>(firstSeed + static_cast<uint64_t>(k)),
                        run.result.message.c_str());
            continue;
        }
        const std::vector<KroSummaryStruct>& f = run.result.figures;
        for (int32_t p = 0; p <= passes; ++p) {
            KroSeedsFiguresStruct& s = sum[static_cast<size_t>(p)];
            s.mean += f[static_cast<size_t>(p)].mean;
            s.grayMean += f[static_cast<size_t>(p)].grayMean;
            s.max += f[static_cast<size_t>(p)].max;
            s.white += f[static_cast<size_t>(p)].white;
        }
        const KroSummaryStruct& last = f.back();
        // A figure equal to its limit still meets the goal. Only the last table is judged, not
        // those on the way to it.
        whiteMissed += last.white > level.whiteLimit ? 1 : 0;
        maxMissed += last.max > level.maxLimit ? 1 : 0;
        worstMax = std::max(worstMax, last.max);
        worstWhite = std::max(worstWhite, last.white);
        // Compared without tolerance, and counted once even if both mean and max got worse. White
        // plays no part here.
        worseThanFirst += (last.mean > f[0].mean || last.max > f[0].max) ? 1 : 0;
        bool worse = false;
        // Starts at 2, so the first comparison is pass 2 against pass 1; with a single pass the
        // count stays 0.
        for (int32_t p = 2; p <= passes; ++p) {
            const KroSummaryStruct& a = f[static_cast<size_t>(p - 1)];
            const KroSummaryStruct& b = f[static_cast<size_t>(p)];
            // Once set, the flag stays set, so a run counts once however many passes slipped. A
            // max going from 1.00 to 1.15 is within the tolerance, one going to 1.25 is not.
            worse =
                worse || b.mean > a.mean + 0.01 || b.max > a.max + 0.2 || b.white > a.white + 0.05;
        }
        worsePass += worse ? 1 : 0;
        if (printRuns) {
            std::printf("  %-12s seed %3llu:", name,
                        static_cast<unsigned long long>(firstSeed + static_cast<uint64_t>(k)));
            for (int32_t p = 0; p <= passes; ++p) {
                const KroSummaryStruct& t = f[static_cast<size_t>(p)];
                KROPrintFigures(p == 0 ? "" : " |", {t.mean, t.grayMean, t.max, t.white});
            }
            const KroRefineSummaryStruct& s = run.result.summaries.back();
            std::printf(" | dev %.3g%%+%.3g (%d), kept %d\n", 100.0 * s.deviation.relative,
                        s.deviation.floor, s.deviation.source, s.keptNodes);
        }
    }
    // Only the runs that entered the sums: 10 seeds with 2 failures divide by 8. If every run
    // failed, the means are 0 / 0 and print as NaN.
    const double n = static_cast<double>(seeds - failed);
    std::printf("%-12s %.1f%%,%.3g  %d runs:", name, 100.0 * level.sigma, level.floor,
                seeds - failed);
    for (int32_t p = 0; p <= passes; ++p) {
        const KroSeedsFiguresStruct& s = sum[static_cast<size_t>(p)];
        KROPrintFigures(p == 0 ? "" : " |", {s.mean / n, s.grayMean / n, s.max / n, s.white / n});
    }
    std::printf(
        "\n    misses: white > %.2f %d, max > %.1f %d (worst max %.3f, white %.3f), "
        "worse than first %d, pass worse than the one before %d, failed %d\n",
        level.whiteLimit, whiteMissed, level.maxLimit, maxMissed, worstMax, worstWhite,
        worseThanFirst, worsePass, failed);
    // Shows each finished panel at once even when the output goes to a file or a pipe, where it
    // would otherwise sit in the buffer.
    std::fflush(stdout);
}

}  // namespace

// Reads the options, fills in the defaults, then runs every panel at one level before going on to
// the next level. Returns 2 for bad arguments and 1 when the colour library is not built in.
// Missed goals and failed runs are only printed and do not change the exit code.
int main(int argc, char** argv) {
    int32_t passes = 2;
    int32_t seeds = 10;
    int32_t threads = 6;
    uint64_t firstSeed = 1;
    bool printRuns = false;
    KroBenchDisturbanceStruct bench = kKroBenchStill;
    std::vector<KroSeedsLevelStruct> levels;
    std::vector<std::string> panels;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but stands last matches no branch and ends in the usage
        // message.
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--passes") == 0 && value) {
            // Text that is not a number becomes 0 here, which the range check after the loop
            // rejects.
            passes = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--seeds") == 0 && value) {
            seeds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--first-seed") == 0 && value) {
            firstSeed = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--threads") == 0 && value) {
            threads = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--noise") == 0 && value) {
            // Only sigma and floor are taken from this record; the seed in it is unused, since
            // each run sets its own.
            KroInstrumentStruct instrument = {0.0, 0.0, 1};
            std::string message;
            if (!KROInstrumentFromText(argv[++i], &instrument, &message)) {
                std::fprintf(stderr, "kro_refine_seeds: --noise: %s\n", message.c_str());
                return 2;
            }
            levels.push_back(KROLevelOf(instrument.sigma, instrument.floor));
        } else if (std::strcmp(argv[i], "--panel") == 0 && value) {
            panels.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--bench") == 0 && value) {
            if (!KROBenchDisturbanceByName(argv[++i], &bench)) {
                std::fprintf(stderr, "kro_refine_seeds: --bench: no disturbance %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            printRuns = true;
        } else {
            std::fprintf(stderr,
                         "usage: kro_refine_seeds [--passes N] [--seeds N] [--first-seed N] "
                         "[--threads N] [--noise SIGMA,FLOOR]... [--panel NAME]... [--bench NAME] "
                         "[--runs]\n");
            return 2;
        }
    }
    if (!KROColourAvailable()) {
        std::fprintf(stderr, "kro_refine_seeds: built without LittleCMS 2\n");
        return 1;
    }
    // A negative seed count would turn into a huge vector size, and without threads no run would
    // be done and all would count as failed.
    if (passes < 1 || seeds < 1 || threads < 1) {
        std::fprintf(stderr, "kro_refine_seeds: --passes, --seeds and --threads must be >= 1\n");
        return 2;
    }
    // Applies only when no --noise was given; one --noise replaces all three levels rather than
    // adding to them.
    if (levels.empty()) {
        levels = {KROLevelOf(0.0, 0.0), KROLevelOf(0.001, 0.003), KROLevelOf(0.003, 0.01)};
    }
    if (panels.empty()) {
        for (int32_t p = 0; p < kKroVirtualPanelCount; ++p) {
            panels.push_back(kKroVirtualPanelNames[p]);
        }
    }
    std::printf(
        "mean / gray-axis mean / max / white per table (first, then each pass), "
        "CIEDE2000 over all 4913 nodes, %zu-entry chart\n",
        KRORefineChartRowNodes().size());
    for (const KroSeedsLevelStruct& level : levels) {
        for (const std::string& name : panels) {
            KroVirtualPanelStruct panel;
            // Names are checked as they are reached, so an unknown one ends the program after the
            // panels before it have been run and printed.
            if (!KROVirtualPanelByName(name.c_str(), &panel)) {
                std::fprintf(stderr, "kro_refine_seeds: no panel %s\n", name.c_str());
                return 2;
            }
            // Without noise a single run with the first seed stands for the level, whatever
            // --seeds says. This also holds for zeros given through --noise.
            const bool exact = level.sigma == 0.0 && level.floor == 0.0;
            KRORunLevel(name.c_str(), level, passes, firstSeed, exact ? 1 : seeds, threads,
                        printRuns, bench);
        }
    }
    return 0;
}
