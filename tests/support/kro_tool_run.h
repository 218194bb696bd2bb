// Running the kro tool, or any program, from a test, and the fixture of the
// tests that run the tool (KroToolTest). Header only: the tool's end-to-end
// tests of commands, interchange, reports and the closed loop.
#ifndef KRO_TESTS_KRO_TOOL_RUN_H
#define KRO_TESTS_KRO_TOOL_RUN_H

#include <gtest/gtest.h>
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
// The shell command line of `kro <arguments>` (the tool's command may name
// an emulator before the tool).
inline std::string KROTestKroCommand(const std::string& arguments) {
    return std::string(KRO_TOOL_COMMAND) + " " + arguments;
}

// Runs `kro <arguments>` (see KROTestRunCommand).
inline int KROTestRunKro(const std::string& dir, const std::string& arguments,
                         std::string* out = nullptr, std::string* err = nullptr) {
    return KROTestRunCommand(dir, KROTestKroCommand(arguments), out, err);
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

// The fixture of the tests that run the tool: a temporary folder of the
// test's own, its files by name, and the tool run on them. A fixture
// derives from it and names its folder:
//   class KroGolden : public KroToolTest {
//   protected:
//       KroGolden() : KroToolTest("kro_golden") {}
//   };
class KroToolTest : public ::testing::Test {
protected:
    // `name` starts the folder's name (KroTempDir).
    explicit KroToolTest(const std::string& name) : tmp_(name), dir_(tmp_.path()) {}

    // Runs `kro <args>`: its exit status, standard output and error kept
    // where asked.
    int Kro(const std::string& args, std::string* out = nullptr,
            std::string* err = nullptr) const {
        return KROTestRunKro(dir_, args, out, err);
    }
    // Runs `kro <args>`: its exit status and both streams.
    KroRun Run(const std::string& args) const { return KRORunTool(tmp_, args); }
    // Runs `kro <args>` with the folder as the working directory, so that
    // relative names are its files.
    KroRun RunInFolder(const std::string& args) const {
        KroRun run;
        run.status =
            KROTestRunCommand(dir_, "cd '" + dir_ + "' && " + KROTestKroCommand(args), &run.out,
                              &run.err);
        return run;
    }
    // Runs `<producer> | kro <args>`: standard input a pipe from the shell
    // command `producer`, which cannot be read twice.
    int KroFromPipe(const std::string& producer, const std::string& args,
                    std::string* out = nullptr, std::string* err = nullptr) const {
        return KROTestRunCommand(dir_, producer + " | " + KROTestKroCommand(args), out, err);
    }
    // The file `name` of the folder.
    std::string File(const std::string& name) const { return tmp_.File(name); }

    const KroTempDir tmp_;
    const std::string dir_;
    // The bundled examples of the source tree.
    const std::string examples_ = std::string(KRO_TEST_DATA_DIR) + "/../../examples";
};
#endif

// True when a program of that name is on PATH.
inline bool KROTestHaveProgram(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

#endif  // KRO_TESTS_KRO_TOOL_RUN_H
