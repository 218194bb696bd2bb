// kro calibrate: one calibration session, from a panel shown uncorrected to
// a verified table, driving an instrument command (ops/kro_op_calibrate.h,
// commands/kro_instrument_command.h).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "colour/kro_lcms.h"
#include "commands/kro_instrument_command.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_sets.h"
#include "inputs/kro_text_file.h"
#include "io/kro_csv.h"
#include "ops/kro_op_calibrate.h"
#include "ops/kro_op_calibrate_lot.h"

// Turns the command line into calibration sessions, either one for a single panel or one for each
// panel folder of a lot. Both forms parse options into a session input, load the golden set, and
// hand KROOpCalibrate a set of callbacks for writing files and running the instrument. The lot
// form builds one shared base first, then copies it for every panel, possibly on several threads,
// and sums the stored figures up once all of them have ended. Input is checked before the sessions
// start, and the outcome comes back as an exit status.
const KroCommandSpecStruct kKroCalibrateSpec = {
    "calibrate",
    "One calibration session, from a panel shown uncorrected to a verified\n"
    "table, in the folder DIR:\n"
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
    "refinement passes; the last table is written to OUT. DIR/session.json\n"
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
    "resumes it. The file is written in DIR/.work and moved to its name only\n"
    "when it holds exactly the chart's patches: a file short of patches, or\n"
    "holding other codes or nodes than the chart's, is refused (kept as\n"
    "NAME.ti3.refused), never half-used. Luminances: each file's\n"
    "LUMINANCE_XYZ_CDM2, else --white-luminance for every file without.\n"
    "Examples: --instrument 'kro simulate --chart {chart} --panel example --out\n"
    "{out} --noise 0.1,0.003' (a virtual panel); --instrument 'fakeread\n"
    "profile.icc {base}' --white-luminance 200 (ArgyllCMS on a profile);\n"
    "--instrument 'dispread -d1 {base}' (ArgyllCMS with a real instrument on\n"
    "display 1; clear the display's own calibration first, dispwin -c).\n"
    "Resuming: run the same command again. Every reading DIR holds (checked\n"
    "as above) is used, never measured again; tables and pages are made again\n"
    "from the readings, the same byte for byte. A DIR whose session.json\n"
    "names another golden set, target white, instrument or white luminance is\n"
    "refused. Exit status 0 when the final verification passes, 3 when the\n"
    "budget is spent without a pass, 1 when the session stopped.\n"
    "kro calibrate --batch DIR --golden G --out-dir O: a lot of panels, a session\n"
    "each, and the lot's summary (see kro calibrate --batch DIR --help).",
    {
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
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
        {"label", "KEY=VALUE",
         "a label of the session (serial number, station, ...) in its record and pages", false,
         kKroReadsNothing, nullptr, true},
    }};

namespace {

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
        // Written as "not above 0" rather than "at most 0" so that a NaN is refused too, since
        // every comparison with NaN is false. Infinity is caught by the upper bound.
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
        // Stored only once the whole field has parsed and lies in 0..20. With 0, both ends of the
        // range included, no refinement pass is allowed.
        input->passes = passes;
    }
    // Kept apart from the limits themselves, because the lot's summary is told whether --criteria
    // was given and not only what the limits are.
    input->criteriaGiven = args.Has("criteria");
    if (input->criteriaGiven && !KROParseCriteria(args.Get("criteria"), &input->criteria,
                                                      message)) {
        return false;
    }
    return KROParseMeasurementOptions(args, nullptr, &input->luminance, message);
}

// The session folder, created when missing, as an absolute path (the
// instrument may run elsewhere).
bool KROSessionFolder(const std::string& given, std::string* folder, std::string* message) {
    if (given.empty()) {
        *message = "--session needs a folder";
        return false;
    }
    // An existing name is no error here, which is what lets a second run find its session again.
    // mkdir makes only the last part of the path, so a missing parent folder fails with its own
    // message.
    if (::mkdir(given.c_str(), 0777) != 0 && errno != EEXIST) {
        *message = KROEscapedText(given) + ": cannot create: " + std::strerror(errno);
        return false;
    }
    struct stat info;
    // EEXIST also comes back when the name belongs to an ordinary file, so the type is checked
    // separately. stat follows symbolic links, so a link to a folder is accepted.
    if (::stat(given.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *message = KROEscapedText(given) + ": not a folder";
        return false;
    }
    // realpath resolves only what exists, so it has to come after the folder is made. Given a null
    // buffer it allocates the result itself, and the free below returns that memory once the text
    // is copied into `folder`.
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

// Runs one session from start to end. Options, labels and the output name are settled first, then
// the golden set is read, and only then is the session folder created, so a mistyped option or an
// unreadable golden set leaves no new folder behind. Wrong usage returns kKroExitUsage, while
// failures of files or folders go through KROCliFail without a status of their own.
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
    if (!KROParseLabels(args.GetAll("label"), &input.labels, &message)) {
        return KROCliFail("calibrate", message, kKroExitUsage);
    }
    input.goldenName = args.Get("golden");
    input.out = args.Get("out");
    input.version = KROToolVersion();
    // Progress lines are printed to standard output during the session, so a table sent there
    // would be mixed with them.
    if (input.out == "-" || KROCliIsStandardOutput(input.out)) {
        return KROCliFail("calibrate", "--out: the final table goes to a file", kKroExitUsage);
    }
    KroCmdRunStruct run = {"calibrate"};
    // The check reports its own failure, so its status is passed on as it is, without a second
    // message.
    if (!run.CheckOutput("out", input.out, {{"golden", input.goldenName}})) {
        return run.status;
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    KroInputErrorStruct error;
    std::string bytes;
    // The file is read twice: once parsed into the golden set, once as plain bytes for the
    // fingerprint. Both reads must succeed before the session starts.
    if (!KROInputReadGolden(input.goldenName, golden.get(), &error) ||
        !KROReadTextFile(input.goldenName, &bytes, &error)) {
        return KROCliFail("calibrate", KROInputErrorText(error));
    }
    // The input holds a bare pointer and does not own the set, so `golden` has to live until
    // KROOpCalibrate has returned.
    input.golden = golden.get();
    // Taken from the bytes of the file, not from the parsed values, so it identifies the file as
    // it was given.
    input.goldenFingerprint = KROFingerprint(bytes);
    if (!KROSessionFolder(args.Get("session"), &input.session, &message)) {
        return KROCliFail("calibrate", message);
    }
    KroCalibrateIoStruct io;
    // The session reaches the disk, the instrument and the terminal through these callbacks, which
    // tie it to the command line's own writers.
    io.writeText = [](const std::string& path, const std::string& text, std::string* m) {
        return KROCliWriteText(path, text, m);
    };
    io.writeTable = [](const std::string& path, const KroLutStruct& lut, std::string* m) {
        return KROCliWriteTable(path, lut.node, kKroNodeCount, m);
    };
    const std::string command = input.instrument;
    // `command` is captured by reference and must outlive `io`; both are locals of this function,
    // and `command` is declared in the same scope as the session call that uses it. The timeout is
    // captured by value.
    io.measure = [&command, timeout](const KroCalibrateReadStruct& read, std::string* m) {
        return KRORunInstrument(command, read, timeout, m);
    };
    io.progress = [](const std::string& line) {
        std::printf("calibrate: %s\n", line.c_str());
        // Standard output is usually buffered when it goes to a pipe or a file, so without the
        // flush the lines would show up late during a long measurement.
        std::fflush(stdout);
    };
    auto result = std::make_unique<KroCalibrateResultStruct>();
    // False means the session stopped before its end. A session that spends its passes without
    // meeting the limits still returns true, with `passed` false, and is reported further down.
    if (!KROOpCalibrate(input, io, result.get())) {
        // The counts are printed before the error, so the user sees how much was measured and kept
        // when the session stopped.
        std::printf("calibrate: %s after %zu pass(es): %d chart(s) measured, %d reading(s) "
                    "kept\n",
                    result->status.c_str(), result->passes.size(),
                    static_cast<int>(result->measured), static_cast<int>(result->kept));
        return KROCliFail("calibrate", result->result.error);
    }
    // back() needs at least one pass, so this line may be reached only after KROOpCalibrate has
    // returned true.
    const KroCalibratePassStruct& last = result->passes.back();
    std::printf("calibrate: %s at pass %d (mean %.3f, max %.3f, white %.3f); %d chart(s) "
                "measured, %d reading(s) kept; table written to %s\n",
                result->passed ? "passed" : "failed, the budget spent,",
                static_cast<int>(last.pass), last.verify.mean, last.verify.max,
                last.verify.white, static_cast<int>(result->measured),
                static_cast<int>(result->kept), KROEscapedText(input.out).c_str());
    // A failed verification has a status of its own, so a script can tell a panel that missed its
    // limits from a session that broke off.
    return result->passed ? kKroExitOk : kKroExitVerifyFailed;
}

// Has no --instrument, --session, --out or --label, because KROBatchRunPanel derives all four from
// the panel's folder: for panel P the session is OUT_DIR/P, the table OUT_DIR/P.csv and the label
// panel=P.
const KroCommandSpecStruct kKroCalibrateBatchSpec = {
    "calibrate",
    "Batch form: a lot of panels, one session each. Every folder P in DIR is a\n"
    "panel: P/instrument holds its instrument's command (the first line that is\n"
    "not empty, as --instrument takes it), or P holds its readings named as a\n"
    "session names them (pass0-measure.ti3, and any later ones), which are\n"
    "then taken as the instrument reads: a reading P does not hold is the\n"
    "instrument lost for that panel. Each session runs in OUT_DIR/P (resumed as\n"
    "a single session is), its final table written to OUT_DIR/P.csv and its\n"
    "record to OUT_DIR/P/session.json; verification pages only with --html yes.\n"
    "OUT_DIR/lot.json and OUT_DIR/lot.html sum the lot up: the yield at the\n"
    "recommended limits (1, 3, 1), the nominal ones (1.5, 4, 2) and --criteria\n"
    "when given; quantiles (min, p50, p90, p95, p99, max) of the final mean,\n"
    "max and white dE2000; a histogram of the final max; the panels that\n"
    "failed and on what (fails_on: instrument, reading, refinement, input, or\n"
    "mean, max and white beyond the criteria); the slowest five; the outliers\n"
    "(final mean beyond the upper quartile by 1.5 interquartile ranges); one\n"
    "row per panel. A line\n"
    "per panel tells the progress, printed whole when the panel ends. With -j N\n"
    "N panels are calibrated at once, each session on its own (its folder, its\n"
    "instrument's command); the lines come in the order the panels end, the\n"
    "summary is the same as with -j 1 but for the timings. Exit status 0 when\n"
    "every panel passes, 3 when any fails.",
    {
        {"batch", "DIR", "folder of panel folders", true},
        {"golden", "G", "golden set, 4913 lines x,y,Y", true, kKroReadsFile},
        {"out-dir", "OUT_DIR", "folder of the sessions, tables and the lot's summary", true},
        kKroTargetWhiteOption,
        {"instrument-timeout", "S", "seconds one chart's reading may take (default none)",
         false},
        {"passes", "N", "refinement passes at most, 0..20 (default 3)", false},
        {"criteria", "AVG,MAX,WHITE",
         "dE2000 limits of the verification (default 1,3,1, the recommended ones)", false},
        {"html", "yes|no", "write every panel's verification pages too (default no)", false},
        {"jobs", "N", "panels calibrated at once, 1..256 (also -j N; default 1)", false,
         kKroReadsNothing, "j"},
        KROWhiteLuminanceOptionSaying(
            "white's luminance of reading files normalised to white Y = 100 with none of their "
            "own"),
    }};

namespace {

// The panel folders of DIR, sorted by name.
bool KROPanelFolders(const std::string& dir, std::vector<std::string>* names,
                     std::string* message) {
    // Opening the folder here never creates it, so a mistyped --batch ends with an error.
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) {
        *message = KROEscapedText(dir) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    while (const dirent* entry = readdir(handle)) {
        // Copied at once, because the entry belongs to the directory stream and a later readdir
        // may overwrite it.
        const std::string name = entry->d_name;
        struct stat info;
        // The leading dot rules out "." and ".." as well as hidden folders. Plain files and
        // entries that cannot be examined are passed over without an error, while a link to a
        // folder counts as a panel.
        if (name.empty() || name[0] == '.' || ::stat((dir + "/" + name).c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode)) {
            continue;
        }
        names->push_back(name);
    }
    closedir(handle);
    // readdir promises no order. Sorting gives each panel a fixed index, which decides the order
    // panels are started in and their place in the summary.
    std::sort(names->begin(), names->end());
    // An empty lot is refused here, so the later steps can rely on at least one panel.
    if (names->empty()) {
        *message = KROEscapedText(dir) + ": holds no panel folder";
        return false;
    }
    return true;
}

// A panel's instrument: its instrument file's first line, or its readings
// copied as read. False with `message` when it has neither.
bool KROPanelInstrument(const std::string& folder, std::string* command, std::string* message) {
    std::string text;
    KroInputErrorStruct error;
    struct stat info;
    // The instrument file comes before stored readings. Once it exists, an unreadable or blank one
    // is an error for the panel, and readings in the same folder are not tried instead.
    if (::stat((folder + "/instrument").c_str(), &info) == 0) {
        if (!KROReadTextFile(folder + "/instrument", 1u << 16, &text, &error)) {
            *message = KROInputErrorText(error);
            return false;
        }
        size_t at = 0;
        // Walks the text line by line up to the first line that is not blank. For "\n  \r\nrun
        // {chart}\n" the line at 0 is empty, the one at 1 is two blanks once its carriage return
        // is dropped, and the one at 5 gives "run {chart}".
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // The last line may lack its newline. It then runs to the end of the text, and `at`
            // moves past the size, which ends the loop.
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(at, end - at);
            // Files with Windows line ends would otherwise hand the shell a command ending in a
            // carriage return.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.find_first_not_of(" \t") != std::string::npos) {
                *command = line;
                // Only this first command counts. If the check refuses it, the panel fails and
                // later lines are not looked at.
                return KROInstrumentTemplateCheck(line, message);
            }
            at = end + 1;
        }
        *message = KROEscapedText(folder) + "/instrument: no command";
        return false;
    }
    // Only the first chart's reading has to be there at this point. Later ones are looked for by
    // the command itself, when the session asks for them.
    if (::stat((folder + "/pass0-measure.ti3").c_str(), &info) == 0) {
        // The command takes the file name from {out} and copies the file of that name out of the
        // panel's folder. For folder /lot/A and an {out} ending in pass0-measure.ti3 it copies
        // /lot/A/pass0-measure.ti3. When that file is missing, test -f fails and so does the whole
        // command. The quoting keeps folder names with spaces in one piece.
        const std::string from = KROShellQuoted(folder);
        *command = "f=$(basename {out}) && test -f " + from + "/\"$f\" && cp " + from +
                   "/\"$f\" {out}";
        return true;
    }
    *message = "no instrument file and no pass0-measure.ti3";
    return false;
}

}  // namespace

namespace {

// One lot as it runs: the session every panel starts from, its folders,
// and each panel's figures kept at its place.
struct KroBatchRunStruct {
    // Filled before any panel starts and only copied afterwards. Its golden pointer refers to the
    // set owned by KROCmdCalibrateBatch.
    KroCalibrateInputStruct base;
    double timeout = 0.0;
    unsigned jobs = 1;
    // Sorted, and not changed while panels run; the same index picks a panel's name here and its
    // figures in `panels`.
    std::vector<std::string> names;
    std::string batchDir;
    std::string outDir;
    // Holds the two writers but no `measure`, which each panel adds to its own copy because the
    // command differs from panel to panel.
    KroCalibrateIoStruct baseIo;
    std::vector<KroLotPanelStruct> panels;
    // Held while a panel prints its line and stores its figures, so lines from different workers
    // cannot run into each other.
    std::mutex printMutex;
    // Index of the next panel not yet taken by a worker; it may end up beyond the number of
    // panels.
    std::atomic<size_t> next{0};
};

// The session's options, --html and the golden set; 0 or the exit status.
int KROBatchSessionOf(const KroArgsStruct& args, KroBatchRunStruct* run,
                      std::unique_ptr<KroGoldenStruct>* golden) {
    std::string message;
    KroCalibrateInputStruct& base = run->base;
    if (!KROParseTargetWhite(args, &base.targetWhite, &message)) {
        return KROCliFail("calibrate", message, kKroExitUsage);
    }
    // KROCalibrateOptions reads an instrument, which the lot form does not offer, so a copy of the
    // arguments gets a filler value. KROBatchRunPanel replaces it with the panel's own command
    // before the session starts.
    KroArgsStruct options = args;
    options.values["instrument"] = "none";
    if (!KROCalibrateOptions(options, &base, &run->timeout, &message)) {
        return KROCliFail("calibrate", message, kKroExitUsage);
    }
    base.goldenName = args.Get("golden");
    base.version = KROToolVersion();
    if (args.Has("html") && args.Get("html") != "yes" && args.Get("html") != "no") {
        return KROCliFail("calibrate", "--html: '" + args.Get("html") + "' is neither yes nor no",
                          kKroExitUsage);
    }
    // Pages are off unless asked for with "yes"; any other value than "yes" or "no" has been
    // refused above.
    base.pages = args.Has("html") && args.Get("html") == "yes";
    *golden = std::make_unique<KroGoldenStruct>();
    KroInputErrorStruct error;
    std::string bytes;
    if (!KROInputReadGolden(base.goldenName, golden->get(), &error) ||
        !KROReadTextFile(base.goldenName, &bytes, &error)) {
        return KROCliFail("calibrate", KROInputErrorText(error));
    }
    // `golden` belongs to the caller, which keeps it alive until all panels have ended.
    base.golden = golden->get();
    base.goldenFingerprint = KROFingerprint(bytes);
    return 0;
}

// The panels' folders, the output folder and --jobs; 0 or the exit status.
int KROBatchFoldersOf(const KroArgsStruct& args, KroBatchRunStruct* run) {
    std::string message;
    // The order matters. KROSessionFolder creates a missing folder, so KROPanelFolders goes first
    // and fails on a missing --batch. The output folder is made only once the lot is known to hold
    // a panel.
    if (!KROPanelFolders(args.Get("batch"), &run->names, &message) ||
        !KROSessionFolder(args.Get("batch"), &run->batchDir, &message) ||
        !KROSessionFolder(args.Get("out-dir"), &run->outDir, &message)) {
        return KROCliFail("calibrate", message);
    }
    // Both are resolved paths by now, so the same folder is recognised even when it was given once
    // as a relative path and once through a link.
    if (run->outDir == run->batchDir) {
        return KROCliFail("calibrate", "--out-dir is the --batch folder; nothing written");
    }
    if (args.Has("jobs")) {
        std::vector<int32_t> n;
        // The list's first number is looked at only after the parse has succeeded, as the
        // conditions are evaluated from left to right.
        if (!KROParseIntList("jobs", args.Get("jobs"), 1, &n, &message) || n[0] < 1 ||
            n[0] > 256) {
            return KROCliFail("calibrate",
                              "--jobs: '" + args.Get("jobs") +
                                  "' is not a count of panels at once from 1 to 256",
                              kKroExitUsage);
        }
        run->jobs = static_cast<unsigned>(n[0]);
    }
    return 0;
}

// One panel's session on its own (its folder, its instrument, its inputs
// copied); its line printed whole when it ends.
void KROBatchRunPanel(KroBatchRunStruct* run, size_t index) {
    // May run on several threads at once. It reads the shared run, works on its own copies, and
    // writes shared state only at the end, under the lock. A panel that fails is recorded as a
    // result like any other, so it does not end the lot.
    const std::string& name = run->names[index];
    // Copied because `measure` is set per panel; setting it in the shared struct would let one
    // panel run another panel's command.
    KroCalibrateIoStruct io = run->baseIo;
    std::string problem;
    KroLotPanelStruct panel;
    panel.name = name;
    // Started before the folder work, so the panel's seconds cover its preparation as well as the
    // session.
    const auto start = std::chrono::steady_clock::now();
    KroCalibrateInputStruct input = run->base;
    input.out = run->outDir + "/" + name + ".csv";
    input.labels = {{"panel", name}};
    std::string command;
    // The instrument is settled first, so a panel without one gets no session folder in the
    // output.
    if (!KROPanelInstrument(run->batchDir + "/" + name, &command, &problem) ||
        !KROSessionFolder(run->outDir + "/" + name, &input.session, &problem)) {
        panel.status = "stopped";
        panel.error = problem;
    } else {
        input.instrument = command;
        const double timeout = run->timeout;
        io.measure = [&command, timeout](const KroCalibrateReadStruct& read, std::string* m) {
            return KRORunInstrument(command, read, timeout, m);
        };
        auto result = std::make_unique<KroCalibrateResultStruct>();
        const bool ended = KROOpCalibrate(input, io, result.get());
        panel.status = result->status;
        panel.error = result->result.ok ? std::string() : result->result.error;
        // True only when the session ran to its end, whether it passed or not. It decides which of
        // the two lines is printed below.
        panel.verified = ended;
        panel.passed = ended && result->passed;
        panel.passes = static_cast<int32_t>(result->passes.size());
        // A stopped session may have no pass at all, so the last pass is read only after a
        // complete one; otherwise `final` keeps its starting values.
        if (ended) {
            panel.final = result->passes.back().verify;
        }
    }
    panel.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Held to the end of the function, so it covers the line, the flush and the store into
    // `panels`.
    const std::lock_guard<std::mutex> printing(run->printMutex);
    if (panel.verified) {
        // Passes are numbered from 0, so the last one is the count less one: a session with passes
        // 0, 1 and 2 has a count of 3 and prints pass 2.
        std::printf("calibrate: panel %s: %s at pass %d (mean %.3f, max %.3f, white %.3f)\n",
                    KROEscapedText(name).c_str(), panel.status.c_str(),
                    static_cast<int>(panel.passes - 1), panel.final.mean, panel.final.max,
                    panel.final.white);
    } else {
        std::printf("calibrate: panel %s: %s: %s\n", KROEscapedText(name).c_str(),
                    panel.status.c_str(), KROEscapedText(panel.error).c_str());
    }
    std::fflush(stdout);
    // Comes last because the lines above still read `panel`, which the move empties.
    run->panels[index] = std::move(panel);
}

// The panels taken in name order by `jobs` workers, each panel's figures
// kept at its place, so the lot's summary does not depend on the order
// they end in.
void KROBatchRunPanels(KroBatchRunStruct* run) {
    // `progress` is left unset here, so the lot prints one line per panel and not the line per
    // chart and pass of a single session.
    run->baseIo.writeText = [](const std::string& path, const std::string& text, std::string* m) {
        return KROCliWriteText(path, text, m);
    };
    run->baseIo.writeTable = [](const std::string& path, const KroLutStruct& lut, std::string* m) {
        return KROCliWriteTable(path, lut.node, kKroNodeCount, m);
    };
    // Sized before any worker starts, so the vector never grows while threads write to their
    // places in it.
    run->panels.assign(run->names.size(), KroLotPanelStruct());
    auto worker = [run]() {
        for (;;) {
            // No other panel once a signal ended an instrument's command.
            if (KROInstrumentInterrupted()) {
                return;
            }
            // The atomic step gives every index to exactly one worker. With three panels and two
            // workers, 0, 1 and 2 are handed out, and the claims of 3 and 4 end the two workers.
            const size_t index = run->next.fetch_add(1);
            if (index >= run->names.size()) {
                return;
            }
            KROBatchRunPanel(run, index);
        }
    };
    // A single job or a single panel runs on the calling thread, with no worker started.
    if (run->jobs <= 1 || run->names.size() <= 1) {
        for (size_t index = 0; index < run->names.size(); ++index) {
            KROBatchRunPanel(run, index);
        }
    } else {
        std::vector<std::thread> threads;
        // No more threads than panels: --jobs 8 with 3 panels starts 3.
        const size_t count = std::min<size_t>(run->jobs, run->names.size());
        for (size_t t = 0; t < count; ++t) {
            threads.emplace_back(worker);
        }
        // Joining every thread makes sure all figures are stored before the caller reads them, and
        // that no worker still uses `run` when it is destroyed.
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
}

}  // namespace

// Runs the lot: settle the options, then the folders, run every panel, then write the summary. A
// failed panel does not keep the summary from being written; it shows in the exit status.
int KROCmdCalibrateBatch(const KroArgsStruct& args) {
    if (!KROColourAvailable()) {
        return KROCliFail("calibrate",
                          "this kro was built without LittleCMS 2: no colour differences");
    }
    // `run` and `golden` both live to the end of this function, as the workers use the first and
    // every session input points to the second.
    auto run = std::make_unique<KroBatchRunStruct>();
    std::unique_ptr<KroGoldenStruct> golden;
    int status = KROBatchSessionOf(args, run.get(), &golden);
    // Folders are touched only when the options and the golden set were accepted, so a usage error
    // creates no output folder.
    if (status == 0) {
        status = KROBatchFoldersOf(args, run.get());
    }
    if (status != 0) {
        return status;
    }
    KROBatchRunPanels(run.get());
    const std::vector<KroLotPanelStruct>& panels = run->panels;
    KroLotResultStruct lot;
    // Works from the stored figures in name order, so the order in which panels ended has no
    // influence on it.
    KROOpCalibrateLot(panels, run->base.criteria, run->base.criteriaGiven, run->base.version,
                      &lot);
    std::string message;
    // The JSON goes first, and if it cannot be written the page is not attempted. The panels' own
    // tables and records are already on disk by then.
    if (!KROCliWriteText(run->outDir + "/lot.json", lot.json, &message) ||
        !KROCliWriteText(run->outDir + "/lot.html", lot.html, &message)) {
        return KROCliFail("calibrate", message);
    }
    std::printf("calibrate: lot of %zu panels: %d passed; summary in %s/lot.json and lot.html\n",
                panels.size(), static_cast<int>(lot.passed), KROEscapedText(run->outDir).c_str());
    // One panel that failed or stopped is enough for the failed status. An empty lot cannot count
    // as passed, as KROPanelFolders has refused it before.
    return lot.passed == static_cast<int32_t>(panels.size()) ? kKroExitOk : kKroExitVerifyFailed;
}
