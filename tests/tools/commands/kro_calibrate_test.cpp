// kro calibrate end to end: a session on a noisy virtual panel from
// nothing to a passing verification; the same table as the steps by hand;
// a session interrupted at every phase (an instrument that fails, one that
// is interrupted) resumed to the same table; readings refused (short, other
// codes, none); another session's folder refused; ArgyllCMS's fakeread as
// the instrument on sRGB, Display P3 and a non-ideal profile; a lot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND) && defined(KRO_HAVE_LCMS2)

namespace {

// The test instrument: the example panel read with noise, each chart's seed
// from its pass and step, so a chart read again reads the same. What it
// does besides is set by files beside it: "failat" (fail, exit 7, on that
// call: calls are counted in "calls"), "mode" (short: the first three
// readings left out; other: one reading at other codes; none: no file
// written; interrupt: on call "interruptat", a partial file written, then
// the signal named in "signal" to the tool whose pid is in "kro.pid").
const char kInstrumentScript[] =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "n=$(cat \"$d/calls\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > \"$d/calls\"\n"
    "mode=$(cat \"$d/mode\" 2>/dev/null)\n"
    "[ \"$n\" = \"$(cat \"$d/failat\" 2>/dev/null)\" ] && exit 7\n"
    "seed=$((KRO_PASS * 10 + ${#KRO_STEP}))\n"
    "if [ \"$mode\" = interrupt ] && [ \"$n\" = \"$(cat \"$d/interruptat\")\" ]; then\n"
    "  echo CTI3 > \"$2\"; kill -$(cat \"$d/signal\") \"$(cat \"$d/kro.pid\")\"\n"
    "  sleep 0.2; touch \"$d/orphan-done\"; exit 0\n"
    "fi\n"
    "[ \"$mode\" = none ] && exit 0\n"
    "KRO simulate --chart \"$1\" --panel example --noise 0.1,0.003 --seed $seed --out \"$2.tmp\""
    " >/dev/null || exit 1\n"
    "case $mode in\n"
    "short) awk '/^NUMBER_OF_SETS/ { print \"NUMBER_OF_SETS\", $2 - 3; next }"
    " /^BEGIN_DATA$/ { print; skip = 3; next } skip > 0 { skip--; next } { print }'"
    " \"$2.tmp\" > \"$2\" ;;\n"
    "other) awk '/^BEGIN_DATA$/ { print; getline; $2 = \"50.000000\" } { print }'"
    " \"$2.tmp\" > \"$2\" ;;\n"
    "*) cat \"$2.tmp\" > \"$2\" ;;\n"
    "esac\n"
    "rm -f \"$2.tmp\"\n";

class KroCalibrate : public ::testing::Test {
protected:
    void SetUp() override {
        std::string script = kInstrumentScript;
        const std::string tool = KRO_TOOL_COMMAND;
        script.replace(script.find("KRO simulate"), 3, tool);
        KROTestWriteFile(File("instrument.sh"), script);
    }
    std::string File(const std::string& name) const { return tmp_.File(name); }
    // The session command over folder `session`, final table `out`.
    std::string Session(const std::string& session, const std::string& out,
                        const std::string& extra = std::string()) const {
        return "calibrate --golden " + golden_ + " --instrument 'sh " + File("instrument.sh") +
               " {chart} {out}' --session " + File(session) + " --out " + File(out) +
               " --criteria 0.1,0.5,0.1" + extra;
    }
    KroRun Run(const std::string& arguments) const { return KRORunTool(tmp_, arguments); }
    void Set(const std::string& name, const std::string& value) const {
        KROTestWriteFile(File(name), value + "\n");
    }

    KroTempDir tmp_{"kro_calibrate"};
    const std::string golden_ = KROTestDataPath("../../examples/goldendata.csv");
};

// From nothing to a passing verification in one command; every chart,
// reading, table and page under its pass's name; the record and the
// progress lines.
TEST_F(KroCalibrate, VirtualPanelSessionPasses) {
    const KroRun run = Run(Session("s", "final.csv", " --label serial=A1"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("calibrate: pass 0: measure chart: 104 readings"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("calibrate: pass 0: verify: 101 patches, mean dE2000"),
              std::string::npos);
    EXPECT_NE(run.out.find("calibrate: pass 1: refine: 137 nodes measured"), std::string::npos);
    EXPECT_NE(run.out.find("calibrate: passed at pass 3"), std::string::npos) << run.out;
    for (const char* name :
         {"pass0-measure.ti1", "pass0-measure.ti3", "pass0-generated.csv", "pass0-table.csv",
          "pass0-verify.ti1", "pass0-verify.ti3", "pass0-verify.html", "pass0-verify.json",
          "pass1-refine.ti1", "pass1-refine.ti3", "pass1-refine.json", "pass1-table.csv",
          "pass3-verify.html", "session.json"}) {
        EXPECT_FALSE(KROTestReadIfAny(File(std::string("s/") + name)).empty()) << name;
    }
    EXPECT_EQ(KROTestReadFile(File("final.csv")), KROTestReadFile(File("s/pass3-table.csv")));
    const std::string record = KROTestReadFile(File("s/session.json"));
    EXPECT_NE(record.find("\"status\": \"passed\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"golden_fingerprint\": \"fnv1a64:"), std::string::npos);
    EXPECT_NE(record.find("\"instrument\": \"sh "), std::string::npos);
    EXPECT_NE(record.find("\"labels\": {\"serial\": \"A1\"}"), std::string::npos);
    EXPECT_NE(record.find("\"final\": {\"pass\": 3, \"table\": \"pass3-table.csv\""),
              std::string::npos);

    // Run again: nothing measured, the same table.
    const KroRun again = Run(Session("s", "again.csv"));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("0 chart(s) measured, 8 reading(s) kept"), std::string::npos)
        << again.out;
    EXPECT_EQ(KROTestReadFile(File("again.csv")), KROTestReadFile(File("final.csv")));
}

// The same steps by hand, with kro patches, kro simulate, kro generate and
// kro refine: the same charts, readings and tables, byte for byte.
TEST_F(KroCalibrate, SameAsTheStepsByHand) {
    ASSERT_EQ(Run(Session("s", "final.csv")).status, 0);
    const std::string s = File("s") + "/";
    const std::string h = File("h") + "/";
    ASSERT_EQ(KROTestRunCommand(tmp_.path(), "mkdir " + File("h"), nullptr, nullptr), 0);
    auto simulate = [&](const std::string& name, int seed) {
        ASSERT_EQ(Run("simulate --chart " + h + name + ".ti1 --panel example --noise 0.1,0.003 "
                      "--seed " + std::to_string(seed) + " --out " + h + name + ".ti3")
                      .status,
                  0);
        EXPECT_TRUE(KROTestReadFile(h + name + ".ti1") == KROTestReadFile(s + name + ".ti1"))
            << name;
        EXPECT_TRUE(KROTestReadFile(h + name + ".ti3") == KROTestReadFile(s + name + ".ti3"))
            << name;
    };
    ASSERT_EQ(Run("patches --out " + h + "pass0-measure.ti1").status, 0);
    simulate("pass0-measure", 7);
    ASSERT_EQ(Run("generate --golden " + golden_ + " --measure " + h + "pass0-measure.ti3 --out " +
                  h + "pass0-table.csv").status,
              0);
    EXPECT_TRUE(KROTestReadFile(h + "pass0-table.csv") ==
                KROTestReadFile(s + "pass0-generated.csv"));
    // pass0-table.csv is the generated table, or the one-pass refinement's
    // where the refinement takes the 104 readings alone; the passes go on
    // from the session's.
    std::string table = s + "pass0-table.csv";
    ASSERT_EQ(Run("patches --chart verify --lut " + table + " --out " + h + "pass0-verify.ti1")
                  .status,
              0);
    simulate("pass0-verify", 6);
    std::string earlier = " --earlier-measured " + h + "pass0-verify.ti3 --earlier-lut " + table;
    for (int pass = 1; pass <= 3; ++pass) {
        const std::string p = "pass" + std::to_string(pass);
        ASSERT_EQ(Run("patches --chart refine --lut " + table + " --out " + h + p + "-refine.ti1")
                      .status,
                  0);
        simulate(p + "-refine", pass * 10 + 6);
        const KroRun refined = Run("refine --golden " + golden_ + " --measure " + h +
                                   "pass0-measure.ti3 --lut " + table + " --measured " + h + p +
                                   "-refine.ti3" + earlier + " --out " + h + p + "-table.csv");
        ASSERT_EQ(refined.status, 0) << refined.err;
        EXPECT_TRUE(KROTestReadFile(h + p + "-table.csv") == KROTestReadFile(s + p + "-table.csv"))
            << p;
        earlier += " --earlier-measured " + h + p + "-refine.ti3 --earlier-lut " + table;
        table = h + p + "-table.csv";
        ASSERT_EQ(Run("patches --chart verify --lut " + table + " --out " + h + p + "-verify.ti1")
                      .status,
                  0);
        simulate(p + "-verify", pass * 10 + 6);
        earlier += " --earlier-measured " + h + p + "-verify.ti3 --earlier-lut " + table;
    }
    EXPECT_EQ(KROTestReadFile(table), KROTestReadFile(File("final.csv")));
    const KroRun verified = Run("verify --golden " + golden_ + " --measured " + h +
                                "pass3-verify.ti3 --criteria 0.1,0.5,0.1 --out " + h + "v.html");
    EXPECT_EQ(verified.status, 0);
    EXPECT_NE(KROTestReadFile(s + "session.json").find(verified.out.substr(0, verified.out.size() - 1)),
              std::string::npos)
        << verified.out;
}

// The instrument lost at each phase (the measurement chart, pass 0's
// verification, pass 1's refinement and verification, pass 3's
// verification): the session stops with exit status 1, keeps what it has,
// and the same command resumes it to the table of an uninterrupted session.
TEST_F(KroCalibrate, ResumesAfterALostInstrumentToTheSameTable) {
    ASSERT_EQ(Run(Session("whole", "whole.csv")).status, 0);
    const std::string whole = KROTestReadFile(File("whole.csv"));
    for (int failAt : {1, 2, 3, 4, 8}) {
        SCOPED_TRACE("instrument fails on call " + std::to_string(failAt));
        const std::string session = "cut" + std::to_string(failAt);
        Set("calls", "0");
        Set("failat", std::to_string(failAt));
        const KroRun cut = Run(Session(session, "cut.csv"));
        EXPECT_EQ(cut.status, 1) << cut.out;
        EXPECT_NE(cut.err.find("the instrument lost at pass"), std::string::npos) << cut.err;
        EXPECT_NE(cut.err.find("exited with status 7"), std::string::npos) << cut.err;
        EXPECT_NE(KROTestReadFile(File(session + "/session.json"))
                      .find("\"status\": \"instrument lost\""),
                  std::string::npos);
        const KroRun resumed = Run(Session(session, "cut.csv"));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_NE(resumed.out.find(std::to_string(failAt - 1) + " reading(s) kept"),
                  std::string::npos)
            << resumed.out;
        EXPECT_EQ(KROTestReadFile(File("cut.csv")), whole);
    }
}

// The tool interrupted while the instrument reads (SIGINT and SIGTERM,
// which it passes on and then ends by, and SIGKILL, a crash), at the
// measurement chart, pass 1's refinement and pass 2's verification, with a
// partial reading file left behind: the chart being read is not taken, and
// run again the session resumes to the table of one never interrupted.
TEST_F(KroCalibrate, ResumesAfterASignal) {
    ASSERT_EQ(Run(Session("whole", "whole.csv")).status, 0);
    const std::string whole = KROTestReadFile(File("whole.csv"));
    const char* names[] = {"pass0-measure.ti3", "", "pass1-refine.ti3", "", "", "pass2-verify.ti3"};
    for (const char* signal : {"INT", "TERM", "KILL"}) {
        for (int at : {1, 3, 6}) {
            SCOPED_TRACE(std::string(signal) + " at call " + std::to_string(at));
            const std::string session = std::string("sig-") + signal + std::to_string(at);
            Set("calls", "0");
            Set("mode", "interrupt");
            Set("signal", signal);
            Set("interruptat", std::to_string(at));
            std::remove(File("orphan-done").c_str());
            KROTestWriteFile(File("run.sh"), "echo $$ > " + File("kro.pid") + "; exec " +
                                                 std::string(KRO_TOOL_COMMAND) + " " +
                                                 Session(session, "sig.csv") + "\n");
            EXPECT_NE(KROTestRunCommand(tmp_.path(), "sh " + File("run.sh"), nullptr, nullptr), 0);
            // The instrument outlives a tool killed outright; wait for it.
            ASSERT_EQ(KROTestRunCommand(tmp_.path(),
                                        "i=0; while [ ! -e " + File("orphan-done") +
                                            " ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i + 1)); done",
                                        nullptr, nullptr),
                      0);
            EXPECT_TRUE(KROTestReadIfAny(File(session + "/" + names[at - 1])).empty());
            Set("mode", "ok");
            const KroRun resumed = Run(Session(session, "sig.csv"));
            ASSERT_EQ(resumed.status, 0) << resumed.err;
            EXPECT_NE(resumed.out.find(std::to_string(at - 1) + " reading(s) kept"),
                      std::string::npos)
                << resumed.out;
            EXPECT_EQ(KROTestReadFile(File("sig.csv")), whole);
        }
    }
}

// A reading file short of patches, one at other codes, or none: refused,
// nothing of it used, kept aside; the same command measures it again.
TEST_F(KroCalibrate, RefusesReadingsThatAreNotTheChart) {
    const struct {
        const char* mode;
        const char* says;
    } cases[] = {
        {"short", "short: 101 readings of the chart's 104 patches"},
        {"other", "are no patch of the chart"},
        {"none", "the instrument wrote no reading file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Set("mode", c.mode);
        const std::string session = std::string("r-") + c.mode;
        const KroRun run = Run(Session(session, "r.csv"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(KROTestReadIfAny(File(session + "/pass0-measure.ti3")).empty());
        EXPECT_TRUE(KROTestReadIfAny(File(session + "/pass0-generated.csv")).empty());
        if (std::string(c.mode) != "none") {
            EXPECT_FALSE(KROTestReadIfAny(File(session + "/pass0-measure.ti3.refused")).empty());
        }
        Set("mode", "ok");
        EXPECT_EQ(Run(Session(session, "r.csv")).status, 0);
    }
}

// A reading in the folder that is not of its chart (measured through
// another table) is refused, not used; another session's folder too.
TEST_F(KroCalibrate, NeverMixesTwoSessions) {
    ASSERT_EQ(Run(Session("s", "final.csv")).status, 0);
    const std::string record = KROTestReadFile(File("s/session.json"));
    // Another golden set: refused, the record left as it was.
    const std::string other = File("golden2.csv");
    std::string golden = KROTestReadFile(golden_);
    golden[golden.size() - 3] = golden[golden.size() - 3] == '1' ? '2' : '1';
    KROTestWriteFile(other, golden);
    std::string command = Session("s", "x.csv");
    command.replace(command.find(golden_), golden_.size(), other);
    KroRun run = Run(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("another session (its golden_fingerprint"), std::string::npos)
        << run.err;
    EXPECT_EQ(KROTestReadFile(File("s/session.json")), record);
    run = Run(Session("s", "x.csv", " --target-white d65"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("its target_white"), std::string::npos) << run.err;
    // A verification chart read through another table.
    KROTestWriteFile(File("s/pass1-verify.ti3"), KROTestReadFile(File("s/pass2-verify.ti3")));
    run = Run(Session("s", "x.csv"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("pass1-verify.ti3"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not of this session's chart"), std::string::npos) << run.err;
}

// Options refused before anything is measured.
TEST_F(KroCalibrate, RefusesBadOptions) {
    const struct {
        const char* extra;
        const char* says;
    } cases[] = {
        {" --passes 21", "--passes: '21' is no count of 0..20"},
        {" --instrument-timeout 0", "--instrument-timeout: 0 must be above 0"},
        {" --target-white d75", "--target-white"},
    };
    for (const auto& c : cases) {
        const KroRun run = Run(Session("bad", "b.csv", c.extra));
        EXPECT_EQ(run.status, 2) << c.extra;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    const KroRun run = Run("calibrate --golden " + golden_ + " --instrument 'x {chartfile}'" +
                           " --session " + File("bad") + " --out " + File("b.csv"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("'{chartfile}' is no placeholder"), std::string::npos) << run.err;
    EXPECT_TRUE(KROTestReadIfAny(File("bad/session.json")).empty());
}

// An instrument that takes longer than --instrument-timeout is ended, and
// that is the instrument lost.
TEST_F(KroCalibrate, TimeoutEndsTheInstrument) {
    const KroRun run = Run("calibrate --golden " + golden_ + " --instrument 'sleep 30'" +
                           " --instrument-timeout 0.3 --session " + File("t") + " --out " +
                           File("t.csv"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no readings within 0.3 s"), std::string::npos) << run.err;
}

// ArgyllCMS's fakeread as the instrument (its files are normalised to
// white 100, so the white luminance is given) on its sRGB and Display P3
// profiles and on a non-ideal one: a shaper/matrix profile colprof fits to
// the interacting virtual panel read on a targen chart. Each session
// passes at 0.1, 0.5, 0.1 within its passes.
TEST_F(KroCalibrate, FakereadSessions) {
    const std::string ref = "/usr/share/color/argyll/ref/";
    if (!KROTestHaveProgram("fakeread") || KROTestReadIfAny(ref + "sRGB.icm").empty()) {
        GTEST_SKIP() << "ArgyllCMS fakeread or its reference profiles not installed";
    }
    ASSERT_EQ(Run("golden --white d65 --out " + File("g65.csv")).status, 0);
    std::vector<std::string> profiles = {ref + "sRGB.icm", ref + "DisplayP3.icm"};
    if (KROTestHaveProgram("targen") && KROTestHaveProgram("colprof")) {
        const std::string np = File("np");
        ASSERT_EQ(KROTestRunCommand(tmp_.path(), "targen -v0 -d3 -G -e4 -s10 -g17 -f300 " + np,
                                    nullptr, nullptr),
                  0);
        ASSERT_EQ(Run("simulate --chart " + np + ".ti1 --panel interacting --out " + np + ".ti3")
                      .status,
                  0);
        ASSERT_EQ(KROTestRunCommand(tmp_.path(), "colprof -qm -as -D np " + np, nullptr, nullptr),
                  0);
        profiles.push_back(np + ".icc");
    }
    for (size_t k = 0; k < profiles.size(); ++k) {
        SCOPED_TRACE(profiles[k]);
        const std::string session = "f" + std::to_string(k);
        const KroRun run = Run("calibrate --golden " + File("g65.csv") +
                               " --target-white d65 --instrument 'fakeread " + profiles[k] +
                               " {base} >/dev/null' --white-luminance 200 --session " +
                               File(session) + " --out " + File(session + ".csv") +
                               " --criteria 0.1,0.5,0.1");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("calibrate: pass 0: verify: 101 patches"), std::string::npos);
        // The one-pass table (from the 104 readings alone) or a refinement
        // pass within the budget meets the criteria.
        EXPECT_NE(run.out.find("calibrate: passed at pass "), std::string::npos) << run.out;
    }
}

// A lot: panels with an instrument file (three good ones, one that fails the
// criteria, one whose instrument fails, one that writes a short file), one
// with its readings only, one with neither. The lot's record says the yield and what each failure
// fails on; every panel has its record, no pages without --html yes.
TEST_F(KroCalibrate, LotSummary) {
    ASSERT_EQ(Run(Session("s", "s.csv")).status, 0);
    const std::string lot = File("lot") + "/";
    const std::string tool = KRO_TOOL_COMMAND;
    std::string made = "mkdir -p";
    for (const char* name : {"p1", "p2", "p3", "lowg", "dead", "short", "empty", "files"}) {
        made += " " + lot + name;
    }
    ASSERT_EQ(KROTestRunCommand(tmp_.path(), made + " && cp " + File("s") + "/*.ti3 " + lot +
                                                 "files/",
                                nullptr, nullptr),
              0);
    for (int i = 1; i <= 3; ++i) {
        Set("lot/p" + std::to_string(i) + "/instrument",
            tool + " simulate --chart {chart} --panel example --out {out} --noise 0.1,0.003 "
                   "--seed $((KRO_PASS * 10 + ${#KRO_STEP} + " + std::to_string(i * 100) + "))");
    }
    Set("lot/lowg/instrument",
        tool + " simulate --chart {chart} --panel low-gamma --out {out} --noise 1,0.03");
    Set("lot/dead/instrument", "\nexit 1");
    Set("lot/short/instrument", tool + " simulate --chart {chart} --panel example --out {out}.x"
                                       " && head -n 30 {out}.x > {out}");
    const KroRun run = Run("calibrate --batch " + File("lot") + " --golden " + golden_ +
                           " --out-dir " + File("out") + " --criteria 0.2,1,0.2 --passes 2");
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_NE(run.out.find("calibrate: panel p1: passed at pass"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("calibrate: lot of 8 panels: 4 passed"), std::string::npos) << run.out;
    const std::string json = KROTestReadFile(File("out/lot.json"));
    EXPECT_NE(json.find("\"panels\": 8,\n  \"passed\": 4,"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"tier\": \"criteria\", \"mean\": 0.20000000000000001, \"max\": 1, "
                        "\"white\": 0.20000000000000001, \"panels\": 4,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"panel\": \"dead\", \"status\": \"instrument lost\", \"fails_on\": "
                        "[\"instrument\"]"),
              std::string::npos);
    EXPECT_NE(json.find("{\"panel\": \"empty\", \"status\": \"stopped\", \"fails_on\": "
                        "[\"input\"], \"error\": \"no instrument file and no pass0-measure.ti3\"}"),
              std::string::npos);
    EXPECT_NE(json.find("{\"panel\": \"short\", \"status\": \"reading refused\", \"fails_on\": "
                        "[\"reading\"]"),
              std::string::npos);
    EXPECT_NE(json.find("{\"panel\": \"lowg\", \"status\": \"failed\", \"fails_on\": [\""),
              std::string::npos)
        << json;
    // The panel of readings only replays session s: its table is the table
    // of the pass of s at which the lot's criteria are met.
    const std::string replayed = KROTestReadFile(File("out/files.csv"));
    bool same = false;
    for (int pass = 0; pass <= 3 && !same; ++pass) {
        same = replayed == KROTestReadIfAny(File("s/pass" + std::to_string(pass) + "-table.csv"));
    }
    EXPECT_TRUE(same);
    EXPECT_NE(KROTestReadFile(File("out/p2/session.json")).find("\"status\": \"passed\""),
              std::string::npos);
    EXPECT_TRUE(KROTestReadIfAny(File("out/p2/pass0-verify.html")).empty());
    EXPECT_FALSE(KROTestReadIfAny(File("out/p2/pass0-verify.json")).empty());
    const std::string page = KROTestReadFile(File("out/lot.html"));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("4 of 8 panels pass"), std::string::npos);

    // Three panels at once: the same tables and the same summary but for the
    // timings (the slowest five among them), each progress line whole.
    const KroRun parallel = Run("calibrate --batch " + File("lot") + " --golden " + golden_ +
                                " --out-dir " + File("out3") +
                                " --criteria 0.2,1,0.2 --passes 2 -j 3");
    EXPECT_EQ(parallel.status, 3) << parallel.out << parallel.err;
    size_t lines = 0;
    for (size_t at = 0; at < parallel.out.size(); ++lines) {
        const size_t end = parallel.out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = parallel.out.substr(at, end - at);
        EXPECT_EQ(line.rfind("calibrate: ", 0), 0u) << line;
        EXPECT_EQ(line.find("calibrate: ", 1), std::string::npos) << line;
        at = end + 1;
    }
    EXPECT_EQ(lines, 9u) << parallel.out;
    for (const char* name : {"p1", "p2", "p3", "lowg", "files"}) {
        EXPECT_EQ(KROTestReadFile(File(std::string("out3/") + name + ".csv")),
                  KROTestReadFile(File(std::string("out/") + name + ".csv")))
            << name;
    }
    // The JSON with every "seconds" value as T and the slowest list's rows
    // (a panel and its seconds alone) left out.
    auto untimed = [](const std::string& text) {
        const std::string key = "\"seconds\": ";
        std::string out;
        size_t at = 0;
        for (size_t found; (found = text.find(key, at)) != std::string::npos;) {
            out += text.substr(at, found - at) + key + "T";
            at = std::min(text.size(),
                          text.find_first_not_of("-+0123456789.e", found + key.size()));
        }
        out += text.substr(at);
        std::string kept;
        for (size_t start = 0; start < out.size();) {
            size_t end = out.find('\n', start);
            end = end == std::string::npos ? out.size() : end + 1;
            const std::string line = out.substr(start, end - start);
            const bool slowRow = line.find("{\"panel\": ") != std::string::npos &&
                                 line.find(", \"seconds\": T}") != std::string::npos &&
                                 line.find("\"status\"") == std::string::npos;
            kept += slowRow ? std::string() : line;
            start = end;
        }
        return kept;
    };
    // (The folder's name in the refused reading's message aside.)
    std::string json3 = KROTestReadFile(File("out3/lot.json"));
    for (size_t at; (at = json3.find("/out3/")) != std::string::npos;) {
        json3.replace(at, 6, "/out/");
    }
    EXPECT_NE(json3.find("\"slowest\""), std::string::npos);
    EXPECT_EQ(untimed(json3), untimed(json));
    EXPECT_EQ(Run("calibrate --batch " + File("lot") + " --golden " + golden_ + " --out-dir " +
                  File("out4") + " -j 0")
                  .err,
              "kro calibrate: --jobs: '0' is not a count of panels at once from 1 to 256\n");
}

}  // namespace

#endif
