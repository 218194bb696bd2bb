#include "cli/kro_output.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/kro_exit.h"
#include "inputs/kro_input_error.h"
#include "io/kro_csv.h"

namespace {

const char kKroStandardOutputName[] = "standard output";

// A `systemError` of 0 means no cause is known; the text then ends at "write failed" rather than
// quoting strerror for error 0.
std::string KROStandardOutputError(int systemError) {
    return std::string(kKroStandardOutputName) + ": write failed" +
           (systemError != 0 ? std::string(": ") + std::strerror(systemError) : "");
}

// Status of an existing file ("-": standard output); false when there is none.
bool KROStatOf(const std::string& path, struct stat* info) {
    // "-" is no real path, so the descriptor itself is asked; this also shows which file the shell
    // redirected standard output to.
    if (KROCliIsStandardOutput(path)) {
        return fstat(STDOUT_FILENO, info) == 0;
    }
    return stat(path.c_str(), info) == 0;
}

// The temporary files being written, for the handler of the signals that
// end the tool (SIGINT, SIGTERM, SIGHUP): it removes them and ends the
// process as the signal would have. A slot is free (0), being filled (1) or
// holds a path (2); a batch writes at most one file a worker at once.
constexpr int32_t kKroTempSlots = 64;
std::atomic<int> gKroTempState[kKroTempSlots];
char gKroTempPath[kKroTempSlots][kKroPathBufferSize];
std::atomic<bool> gKroHandlersInstalled(false);

// Runs inside a signal, so it keeps to async-signal-safe calls and takes no lock. Only slots in
// state 2 are unlinked, because in state 1 the path may be half copied.
extern "C" void KROEndOnSignal(int signal) {
    for (int32_t k = 0; k < kKroTempSlots; ++k) {
        if (gKroTempState[k].load() == 2) {
            unlink(gKroTempPath[k]);
        }
    }
    // The default action, so that the process ends with the signal's own
    // status.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // The signal is blocked while its own handler runs, so the raised one stays pending and ends
    // the process as the handler returns.
    raise(signal);
}

// Installs the handler once, for each of the signals not ignored (a signal
// ignored by the caller, as nohup ignores SIGHUP, stays ignored).
void KROInstallSignalHandlers() {
    if (gKroHandlersInstalled.exchange(true)) {
        return;
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = KROEndOnSignal;
        sigemptyset(&action.sa_mask);
        // Blocking all three during the handler keeps a second ending signal from cutting the
        // removal short.
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        sigaction(signal, &action, nullptr);
    }
}

// The slot holding `temp` from now on, or -1 when all are taken.
int32_t KRORegisterTemporary(const char* temp) {
    for (int32_t k = 0; k < kKroTempSlots; ++k) {
        int expected = 0;
        // The exchange from 0 to 1 claims the slot atomically, so two workers cannot take the same
        // one. State 2 is stored only after the path is copied with its terminator, which is what
        // lets the handler read it.
        if (gKroTempState[k].compare_exchange_strong(expected, 1)) {
            std::memcpy(gKroTempPath[k], temp, std::strlen(temp) + 1);
            gKroTempState[k].store(2);
            return k;
        }
    }
    return -1;
}

// Setting the caller's slot to -1 makes a second release do nothing, and cannot free a slot
// another worker has taken since.
void KROReleaseTemporary(int32_t* slot) {
    if (*slot >= 0) {
        gKroTempState[*slot].store(0);
        *slot = -1;
    }
}

}  // namespace

// Compares the text alone: "./-" is therefore an ordinary file named "-".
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
    // The ending signals wait while the temporary file is made and listed.
    KROInstallSignalHandlers();
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    // Without the block, a signal arriving between the creation of the temporary file and its
    // registration would leave the file behind. The caller's former mask is restored on success
    // and failure alike.
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    const int32_t opened = KROAtomicOpen(path.c_str(), &output->atomic, &error);
    // An output written in place has no temporary file, and its path must never reach the handler,
    // which would unlink the target itself.
    output->signalSlot =
        opened && !output->atomic.inPlace ? KRORegisterTemporary(output->atomic.temp) : -1;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!opened) {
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
        // errno is read straight after the flush, before another call can change it.
        const int flushError = flushed != 0 ? errno : 0;
        // Three sources of failure: a line the printer reported, this flush, and the stream's
        // sticky error flag from an earlier write. In the last case alone no system error is
        // known, so the message gives no reason.
        if (failedLine != 0 || flushed != 0 || std::ferror(file) != 0) {
            *message = KROStandardOutputError(failedLine != 0 ? systemError : flushError);
            // Reported here: the end of the run reports only later failures.
            std::clearerr(file);
            return false;
        }
        return true;
    }
    KroFileErrorStruct error;
    const int32_t committed = KROAtomicCommit(&output->atomic, failedLine, systemError, &error);
    // Released after the commit, whatever its result: until then a signal must still find the
    // temporary file in the table.
    KROReleaseTemporary(&output->signalSlot);
    if (!committed) {
        *message = KROFileErrorText(output->path, error);
        return false;
    }
    return true;
}

void KROCliAbandonOutput(KroCliOutputStruct* output) {
    if (output->toStandardOutput) {
        // The result goes unchecked here because a failed flush sets the stream's error flag,
        // which KROCliFinishStandardOutput tests.
        std::fflush(output->file);
    } else {
        KROAtomicAbandon(&output->atomic);
        KROReleaseTemporary(&output->signalSlot);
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
    // A print failure does not return early; the commit receives it, so the cleanup and the
    // message stay in one place.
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
    // An empty text counts as written (0 of 0 bytes) and gives an empty file. On failure the line
    // number 1 serves only as a nonzero mark, whichever line was cut off.
    const bool written = std::fwrite(text.data(), 1, text.size(), output.file) == text.size();
    return KROCliCommitOutput(&output, written ? 0 : 1, written ? 0 : errno, message);
}

std::FILE* KROCliSummaryStream(const std::string& outPath) {
    return KROCliIsStandardOutput(outPath) ? stderr : stdout;
}

// stat follows symbolic links, so a link to an input, symbolic or hard, is recognised as that
// input. An output that does not exist yet matches nothing.
bool KROCliSameFile(const std::string& a, const std::string& b) {
    struct stat first;
    struct stat second;
    if (!KROStatOf(a, &first) || !KROStatOf(b, &second)) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           !S_ISCHR(first.st_mode);
}

int KROCliFinishStandardOutput(int status) {
    const int flushed = std::fflush(stdout);
    const int systemError = flushed != 0 ? errno : 0;
    if (flushed == 0 && std::ferror(stdout) == 0) {
        return status;
    }
    std::fprintf(stderr, "kro: %s\n", KROStandardOutputError(systemError).c_str());
    // A failure status already set is kept, so the exit code still tells of the first problem;
    // only kKroExitOk is replaced.
    return status == kKroExitOk ? kKroExitFailure : status;
}

std::string KROCliFormatOfName(const std::string& path, const std::vector<std::string>& formats) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "v1.2/look" has no ending.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return "";
    }
    std::string ending;
    for (size_t i = dot + 1; i < path.size(); ++i) {
        const char c = path[i];
        // Only A to Z are folded, independent of the locale. The names in `formats` are compared
        // as given, so they must be lower case.
        ending += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (ending == "icm") {
        ending = "icc";
    }
    for (const std::string& format : formats) {
        if (ending == format) {
            return format;
        }
    }
    return "";
}
