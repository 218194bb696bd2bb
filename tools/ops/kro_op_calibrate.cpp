// One calibration session over its folder.
#include "ops/kro_op_calibrate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "engine/kro_layout.h"
#include "inputs/kro_chart_codes.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_text_file.h"
#include "interchange/kro_chart_names.h"
#include "ops/kro_op_generate.h"
#include "ops/kro_op_patches.h"
#include "ops/kro_op_refine.h"
#include "ops/kro_op_verify.h"
#include "ops/kro_record.h"

// Runs a calibration as a loop of measure, correct and verify, and keeps its state in one folder
// so that a stopped run can resume. The panel is first read uncorrected; a table is generated from
// those readings, refined, then verified by reading a chart through it, and later passes refine it
// from further charts until it passes or the budget ends. A reading takes its final name after
// matching the chart that was shown, and a reading already there is checked and kept, not measured
// again. The session record is rewritten after each accepted reading, and it ties the folder to
// its inputs.
std::string KROFingerprint(const std::string& bytes) {
    // FNV-1a over the bytes with its standard 64-bit offset basis and prime; the product wraps
    // modulo 2^64, which the unsigned type guarantees. The XOR comes before the multiplication,
    // and swapping them would give FNV-1 and change the fingerprints already held in records.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // The step through unsigned char keeps bytes from 0x80 up at 128 to 255; where char is
        // signed, a direct widening would set the upper 56 bits too and make the hash differ
        // between platforms.
        hash ^= static_cast<uint64_t>(static_cast<unsigned char>(c));
        hash *= 1099511628211ull;
    }
    // The text takes 8 characters of prefix, 16 hex digits and the terminator: 25 of the 32.
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
    return text;
}

namespace {

// A patch as the check of a reading compares it: its codes, and its node
// when shown through a table (-1 when not).
using KroPatchKey = std::array<int32_t, 6>;

// The key of a chart's patch: its shown codes and node (`shown`), or, as
// a reader maps a patch shown through a table back, its node's codes and
// node.
KroPatchKey KROChartKey(const KroChartPatchStruct& patch, bool shown) {
    // The three -1 keep a patch shown directly apart from a node's patch with the same codes, so
    // neither can stand for the other in the match.
    if (!patch.hasNode) {
        return KroPatchKey{patch.codes.c0, patch.codes.c1, patch.codes.c2, -1, -1, -1};
    }
    const KroCodeStruct& c = shown ? patch.codes : patch.node;
    return KroPatchKey{c.c0, c.c1, c.c2, patch.node.c0, patch.node.c1, patch.node.c2};
}

// The reading's side of KROChartKey: the node comes from the sample ID, and an ID that does not
// parse as a node gives -1 three times. Both functions must lay out the six numbers alike, since
// the keys are compared whole.
KroPatchKey KROCodesKey(const KroCodeStruct& codes, const std::string& sampleId) {
    KroCodeStruct node = {0, 0, 0};
    return KROParseNodeSampleId(sampleId, &node)
               ? KroPatchKey{codes.c0, codes.c1, codes.c2, node.c0, node.c1, node.c2}
               : KroPatchKey{codes.c0, codes.c1, codes.c2, -1, -1, -1};
}

std::string KROKeyText(const KroPatchKey& key) {
    std::string text = "codes (" + std::to_string(key[0]) + ", " + std::to_string(key[1]) + ", " +
                       std::to_string(key[2]) + ")";
    // One number tells whether there is a node, as the key functions set all three to -1 or none.
    if (key[3] >= 0) {
        text += " of " + KRONodeSampleId(KroCodeStruct{key[3], key[4], key[5]});
    }
    return text;
}

// Whether the readings' keys are exactly the chart's, in any order;
// `where` names each reading's place in the file.
bool KROKeysMatch(std::vector<KroPatchKey> wanted, const std::vector<KroPatchKey>& read,
                  const std::vector<std::string>& where, std::string* problem) {
    // Too few readings are refused here, and too many are caught in the loop. Past this point each
    // reading must claim a chart patch of its own, so if all of them succeed the two counts are
    // equal and no patch is left unread.
    if (read.size() < wanted.size()) {
        *problem = "short: " + std::to_string(read.size()) + " readings of the chart's " +
                   std::to_string(wanted.size()) + " patches";
        return false;
    }
    // Sorting puts repeats of a patch side by side, which the binary search and the walk over used
    // entries below depend on.
    std::sort(wanted.begin(), wanted.end());
    std::vector<bool> used(wanted.size(), false);
    for (size_t r = 0; r < read.size(); ++r) {
        const KroPatchKey& key = read[r];
        auto at = std::lower_bound(wanted.begin(), wanted.end(), key);
        size_t k = static_cast<size_t>(at - wanted.begin());
        // Steps over copies of this patch that earlier readings have claimed. With a patch shown
        // twice, the first reading takes the first copy, the second takes the next, and a third
        // walks past both and is refused.
        while (k < wanted.size() && wanted[k] == key && used[k]) {
            ++k;
        }
        if (k == wanted.size() || wanted[k] != key) {
            // `at` still points to the first copy of the key, so it tells a patch read too often
            // from one the chart does not have; k has moved on by now.
            const bool known = at != wanted.end() && *at == key;
            // Looks at the last key in sorted order to tell whether the chart's patches are nodes;
            // this decides whether the message adds the hint about a lost SAMPLE_ID.
            const bool nodes = !wanted.empty() && wanted.back()[3] >= 0;
            *problem = where[r] + ": " + KROKeyText(key) +
                       (known ? " read more often than the chart shows them"
                              : " are no patch of the chart") +
                       (!known && nodes && key[3] < 0
                            ? " (the chart's SAMPLE_ID node-R-G-B not kept?)"
                            : "");
            return false;
        }
        used[k] = true;
    }
    return true;
}

// Whether the readings of a file are exactly the chart's patches: of a
// CGATS file its rows as written (the codes shown and the node of
// SAMPLE_ID), of a CSV file its patches as read (a node's reading at the
// node's codes).
bool KROReadingsMatchChart(const std::string& path, int32_t kind,
                           const std::vector<KroChartPatchStruct>& chart,
                           const std::vector<KroMeasuredPatchStruct>& patches,
                           std::string* problem) {
    // Both sides must use the same form: this flag picks the chart's keys here and the source of
    // the reading's keys below.
    const bool shown = kind == kKroMeasuredCgats;
    std::vector<KroPatchKey> wanted;
    for (const KroChartPatchStruct& patch : chart) {
        wanted.push_back(KROChartKey(patch, shown));
    }
    std::vector<KroPatchKey> read;
    std::vector<std::string> where;
    if (shown) {
        // The rows are read from the file again, because the match needs the codes as written
        // there; `patches` is not used in this branch.
        std::vector<KroChartCodesRowStruct> rows;
        KroInputErrorStruct error;
        if (!KROReadChartCodes(path, &rows, &error)) {
            *problem = KROInputErrorText(error);
            return false;
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            read.push_back(KROCodesKey(rows[r].codes, rows[r].sampleId));
            where.push_back("data set " + std::to_string(r + 1));
        }
    } else {
        for (const KroMeasuredPatchStruct& patch : patches) {
            read.push_back(KROCodesKey(patch.codes, patch.sampleId));
            where.push_back(patch.line > 0 ? "line " + std::to_string(patch.line)
                                           : "data set " + std::to_string(patch.set + 1));
        }
    }
    return KROKeysMatch(std::move(wanted), read, where, problem);
}

// A table as its file holds it (the table-file format), for its fingerprint.
std::string KROTableText(const KroLutStruct& lut) {
    std::string text;
    // Room for three int values of any size: at most 11 characters each, two commas, the line end
    // and the terminator make 38.
    char line[48];
    for (int32_t n = 0; n < kKroNodeCount; ++n) {
        std::snprintf(line, sizeof line, "%4d,%4d,%4d\r\n", static_cast<int>(lut.node[n].c0),
                      static_cast<int>(lut.node[n].c1), static_cast<int>(lut.node[n].c2));
        text += line;
    }
    return text;
}

// True for a folder as well as a file, which Read uses for its work folder. Any failure of stat
// counts as absent, including a path that may not be searched.
bool KROFileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The line of field `name` at the top of a record's JSON, less a trailing
// comma; empty when there is none.
std::string KROTopFieldLine(const std::string& json, const std::string& name) {
    // The two leading spaces are part of the match: a field of the same name nested deeper starts
    // with more spaces and is passed over. The search thus depends on the indentation of the
    // record's JSON.
    const std::string start = "  \"" + name + "\": ";
    size_t at = 0;
    while (at < json.size()) {
        size_t end = json.find('\n', at);
        // The last line may have no newline; it then runs to the end of the text, and the next
        // `at` ends the loop.
        if (end == std::string::npos) {
            end = json.size();
        }
        std::string line = json.substr(at, end - at);
        if (line.compare(0, start.size(), start) == 0) {
            // The comma depends on whether another field follows, not on the value, so it is
            // dropped before lines of two records are compared.
            if (!line.empty() && line.back() == ',') {
                line.pop_back();
            }
            return line;
        }
        at = end + 1;
    }
    return std::string();
}

// One reading of the session.
struct KroStepStruct {
    // Counted from 0, the pass that starts from the uncorrected panel.
    int32_t pass;
    std::string step;
    std::string chart;    // file names in the folder
    std::string reading;
    // The number of patches in the chart, not of readings in the file.
    int32_t patches;
    // Of the reading file's bytes at its final place; empty until the reading is accepted.
    std::string fingerprint;
    bool measured;        // by the instrument in this run
};

// One run of a session. It holds references to the input and the callbacks, so both must outlive
// it, and its lists of steps and pooled charts only grow, so an object serves for one call of Run.
class KroSession {
public:
    KroSession(const KroCalibrateInputStruct& input, const KroCalibrateIoStruct& io,
               KroCalibrateResultStruct* result)
        : in_(input), io_(io), out_(result) {
        // The options are copied because three of them are overridden for the session's readings.
        // Record takes the white luminance from the input itself, so the folder is tied to what
        // the caller gave.
        luminance_ = input.luminance;
        luminance_.needAbsolute = true;
        luminance_.forFilesWithout = true;
        luminance_.relative = nullptr;
    }

    bool Run();

private:
    std::string Path(const std::string& name) const { return in_.session + "/" + name; }
    // Name(1, "refine") gives "pass1-refine", to which callers add the extension. Resuming finds
    // readings by these names, so a change here would make existing folders look unmeasured.
    static std::string Name(int32_t pass, const char* step) {
        return "pass" + std::to_string(pass) + "-" + step;
    }
    // Ends the run; the record says so, unless the folder is another
    // session's (its record is left as it is).
    bool Stop(const std::string& status, const std::string& error) {
        // Status and error are set before the record is written, since Record takes them from the
        // result. The return is always false, so that a caller can end with `return Stop(...)`.
        out_->status = status;
        out_->result.Fail(kKroOpFailedInput, error);
        // A failure to write the record here is dropped, so the error that ended the run stays the
        // one reported.
        std::string ignored;
        if (ours_) {
            WriteRecord(&ignored);
        }
        return false;
    }
    void Progress(const std::string& line) {
        // The callback may be empty; the run then goes on silently.
        if (io_.progress) {
            io_.progress(line);
        }
    }
    // Takes a name within the folder, not a path. On failure it has already called Stop, so the
    // caller just returns false; a second Stop would replace the message.
    bool Write(const std::string& name, const std::string& text) {
        std::string message;
        if (!io_.writeText(Path(name), text, &message)) {
            return Stop("stopped", message);
        }
        return true;
    }
    bool WriteTable(const std::string& name, const KroLutStruct& lut) {
        std::string message;
        if (!io_.writeTable(Path(name), lut, &message)) {
            return Stop("stopped", message);
        }
        return true;
    }

    KroRecordStruct Record() const;
    // Replaces the whole record with the present state. It reports failure to its caller and does
    // not call Stop, because Stop calls it.
    bool WriteRecord(std::string* message) const {
        return io_.writeText(Path("session.json"), KRORecordJson(Record()), message);
    }
    bool CheckFolder();
    bool Read(int32_t pass, int32_t kind, const KroLutStruct* lut, KroMeasuredFileStruct* file,
              std::vector<KroChartPatchStruct>* chart);
    bool CheckReading(const std::string& path, const std::vector<KroChartPatchStruct>& chart,
                      KroMeasuredFileStruct* file, std::string* problem) const;
    bool Verify(int32_t pass, const KroLutStruct& lut, const std::string& tableName,
                KroCalibratePassStruct* figures);

    const KroCalibrateInputStruct& in_;
    const KroCalibrateIoStruct& io_;
    // Filled in as the run goes, and read back by Record, so what is stored here before
    // WriteRecord is what the record shows.
    KroCalibrateResultStruct* out_;
    KroLuminanceOptionsStruct luminance_;
    std::vector<KroStepStruct> steps_;
    std::string measureName_;
    // Every chart read so far with the table it was shown through, oldest
    // first, and their file names.
    std::vector<KroRefineChartStruct> pool_;
    // In step with pool_: entry i names the reading file and the table of chart i, so the two must
    // be appended together.
    std::vector<std::pair<std::string, std::string>> poolNames_;
    bool ours_ = false;  // the folder is this session's (checked)
    std::string finalTable_;
    // Stays -1 until the loop of passes ends; Record writes "final" as null until then.
    int32_t finalPass_ = -1;
};

// Builds the record from the present state. It serves twice: as the contents of session.json, and
// in CheckFolder as the pattern an existing record is compared with. The fields compared there
// must therefore depend on the input alone, as they are needed before anything is read.
KroRecordStruct KroSession::Record() const {
    KroRecordStruct record;
    record.Integer("kro_calibrate", 1).Text("tool", "kro").Text("version", in_.version);
    record.Text("golden", in_.goldenName).Text("golden_fingerprint", in_.goldenFingerprint);
    KroRecordStruct white;
    white.Number("x", in_.targetWhite.x).Number("y", in_.targetWhite.y);
    record.Record("target_white", white);
    record.Text("instrument", in_.instrument);
    // The field is written as null when no white luminance was given, so its line exists in either
    // case, and a resume that adds or drops the value is seen as another session.
    if (in_.luminance.hasWhiteLuminance) {
        record.Number("white_luminance", in_.luminance.whiteLuminance);
    } else {
        record.Null("white_luminance");
    }
    KroRecordStruct criteria;
    criteria.Number("mean", in_.criteria.mean)
        .Number("max", in_.criteria.max)
        .Number("white", in_.criteria.white);
    record.Record("criteria", criteria);
    record.Integer("passes_budget", in_.passes);
    KroRecordStruct labels;
    for (const auto& label : in_.labels) {
        labels.Text(label.first, label.second);
    }
    record.Record("labels", labels);
    record.Text("status", out_->status);
    if (!out_->result.ok) {
        record.Text("error", out_->result.error);
    }
    std::vector<KroRecordStruct> steps;
    for (const KroStepStruct& step : steps_) {
        KroRecordStruct row;
        row.Integer("pass", step.pass)
            .Text("step", step.step)
            .Text("chart", step.chart)
            .Integer("patches", step.patches)
            .Text("reading", step.reading)
            .Text("reading_fingerprint", step.fingerprint)
            .Bool("measured_this_run", step.measured);
        steps.push_back(std::move(row));
    }
    record.List("steps", std::move(steps));
    std::vector<KroRecordStruct> passes;
    // A pass is in this list before its verification chart is read, so a record written at that
    // moment names the table while its verification figures are still unset.
    for (const KroCalibratePassStruct& pass : out_->passes) {
        KroRecordStruct row;
        row.Integer("pass", pass.pass)
            .Text("table", pass.table)
            .Text("table_fingerprint", pass.tableFingerprint)
            .Text("refinement", pass.refineLine)
            .Number("verify_mean", pass.verify.mean)
            .Number("verify_max", pass.verify.max)
            .Number("verify_white", pass.verify.white)
            .Bool("passed", pass.passed)
            .Text("verify", pass.verifyLine);
        passes.push_back(std::move(row));
    }
    record.List("passes", std::move(passes));
    if (finalPass_ >= 0) {
        KroRecordStruct last;
        last.Integer("pass", finalPass_)
            .Text("table", finalTable_)
            .Text("out", in_.out)
            .Text("page", in_.pages ? Name(finalPass_, "verify") + ".html" : std::string())
            .Text("json", Name(finalPass_, "verify") + ".json")
            .Bool("passed", out_->passed);
        record.Record("final", last);
    } else {
        record.Null("final");
    }
    return record;
}

// Decides whether the folder may be used: with neither a record nor a first reading it is new, and
// with a record that agrees it is resumed. It runs before ours_ is set, so a refusal here leaves
// an existing record untouched.
bool KroSession::CheckFolder() {
    const std::string recordPath = Path("session.json");
    if (!KROFileExists(recordPath)) {
        // The measurement chart of pass 0 is the first reading a session keeps. Without a record
        // nothing tells which golden set or target white it was taken for.
        if (KROFileExists(Path(Name(0, "measure") + ".ti3"))) {
            return Stop("stopped", in_.session +
                                       ": holds readings but no session.json: not a session "
                                       "this command can resume; use an empty folder");
        }
        return true;
    }
    std::string text;
    KroInputErrorStruct error;
    if (!KROReadTextFile(recordPath, 1u << 24, &text, &error)) {
        return Stop("stopped", KROInputErrorText(error));
    }
    // Made by the same functions as the stored record, so equal values give equal lines and a text
    // comparison is enough.
    const std::string expected = KRORecordJson(Record());
    // Criteria, the budget of passes and labels are not compared, so a resume may change them. A
    // session that failed with a budget of 1 can be run again with 2: its kept readings are
    // replayed and pass 2 is added.
    for (const char* name : {"kro_calibrate", "golden_fingerprint", "target_white", "instrument",
                             "white_luminance"}) {
        const std::string was = KROTopFieldLine(text, name);
        if (was.empty()) {
            return Stop("stopped", recordPath + ": no \"" + name +
                                       "\": not a kro calibration session record");
        }
        if (was != KROTopFieldLine(expected, name)) {
            return Stop("stopped",
                        recordPath + ": another session (its " + std::string(name) + " is " +
                            was.substr(was.find(':') + 2) +
                            "): a session resumes with the same golden set, target white, "
                            "instrument and white luminance; use another folder");
        }
    }
    return true;
}

// Reads the file into `file` and accepts it when its patches are those of the chart, in any order.
// It changes nothing in the folder, so Read can use it both for a kept reading and for one fresh
// from the instrument, and decide itself what becomes of a refused file.
bool KroSession::CheckReading(const std::string& path,
                              const std::vector<KroChartPatchStruct>& chart,
                              KroMeasuredFileStruct* file, std::string* problem) const {
    KroInputErrorStruct error;
    if (!KROReadMeasuredFile(path, luminance_, file, &error)) {
        *problem = KROInputErrorText(error);
        return false;
    }
    if (file->kind == kKroMeasuredPlain) {
        *problem = path + ": not an instrument's chart file (CGATS or CSV with a header row)";
        return false;
    }
    if (!KROReadingsMatchChart(path, file->kind, chart, file->patches, problem)) {
        *problem = path + ": " + *problem;
        return false;
    }
    return true;
}

// Gets one chart's reading, from the folder when it is there, otherwise from the instrument. The
// chart is made anew from `lut` in both cases, so a kept reading is checked against the table as
// this run computed it. On success `file` and `chart` are filled and the step is in the record; on
// failure Stop has been called.
bool KroSession::Read(int32_t pass, int32_t kind, const KroLutStruct* lut,
                      KroMeasuredFileStruct* file, std::vector<KroChartPatchStruct>* chart) {
    const std::string step = KROChartName(kind);
    const std::string name = Name(pass, step.c_str());
    KroPatchesResultStruct patches;
    if (!KROOpPatches(kind, 12, lut, true, &patches)) {
        return Stop("stopped", patches.op.error);
    }
    *chart = patches.chart;
    if (!Write(name + ".ti1", patches.text)) {
        return false;
    }
    const std::string readingPath = Path(name + ".ti3");
    KroStepStruct record = {pass, step, name + ".ti1", name + ".ti3",
                            static_cast<int32_t>(chart->size()), std::string(), false};
    std::string problem;
    const std::string prefix = "pass " + std::to_string(pass) + ": " + step + " chart";
    // The final name is given after a reading has passed its check, so its presence means a
    // complete reading. It is still checked again, because the chart may now come from another
    // table.
    if (KROFileExists(readingPath)) {
        if (!CheckReading(readingPath, *chart, file, &problem)) {
            return Stop("stopped", problem +
                                       "; this reading is not of this session's chart (measured "
                                       "through another table?); remove it to measure again");
        }
        ++out_->kept;
        Progress(prefix + ": " + std::to_string(file->patches.size()) + " readings kept (" +
                 name + ".ti3)");
    } else {
        // The instrument writes in a folder of its own, so a file left half written by an
        // interruption never has the name that resuming looks for.
        const std::string work = Path(".work");
        // mkdir also fails when the folder is left from an earlier run, which is fine; the run
        // stops when it is not there afterwards.
        if (::mkdir(work.c_str(), 0777) != 0 && !KROFileExists(work)) {
            return Stop("stopped", work + ": cannot create the folder of the instrument's files");
        }
        KroCalibrateReadStruct read;
        read.base = work + "/" + name;
        read.chart = read.base + ".ti1";
        read.out = read.base + ".ti3";
        read.session = in_.session;
        read.pass = pass;
        read.step = step;
        read.patches = static_cast<int32_t>(chart->size());
        // Removes what an interrupted run may have left. Otherwise an old file would pass the
        // existence test below as if it had just been measured.
        std::remove(read.out.c_str());
        std::string message;
        // Calls the callback directly because read.chart already includes the session folder;
        // Write would put the folder in front again.
        if (!io_.writeText(read.chart, patches.text, &message)) {
            return Stop("stopped", message);
        }
        Progress(prefix + ", " + std::to_string(read.patches) + " patches: measuring (" + name +
                 ".ti1)");
        // The steady clock is not moved by changes to the system time, so the duration cannot come
        // out negative.
        const auto start = std::chrono::steady_clock::now();
        if (!io_.measure(read, &message)) {
            out_->instrumentLost = true;
            return Stop("instrument lost",
                        "the instrument lost at pass " + std::to_string(pass) + ", " + step +
                            " chart: " + message +
                            "; nothing of this chart is used; run the same command again to "
                            "resume");
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The callback reported success, but that alone is not relied on: without its file the run
        // ends just as when the instrument fails.
        if (!KROFileExists(read.out)) {
            out_->instrumentLost = true;
            return Stop("instrument lost", "the instrument wrote no reading file " + read.out +
                                               " (pass " + std::to_string(pass) + ", " + step +
                                               " chart); run the same command again to resume");
        }
        if (!CheckReading(read.out, *chart, file, &problem)) {
            // The added ending keeps the file for inspection under a name that is not looked for,
            // so the next run measures this chart again. A file refused earlier under the same
            // name is replaced.
            const std::string refused = readingPath + ".refused";
            std::rename(read.out.c_str(), refused.c_str());
            return Stop("reading refused", "reading refused, nothing of it used: " + problem +
                                       " (kept as " + refused +
                                       "); run the same command again to measure it again");
        }
        // The move comes after the check and is what makes the reading count. If it fails, the
        // file stays in the work folder and the next run removes it and measures again.
        if (std::rename(read.out.c_str(), readingPath.c_str()) != 0) {
            return Stop("stopped", readingPath + ": cannot move the reading into place");
        }
        // Cleared so that the work folder can be empty at the end, when Run tries to remove it.
        std::remove(read.chart.c_str());
        record.measured = true;
        ++out_->measured;
        char took[32];
        std::snprintf(took, sizeof took, "%.1f s", seconds);
        Progress(prefix + ": " + std::to_string(file->patches.size()) + " readings (" + name +
                 ".ti3, " + took + ")");
    }
    std::string bytes;
    KroInputErrorStruct error;
    // Kept and new readings both arrive here under the final name, so the fingerprint is of the
    // same file a later run will find.
    if (!KROReadTextFile(readingPath, &bytes, &error)) {
        return Stop("stopped", KROInputErrorText(error));
    }
    record.fingerprint = KROFingerprint(bytes);
    // The step is added once its reading is in place, and the record is written at once, so an
    // interruption later in the run does not lose it.
    steps_.push_back(record);
    std::string message;
    if (!WriteRecord(&message)) {
        return Stop("stopped", message);
    }
    return true;
}

// Reads the verification chart through `lut`, judges it, and adds it to the pool for later
// refinements. `figures` points into the result's list of passes, so nothing may be appended to
// that list during the call.
bool KroSession::Verify(int32_t pass, const KroLutStruct& lut, const std::string& tableName,
                        KroCalibratePassStruct* figures) {
    KroMeasuredFileStruct file;
    std::vector<KroChartPatchStruct> chart;
    if (!Read(pass, kKroChartVerify, &lut, &file, &chart)) {
        return false;
    }
    const std::string name = Name(pass, "verify");
    KroVerifyInputStruct verify;
    verify.golden = in_.golden;
    verify.nodeForm = false;
    verify.chart = file.patches;
    // The verification gets the full path here, while the sources below name the file within the
    // folder.
    verify.measuredName = Path(name + ".ti3");
    verify.criteria = in_.criteria;
    verify.criteriaGiven = in_.criteriaGiven;
    verify.sources.golden = in_.goldenName;
    verify.sources.measure = name + ".ti3";
    verify.sources.lut = tableName;
    verify.sources.instrument = file.keywords;
    verify.sources.labels = {{"session", in_.session}, {"pass", std::to_string(pass)}};
    verify.sources.labels.insert(verify.sources.labels.end(), in_.labels.begin(),
                                 in_.labels.end());
    verify.sources.version = in_.version;
    verify.page = in_.pages;
    verify.files = true;
    auto result = std::make_unique<KroVerifyResultStruct>();
    // False means that the verification could not be carried out. A table that misses the criteria
    // comes back through `passed`, and Run then goes on to refine it.
    if (!KROOpVerify(verify, result.get())) {
        return Stop("stopped", result->result.error);
    }
    for (const KroOpNoteStruct& note : result->result.notes) {
        Progress("pass " + std::to_string(pass) + ": verify: " +
                 (note.kind == kKroNoteWarning ? "warning: " : "") + note.text);
    }
    if ((in_.pages && !Write(name + ".html", result->page)) || !Write(name + ".json", result->json)) {
        return false;
    }
    figures->verify = result->figures.summary;
    figures->verifyLine = result->figures.line;
    figures->passed = result->passed;
    // The verification chart joins the pool, with the table it was read
    // through.
    std::vector<KroRefineMeasuredStruct> readings;
    int32_t ignored = 0;
    KroInputErrorStruct error;
    if (!KRORefineReadingsOfChart(verify.measuredName, file.patches, &readings, &ignored,
                                  &error)) {
        return Stop("stopped", KROInputErrorText(error));
    }
    KroRefineChartStruct pooled;
    // A copy, because the caller goes on to replace its table while this chart must stay with the
    // one it was read through.
    pooled.lut = lut;
    pooled.measured = std::move(readings);
    pool_.push_back(std::move(pooled));
    poolNames_.emplace_back(name + ".ti3", tableName);
    Progress("pass " + std::to_string(pass) + ": " + result->figures.line);
    return true;
}

// Carries the session through and returns false after any Stop. True means it ran to its end, not
// that the table met the criteria; that is in the result's `passed`.
bool KroSession::Run() {
    // Set before any record is written, so a record left at "running" is of a run that was cut off
    // without reaching Stop or the end.
    out_->status = "running";
    if (!CheckFolder()) {
        return false;
    }
    // Must follow CheckFolder: from here on Stop may overwrite session.json.
    ours_ = true;
    std::string message;
    // Written before the first measurement, because CheckFolder refuses a folder that has the
    // first reading but no record. On a resume this starts the record afresh, and the steps return
    // to it as kept readings are replayed.
    if (!WriteRecord(&message)) {
        return Stop("stopped", message);
    }
    // Pass 0: the panel uncorrected, the table generated from it.
    KroMeasuredFileStruct file;
    std::vector<KroChartPatchStruct> chart;
    // With no table the chart is shown uncorrected, which is what the generation starts from.
    if (!Read(0, kKroChartMeasure, nullptr, &file, &chart)) {
        return false;
    }
    measureName_ = Name(0, "measure") + ".ti3";
    auto measure = std::make_unique<KroMeasureStruct>();
    KroInputErrorStruct error;
    // The same file is read a second time, now as the measurement set that generation and
    // refinement take; Read gave it as a list of patches.
    if (!KROReadMeasurementFile(Path(measureName_), luminance_, measure.get(), &error)) {
        return Stop("stopped", KROInputErrorText(error));
    }
    KroGenerateResultStruct generated;
    if (!KROOpGenerate(*in_.golden, *measure, in_.targetWhite, Path(measureName_), &generated)) {
        return Stop("stopped", generated.op.error);
    }
    for (const KroOpNoteStruct& note : generated.op.notes) {
        Progress(std::string("pass 0: generate: ") +
                 (note.kind == kKroNoteWarning ? "warning: " : "") + note.text);
    }
    char line[192];
    std::snprintf(line, sizeof line,
                  "pass 0: generated: white level %.4f at (%.4f, %.4f), measured white %.4f; "
                  "%d solved, %d fixed (black), %d identity-filled",
                  generated.generation->whiteLevel, in_.targetWhite.x, in_.targetWhite.y,
                  measure->patch[kKroPatchWhite].c2, static_cast<int>(generated.solvedNodes),
                  static_cast<int>(generated.fixedNodes), static_cast<int>(generated.filledNodes));
    Progress(line);
    // Saved before refinement under its own name, so the unrefined table stays beside
    // pass0-table.csv.
    if (!WriteTable(Name(0, "generated") + ".csv", *generated.lut)) {
        return false;
    }
    // A copy, as the generated table is still the input of the refinement below, which may replace
    // this one.
    auto table = std::make_unique<KroLutStruct>(*generated.lut);
    KroCalibratePassStruct figures;
    figures.pass = 0;
    // The one-pass refinement from the 104 readings alone, where the
    // refinement takes a session with no chart of nodes yet.
    {
        KroRefineInputStruct refine;
        refine.golden = in_.golden;
        refine.measure = measure.get();
        refine.lut = generated.lut.get();
        refine.params = {in_.targetWhite, false, kKroDefaultReadingDeviation};
        refine.chartName = measureName_;
        auto refined = std::make_unique<KroRefineResultStruct>();
        // A refusal is not fatal here: the generated table goes on unchanged and the reason is put
        // in the record. In later passes, where a new chart was measured for the refinement, a
        // refusal stops the run.
        if (KROOpRefine(refine, refined.get())) {
            *table = refined->refined;
            figures.refineLine = "one-pass: " + refined->lines.back();
            Progress("pass 0: one-pass refinement: " + refined->lines.back());
        } else {
            figures.refineLine = "one-pass refinement skipped: " + refined->result.error;
            Progress("pass 0: one-pass refinement skipped (" + refined->result.error + ")");
        }
    }
    // No condition in the header: the loop ends after a verification, so whichever table it ends
    // with has been verified.
    for (int32_t pass = 0;; ++pass) {
        if (pass > 0) {
            // The refinement chart through the table of the pass before.
            KroMeasuredFileStruct refineFile;
            std::vector<KroChartPatchStruct> refineChart;
            if (!Read(pass, kKroChartRefine, table.get(), &refineFile, &refineChart)) {
                return false;
            }
            const std::string name = Name(pass, "refine");
            KroRefineInputStruct refine;
            refine.golden = in_.golden;
            refine.measure = measure.get();
            refine.lut = table.get();
            refine.params = {in_.targetWhite, false, kKroDefaultReadingDeviation};
            refine.chartName = Path(name + ".ti3");
            if (!KRORefineReadingsOfChart(refine.chartName, refineFile.patches, &refine.measured,
                                          &refine.ignored, &error)) {
                return Stop("stopped", KROInputErrorText(error));
            }
            // The charts of earlier passes; this pass's own chart goes in as refine.measured and
            // joins the pool afterwards, or it would count twice. Pass 1 gets one earlier chart,
            // the verification of pass 0; pass 2 gets three: that one, the refinement chart of
            // pass 1 and its verification.
            refine.earlier = pool_;
            // The table named fourth is the one the chart was read through, from the pass before;
            // the one after the chart is the table about to be made.
            refine.names = {in_.version, in_.goldenName, measureName_,
                            out_->passes.back().table, name + ".ti3", Name(pass, "table") + ".csv",
                            poolNames_};
            refine.files = true;
            auto refined = std::make_unique<KroRefineResultStruct>();
            if (!KROOpRefine(refine, refined.get())) {
                return Stop("refinement refused", refined->result.error);
            }
            if (!Write(name + ".json", refined->json)) {
                return false;
            }
            KroRefineChartStruct pooled;
            // Must come before the table is replaced a few lines below, since the chart was read
            // through the old one. The readings can be moved out now because the refinement is
            // done with them.
            pooled.lut = *table;
            pooled.measured = std::move(refine.measured);
            pool_.push_back(std::move(pooled));
            poolNames_.emplace_back(name + ".ti3", out_->passes.back().table);
            *table = refined->refined;
            // Starts from empty figures so that nothing of the pass before is carried into this
            // one.
            figures = KroCalibratePassStruct();
            figures.pass = pass;
            figures.refineLine = refined->lines.back();
            Progress("pass " + std::to_string(pass) + ": " + refined->lines.back());
        }
        figures.table = Name(pass, "table") + ".csv";
        // Taken from the table in memory, put into the file's text form, so it does not depend on
        // reading the file back.
        figures.tableFingerprint = KROFingerprint(KROTableText(*table));
        if (!WriteTable(figures.table, *table)) {
            return false;
        }
        // Added before the verification, so that the record written after its reading already
        // names this table.
        out_->passes.push_back(figures);
        if (!Verify(pass, *table, figures.table, &out_->passes.back())) {
            return false;
        }
        // Read wrote the record before the verdict was known; this second writing adds the
        // figures.
        if (!WriteRecord(&message)) {
            return Stop("stopped", message);
        }
        const bool passed = out_->passes.back().passed;
        // The budget counts refinements after pass 0: with 2, passes 0, 1 and 2 may run, and with
        // 0 the first table is verified and the loop ends either way.
        if (passed || pass >= in_.passes) {
            out_->passed = passed;
            break;
        }
    }
    const KroCalibratePassStruct& last = out_->passes.back();
    // Set before the output table is written, so the record names the final pass even if that
    // writing fails.
    finalPass_ = last.pass;
    finalTable_ = last.table;
    std::string outMessage;
    // The last pass's table is written whether it passed or not; in_.out is used as given, not
    // placed in the session folder.
    if (!io_.writeTable(in_.out, *table, &outMessage)) {
        return Stop("stopped", outMessage);
    }
    out_->status = out_->passed ? "passed" : "failed";
    ::rmdir(Path(".work").c_str());  // when empty: every reading was taken
    if (!WriteRecord(&message)) {
        return Stop("stopped", message);
    }
    return true;
}

}  // namespace

// The result is added to, with passes appended and the counts of kept and measured charts raised,
// so the caller should hand in a fresh one.
bool KROOpCalibrate(const KroCalibrateInputStruct& input, const KroCalibrateIoStruct& io,
                    KroCalibrateResultStruct* result) {
    KroSession session(input, io, result);
    return session.Run();
}
