// For the kro tool's front door (tools/cli) and its commands
// (tools/commands): what a command is, as the registry (kro_commands.def)
// holds it.
//
// A command is one source file defining its option spec (a
// KroCommandSpecStruct, with its --help text) and its run function `int
// KROCmdName(const KroArgsStruct& args)`, and one line in kro_commands.def.
// The front door parses the command line against the spec (or the spec of
// the command's second form, when its option is given) and calls the run
// function with the values; the run function returns the exit status
// (cli/kro_exit.h). Standard output is finished by the front door.
#ifndef KRO_TOOLS_CLI_KRO_COMMAND_H
#define KRO_TOOLS_CLI_KRO_COMMAND_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/kro_exit.h"

// What the value of an option names, for the front door: "-" for a file
// the command reads is standard input, which serves one option of a
// command line only.
constexpr int32_t kKroReadsNothing = 0;  // no file read (or not one "-" may stand for)
// A file read once; "-" is standard input, kept in a private file first
// (so that the reader may look at it twice: its kind, then its records).
constexpr int32_t kKroReadsFile = 1;
// A file read once as a stream, front to back; "-" is standard input
// itself, read as it comes.
constexpr int32_t kKroReadsStream = 2;

// One option of a command: "--name VALUE".
struct KroOptionSpecStruct {
    const char* name;       // without the leading dashes
    const char* valueName;  // shown in the usage line
    const char* help;
    bool required;
    // What the value names: kKroReadsNothing, kKroReadsFile or
    // kKroReadsStream.
    int32_t reads = kKroReadsNothing;
    // A short form ("j": "-j N" and "-jN" stand for "--NAME N"), or null.
    const char* shortName = nullptr;
    // May be given more than once: every value in KroArgsStruct::GetAll.
    bool repeatable = false;
};

// What a command accepts, for parsing and for its --help.
struct KroCommandSpecStruct {
    const char* name;
    const char* description;  // a paragraph for --help
    std::vector<KroOptionSpecStruct> options;
};

// Option values by name, after parsing.
struct KroArgsStruct {
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    // The value of an option given (Has(name) true).
    const std::string& Get(const std::string& name) const { return values.at(name); }
    // Every value of a repeatable option, in the order given (empty when
    // not given); `values` holds the first.
    std::vector<std::string> GetAll(const std::string& name) const {
        const auto found = all.find(name);
        return found == all.end() ? std::vector<std::string>() : found->second;
    }

    std::map<std::string, std::string> values;
    std::map<std::string, std::vector<std::string>> all;
};

// The run function of a command or of its second form.
using KroRunFunction = int (*)(const KroArgsStruct& args);

// Prints "kro <command>: <message>" as one line on standard error and
// returns `status`.
int KROCliFail(const std::string& command, const std::string& message,
               int status = kKroExitFailure);

// The project version the tool was built from ("1.2.3"), for `kro version`
// and the files and pages that name the tool that wrote them.
const char* KROToolVersion();

#endif  // KRO_TOOLS_CLI_KRO_COMMAND_H
