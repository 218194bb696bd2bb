// For kro calibrate (and any front door that drives an instrument): one
// calibration session, from a panel shown uncorrected to a verified table,
// as an operation over a session folder.
//
// The steps, each pass named in the files it makes:
//   pass 0   the measurement chart (pass0-measure.ti1) shown without a
//            table and read (pass0-measure.ti3); the table generated from
//            it (pass0-generated.csv); the one-pass refinement from those
//            104 readings alone when the refinement takes an empty chart
//            (else skipped, with a note); the table of the pass
//            (pass0-table.csv).
//   pass k   (k >= 1, while the verification fails and the budget allows)
//            the refinement chart shown through the table of pass k-1
//            (passK-refine.ti1/.ti3), the table refined from it with every
//            earlier chart pooled, each with the table it was read through,
//            oldest first (the verification charts included): passK-table.csv
//            and the refinement's summary passK-refine.json.
//   every pass ends in the verification chart shown through its table
//            (passK-verify.ti1/.ti3), judged at the criteria: the page
//            passK-verify.html and passK-verify.json.
// The session ends when a verification passes or after the last pass of
// the budget; the last pass's table is the final one (written to `out`).
// session.json, rewritten after every step, records the inputs (the golden
// set's name and fingerprint, the target white, the instrument's command,
// the white luminance given), the tool's version, every chart and reading
// with its fingerprint and every pass's figures.
//
// Charts go to the instrument through `io.measure` (a chart file to show
// and the reading file to write, both in the folder .work/ of the
// session); a reading is accepted only when the instrument reports it
// complete and it holds exactly the chart's patches (the same codes, and
// the same nodes of a chart shown through a table, in any order); it is
// then moved to its name in the folder. A reading refused is kept as
// NAME.ti3.refused and nothing of it is used.
//
// Resuming: every run replays the session from its readings. A reading the
// folder holds (checked as above) is used and never measured again; the
// tables, pages and records made from readings are made again, the same
// byte for byte. A folder whose session.json names another golden set,
// target white, instrument or white luminance is refused, and so is a
// folder holding readings without a session.json.
#ifndef KRO_TOOLS_OPS_KRO_OP_CALIBRATE_H
#define KRO_TOOLS_OPS_KRO_OP_CALIBRATE_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "colour/kro_figures.h"
#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "ops/kro_op_result.h"

// One chart to read: the chart file to show, the reading file to write,
// both less their extension, and what the chart is.
struct KroCalibrateReadStruct {
    std::string chart;  // the .ti1 file of the codes to show (the table applied)
    std::string out;    // the .ti3 file the instrument writes
    std::string base;   // chart and out without ".ti1" and ".ti3"
    std::string session;
    int32_t pass = 0;
    std::string step;   // "measure", "verify" or "refine"
    int32_t patches = 0;
};

// What the operation does outside itself: write a whole file (atomically,
// as the tool writes its outputs), write a table, have a chart read (true
// when the instrument reports the reading complete; false, with `message`,
// when it failed: the instrument lost), and print a progress line.
struct KroCalibrateIoStruct {
    std::function<bool(const std::string& path, const std::string& text, std::string* message)>
        writeText;
    std::function<bool(const std::string& path, const KroLutStruct& lut, std::string* message)>
        writeTable;
    std::function<bool(const KroCalibrateReadStruct& read, std::string* message)> measure;
    std::function<void(const std::string& line)> progress;
};

struct KroCalibrateInputStruct {
    const KroGoldenStruct* golden = nullptr;
    std::string goldenName;
    std::string goldenFingerprint;  // of the golden file's bytes (KROFingerprint)
    KroXyStruct targetWhite = kKroDefaultTargetWhite;
    std::string instrument;  // the instrument's command as given
    std::string session;     // the session folder (created when missing)
    std::string out;         // the final table's path
    int32_t passes = 3;      // refinement passes at most
    KroLimitsStruct criteria = kKroLimitsRecommended;
    bool criteriaGiven = false;
    // The luminance of the reading files: each made absolute by its own
    // LUMINANCE_XYZ_CDM2, else by this white luminance.
    KroLuminanceOptionsStruct luminance;
    std::string version;
    // Write each verification's page (passK-verify.html); false leaves the
    // pages out (a lot), the JSON stays.
    bool pages = true;
    // Names the session's verification pages and files carry as labels
    // (KEY=VALUE), after "session" and "pass".
    std::vector<std::pair<std::string, std::string>> labels;
};

// The figures of one pass.
struct KroCalibratePassStruct {
    int32_t pass = 0;
    std::string table;            // its table's file name in the folder
    std::string tableFingerprint;
    std::string refineLine;       // the refinement's summary line (pass >= 1; pass 0: one-pass)
    KroSummaryStruct verify = {};
    std::string verifyLine;
    bool passed = false;
};

struct KroCalibrateResultStruct {
    KroOpResultStruct result;
    // How the session ended: "passed", "failed" (the budget spent),
    // "instrument lost", "reading refused" (the instrument's file short or
    // not the chart's), "refinement refused" (a chart the refinement
    // would not take, in result.error) or "stopped" (another failure).
    std::string status;
    bool passed = false;
    bool instrumentLost = false;
    int32_t measured = 0;  // charts read by the instrument in this run
    int32_t kept = 0;      // readings the folder already held
    std::vector<KroCalibratePassStruct> passes;
};

// The fingerprint of a file's bytes: "fnv1a64:" and 16 hex digits.
std::string KROFingerprint(const std::string& bytes);

// Runs (or resumes) the session. False with result.result's error when it
// stops before its end (the instrument lost, a reading refused, an input
// refused, a file not written); true when it ran to its end, passed or not.
bool KROOpCalibrate(const KroCalibrateInputStruct& input, const KroCalibrateIoStruct& io,
                    KroCalibrateResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_CALIBRATE_H
