// For kro generate --batch: a table for every measurement file of a
// directory against one golden set and one target white, on a pool of
// worker threads.
//
// Two steps, so that a command checks what it reads in its order: the plan
// (KROOpBatchPlan: the measurement files of the directory and the table
// each gives, no two files giving one table), then the run
// (KROOpGenerateBatch: the output directory made and checked, no table
// replacing an input, then each worker takes the next file, reads it,
// generates its table by the generation of one table (KROOpGenerate, the
// target white passed to the engine), nothing shared between workers, and
// writes it). The writing itself, and the check of each output against
// its inputs just before, are the caller's (the command's atomic writer),
// given as functions; so is the progress shown.
#ifndef KRO_TOOLS_OPS_KRO_OP_GENERATE_BATCH_H
#define KRO_TOOLS_OPS_KRO_OP_GENERATE_BATCH_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "ops/kro_op_result.h"

// The files of a batch: regular files of `dir` ending in ".csv" or ".ti3"
// (letters of any case), by name; the table of each is written to `outDir`
// under its name (a .ti3 file's with .csv for its ending).
struct KroBatchPlanStruct {
    std::string dir;
    std::string outDir;
    std::vector<std::string> names;
    std::vector<std::string> tableNames;  // one per name
};

// False with the failure (kKroOpFailedInput: the directory cannot be read
// or holds no measurement file; kKroOpFailedValue: two files would give one
// table) in `result`.
bool KROOpBatchPlan(const std::string& dir, const std::string& outDir, KroBatchPlanStruct* plan,
                    KroOpResultStruct* result);

// What the run does with a table, given by the caller: `checkOutput`
// refuses an output that is one of the file's inputs (option "out-dir"
// against "golden" and "batch"), `writeTable` writes it; each false with
// its message. `progress`, when set, is called (one call at a time) after
// each file with the files finished, all files and the failed ones.
struct KroBatchSinkStruct {
    std::function<bool(const std::string& outPath, const std::string& goldenPath,
                       const std::string& measurePath, std::string* message)>
        checkOutput;
    std::function<bool(const std::string& outPath, const KroLutStruct& lut, std::string* message)>
        writeTable;
    std::function<void(size_t finished, size_t total, size_t failed)> progress;
};

// One file's outcome: its failure, or (when it succeeded) the warning of
// nodes accepted by no solver, empty for none.
struct KroBatchFileStruct {
    bool ok = false;
    std::string message;
};

struct KroBatchResultStruct {
    KroOpResultStruct op;                // the warnings of the files that succeeded, in file order
    std::vector<KroBatchFileStruct> files;  // one per file of the plan
    size_t failed = 0;
};

// Runs the plan on `jobs` threads (at most one per file). False (nothing
// written) when the output directory cannot be made (kKroOpFailedInput),
// is the measurement directory (kKroOpFailedValue), or one of its tables
// would replace an input; else true, with each file's outcome (a failed
// file does not stop the others).
bool KROOpGenerateBatch(const KroGoldenStruct& golden, const std::string& goldenPath,
                        const KroBatchPlanStruct& plan, KroXyStruct targetWhite,
                        const KroLuminanceOptionsStruct& luminance, unsigned jobs,
                        const KroBatchSinkStruct& sink, KroBatchResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_GENERATE_BATCH_H
