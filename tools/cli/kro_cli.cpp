// The front door: the registry of commands, the tool's help, the choice of
// a command's form and the parsing of its options.
#include "cli/kro_cli.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "inputs/kro_standard_input.h"
#include "inputs/kro_text_file.h"

namespace {

bool gKroVerbose = false;

// The second form of a command, chosen when --option is on the command line.
struct KroCommandModeStruct {
    const char* option;  // null for a command of one form
    const KroCommandSpecStruct* spec;
    KroRunFunction run;
};

// One row of the registry.
struct KroCommandStruct {
    const char* name;
    const char* summary;
    const KroCommandSpecStruct* spec;
    KroRunFunction run;
    KroCommandModeStruct mode;
};

const KroCommandStruct kKroCommands[] = {
#define KRO_COMMAND(name, summary, spec, run) {name, summary, &spec, run, {nullptr, nullptr, nullptr}},
#define KRO_COMMAND_WITH_MODE(name, summary, spec, run, option, modeSpec, modeRun) \
    {name, summary, &spec, run, {option, &modeSpec, modeRun}},
#include "cli/kro_commands.def"
#undef KRO_COMMAND
#undef KRO_COMMAND_WITH_MODE
};

void KROPrintToolHelp(std::FILE* out) {
    std::fprintf(out,
                 "usage: kro [--verbose] <command> [options]\n"
                 "\n"
                 "Display calibration tables: generation, blending, white point, lookup.\n"
                 "Tables are CSV files of 4913 lines \"c0,c1,c2\" in node order.\n"
                 "\n"
                 "commands:\n");
    for (const KroCommandStruct& command : kKroCommands) {
        std::fprintf(out, "  %-12s %s\n", command.name, command.summary);
    }
    std::fprintf(out,
                 "\n"
                 "  --verbose    show the library's log lines on standard error\n"
                 "  --help       this text; `kro <command> --help` describes a command\n"
                 "  --version    the tool's version, as `kro version`\n");
}

void KROPrintCommandHelp(const KroCommandSpecStruct& info) {
    std::string usage = std::string("usage: kro ") + info.name;
    for (const KroOptionSpecStruct& option : info.options) {
        std::string part = std::string("--") + option.name + " " + option.valueName;
        usage += option.required ? " " + part : " [" + part + "]";
        usage += option.repeatable ? "..." : "";
    }
    std::printf("%s\n\n%s\n\noptions:\n", usage.c_str(), info.description);
    for (const KroOptionSpecStruct& option : info.options) {
        std::string left = std::string("--") + option.name + " " + option.valueName;
        std::printf("  %-22s %s\n", left.c_str(), option.help);
    }
    std::printf("  %-22s %s\n", "--verbose", "show the library's log lines on standard error");
    std::printf("  %-22s %s\n", "--help", "this text");
}

// True when a word of the command line (after its name) is --option or
// --option=VALUE.
bool KROOptionGiven(const std::vector<std::string>& words, const char* option) {
    const std::string exact = std::string("--") + option;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == exact || words[i].compare(0, exact.size() + 1, exact + "=") == 0) {
            return true;
        }
    }
    return false;
}

// The words with each short form of the spec's options ("-j N", "-jN")
// written as its long form ("--jobs N", "--jobs=N").
std::vector<std::string> KROLongForms(const KroCommandSpecStruct& info,
                                      const std::vector<std::string>& words) {
    std::vector<std::string> out = words;
    for (const KroOptionSpecStruct& option : info.options) {
        if (option.shortName == nullptr) {
            continue;
        }
        const std::string dash = std::string("-") + option.shortName;
        for (size_t i = 1; i < out.size(); ++i) {
            if (out[i] == dash) {
                out[i] = std::string("--") + option.name;
            } else if (out[i].compare(0, dash.size(), dash) == 0 && out[i].size() > dash.size()) {
                out[i] = std::string("--") + option.name + "=" + out[i].substr(dash.size());
            }
        }
    }
    return out;
}

// The option `name` of the spec, or null when it has none.
const KroOptionSpecStruct* KROFindOption(const KroCommandSpecStruct& info,
                                         const std::string& name) {
    for (const KroOptionSpecStruct& option : info.options) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// Parses words[1..] ("--name VALUE" or "--name=VALUE", and --help). Returns
// -1 when the command should run; otherwise the exit status to return at
// once (after printing the help, or a usage error on standard error).
int KROParseOptions(const KroCommandSpecStruct& info, const std::vector<std::string>& words,
                    KroArgsStruct* args) {
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--help" || words[i] == "-h") {
            KROPrintCommandHelp(info);
            return kKroExitOk;
        }
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.compare(0, 2, "--") != 0) {
            return KROCliFail(info.name, "unexpected argument " + KROQuoted(word) + " (see kro " +
                                             info.name + " --help)",
                              kKroExitUsage);
        }
        std::string name = word.substr(2);
        std::string value;
        bool haveValue = false;
        const size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            haveValue = true;
        }
        const KroOptionSpecStruct* option = KROFindOption(info, name);
        if (option == nullptr) {
            return KROCliFail(info.name, "unknown option --" + name + " (see kro " + info.name +
                                             " --help)",
                              kKroExitUsage);
        }
        if (!haveValue) {
            if (i + 1 >= words.size()) {
                return KROCliFail(info.name, "--" + name + " needs a value", kKroExitUsage);
            }
            value = words[++i];
        }
        if (option->repeatable) {
            args->values.emplace(name, value);
            args->all[name].push_back(value);
            continue;
        }
        if (args->Has(name)) {
            return KROCliFail(info.name, "--" + name + " given twice", kKroExitUsage);
        }
        args->values[name] = value;
    }
    // "-" for a file an option reads (its spec says so) is standard input:
    // read as it comes where the command reads the file as a stream, kept
    // in a private file otherwise. Standard input serves one option only.
    std::string standardInput;
    for (auto& entry : args->values) {
        const KroOptionSpecStruct* option = KROFindOption(info, entry.first);
        const int32_t reads = option != nullptr ? option->reads : kKroReadsNothing;
        if (entry.second != "-" || reads == kKroReadsNothing) {
            continue;
        }
        if (!standardInput.empty()) {
            return KROCliFail(info.name,
                              "--" + standardInput + " and --" + entry.first +
                                  " both read standard input (-): it is read once",
                              kKroExitUsage);
        }
        standardInput = entry.first;
        if (reads == kKroReadsStream) {
            entry.second = "/dev/stdin";
            continue;
        }
        std::string message;
        if (!KROKeepStandardInput(kKroTextMaxBytes, &entry.second, &message)) {
            return KROCliFail(info.name, "--" + entry.first + ": " + message);
        }
    }
    for (const KroOptionSpecStruct& option : info.options) {
        if (option.required && !args->Has(option.name)) {
            return KROCliFail(info.name,
                              std::string("missing --") + option.name + " (see kro " + info.name +
                                  " --help)",
                              kKroExitUsage);
        }
    }
    return -1;
}

// Runs a command of the registry on its words (words[0] its name): the
// form its words ask for, its options parsed against that form's spec.
int KRORunCommand(const KroCommandStruct& command, const std::vector<std::string>& words) {
    const bool second = command.mode.option != nullptr && KROOptionGiven(words, command.mode.option);
    const KroCommandSpecStruct& spec = second ? *command.mode.spec : *command.spec;
    const KroRunFunction run = second ? command.mode.run : command.run;
    KroArgsStruct args;
    const int parsed = KROParseOptions(spec, KROLongForms(spec, words), &args);
    if (parsed >= 0) {
        return parsed;
    }
    return run(args);
}

}  // namespace

bool KROCliVerbose() {
    return gKroVerbose;
}

int KROCliMain(int argc, char** argv) {
    // --verbose may stand anywhere; the commands never see it.
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            gKroVerbose = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rest.empty()) {
        KROPrintToolHelp(stderr);
        return kKroExitUsage;
    }
    // `kro --version` is the version command.
    const std::string name = rest[0] == "--version" ? "version" : rest[0];
    if (name == "--help" || name == "-h" || name == "help") {
        KROPrintToolHelp(stdout);
        return kKroExitOk;
    }
    for (const KroCommandStruct& command : kKroCommands) {
        if (name == command.name) {
            return KRORunCommand(command, rest);
        }
    }
    std::fprintf(stderr, "kro: unknown command %s (see kro --help)\n", KROQuoted(name).c_str());
    return kKroExitUsage;
}
