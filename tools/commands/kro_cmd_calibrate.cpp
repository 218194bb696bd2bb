// kro calibrate: one calibration session, from a panel shown uncorrected to
// a verified table, driving an instrument command (ops/kro_op_calibrate.h,
// commands/kro_instrument_command.h).
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "colour/kro_lcms.h"
#include "commands/kro_instrument_command.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_sets.h"
#include "inputs/kro_text_file.h"
#include "io/kro_csv.h"
#include "ops/kro_op_calibrate.h"

const KroCommandSpecStruct kKroCalibrateSpec = {
    "calibrate",
    "One calibration session, from a panel shown uncorrected to a verified\n"
    "table, in the folder SESSION:\n"
    "  pass 0  the measurement chart shown without a table and read\n"
    "          (pass0-measure.ti1, .ti3), the table generated from it\n"
    "          (pass0-generated.csv), refined from those 104 readings alone\n"
    "          where the refinement can (else skipped with a note): pass0-table.csv\n"
    "  pass k  the refinement chart shown through the table of pass k-1\n"
    "          (passK-refine.ti1, .ti3), the table refined from it with every\n"
    "          earlier chart pooled with the table it was read through\n"
    "          (passK-table.csv, passK-refine.json)\n"
    "Every pass ends in the verification chart shown through its table\n"
    "(passK-verify.ti1, .ti3), judged at the criteria (passK-verify.html,\n"
    ".json). The session ends when a verification passes or after PASSES\n"
    "refinement passes; the last table is written to OUT. SESSION/session.json\n"
    "records the inputs (golden set and its fingerprint, target white,\n"
    "instrument, white luminance), the tool's version, every chart and reading\n"
    "with its fingerprint and every pass's figures. A line per chart and per\n"
    "pass tells the progress.\n"
    "The instrument: INSTRUMENT is a shell command run through /bin/sh -c for\n"
    "each chart, with {chart} replaced by the .ti1 file of the codes to show\n"
    "(the table already applied: show exactly those codes, full screen, no\n"
    "other correction), {out} by the .ti3 file to write, and {base} by both less\n"
    "their extension (as ArgyllCMS's dispread and fakeread take them), each\n"
    "path shell-quoted; the environment holds KRO_CHART, KRO_OUT, KRO_BASE,\n"
    "KRO_SESSION, KRO_PASS, KRO_STEP (measure, verify or refine) and\n"
    "KRO_PATCHES. The reading file is a CGATS .ti3 (or CSV with a header row) of\n"
    "every patch of the chart, RGB as given and its SAMPLE_ID kept; exit status\n"
    "0 says it is complete. Any other status, a signal, or no reading within\n"
    "--instrument-timeout S seconds (the command then runs in a process group\n"
    "of its own, ended by SIGTERM and 2 s later SIGKILL) is the instrument lost:\n"
    "the session stops with what it has (exit status 1), and the same command\n"
    "resumes it. The file is written in SESSION/.work and moved to its name only\n"
    "when it holds exactly the chart's patches: a file short of patches, or\n"
    "holding other codes or nodes than the chart's, is refused (kept as\n"
    "NAME.ti3.refused), never half-used. Luminances: each file's\n"
    "LUMINANCE_XYZ_CDM2, else --white-luminance for every file without.\n"
    "Examples: --instrument 'kro simulate --chart {chart} --panel example --out\n"
    "{out} --noise 0.1,0.003' (a virtual panel); --instrument 'fakeread\n"
    "profile.icc {base}' --white-luminance 200 (ArgyllCMS on a profile);\n"
    "--instrument 'dispread -d1 {base}' (ArgyllCMS with a real instrument on\n"
    "display 1; clear the display's own calibration first, dispwin -c).\n"
    "Resuming: run the same command again. Every reading SESSION holds (checked\n"
    "as above) is used, never measured again; tables and pages are made again\n"
    "from the readings, the same byte for byte. A SESSION whose session.json\n"
    "names another golden set, target white, instrument or white luminance is\n"
    "refused. Exit status 0 when the final verification passes, 3 when the\n"
    "budget is spent without a pass, 1 when the session stopped.",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true},
        kKroTargetWhiteOption,
        {"instrument", "CMD", "the instrument's command with {chart}, {out} and {base}", true},
        {"instrument-timeout", "S", "seconds one chart's reading may take (default none)",
         false},
        {"session", "DIR", "session folder (created when missing; resumed when it holds one)",
         true},
        {"out", "T", "final table written", true},
        {"passes", "N", "refinement passes at most, 0..20 (default 3)", false},
        {"criteria", "AVG,MAX,WHITE",
         "dE2000 limits of the verification (default 1,3,1, the recommended ones)", false},
        KROWhiteLuminanceOptionSaying(
            "white's luminance of reading files normalised to white Y = 100 with none of their "
            "own"),
    }};

namespace {

// --criteria AVG,MAX,WHITE: three limits, none negative.
bool KROCalibrateCriteria(const std::string& text, KroLimitsStruct* limits,
                          std::string* message) {
    std::vector<double> values;
    if (!KROParseDoubleList("criteria", text, 3, &values, message)) {
        return false;
    }
    if (values[0] < 0.0 || values[1] < 0.0 || values[2] < 0.0) {
        *message = "--criteria: " + text + ": the limits must not be negative";
        return false;
    }
    *limits = KroLimitsStruct{values[0], values[1], values[2]};
    return true;
}

bool KROCalibrateOptions(const KroArgsStruct& args, KroCalibrateInputStruct* input,
                         double* timeout, std::string* message) {
    if (!KROParseTargetWhite(args, &input->targetWhite, message)) {
        return false;
    }
    input->instrument = args.Get("instrument");
    if (!KROInstrumentTemplateCheck(input->instrument, message)) {
        return false;
    }
    if (args.Has("instrument-timeout")) {
        if (!KROParseDouble("instrument-timeout", args.Get("instrument-timeout"), timeout,
                            message)) {
            return false;
        }
        if (!(*timeout > 0.0) || *timeout > 1e6) {
            *message = "--instrument-timeout: " + args.Get("instrument-timeout") +
                       " must be above 0 and at most 1000000 seconds";
            return false;
        }
    }
    if (args.Has("passes")) {
        int32_t passes = 0;
        if (KROParseIntegerField(args.Get("passes").c_str(), &passes) != kKroFileOk ||
            passes < 0 || passes > 20) {
            *message = "--passes: '" + args.Get("passes") + "' is no count of 0..20";
            return false;
        }
        input->passes = passes;
    }
    input->criteriaGiven = args.Has("criteria");
    if (input->criteriaGiven && !KROCalibrateCriteria(args.Get("criteria"), &input->criteria,
                                                      message)) {
        return false;
    }
    return !args.Has("white-luminance") ||
           KROParseWhiteLuminance(args.Get("white-luminance"), &input->luminance, message);
}

// The session folder, created when missing, as an absolute path (the
// instrument may run elsewhere).
bool KROSessionFolder(const std::string& given, std::string* folder, std::string* message) {
    if (given.empty()) {
        *message = "--session needs a folder";
        return false;
    }
    if (::mkdir(given.c_str(), 0777) != 0 && errno != EEXIST) {
        *message = KROEscapedText(given) + ": cannot create: " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::stat(given.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *message = KROEscapedText(given) + ": not a folder";
        return false;
    }
    char* real = ::realpath(given.c_str(), nullptr);
    if (real == nullptr) {
        *message = KROEscapedText(given) + ": " + std::strerror(errno);
        return false;
    }
    *folder = real;
    std::free(real);
    return true;
}

}  // namespace

int KROCmdCalibrate(const KroArgsStruct& args) {
    if (!KROColourAvailable()) {
        return KROCliFail("calibrate",
                          "this kro was built without LittleCMS 2: no colour differences");
    }
    std::string message;
    KroCalibrateInputStruct input;
    double timeout = 0.0;
    if (!KROCalibrateOptions(args, &input, &timeout, &message)) {
        return KROCliFail("calibrate", message, kKroExitUsage);
    }
    input.goldenName = args.Get("golden");
    input.out = args.Get("out");
    input.version = KROToolVersion();
    if (input.out == "-" || KROCliIsStandardOutput(input.out)) {
        return KROCliFail("calibrate", "--out: the final table goes to a file", kKroExitUsage);
    }
    if (!KROCliCheckOutput("out", input.out, {{"golden", input.goldenName}}, &message)) {
        return KROCliFail("calibrate", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    KroInputErrorStruct error;
    std::string bytes;
    if (!KROInputReadGolden(input.goldenName, golden.get(), &error) ||
        !KROReadTextFile(input.goldenName, &bytes, &error)) {
        return KROCliFail("calibrate", KROInputErrorText(error));
    }
    input.golden = golden.get();
    input.goldenFingerprint = KROFingerprint(bytes);
    if (!KROSessionFolder(args.Get("session"), &input.session, &message)) {
        return KROCliFail("calibrate", message);
    }
    KroCalibrateIoStruct io;
    io.writeText = [](const std::string& path, const std::string& text, std::string* m) {
        return KROCliWriteText(path, text, m);
    };
    io.writeTable = [](const std::string& path, const KroLutStruct& lut, std::string* m) {
        return KROCliWriteTable(path, lut.node, kKroNodeCount, m);
    };
    const std::string command = input.instrument;
    io.measure = [&command, timeout](const KroCalibrateReadStruct& read, std::string* m) {
        return KRORunInstrument(command, read, timeout, m);
    };
    io.progress = [](const std::string& line) {
        std::printf("calibrate: %s\n", line.c_str());
        std::fflush(stdout);
    };
    auto result = std::make_unique<KroCalibrateResultStruct>();
    if (!KROOpCalibrate(input, io, result.get())) {
        std::printf("calibrate: %s after %zu pass(es): %d chart(s) measured, %d reading(s) "
                    "kept\n",
                    result->status.c_str(), result->passes.size(),
                    static_cast<int>(result->measured), static_cast<int>(result->kept));
        return KROCliFail("calibrate", result->result.error);
    }
    const KroCalibratePassStruct& last = result->passes.back();
    std::printf("calibrate: %s at pass %d (mean %.3f, max %.3f, white %.3f); %d chart(s) "
                "measured, %d reading(s) kept; table written to %s\n",
                result->passed ? "passed" : "failed, the budget spent,",
                static_cast<int>(last.pass), last.verify.mean, last.verify.max,
                last.verify.white, static_cast<int>(result->measured),
                static_cast<int>(result->kept), KROEscapedText(input.out).c_str());
    return result->passed ? kKroExitOk : kKroExitVerifyFailed;
}
