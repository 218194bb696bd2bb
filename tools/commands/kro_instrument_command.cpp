// The instrument as a command line.
#include "commands/kro_instrument_command.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

// Set by the handler, read by every thread that waits on a command: a
// lock-free atomic, which a signal handler may store to.
std::atomic<int> gKroInstrumentSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

void KROInstrumentSignalCaught(int signal) {
    gKroInstrumentSignal = signal;
}

constexpr int kKroPassedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signals passed on while commands run; the actions before, restored
// by the last Restore(). Sessions of a lot run their instruments from
// several threads at once: the first to start installs the handler, the
// last to end restores the actions, so that none takes away the handler
// another's command still runs under.
std::mutex gKroSignalMutex;
int gKroSignalUsers = 0;
struct sigaction gKroSignalBefore[3];

struct KroSignalGuardStruct {
    void Install() {
        std::lock_guard<std::mutex> lock(gKroSignalMutex);
        if (gKroSignalUsers++ > 0) {
            return;
        }
        gKroInstrumentSignal = 0;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = KROInstrumentSignalCaught;
        sigemptyset(&action.sa_mask);
        for (int k = 0; k < 3; ++k) {
            sigaction(kKroPassedSignals[k], &action, &gKroSignalBefore[k]);
        }
    }
    void Restore() {
        std::lock_guard<std::mutex> lock(gKroSignalMutex);
        if (--gKroSignalUsers > 0) {
            return;
        }
        for (int k = 0; k < 3; ++k) {
            sigaction(kKroPassedSignals[k], &gKroSignalBefore[k], nullptr);
        }
    }
};

double KROSecondsNow() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void KROPause() {
    struct timespec pause = {0, 20000000};
    nanosleep(&pause, nullptr);
}

// Waits for the child until `deadline` (0: no deadline), or a signal
// caught when `stopOnSignal`; true when it ended, its status in `status`.
bool KROWaitChild(pid_t pid, double deadline, bool stopOnSignal, int* status) {
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        if (deadline > 0.0 && KROSecondsNow() >= deadline) {
            return false;
        }
        if (stopOnSignal && gKroInstrumentSignal != 0) {
            return false;
        }
        KROPause();
    }
}

// Ends the child: `signal` to it (its group when it has its own), SIGKILL
// 2 s later.
void KROEndChild(pid_t pid, bool ownGroup, int signal, int* status) {
    kill(ownGroup ? -pid : pid, signal);
    if (!KROWaitChild(pid, KROSecondsNow() + 2.0, false, status)) {
        kill(ownGroup ? -pid : pid, SIGKILL);
        waitpid(pid, status, 0);
    }
}

}  // namespace

std::string KROShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

bool KROInstrumentTemplateCheck(const std::string& command, std::string* message) {
    if (command.find_first_not_of(" \t") == std::string::npos) {
        *message = "--instrument: the command is empty";
        return false;
    }
    // A word of lower-case letters in braces, not after a $ (the shell's
    // ${VAR}), is a placeholder; the shell's other braces pass as written.
    for (size_t at = command.find('{'); at != std::string::npos;
         at = command.find('{', at + 1)) {
        size_t end = at + 1;
        while (end < command.size() && command[end] >= 'a' && command[end] <= 'z') {
            ++end;
        }
        if ((at > 0 && command[at - 1] == '$') || end == at + 1 || end == command.size() ||
            command[end] != '}') {
            continue;
        }
        const std::string name = command.substr(at, end - at + 1);
        if (name != "{chart}" && name != "{out}" && name != "{base}") {
            *message = "--instrument: '" + name +
                       "' is no placeholder ({chart}, {out} and {base} are)";
            return false;
        }
    }
    return true;
}

std::string KROInstrumentCommandLine(const std::string& command,
                                     const KroCalibrateReadStruct& read) {
    std::string line;
    for (size_t at = 0; at < command.size();) {
        if (at > 0 && command[at - 1] == '$') {
            line += command[at++];
        } else if (command.compare(at, 7, "{chart}") == 0) {
            line += KROShellQuoted(read.chart);
            at += 7;
        } else if (command.compare(at, 5, "{out}") == 0) {
            line += KROShellQuoted(read.out);
            at += 5;
        } else if (command.compare(at, 6, "{base}") == 0) {
            line += KROShellQuoted(read.base);
            at += 6;
        } else {
            line += command[at++];
        }
    }
    return line;
}

bool KRORunInstrument(const std::string& command, const KroCalibrateReadStruct& read,
                      double timeout, std::string* message) {
    const std::string line = KROInstrumentCommandLine(command, read);
    // The environment, made before the fork: the child only execs.
    std::vector<std::string> added = {
        "KRO_CHART=" + read.chart,        "KRO_OUT=" + read.out,
        "KRO_BASE=" + read.base,          "KRO_SESSION=" + read.session,
        "KRO_PASS=" + std::to_string(read.pass), "KRO_STEP=" + read.step,
        "KRO_PATCHES=" + std::to_string(read.patches)};
    // The caller's environment, less any value of the names set here.
    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string& entry : added) {
            const size_t name = entry.find('=') + 1;
            replaced = replaced || std::strncmp(*e, entry.c_str(), name) == 0;
        }
        if (!replaced) {
            env.push_back(*e);
        }
    }
    for (std::string& entry : added) {
        env.push_back(&entry[0]);
    }
    env.push_back(nullptr);
    std::string shell = "/bin/sh";
    std::string dashC = "-c";
    std::string body = line;
    char* argv[] = {&shell[0], &dashC[0], &body[0], nullptr};
    const bool ownGroup = timeout > 0.0;
    std::fflush(nullptr);
    KroSignalGuardStruct guard;
    guard.Install();
    const pid_t pid = fork();
    if (pid < 0) {
        guard.Restore();
        *message = std::string("cannot start the instrument's command: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        if (ownGroup) {
            setpgid(0, 0);
        }
        // The child takes the signals as a program started from a shell.
        for (int signal : kKroPassedSignals) {
            ::signal(signal, SIG_DFL);
        }
        execve("/bin/sh", argv, env.data());
        _exit(127);
    }
    if (ownGroup) {
        setpgid(pid, pid);  // as the child does, whichever runs first
    }
    int status = 0;
    const double deadline = ownGroup ? KROSecondsNow() + timeout : 0.0;
    bool timedOut = false;
    for (;;) {
        if (KROWaitChild(pid, deadline, true, &status)) {
            break;
        }
        if (gKroInstrumentSignal != 0) {
            KROEndChild(pid, ownGroup, gKroInstrumentSignal, &status);
            break;
        }
        timedOut = true;
        KROEndChild(pid, ownGroup, SIGTERM, &status);
        break;
    }
    const int caught = gKroInstrumentSignal;
    guard.Restore();
    if (caught != 0) {
        // The tool ends as the signal would have ended it.
        std::fflush(nullptr);
        raise(caught);
        *message = "interrupted by signal " + std::to_string(caught);
        return false;
    }
    if (timedOut) {
        char text[96];
        std::snprintf(text, sizeof text, "no readings within %g s (--instrument-timeout)",
                      timeout);
        *message = text;
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    *message = WIFEXITED(status)
                   ? "the instrument's command exited with status " +
                         std::to_string(WEXITSTATUS(status))
                   : "the instrument's command ended by signal " +
                         std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return false;
}

bool KROInstrumentInterrupted() {
    return gKroInstrumentSignal != 0;
}
