// Running the kro tool from a test, and scratch directories for its files.
// Header only: the tool tests of interchange, reports and the closed loop.
#ifndef KRO_TESTS_KRO_TOOL_RUN_H
#define KRO_TESTS_KRO_TOOL_RUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Runs a shell command line; returns its exit status (-1 when it did not
// exit normally) and what it wrote on standard output and standard error.
inline int KROTestRunCommand(const std::string& dir, const std::string& command,
                             std::string* out, std::string* err) {
    const std::string outPath = dir + "/.stdout";
    const std::string errPath = dir + "/.stderr";
    const int status = std::system((command + " >" + outPath + " 2>" + errPath).c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    if (out != nullptr) {
        *out = slurp(outPath);
    }
    if (err != nullptr) {
        *err = slurp(errPath);
    }
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new empty directory: below the system's temporary directory, or at
// the given path (with a suffix) when `name` starts with '/'.
inline std::string KROTestScratchDir(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (name[0] == '/' ? std::string()
                        : std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/") +
        name + ".XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    return made != nullptr ? std::string(made) : std::string();
}

// True when a program of that name is on PATH.
inline bool KROTestHaveProgram(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

#endif  // KRO_TESTS_KRO_TOOL_RUN_H
