#include "cli/kro_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/kro_exit.h"
#include "inputs/kro_input_error.h"
#include "io/kro_csv.h"

namespace {

const char kKroStandardOutputName[] = "standard output";

std::string KROStandardOutputError(int systemError) {
    return std::string(kKroStandardOutputName) + ": write failed" +
           (systemError != 0 ? std::string(": ") + std::strerror(systemError) : "");
}

// Status of an existing file ("-": standard output); false when there is none.
bool KROStatOf(const std::string& path, struct stat* info) {
    if (KROCliIsStandardOutput(path)) {
        return fstat(STDOUT_FILENO, info) == 0;
    }
    return stat(path.c_str(), info) == 0;
}

}  // namespace

bool KROCliIsStandardOutput(const std::string& path) {
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" ||
           path == "/proc/self/fd/1";
}

bool KROCliOpenOutput(const std::string& path, KroCliOutputStruct* output, std::string* message) {
    output->path = path;
    output->toStandardOutput = KROCliIsStandardOutput(path);
    if (output->toStandardOutput) {
        output->file = stdout;
        return true;
    }
    KroFileErrorStruct error;
    if (!KROAtomicOpen(path.c_str(), &output->atomic, &error)) {
        output->file = nullptr;
        *message = KROFileErrorText(path, error);
        return false;
    }
    output->file = output->atomic.file;
    return true;
}

bool KROCliCommitOutput(KroCliOutputStruct* output, int32_t failedLine, int32_t systemError,
                        std::string* message) {
    std::FILE* file = output->file;
    output->file = nullptr;
    if (output->toStandardOutput) {
        const int flushed = std::fflush(file);
        const int flushError = flushed != 0 ? errno : 0;
        if (failedLine != 0 || flushed != 0 || std::ferror(file) != 0) {
            *message = KROStandardOutputError(failedLine != 0 ? systemError : flushError);
            // Reported here: the end of the run reports only later failures.
            std::clearerr(file);
            return false;
        }
        return true;
    }
    KroFileErrorStruct error;
    if (!KROAtomicCommit(&output->atomic, failedLine, systemError, &error)) {
        *message = KROFileErrorText(output->path, error);
        return false;
    }
    return true;
}

void KROCliAbandonOutput(KroCliOutputStruct* output) {
    if (output->toStandardOutput) {
        std::fflush(output->file);
    } else {
        KROAtomicAbandon(&output->atomic);
    }
    output->file = nullptr;
}

namespace {

// Opens `path`, prints the records through `print` (the library's record
// printer: it reports the line it failed on and the system's error) and
// commits the file.
template <typename Print>
bool KROCliWriteRecords(const std::string& path, std::string* message, Print print) {
    KroCliOutputStruct output;
    if (!KROCliOpenOutput(path, &output, message)) {
        return false;
    }
    int32_t failedLine = 0;
    int32_t systemError = 0;
    print(output.file, &failedLine, &systemError);
    return KROCliCommitOutput(&output, failedLine, systemError, message);
}

}  // namespace

bool KROCliWriteTable(const std::string& path, const KroCodeStruct* table, int32_t count,
                      std::string* message) {
    return KROCliWriteRecords(path, message, [&](std::FILE* file, int32_t* line, int32_t* error) {
        KROPrintTableRecords(file, table, count, line, error);
    });
}

bool KROCliWriteXyy(const std::string& path, const KroTripleStruct* values, int32_t count,
                    std::string* message) {
    return KROCliWriteRecords(path, message, [&](std::FILE* file, int32_t* line, int32_t* error) {
        KROPrintXyyRecords(file, values, count, line, error);
    });
}

bool KROCliWriteText(const std::string& path, const std::string& text, std::string* message) {
    KroCliOutputStruct output;
    if (!KROCliOpenOutput(path, &output, message)) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), output.file) == text.size();
    return KROCliCommitOutput(&output, written ? 0 : 1, written ? 0 : errno, message);
}

std::FILE* KROCliSummaryStream(const std::string& outPath) {
    return KROCliIsStandardOutput(outPath) ? stderr : stdout;
}

bool KROCliSameFile(const std::string& a, const std::string& b) {
    struct stat first;
    struct stat second;
    if (!KROStatOf(a, &first) || !KROStatOf(b, &second)) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           !S_ISCHR(first.st_mode);
}

bool KROCliCheckOutput(const char* outOption, const std::string& outPath,
                       std::initializer_list<KroCliInputStruct> inputs, std::string* message) {
    for (const KroCliInputStruct& input : inputs) {
        if (KROCliSameFile(outPath, input.path)) {
            *message = std::string("--") + outOption + " " + outPath + " is the same file as --" +
                       input.option + " " + input.path + "; nothing written";
            return false;
        }
    }
    return true;
}

int KROCliFinishStandardOutput(int status) {
    const int flushed = std::fflush(stdout);
    const int systemError = flushed != 0 ? errno : 0;
    if (flushed == 0 && std::ferror(stdout) == 0) {
        return status;
    }
    std::fprintf(stderr, "kro: %s\n", KROStandardOutputError(systemError).c_str());
    return status == kKroExitOk ? kKroExitFailure : status;
}
