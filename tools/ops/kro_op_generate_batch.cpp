// Batch generation: the plan, then the tables on the thread pool.
#include "ops/kro_op_generate_batch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "inputs/kro_input_error.h"
#include "inputs/kro_measurement_file.h"
#include "ops/kro_op_generate.h"

namespace {

// The ending of a measurement file's name the batch takes, letters of any
// case: "csv" (plain x,y,Y or CSV with a header row) or "ti3" (CGATS); empty
// for any other name.
std::string KROBatchEnding(const std::string& name) {
    if (name.size() <= 4 || name[name.size() - 4] != '.') {
        return "";
    }
    std::string ending;
    for (size_t i = name.size() - 3; i < name.size(); ++i) {
        const char c = name[i];
        ending += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return ending == "csv" || ending == "ti3" ? ending : "";
}

// The table's name of a measurement file: a .csv file's own name, a .ti3
// file's name with .csv for its ending.
std::string KROBatchTableName(const std::string& name) {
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
        if (stat((dir + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            names->push_back(name);
        }
    }
    closedir(handle);
    std::sort(names->begin(), names->end());
    return true;
}

std::string KRORealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// No table may replace an input of the batch (a link in OUT_DIR to the
// golden set or to any measurement file): checked before any is written.
bool KROBatchOutputsAreNoInputs(const std::string& goldenPath, const KroBatchPlanStruct& plan,
                                std::string* message) {
    std::map<std::pair<dev_t, ino_t>, std::string> inputs;
    for (const std::string& name : plan.names) {
        struct stat info;
        if (stat((plan.dir + "/" + name).c_str(), &info) == 0) {
            inputs[{info.st_dev, info.st_ino}] = "--batch " + KROEscapedText(plan.dir + "/" + name);
        }
    }
    struct stat goldenInfo;
    if (stat(goldenPath.c_str(), &goldenInfo) == 0 && S_ISREG(goldenInfo.st_mode)) {
        inputs[{goldenInfo.st_dev, goldenInfo.st_ino}] = "--golden " + KROEscapedText(goldenPath);
    }
    for (const std::string& table : plan.tableNames) {
        const std::string out = plan.outDir + "/" + table;
        struct stat info;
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

// One file of the batch: checked, read, generated and written.
KroBatchFileStruct KROGenerateOne(const KroGoldenStruct& golden, KroXyStruct white,
                                  const KroLuminanceOptionsStruct& luminance,
                                  const std::string& goldenPath, const std::string& measurePath,
                                  const std::string& outPath, const KroBatchSinkStruct& sink) {
    KroBatchFileStruct file;
    // A table never replaces an input (a link in OUT_DIR to one of them).
    if (!sink.checkOutput(outPath, goldenPath, measurePath, &file.message)) {
        return file;
    }
    auto measure = std::make_unique<KroMeasureStruct>();
    KroInputErrorStruct error;
    if (!KROReadMeasurementFile(measurePath, luminance, measure.get(), &error)) {
        file.message = KROInputErrorText(error);
        return file;
    }
    KroGenerateResultStruct generated;
    if (!KROOpGenerate(golden, *measure, white, measurePath, &generated)) {
        file.message = KROEscapedText(measurePath) +
                       ": no white of the target chromaticity found on this panel; nothing "
                       "written";
        return file;
    }
    if (!sink.writeTable(outPath, *generated.lut, &file.message)) {
        return file;
    }
    file.ok = true;
    if (generated.generation->unsolvedCount > 0) {
        file.message = KROEscapedText(measurePath) + ": " +
                       std::to_string(generated.generation->unsolvedCount) +
                       " node(s) accepted by no solver keep their own input codes";
    }
    return file;
}

}  // namespace

bool KROOpBatchPlan(const std::string& dir, const std::string& outDir, KroBatchPlanStruct* plan,
                    KroOpResultStruct* result) {
    plan->dir = dir;
    plan->outDir = outDir;
    plan->names.clear();
    plan->tableNames.clear();
    std::string message;
    if (!KROListMeasurementFiles(dir, &plan->names, &message)) {
        return result->Fail(kKroOpFailedInput, message);
    }
    if (plan->names.empty()) {
        return result->Fail(kKroOpFailedInput, dir + ": no measurement files (*.csv, *.ti3)");
    }
    // Two files may not give one table ("a.csv" and "a.ti3").
    std::map<std::string, std::string> fileOf;
    for (const std::string& name : plan->names) {
        const std::string table = KROBatchTableName(name);
        const auto taken = fileOf.emplace(table, name);
        if (!taken.second) {
            return result->Fail(kKroOpFailedValue,
                                KROEscapedText(dir + "/" + taken.first->second) + " and " +
                                    KROEscapedText(dir + "/" + name) +
                                    " would both be written to " +
                                    KROEscapedText(outDir + "/" + table) + "; nothing written");
        }
        plan->tableNames.push_back(table);
    }
    return true;
}

bool KROOpGenerateBatch(const KroGoldenStruct& golden, const std::string& goldenPath,
                        const KroBatchPlanStruct& plan, KroXyStruct targetWhite,
                        const KroLuminanceOptionsStruct& luminance, unsigned jobs,
                        const KroBatchSinkStruct& sink, KroBatchResultStruct* result) {
    if (mkdir(plan.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
        return result->op.Fail(kKroOpFailedInput, plan.outDir + ": cannot create the directory: " +
                                                      std::strerror(errno));
    }
    // The tables take the measurement files' names: never write over them.
    if (KRORealPath(plan.outDir).empty() || KRORealPath(plan.outDir) == KRORealPath(plan.dir)) {
        return result->op.Fail(kKroOpFailedValue,
                               plan.outDir + ": must be a directory other than " + plan.dir);
    }
    std::string message;
    if (!KROBatchOutputsAreNoInputs(goldenPath, plan, &message)) {
        return result->op.Fail(kKroOpFailedInput, message);
    }
    // One white luminance for every file that states none.
    KroLuminanceOptionsStruct perFile = luminance;
    perFile.forFilesWithout = true;
    const size_t count = plan.names.size();
    result->files.assign(count, KroBatchFileStruct());
    result->failed = 0;
    std::atomic<size_t> next(0);
    std::mutex doneMutex;
    size_t finished = 0;
    auto worker = [&]() {
        for (size_t k = next++; k < count; k = next++) {
            KroBatchFileStruct file =
                KROGenerateOne(golden, targetWhite, perFile, goldenPath,
                               plan.dir + "/" + plan.names[k],
                               plan.outDir + "/" + plan.tableNames[k], sink);
            std::lock_guard<std::mutex> lock(doneMutex);
            result->files[k] = std::move(file);
            ++finished;
            result->failed += result->files[k].ok ? 0 : 1;
            if (sink.progress) {
                sink.progress(finished, count, result->failed);
            }
        }
    };
    const unsigned threads = static_cast<unsigned>(std::min<size_t>(jobs, count));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
    for (const KroBatchFileStruct& file : result->files) {
        if (file.ok && !file.message.empty()) {
            result->op.Warn(file.message);
        }
    }
    return true;
}
