// Batch generation: the golden set is read and checked once, then each
// worker takes the next measurement file, generates its table (with the
// target white passed to the engine, nothing shared between workers) and
// writes it to the output directory under the measurement file's name.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "engine/kro_correction.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_sets.h"

namespace {

// Carries a batch run from its arguments to its exit status. KROCmdGenerateBatch parses the
// options, lists the directory and refuses clashing table names or outputs that are inputs before
// a worker starts. KROBatchGenerateAll then hands file indices to threads, and each index goes
// through KROGenerateOne, which checks, reads, generates and writes. Outcomes return as one
// KroBatchResultStruct per file, where `ok` tells whether a message is a failure or a warning. The
// workers share the golden set read-only, an atomic index, and counts kept under a mutex.
struct KroBatchResultStruct {
    bool ok = false;
    std::string message;  // the failure, or the warning of unaccepted nodes
};

// The ending of a measurement file's name the batch takes, letters of any
// case: "csv" (plain x,y,Y or CSV with a header row) or "ti3" (CGATS); empty
// for any other name.
std::string KROBatchEnding(const std::string& name) {
    // At least one character must stand before the dot, so a file named just ".csv" is not taken
    // while "a.csv" is.
    if (name.size() <= 4 || name[name.size() - 4] != '.') {
        return "";
    }
    std::string ending;
    for (size_t i = name.size() - 3; i < name.size(); ++i) {
        const char c = name[i];
        // Folds ASCII letters by hand, which keeps the result independent of the locale.
        ending += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return ending == "csv" || ending == "ti3" ? ending : "";
}

// The table's name of a measurement file: a .csv file's own name, a .ti3
// file's name with .csv for its ending.
std::string KROBatchTableName(const std::string& name) {
    // The name must be one KROBatchEnding accepts, since four characters are cut off without a
    // further test. "a.TI3" becomes "a.csv", while "A.CSV" keeps its capitals.
    return KROBatchEnding(name) == "csv" ? name : name.substr(0, name.size() - 4) + ".csv";
}

// Measurement files of a directory: regular files ending in ".csv" or
// ".ti3" (any case), by name.
bool KROListMeasurementFiles(const std::string& dir, std::vector<std::string>* names,
                          std::string* message) {
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) {
        *message = dir + ": cannot open the directory: " + std::strerror(errno);
        return false;
    }
    while (const dirent* entry = readdir(handle)) {
        const std::string name = entry->d_name;
        if (KROBatchEnding(name).empty()) {
            continue;
        }
        struct stat info;
        // stat follows links, so a link to a regular file is taken too. An entry that cannot be
        // examined, such as a dangling link, is skipped without a message.
        if (stat((dir + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            names->push_back(name);
        }
    }
    closedir(handle);
    // readdir promises no order; sorting makes the order of work, warnings and failures repeatable
    // from run to run.
    std::sort(names->begin(), names->end());
    return true;
}

// The absolute path with links and "." or ".." resolved, which lets two spellings of one directory
// compare equal. Empty when the path cannot be resolved, for instance because it does not exist.
std::string KRORealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// Runs on a worker thread and reports only through its result, printing nothing itself. Each early
// return leaves `ok` false with the reason in `message`, so one bad file ends its own turn and not
// the batch.
KroBatchResultStruct KROGenerateOne(const KroGoldenStruct& golden, KroXyStruct white,
                                    const KroLuminanceOptionsStruct& luminance,
                                    const std::string& goldenPath, const std::string& measurePath,
                                    const std::string& outPath) {
    KroBatchResultStruct result;
    // A table never replaces an input (a link in OUT_DIR to one of them).
    if (!KROCliCheckOutput("out-dir", outPath, {{"golden", goldenPath}, {"batch", measurePath}},
                           &result.message)) {
        return result;
    }
    // Held on the heap, as are the table and the summary below, to keep them off the worker
    // thread's stack. They belong to this call alone, so parallel calls do not share them.
    auto measure = std::make_unique<KroMeasureStruct>();
    KroInputErrorStruct error;
    if (!KROReadMeasurementFile(measurePath, luminance, measure.get(), &error)) {
        result.message = KROInputErrorText(error);
        return result;
    }
    auto lut = std::make_unique<KroLutStruct>();
    auto summary = std::make_unique<KroGenerationResultStruct>();
    const KroGenerationParamStruct params = {white.x, white.y, 1};
    if (!KROGenerateCorrection(&golden, measure.get(), &params, lut.get(), summary.get())) {
        result.message = KROEscapedText(measurePath) + ": no white of the target chromaticity found on this "
                                       "panel; nothing written";
        return result;
    }
    if (!KROCliWriteTable(outPath, lut->node, kKroNodeCount, &result.message)) {
        return result;
    }
    // Set only after the table has been written. From here on a message is a warning: the table
    // exists, but some nodes kept their input codes.
    result.ok = true;
    if (summary->unsolvedCount > 0) {
        result.message = KROEscapedText(measurePath) + ": " + std::to_string(summary->unsolvedCount) +
                         " node(s) accepted by no solver keep their own input codes";
    }
    return result;
}

// No table may replace an input of the batch (a link in OUT_DIR to the
// golden set or to any measurement file): checked before any is written.
bool KROBatchOutputsAreNoInputs(const std::string& goldenPath, const std::string& dir,
                                const std::string& outDir, const std::vector<std::string>& names,
                                std::string* message) {
    // Files are identified by device and inode, not by path, so symbolic and hard links to an
    // input are recognised under whatever name they have.
    std::map<std::pair<dev_t, ino_t>, std::string> inputs;
    for (const std::string& name : names) {
        struct stat info;
        if (stat((dir + "/" + name).c_str(), &info) == 0) {
            inputs[{info.st_dev, info.st_ino}] = "--batch " + KROEscapedText(dir + "/" + name);
        }
    }
    struct stat goldenInfo;
    // Entered after the measurement files, so a file that is both is reported as the golden set.
    // Only a regular file is recorded.
    if (stat(goldenPath.c_str(), &goldenInfo) == 0 && S_ISREG(goldenInfo.st_mode)) {
        inputs[{goldenInfo.st_dev, goldenInfo.st_ino}] = "--golden " + KROEscapedText(goldenPath);
    }
    for (const std::string& name : names) {
        const std::string out = outDir + "/" + KROBatchTableName(name);
        struct stat info;
        // An output that does not exist yet cannot be an input. One that does is looked up through
        // its links: OUT_DIR/a.csv linking to DIR/b.csv finds the entry of b.csv, even though
        // a.csv is another file's table.
        if (stat(out.c_str(), &info) != 0) {
            continue;
        }
        const auto same = inputs.find({info.st_dev, info.st_ino});
        if (same != inputs.end()) {
            *message = "--out-dir " + KROEscapedText(out) + " is the same file as " +
                       same->second + "; nothing written";
            return false;
        }
    }
    return true;
}

// Generates a table for every file of `names` on `jobs` threads, with a
// progress line on a terminal; returns how many failed.
size_t KROBatchGenerateAll(const KroGoldenStruct& golden, const KroXyStruct& white,
                           const KroLuminanceOptionsStruct& luminance,
                           const std::string& goldenPath, const std::string& dir,
                           const std::string& outDir, const std::vector<std::string>& names,
                           unsigned jobs, std::vector<KroBatchResultStruct>* results) {
    // Sized before the threads start and not resized while they run, so each worker can fill its
    // own element without a lock.
    results->assign(names.size(), KroBatchResultStruct());
    std::atomic<size_t> next(0);
    std::mutex progressMutex;
    size_t finished = 0;
    size_t failed = 0;
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    auto worker = [&]() {
        // The atomic increment gives each index to one worker only, and a slow file holds up just
        // the thread that has it. A worker stops at its first index past the end.
        for (size_t k = next++; k < names.size(); k = next++) {
            (*results)[k] = KROGenerateOne(golden, white, luminance, goldenPath,
                                           dir + "/" + names[k],
                                           outDir + "/" + KROBatchTableName(names[k]));
            // Taken after the generation, so the slow part runs in parallel; it covers both counts
            // and the progress line, which would otherwise interleave.
            std::lock_guard<std::mutex> lock(progressMutex);
            ++finished;
            failed += (*results)[k].ok ? 0 : 1;
            if (showProgress) {
                // The carriage return rewrites the same terminal line, and the newline after the
                // joins ends it. With stderr redirected, neither is printed.
                std::fprintf(stderr, "\rkro generate: %zu of %zu files done, %zu failed", finished,
                             names.size(), failed);
                std::fflush(stderr);
            }
        }
    };
    // No more threads than files: 8 jobs for 3 files start 3 threads.
    const unsigned threads = static_cast<unsigned>(std::min<size_t>(jobs, names.size()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    // The workers hold references to this function's locals, so all must have ended before it
    // returns; the joins also make `failed` readable without the mutex.
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (showProgress) {
        std::fprintf(stderr, "\n");
    }
    return failed;
}

}  // namespace

// KROCmdGenerateBatch looks its options up by the names given here, so a renamed option has to
// change in both places.
const KroCommandSpecStruct kKroGenerateBatchSpec = {
    "generate",
    "Batch form: generates a table for every measurement file in DIR (*.csv:\n"
    "104 lines x,y,Y or CSV with a header row; *.ti3: CGATS; endings in any\n"
    "case, each file read as kro generate reads --measure) against one golden\n"
    "set and one target white, and writes each to OUT_DIR under the\n"
    "measurement file's name (a .ti3 file's with .csv for its ending).\n"
    "--white-luminance serves every file that states no luminance of its own\n"
    "(a CGATS file with LUMINANCE_XYZ_CDM2 keeps its own). N worker threads (-j N;\n"
    "default: the number of processors). A failed file does not stop the\n"
    "others; the failures are listed by file at the end (exit status 1).",
    {
        {"batch", "DIR", "directory of measurement files", true},
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
        {"out-dir", "OUT_DIR", "directory the tables are written to (created)", true},
        {"jobs", "N", "worker threads (also -j N)", false, kKroReadsNothing, "j"},
        kKroTargetWhiteOption,
        {"white-luminance", "CDM2",
         "white's luminance of the files normalised to white Y = 100 that state none", false},
    }};

// The checks run from cheap to costly and finish before the first table is written. An error found
// here ends the command; one found inside a worker is recorded for its file and reported at the
// end.
int KROCmdGenerateBatch(const KroArgsStruct& args) {
    std::string message;
    KroXyStruct white;
    if (!KROParseTargetWhite(args, &white, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    // hardware_concurrency may return 0 when the number is unknown; at least one worker is needed,
    // or no file would be processed.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    if (args.Has("jobs")) {
        std::vector<int32_t> n;
        // The order of the tests matters: n[0] is read only when the parse has succeeded.
        if (!KROParseIntList("jobs", args.Get("jobs"), 1, &n, &message) || n[0] < 1 ||
            n[0] > 1024) {
            return KROCliFail("generate", "--jobs: '" + args.Get("jobs") +
                                              "' is not a thread count from 1 to 1024",
                              kKroExitUsage);
        }
        jobs = static_cast<unsigned>(n[0]);
    }

    KroLuminanceOptionsStruct luminance;
    if (args.Has("white-luminance") &&
        !KROParseWhiteLuminance(args.Get("white-luminance"), &luminance, &message)) {
        return KROCliFail("generate", message, kKroExitUsage);
    }
    // Set after the parse and whether or not the option was given, because a batch may mix files
    // that state a luminance with files that do not.
    luminance.forFilesWithout = true;
    const std::string dir = args.Get("batch");
    const std::string outDir = args.Get("out-dir");
    std::vector<std::string> names;
    if (!KROListMeasurementFiles(dir, &names, &message)) {
        return KROCliFail("generate", message);
    }
    if (names.empty()) {
        return KROCliFail("generate", dir + ": no measurement files (*.csv, *.ti3)");
    }
    // Two files may not give one table ("a.csv" and "a.ti3").
    std::map<std::string, std::string> tableOf;
    for (const std::string& name : names) {
        const auto taken = tableOf.emplace(KROBatchTableName(name), name);
        // emplace leaves an existing entry alone, so `taken.first` still names the earlier file
        // and the message can give both.
        if (!taken.second) {
            return KROCliFail("generate",
                              KROEscapedText(dir + "/" + taken.first->second) + " and " +
                                  KROEscapedText(dir + "/" + name) + " would both be written to " +
                                  KROEscapedText(outDir + "/" + taken.first->first) +
                                  "; nothing written",
                              kKroExitUsage);
        }
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    KroInputErrorStruct error;
    // Read before the output directory is made, so an unreadable golden set leaves no new
    // directory behind.
    if (!KROInputReadGolden(args.Get("golden"), golden.get(), &error)) {
        return KROCliFail("generate", KROInputErrorText(error));
    }
    // An existing path is accepted here. Only the last component is created: for "x/y" with no "x"
    // the call fails and the batch ends.
    if (mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) {
        return KROCliFail("generate", outDir + ": cannot create the directory: " +
                                          std::strerror(errno));
    }
    // The tables take the measurement files' names: never write over them.
    if (KRORealPath(outDir).empty() || KRORealPath(outDir) == KRORealPath(dir)) {
        return KROCliFail("generate", outDir + ": must be a directory other than " + dir,
                          kKroExitUsage);
    }

    // Needed besides the directory test, since a separate OUT_DIR can still hold links to inputs.
    // KROGenerateOne checks again before its own write, but only against the golden set and its
    // own measurement file.
    if (!KROBatchOutputsAreNoInputs(args.Get("golden"), dir, outDir, names, &message)) {
        return KROCliFail("generate", message);
    }

    std::vector<KroBatchResultStruct> results;
    const size_t failed = KROBatchGenerateAll(*golden, white, luminance, args.Get("golden"), dir,
                                              outDir, names, jobs, &results);
    // Results are in the order of `names`, whichever thread finished first, and are printed after
    // the joins so they do not mix with the progress line.
    for (const KroBatchResultStruct& result : results) {
        if (result.ok && !result.message.empty()) {
            std::fprintf(stderr, "kro generate: warning: %s\n", result.message.c_str());
        }
    }
    std::printf("batch: %zu measurement file(s), %zu table(s) written to %s, %zu failed\n",
                names.size(), names.size() - failed, KROEscapedText(outDir).c_str(), failed);
    // A single failed file makes the exit status a failure, though the other tables stay written:
    // 5 files with 1 failure report 4 tables and list one message.
    if (failed > 0) {
        std::fprintf(stderr, "kro generate: failures by file:\n");
        for (size_t k = 0; k < names.size(); ++k) {
            if (!results[k].ok) {
                std::fprintf(stderr, "  %s\n", results[k].message.c_str());
            }
        }
        return kKroExitFailure;
    }
    return kKroExitOk;
}
