// Running the kro tool, or any program, from a test. Header only: the
// tool's end-to-end tests of commands, interchange, reports and the closed
// loop.
#ifndef KRO_TESTS_KRO_TOOL_RUN_H
#define KRO_TESTS_KRO_TOOL_RUN_H

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "kro_temp_dir.h"
#include "test_data.h"

// Runs a shell command line, standard output and error captured in files
// of `dir`; returns its exit status (-1 when it did not exit normally) and
// what it wrote on each stream.
inline int KROTestRunCommand(const std::string& dir, const std::string& command,
                             std::string* out, std::string* err) {
    const std::string outPath = dir + "/.stdout";
    const std::string errPath = dir + "/.stderr";
    const int status =
        std::system((command + " >'" + outPath + "' 2>'" + errPath + "'").c_str());
    if (out != nullptr) {
        *out = KROTestReadIfAny(outPath);
    }
    if (err != nullptr) {
        *err = KROTestReadIfAny(errPath);
    }
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#if defined(KRO_TOOL_COMMAND)
// Runs `kro <arguments>` (see KROTestRunCommand).
inline int KROTestRunKro(const std::string& dir, const std::string& arguments,
                         std::string* out = nullptr, std::string* err = nullptr) {
    return KROTestRunCommand(dir, std::string(KRO_TOOL_COMMAND) + " " + arguments, out, err);
}

// What one run of the tool gave: its exit status and both streams.
struct KroRun {
    int status;
    std::string out;
    std::string err;
};

// Runs `kro <arguments>` in the temporary folder `dir`.
inline KroRun KRORunTool(const KroTempDir& dir, const std::string& arguments) {
    KroRun run;
    run.status = KROTestRunKro(dir.path(), arguments, &run.out, &run.err);
    return run;
}
#endif

// True when a program of that name is on PATH.
inline bool KROTestHaveProgram(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

#endif  // KRO_TESTS_KRO_TOOL_RUN_H
