// For the kro tool's entry (kro_main.cpp), its commands and the fuzz target
// of the output paths.
// The kro tool's outputs: where a command's --out goes, whether two paths
// are one file (for the commands' check of their files,
// commands/kro_cmd_run.h), and the checked end of standard output.
//
// An output path "-" is standard output, and so are "/dev/stdout",
// "/dev/fd/1" and "/proc/self/fd/1" whatever standard output is (a
// terminal, a pipe, a file). Any other goes through the library's atomic
// writer (io/kro_file.h): a symbolic link is followed as the kernel would
// follow it and its target replaced, an existing character device or FIFO
// named directly is written in place (never a block device), and a regular
// file is replaced by a rename only once the new contents are complete.
#ifndef KRO_TOOLS_CLI_KRO_OUTPUT_H
#define KRO_TOOLS_CLI_KRO_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "io/kro_file.h"

// The output paths that mean standard output.
bool KROCliIsStandardOutput(const std::string& path);

// An output being written: `file` takes the contents.
struct KroCliOutputStruct {
    std::string path;
    bool toStandardOutput = false;
    std::FILE* file = nullptr;
    KroAtomicFileStruct atomic;
    // The temporary file's place in the list the signal handler removes
    // (-1 for none).
    int32_t signalSlot = -1;
};

// Opens the output `path`. False with `message` (naming the path) when it
// cannot be; nothing is then created. While the output is open, SIGINT,
// SIGTERM and SIGHUP (those not ignored) remove its temporary file and end
// the tool as the signal does.
bool KROCliOpenOutput(const std::string& path, KroCliOutputStruct* output, std::string* message);

// Completes the output: standard output is flushed and checked, a file
// committed. `failedLine` (0 for none) names a line whose write already
// failed, with its `systemError`. False with `message` when anything was
// not written; a file is then left as it was.
bool KROCliCommitOutput(KroCliOutputStruct* output, int32_t failedLine, int32_t systemError,
                        std::string* message);

// Gives the output up (after bad input): a file is left as it was; what
// already went to standard output or a device stays there.
void KROCliAbandonOutput(KroCliOutputStruct* output);

// Whole outputs: the table-file format, the xyY format, or text.
bool KROCliWriteTable(const std::string& path, const KroCodeStruct* table, int32_t count,
                      std::string* message);
bool KROCliWriteXyy(const std::string& path, const KroTripleStruct* values, int32_t count,
                    std::string* message);
bool KROCliWriteText(const std::string& path, const std::string& text, std::string* message);

// Where a command prints its summary lines: standard error when its output
// `outPath` is standard output (which then holds only the output), else
// standard output.
std::FILE* KROCliSummaryStream(const std::string& outPath);

// One input of a command, for the same-file check: the option that named it
// (without the dashes) and its path.
struct KroCliInputStruct {
    const char* option;
    std::string path;
};

// True when `a` and `b` both exist and are the same file (same device and
// inode; the same character device, such as a terminal, does not count).
// "-" stands for standard output.
bool KROCliSameFile(const std::string& a, const std::string& b);

// The end of a run: flushes standard output, where every command prints
// its summary; when that or an earlier write there failed, says so on
// standard error and returns kKroExitFailure (unless `status` already
// tells of a failure), else `status`.
int KROCliFinishStandardOutput(int status);

// The format a file's name ends in, letters of any case: "cube" for
// "LOOK.Cube" when "cube" is among `formats` (".icm" counts as "icc");
// empty when the name ends in none of them.
std::string KROCliFormatOfName(const std::string& path, const std::vector<std::string>& formats);

#endif  // KRO_TOOLS_CLI_KRO_OUTPUT_H
