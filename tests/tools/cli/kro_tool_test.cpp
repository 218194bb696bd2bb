// End-to-end tests of the kro tool's commands, run as a separate process
// through KRO_TOOL_COMMAND; the expected tables come from the reference
// cases and from the library's own operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_lookup.h"
#include "io/kro_csv.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#ifndef KRO_TOOL_COMMAND
#error "the kro tool is needed for these tests"
#endif

namespace {


// Counts newline characters, not pieces of text, so a last line without a newline is not counted.
// An expected count of 1 therefore also checks that the message ends its line: "a\nb" gives 1,
// "a\nb\n" gives 2.
int KROLineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// Wraps a path in single quotes for the command line given to KRORunTool, so that a space in it
// does not split the argument. Quotes inside the path are not escaped, so it must hold none.
std::string KROQuote(const std::string& path) {
    return "'" + path + "'";
}

// A smooth table with codes in 0..4095, different from the identity.
std::unique_ptr<KroLutStruct> KROWarpedTable() {
    auto lut = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(lut.get());
    for (KroCodeStruct& e : lut->node) {
        // The right side is built in full before the assignment, so c0 and c1 are still the old
        // codes in every term. The divisions truncate: code 4095 in all three channels becomes
        // 3685 + 204 = 3889, 3890 + 100 = 3990 and 0, while black becomes 0, 100, 4095. All
        // results stay in 0..4095, so the tool's table reader accepts them, and the reversed c2
        // makes a swap of channels show.
        e = KroCodeStruct{e.c0 * 9 / 10 + e.c1 / 20, e.c1 * 19 / 20 + 100, 4095 - e.c2};
    }
    return lut;
}

// Runs generate on three reference cases and compares each written file as a whole with the stored
// table, then checks the summary on standard output. The last run is there only for the white
// level of one case.
TEST(KroTool, GenerateWritesTheReferenceTables) {
    KroTempDir dir;
    for (const char* name : {"a_near_ideal", "b_oled_typical", "e_noisy"}) {
        SCOPED_TRACE(name);
        const std::string cases = KROTestDataPath(std::string("cases/") + name + "/");
        // Each case writes to its own file in the shared directory, so a run that wrote nothing
        // cannot pass on the table of the case before it.
        const std::string out = dir.File(std::string(name) + ".csv");
        const KroRun run = KRORunTool(dir, "generate --golden " + KROQuote(cases + "goldendata.csv") +
                                                " --measure " + KROQuote(cases + "copydata.csv") +
                                                " --out " + KROQuote(out));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The comparison is of the file's text, so number format and line endings count as well as
        // the codes. EXPECT_TRUE on == keeps a mismatch from printing two tables of 4913 lines
        // each.
        EXPECT_TRUE(KROTestReadIfAny(out) == KROTestReadFile(cases + "outputlut.csv"));
        EXPECT_EQ(KROLineCount(run.out), 2) << run.out;
        EXPECT_NE(run.out.find("table written to " + out + "\n"), std::string::npos) << run.out;
        // The three counts add up to the whole table: 4912 + 1 + 0 = 4913. Black is counted as
        // fixed, not as solved.
        EXPECT_NE(run.out.find("of 4913 nodes 4912 solved, 1 fixed (black), 0 identity-filled"),
                  std::string::npos)
            << run.out;
    }
    // The summary's white level is the one the generator found.
    const KroRun run = KRORunTool(
        dir, "generate --golden " + KROQuote(KROTestDataPath("cases/a_near_ideal/goldendata.csv")) +
                 " --measure " + KROQuote(KROTestDataPath("cases/a_near_ideal/copydata.csv")) +
                 " --out " + KROQuote(dir.File("a.csv")));
    // The space after the number belongs to the search text: it proves that the level ends after
    // four decimals.
    EXPECT_NE(run.out.find("white level 396.3200 "), std::string::npos) << run.out;
}

// A node that no solver accepts does not stop the generation: the tool exits with 0, warns with
// the node's index, and fills the node with its identity codes. The test spoils one golden record
// and follows it through the warning, the summary and the table.
TEST(KroTool, GenerateWarnsAboutUnacceptedNodes) {
    KroTempDir dir;
    const std::string cases = KROTestDataPath("cases/b_oled_typical/");
    std::string golden = KROTestReadFile(cases + "goldendata.csv");
    // Node 1 (line 2) with Y = 0: no solver accepts it.
    const size_t start = golden.find('\n') + 1;
    golden = golden.substr(0, start) + "0.3,0.3,0" + golden.substr(golden.find('\n', start));
    KROTestWriteFile(dir.File("golden.csv"), golden);
    const KroRun run = KRORunTool(dir, "generate --golden " + KROQuote(dir.File("golden.csv")) +
                                           " --measure " + KROQuote(cases + "copydata.csv") +
                                           " --out " + KROQuote(dir.File("out.csv")));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(KROLineCount(run.err), 1);
    EXPECT_NE(run.err.find("warning: 1 node(s)"), std::string::npos) << run.err;
    // The warning ends with the list of node indices; here the list is just node 1.
    EXPECT_NE(run.err.find(": 1\n"), std::string::npos) << run.err;
    // Compared with the untouched set, one node moves from solved to identity-filled: 4911 + 1 + 1
    // = 4913.
    EXPECT_NE(run.out.find("of 4913 nodes 4911 solved, 1 fixed (black), 1 identity-filled"),
              std::string::npos)
        << run.out;
    const std::vector<KroCodeStruct> table = KROTestReadTableFile(dir.File("out.csv"));
    // An assertion that ends the test, since the next line indexes the table and a short or
    // missing file would make that read out of bounds.
    ASSERT_EQ(table.size(), static_cast<size_t>(kKroNodeCount));
    // The identity codes of node 1: the index runs fastest along c2, so one step from black is 256
    // in c2 and 0 in the other two channels.
    EXPECT_TRUE(table[1].c0 == 0 && table[1].c1 == 0 && table[1].c2 == 256);
}

TEST(KroTool, GenerateWarnsAboutCodesOutsideTheRange) {
    // Patch 3 (line 4) moved to y = 0.8547: the set still passes the checks,
    // and the low-gray solver, which has no lower bound, gives gray nodes 307
    // and 614 negative codes. They are clamped into 0..4095, with a warning;
    // on so distorted a panel the white misses its target too.
    KroTempDir dir;
    const std::string cases = KROTestDataPath("cases/e_noisy/");
    std::string measure = KROTestReadFile(cases + "copydata.csv");
    const std::string original = "0.14438491265136663,0.054683101135654354,";
    // Must hold before the replacement: with the text not found, replace would get npos as its
    // position and throw instead of failing with a clear message.
    ASSERT_NE(measure.find(original), std::string::npos);
    // Only the y field changes, from 0.0547 to 0.8547. The search text ends at the comma after y,
    // so the patch keeps its own luminance.
    measure.replace(measure.find(original), original.size(),
                    "0.14438491265136663,0.854683101135654354,");
    KROTestWriteFile(dir.File("measure.csv"), measure);
    const KroRun run = KRORunTool(dir, "generate --golden " + KROQuote(cases + "goldendata.csv") +
                                           " --measure " + KROQuote(dir.File("measure.csv")) +
                                           " --out " + KROQuote(dir.File("out.csv")));
    EXPECT_EQ(run.status, 0) << run.err;
    // One line for the clamped codes and one for the missed white. Both are warnings, so the
    // status above is still 0.
    EXPECT_EQ(KROLineCount(run.err), 2) << run.err;
    EXPECT_NE(run.err.find("kro generate: warning: 2 node(s) had solved codes outside 0..4095, "
                           "clamped into the range: 307, 614\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("kro generate: warning: the white found, ("), std::string::npos)
        << run.err;
    const std::vector<KroCodeStruct> table = KROTestReadTableFile(dir.File("out.csv"));
    ASSERT_EQ(table.size(), static_cast<size_t>(kKroNodeCount));
    // Covers the whole table, so a code out of range at a node the warning did not name would fail
    // here as well.
    for (const KroCodeStruct& e : table) {
        ASSERT_TRUE(KROCodeInRange(e.c0) && KROCodeInRange(e.c1) && KROCodeInRange(e.c2));
    }
    // Gray nodes lie 307 apart (17 * 17 + 17 + 1), so these are the first two above black. Their
    // negative c0 must come out as exactly 0, the nearer end of the range.
    EXPECT_EQ(table[307].c0, 0);
    EXPECT_EQ(table[614].c0, 0);
}

// Runs the tool with a target white of its own and repeats the work through the library: same two
// files, same white, same generator. The two results must agree as text, which ties the command's
// option to the library's parameters.
TEST(KroTool, GenerateHonoursTheTargetWhite) {
    KroTempDir dir;
    const std::string cases = KROTestDataPath("cases/b_oled_typical/");
    const KroRun run = KRORunTool(dir, "generate --golden " + KROQuote(cases + "goldendata.csv") +
                                           " --measure " + KROQuote(cases + "copydata.csv") +
                                           " --out " + KROQuote(dir.File("out.csv")) +
                                           " --target-white 0.30,0.32");
    ASSERT_EQ(run.status, 0) << run.err;
    // The library's own generation at that white, over the identity table.
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    // The readers and the generator return 1 on success. Each is asserted, since a set read only
    // in part would make the expected table meaningless.
    ASSERT_EQ(KROReadXyyFile((cases + "goldendata.csv").c_str(), golden->node, kKroNodeCount,
                             nullptr, nullptr),
              1);
    ASSERT_EQ(KROReadXyyFile((cases + "copydata.csv").c_str(), measure->patch, kKroPatchCount,
                             nullptr, nullptr),
              1);
    auto lut = std::make_unique<KroLutStruct>();
    const KroGenerationParamStruct params = {0.30, 0.32, 1};
    ASSERT_EQ(KROGenerateCorrection(golden.get(), measure.get(), &params, lut.get(), nullptr), 1);
    EXPECT_TRUE(KROTestReadIfAny(dir.File("out.csv")) == KROTestTableText(lut->node, kKroNodeCount));
    // Shows that the option has an effect: the stored table of this case was made without it.
    // Without this check, a white ignored by both the tool and the library would go unnoticed.
    EXPECT_FALSE(KROTestReadIfAny(dir.File("out.csv")) ==
                 KROTestReadFile(cases + "outputlut.csv"));
}

// Checks the three commands that work on finished tables, one after the other in the same
// directory. Later steps read files written earlier, such as warped.csv, so the order of the steps
// matters.
TEST(KroTool, BlendWhitePointAndApply) {
    KroTempDir dir;
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    auto warped = KROWarpedTable();
    // The tables go to disk through the same text function that later builds the expected files,
    // so input and expectation share one format.
    KROTestWriteFile(dir.File("id.csv"), KROTestTableText(identity->node, kKroNodeCount));
    KROTestWriteFile(dir.File("warped.csv"), KROTestTableText(warped->node, kKroNodeCount));

    // blend: the exported operation on the same tables.
    KroRun run = KRORunTool(dir, "blend --start " + dir.File("id.csv") + " --end " +
                                     dir.File("warped.csv") +
                                     " --start-value 10 --end-value 20 --current 13.5 --out " +
                                     dir.File("blend.csv"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto start = std::make_unique<KroPointParamStruct>();
    auto end = std::make_unique<KroPointParamStruct>();
    auto blended = std::make_unique<KroPointParamStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& s = identity->node[i];
        const KroCodeStruct& e = warped->node[i];
        // The exported operation takes its tables as rows of three values in another struct, so
        // the codes are copied across by node and channel. Both tables hold only 0..4095, so the
        // change to unsigned loses nothing.
        const uint32_t sv[3] = {static_cast<uint32_t>(s.c0), static_cast<uint32_t>(s.c1),
                                static_cast<uint32_t>(s.c2)};
        const uint32_t ev[3] = {static_cast<uint32_t>(e.c0), static_cast<uint32_t>(e.c1),
                                static_cast<uint32_t>(e.c2)};
        for (int j = 0; j < 3; ++j) {
            start->krolut[i][j] = sv[j];
            end->krolut[i][j] = ev[j];
        }
    }
    // This function returns 0 on success, unlike the readers, the generator and KROLutApply, which
    // return 1. Position 13.5 lies (13.5 - 10) / (20 - 10) = 0.35 of the way from start to end, so
    // the result stays between the two tables and no code needs clamping.
    ASSERT_EQ(KROLutInterpolation(blended.get(), start.get(), end.get(), 10.0f, 20.0f, 13.5f), 0);
    KroLutStruct expected;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // Back to signed codes in the struct that the text function takes, so that the blend can
        // be compared with the tool's file as text.
        expected.node[i] = KroCodeStruct{static_cast<int32_t>(blended->krolut[i][0]),
                                         static_cast<int32_t>(blended->krolut[i][1]),
                                         static_cast<int32_t>(blended->krolut[i][2])};
    }
    EXPECT_TRUE(KROTestReadIfAny(dir.File("blend.csv")) == KROTestTableText(expected.node, kKroNodeCount));

    // white-point: the gray axis from the diagonal, the rest kept.
    run = KRORunTool(dir, "white-point --lut " + dir.File("warped.csv") +
                              " --matrix 4000,1,2,3,3900,5,6,7,3800 --out " + dir.File("wp.csv"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<KroCodeStruct> wp = KROTestReadTableFile(dir.File("wp.csv"));
    ASSERT_EQ(wp.size(), static_cast<size_t>(kKroNodeCount));
    // The last node is white and takes the diagonal of the matrix unchanged. The nine numbers run
    // row by row, so entries 1, 5 and 9 are used: 4000, 3900 and 3800. The small numbers between
    // them would show up here if the wrong entries were taken.
    EXPECT_TRUE(wp[4912].c0 == 4000 && wp[4912].c1 == 3900 && wp[4912].c2 == 3800);
    // The first gray above black is one sixteenth of the way to white, rounded to nearest with
    // halves going up: 4000 / 16 = 250, 3900 / 16 = 243.75 gives 244, and 3800 / 16 = 237.5 gives
    // 238.
    EXPECT_TRUE(wp[307].c0 == 250 && wp[307].c1 == 244 && wp[307].c2 == 238);
    // Nodes that must keep the input table's codes. 1, 308 and 4911 are direct neighbours of gray
    // nodes, which catches an index that is off by one. Node 0 is on the gray axis, yet black is
    // kept too: the warped table has 0, 100, 4095 there, not zeros.
    for (int32_t i : {0, 1, 308, 4911}) {
        EXPECT_TRUE(wp[i].c0 == warped->node[i].c0 && wp[i].c1 == warped->node[i].c1 &&
                    wp[i].c2 == warped->node[i].c2)
            << i;
    }

    // apply: any number of triples; the identity table's known values, and
    // a whole table mapped through itself as the library maps it.
    KROTestWriteFile(dir.File("in.csv"), "3969,3969,3969\n4000,4000,4000\r\n4095,4095,4095\n");
    // The input has three triples and mixes both line endings, while the output uses \r\n on each
    // line. Even the identity table gives each of these codes back one lower, 4095 as 4094 for
    // instance, so a result equal to the input would be a failure.
    run = KRORunTool(dir, "apply --lut " + dir.File("id.csv") + " --in " + dir.File("in.csv") +
                              " --out " + dir.File("applied.csv"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(KROTestReadIfAny(dir.File("applied.csv")),
              "3968,3968,3968\r\n3999,3999,3999\r\n4094,4094,4094\r\n");
    // A table file is also a valid list of triples, so warped.csv serves as table and as input.
    // This gives 4913 varied inputs without another data file.
    run = KRORunTool(dir, "apply --lut " + dir.File("warped.csv") + " --in " +
                              dir.File("warped.csv") + " --out " + dir.File("self.csv"));
    ASSERT_EQ(run.status, 0) << run.err;
    KroLutStruct self;
    // The same mapping in the library, with the warped codes as both table and input and a
    // separate struct for the output.
    ASSERT_EQ(KROLutApply(warped->node, warped->node, self.node), 1);
    EXPECT_TRUE(KROTestReadIfAny(dir.File("self.csv")) == KROTestTableText(self.node, kKroNodeCount));
}

// What blend (extrapolating) and white-point (large or negative diagonal
// entries) compute beyond 0..4095 is clamped on output, with one warning.
TEST(KroTool, BlendAndWhitePointWriteTwelveBitCodes) {
    KroTempDir dir;
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    KROTestWriteFile(dir.File("id.csv"), KROTestTableText(identity->node, kKroNodeCount));
    // The temporary table lives until the end of the whole statement, so its node array is still
    // valid while the text is built from it.
    KROTestWriteFile(dir.File("warped.csv"), KROTestTableText(KROWarpedTable()->node, kKroNodeCount));
    // Each command is written without its output option, which the loop adds. The blend at 1000
    // between positions 10 and 20 lies 99 times the distance beyond the start, far outside both
    // tables.
    const struct {
        std::string command;
        const char* warning;
    } kCases[] = {
        {"blend --start " + dir.File("id.csv") + " --end " + dir.File("warped.csv") +
             " --start-value 10 --end-value 20 --current 1000",
         "kro blend: warning: "},
        {"white-point --lut " + dir.File("warped.csv") +
             " --matrix 9000,0,0,0,4095,0,0,0,-1000",
         "kro white-point: warning: "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.command);
        const KroRun run = KRORunTool(dir, c.command + " --out " + dir.File("o.csv"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(KROLineCount(run.err), 1) << run.err;
        // rfind with position 0 can match only at the very start, so this tests that the line
        // begins with the command's own prefix.
        EXPECT_EQ(run.err.rfind(c.warning, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("outside 0..4095 clamped"), std::string::npos) << run.err;
        const std::vector<KroCodeStruct> table = KROTestReadTableFile(dir.File("o.csv"));
        ASSERT_EQ(table.size(), static_cast<size_t>(kKroNodeCount));
        // For the blend this is the whole check on the codes: all of them in range, with no exact
        // values expected.
        for (const KroCodeStruct& e : table) {
            ASSERT_TRUE(KROCodeInRange(e.c0) && KROCodeInRange(e.c1) && KROCodeInRange(e.c2));
        }
        // The white-point's gray axis: 9000 beyond the top, -1000 below 0.
        if (c.command.rfind("white-point", 0) == 0) {
            // White takes the matrix diagonal 9000, 4095, -1000. The first is cut to 4095, the
            // second is the upper limit itself and passes unchanged, and the third is raised to 0.
            EXPECT_TRUE(table[4912].c0 == 4095 && table[4912].c1 == 4095 && table[4912].c2 == 0);
        }
    }
}

// A target white the panel cannot show is reported with both chromaticities.
TEST(KroTool, GenerateWarnsWhenTheWhiteMissesTheTarget) {
    KroTempDir dir;
    const std::string cases = KROTestDataPath("cases/b_oled_typical/");
    const KroRun run = KRORunTool(dir, "generate --golden " + KROQuote(cases + "goldendata.csv") +
                                           " --measure " + KROQuote(cases + "copydata.csv") +
                                           " --out " + KROQuote(dir.File("out.csv")) +
                                           " --target-white 0.16,0.08");
    // Missing the target is a warning, not an error, so the run still ends with 0.
    EXPECT_EQ(run.status, 0) << run.err;
    // The chromaticity asked for is printed with four decimals, so 0.16 and 0.08 appear as 0.1600
    // and 0.0800.
    EXPECT_NE(run.err.find("misses the target white (0.1600, 0.0800)"), std::string::npos)
        << run.err;
    // A second, separate cause of a mismatch: the golden set has a white of its own, and the
    // requested one differs from it.
    EXPECT_NE(run.err.find("the golden white (0.2990, 0.3150) is not the target white"),
              std::string::npos)
        << run.err;
}

// Holds the general help and the help of each command together: a command listed in one must
// answer in the other, with status 0 and nothing on standard error.
TEST(KroTool, HelpOnEveryCommand) {
    KroTempDir dir;
    KroRun run = KRORunTool(dir, "--help");
    EXPECT_EQ(run.status, 0);
    for (const char* command : {"generate", "blend", "white-point", "apply", "example-data"}) {
        SCOPED_TRACE(command);
        // The two spaces before the name and the one after it match an indented entry of the
        // command list, not a mention of the word elsewhere in the text.
        EXPECT_NE(run.out.find(std::string("  ") + command + " "), std::string::npos) << run.out;
        const KroRun help = KRORunTool(dir, std::string(command) + " --help");
        EXPECT_EQ(help.status, 0);
        // The usage line must be the first thing printed, and the space after the name keeps a
        // longer command name from matching.
        EXPECT_EQ(help.out.rfind(std::string("usage: kro ") + command + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

// `kro --version` and `kro version` print the project version the build
// passed to the tool, and nothing else.
TEST(KroTool, PrintsItsVersion) {
    KroTempDir dir;
    // The third form puts the global option before the command. It must not add log lines to
    // either stream.
    for (const char* arguments : {"--version", "version", "--verbose version"}) {
        SCOPED_TRACE(arguments);
        const KroRun run = KRORunTool(dir, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // Compares the full output, so a banner or a second line would fail. KRO_TOOL_VERSION must
        // be a string macro with the same value for this test and for the tool.
        EXPECT_EQ(run.out, std::string("kro ") + KRO_TOOL_VERSION + "\n");
        EXPECT_EQ(run.err, "");
    }
    const KroRun help = KRORunTool(dir, "version --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: kro version\n", 0), 0u) << help.out;
    const KroRun list = KRORunTool(dir, "--help");
    // The general help lists both spellings, the command and the option. The leading spaces keep
    // the search for the command from matching inside the option.
    EXPECT_NE(list.out.find("  version "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("  --version "), std::string::npos) << list.out;
    const KroRun extra = KRORunTool(dir, "version --what 1");
    // Status 2 marks a usage error. The arguments are checked before anything is printed, so a
    // wrong option gives no version on standard output.
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.out, "");
}

// Runs one command twice, without and with the global option, so the log line in the second run
// can come only from that option.
TEST(KroTool, VerboseShowsTheLibraryLog) {
    KroTempDir dir;
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    KROTestWriteFile(dir.File("id.csv"), KROTestTableText(identity->node, kKroNodeCount));
    // A diagonal of 4095 keeps the gray axis within the range, so no clamping warning mixes with
    // the log being tested.
    const std::string args = "white-point --lut " + dir.File("id.csv") +
                             " --matrix 4095,0,0,0,4095,0,0,0,4095 --out " + dir.File("o.csv");
    KroRun run = KRORunTool(dir, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The option stands before the command name, since it belongs to the tool and not to
    // white-point.
    run = KRORunTool(dir, "--verbose " + args);
    EXPECT_EQ(run.status, 0);
    // The library logs the nine numbers as three rows of three, which also shows the order in
    // which the tool passed them on.
    EXPECT_NE(run.err.find("I/kro_sw: whiteCorrectMatrix: [[4095, 0, 0], [0, 4095, 0], [0, 0, 4095]]\n"),
              std::string::npos)
        << run.err;
}

// Rejected runs: a non-zero status, one line on standard error naming the
// file, the line and the problem, and the output file left as it was.
TEST(KroTool, BadInputLeavesTheOutputAlone) {
    KroTempDir dir;
    const std::string cases = KROTestDataPath("cases/b_oled_typical/");
    const std::string golden = KROTestReadFile(cases + "goldendata.csv");
    const std::string measure = KROTestReadFile(cases + "copydata.csv");
    // Replaces one line, counted from 1, by skipping line - 1 newlines. The text must have that
    // line and a newline after it: past the end, find gives npos, and adding 1 wraps round to the
    // start of the text. The cut runs up to the newline, so a \r before it is dropped with the old
    // line.
    auto replaceLine = [](const std::string& text, int line, const std::string& with) {
        size_t start = 0;
        for (int n = 1; n < line; ++n) {
            start = text.find('\n', start) + 1;
        }
        return text.substr(0, start) + with + text.substr(text.find('\n', start));
    };
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    const std::string table = KROTestTableText(identity->node, kKroNodeCount);
    KROTestWriteFile(dir.File("golden.csv"), golden);
    KROTestWriteFile(dir.File("measure.csv"), measure);
    KROTestWriteFile(dir.File("id.csv"), table);
    KROTestWriteFile(dir.File("short_measure.csv"), measure.substr(0, measure.rfind('\n', measure.size() - 2) + 1));
    KROTestWriteFile(dir.File("dark_white.csv"), replaceLine(measure, 64, "0.3,0.316,0.45"));
    KROTestWriteFile(dir.File("falling_ramp.csv"), replaceLine(measure, 33, "0.6,0.3,0.001"));
    KROTestWriteFile(dir.File("bad_golden.csv"), replaceLine(golden, 20, "0.3,0,1"));
    KROTestWriteFile(dir.File("long_golden.csv"), golden + "0.3,0.3,1\n");
    KROTestWriteFile(dir.File("two_fields.csv"), replaceLine(table, 7, "1,2"));
    KROTestWriteFile(dir.File("code_5000.csv"), replaceLine(table, 9, "5000,0,0"));
    // The first record is good and the second is not, so the tool meets the error only after valid
    // input. The old output must survive that too.
    KROTestWriteFile(dir.File("in_bad.csv"), "1,2,3\n4,5\n");

    const std::string g = " --golden " + dir.File("golden.csv");
    const std::string m = " --measure " + dir.File("measure.csv");
    const std::string blendTail = " --start-value 0 --end-value 1 --current 0.5";
    struct Case {
        const char* name;
        std::string arguments;   // without --out
        std::string mentions[3];  // texts the error line holds
    };
    // The cases mix errors in the files' contents, missing files, wrong option values and a
    // rejected blend. The texts looked for are the file or option, the place, and the problem.
    const Case kCases[] = {
        {"missing measure file", "generate" + g + " --measure " + dir.File("none.csv"),
         {dir.File("none.csv"), "cannot open", ""}},
        {"short measure file", "generate" + g + " --measure " + dir.File("short_measure.csv"),
         {dir.File("short_measure.csv"), "line 104", "103 records"}},
        {"white too dark", "generate" + g + " --measure " + dir.File("dark_white.csv"),
         {dir.File("dark_white.csv"), "line 64: white luminance", "not above 0.5 cd/m2"}},
        {"falling ramp", "generate" + g + " --measure " + dir.File("falling_ramp.csv"),
         {dir.File("falling_ramp.csv"), "line 33: ramp luminance", "that of line 17"}},
        {"golden y = 0", "generate --golden " + dir.File("bad_golden.csv") + m,
         {dir.File("bad_golden.csv"), "line 20: node 19", "y 0 is not above 0"}},
        {"golden too long", "generate --golden " + dir.File("long_golden.csv") + m,
         {dir.File("long_golden.csv"), "line 4914", "more than"}},
        {"bad target white", "generate" + g + m + " --target-white 0.3", {"--target-white", "", ""}},
        {"blend table with two fields",
         "blend --start " + dir.File("two_fields.csv") + " --end " + dir.File("id.csv") + blendTail,
         {dir.File("two_fields.csv"), "line 7", "3 fields expected, 2 found"}},
        {"blend code out of range",
         "blend --start " + dir.File("id.csv") + " --end " + dir.File("code_5000.csv") + blendTail,
         {dir.File("code_5000.csv"), "line 9", "5000"}},
        {"blend positions rejected",
         "blend --start " + dir.File("id.csv") + " --end " + dir.File("id.csv") +
             " --start-value 2 --end-value 1 --current 0.5",
         {"rejected", "", ""}},
        {"white-point matrix of eight", "white-point --lut " + dir.File("id.csv") +
                                            " --matrix 1,2,3,4,5,6,7,8",
         {"--matrix", "9", ""}},
        {"apply input with two fields",
         "apply --lut " + dir.File("id.csv") + " --in " + dir.File("in_bad.csv"),
         {dir.File("in_bad.csv"), "line 2", "3 fields expected, 2 found"}},
        {"apply missing table", "apply --lut " + dir.File("none.csv") + " --in " + dir.File("id.csv"),
         {dir.File("none.csv"), "cannot open", ""}},
        {"unknown option", "apply --lut " + dir.File("id.csv") + " --input x", {"--input", "", ""}},
    };
    // Deliberately not a valid table, so nothing the tool writes could be mistaken for it.
    const std::string old = "an older table\r\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File("out.csv");
        // Written again before each case, so that one case which damages the file cannot hide or
        // cause a failure in the next.
        KROTestWriteFile(out, old);
        const KroRun run = KRORunTool(dir, c.arguments + " --out " + out);
        // Only non-zero is required, since the cases include both usage errors and errors in the
        // files, which have different statuses.
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(KROLineCount(run.err), 1) << run.err;
        for (const std::string& text : c.mentions) {
            EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        }
        EXPECT_EQ(KROTestReadIfAny(out), old);
        EXPECT_EQ(run.out, "");
    }
    // A rejected run where there was no output file creates none.
    const KroRun run = KRORunTool(dir, "generate" + g + " --measure " + dir.File("dark_white.csv") +
                                           " --out " + dir.File("new.csv"));
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(KROTestReadIfAny(dir.File("new.csv")), "");
    // Opening for reading fails when there is no such file, so this proves that the rejected run
    // did not leave even an empty one behind.
    std::ifstream probe(dir.File("new.csv"));
    EXPECT_FALSE(probe.good());
}


// What the readers refuse, each with its exact one-line message, and
// what they accept: a byte-order mark and a final empty line change no table.
TEST(KroTool, FileMistakesAreNamedExactly) {
    KroTempDir dir;
    const std::string cases = KROTestDataPath("cases/b_oled_typical/");
    const std::string golden = KROTestReadFile(cases + "goldendata.csv");
    const std::string measure = KROTestReadFile(cases + "copydata.csv");
    std::vector<std::string> lines;
    // Splits the set into lines without their newlines. Each line must end in a newline, the last
    // one too: otherwise find gives npos, end + 1 wraps to 0 and the loop starts again from the
    // beginning.
    for (size_t at = 0; at < measure.size();) {
        const size_t end = measure.find('\n', at);
        lines.push_back(measure.substr(at, end - at));
        at = end + 1;
    }
    // One line for each patch: lines[p] is patch p, which the tool reports as line p + 1. The
    // indices used below depend on this.
    ASSERT_EQ(lines.size(), 104u);
    auto joined = [](const std::vector<std::string>& part) {
        std::string text;
        for (const std::string& l : part) {
            text += l + "\n";
        }
        return text;
    };
    // Takes a line number as the messages count it, from 1, and works on a copy, so each case
    // starts from the good set.
    auto withLine = [&](size_t line, const std::string& with) {
        std::vector<std::string> copy = lines;
        copy[line - 1] = with;
        return joined(copy);
    };
    // Patch p's line with its x and y replaced, its Y text kept.
    auto withXy = [&](std::vector<std::string>* set, size_t p, const std::string& xy) {
        (*set)[p] = xy + (*set)[p].substr((*set)[p].rfind(','));
    };
    // Patch p's Y as the messages give it (17 digits).
    auto yOf = [&](size_t p) {
        double v[3];
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // returns a string.
        EXPECT_EQ(std::sscanf(lines[p].c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]), 3);
        char text[32];
        // 17 significant digits identify a double exactly, so the text agrees with the tool's
        // message whatever digits the file itself uses.
        std::snprintf(text, sizeof text, "%.17g", v[2]);
        return std::string(text);
    };
    std::vector<std::string> sliver = lines;
    withXy(&sliver, 3, "0.2,0.2");
    withXy(&sliver, 12, "0.3,0.3045");
    withXy(&sliver, 48, "0.4,0.4");
    // The same patches as X, Y, Z.
    std::string xyz;
    int32_t xAboveOne = 0;
    std::string firstOutside;
    for (size_t p = 0; p < lines.size(); ++p) {
        double v[3];
        ASSERT_EQ(std::sscanf(lines[p].c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]), 3);
        char text[96];
        // X = x * Y / y and Z = (1 - x - y) * Y / y, with Y kept. For example x 0.3, y 0.6, Y 12
        // becomes 6, 12, 2. A y of 0 has no such form, so the good set must have none.
        std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g", v[0] * v[2] / v[1], v[2],
                      (1.0 - v[0] - v[1]) * v[2] / v[1]);
        xyz += std::string(text) + "\n";
        double x = 0.0;
        double y = 0.0;
        // Reads the new line as a reader of x, y, Y would: the X value is taken for x and the Y
        // value for y. In the example above that gives x = 6 and y = 12.
        ASSERT_EQ(std::sscanf(text, "%lf,%lf", &x, &y), 2);
        xAboveOne += x > 1.0 ? 1 : 0;
        // Keeps the first line only, since the tool stops at the first impossible chromaticity.
        // The condition is the accepted range negated as a whole, so a value that is not a number
        // would count as outside as well.
        if (firstOutside.empty() && !(x >= 0.0 && y >= 0.0 && x + y <= 1.0)) {
            const std::string t = text;
            // Takes x and y from the printed line itself, up to the first comma and between the
            // first and the last. The digits then match those of the file, where printing the
            // numbers again could change them.
            firstOutside = "line " + std::to_string(p + 1) + ": chromaticity x " +
                           t.substr(0, t.find(',')) + ", y " +
                           t.substr(t.find(',') + 1, t.rfind(',') - t.find(',') - 1);
        }
    }
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    const std::string table = KROTestTableText(identity->node, kKroNodeCount);
    // Like replaceLine above, but puts back the \r, because the cut at the newline takes away the
    // one from the table's \r\n. Only the chosen line's fields then differ from a good table.
    auto tableWithLine = [&table](size_t line, const std::string& with) {
        size_t start = 0;
        for (size_t n = 1; n < line; ++n) {
            start = table.find('\n', start) + 1;
        }
        return table.substr(0, start) + with + "\r" + table.substr(table.find('\n', start));
    };
    KROTestWriteFile(dir.File("g.csv"), golden);
    KROTestWriteFile(dir.File("m.csv"), measure);
    KROTestWriteFile(dir.File("id.csv"), table);
    const std::string outside = " outside the real colours (x >= 0, y >= 0, x + y <= 1)";
    // Each case spoils one input and gives the full message expected for it. Hints in brackets,
    // such as that of a decimal comma, a header row or swapped files, are part of the message and
    // are checked word for word.
    const struct {
        const char* name;
        std::string golden;   // empty: g.csv
        std::string measure;  // empty: m.csv
        std::string table;    // non-empty: blend of this table instead of a generation
        std::string message;  // after "kro <command>: <path>: "
    } kCases[] = {
        {"oops as a Y", "", withLine(5, "0.3,0.3,oops"), "", "line 5: field 3: 'oops' is not a number"},
        {"a row of words", "", withLine(7, "abc,def,ghi"), "", "line 7: field 1: 'abc' is not a number"},
        {"a number and more", "", withLine(8, "0.262x,0.685,12"), "",
         "line 8: field 1: '0.262x' is not a number"},
        {"decimal commas", "", withLine(9, "0,262,0,685,12"), "",
         "line 9: 3 fields expected, 5 found (decimal comma? numbers take a point)"},
        {"decimal commas and semicolons", "", withLine(9, "0,262;0,685;12"), "",
         "line 9: field 2: '262;0' is not a number (decimal comma? numbers take a point, and "
         "fields are separated by commas, not semicolons)"},
        {"semicolons", "", withLine(9, "0.262;0.685;12"), "",
         "line 9: 3 fields expected, 1 found (semicolons are not field separators)"},
        {"tabs", "", withLine(9, "0.262\t0.685\t12"), "",
         "line 9: 3 fields expected, 1 found (tabs are not field separators)"},
        {"empty fields first", "", withLine(11, ",,1,2,3"), "", "line 11: 3 fields expected, 5 found"},
        {"an empty field", "", withLine(11, "0.3, ,3"), "", "line 11: field 2 is empty"},
        {"a fourth column", "", withLine(12, "0.3,0.3,1,5"), "", "line 12: 3 fields expected, 4 found"},
        {"nan", "", withLine(12, "nan,0.3,1"), "", "line 12: field 1: 'nan' is not a number"},
        {"an inner empty line", "", withLine(10, lines[9] + "\n"), "",
         "line 11: empty line (only the last line may be empty)"},
        {"a header row on 103 lines", "",
         "x,y,Y\n" + joined(std::vector<std::string>(lines.begin(), lines.end() - 1)), "",
         "line 1: field 1: 'x' is not a number (looks like a header row)"},
        {"an XYZ file", "", xyz, "",
         firstOutside + outside + " (x above 1 on " + std::to_string(xAboveOne) +
             " lines: an XYZ file?)"},
        {"x = 1.5", "", withLine(31, "1.5,0.25,10"), "",
         "line 31: chromaticity x 1.5, y 0.25" + outside},
        {"x = -0.25", "", withLine(31, "-0.25,0.25,10"), "",
         "line 31: chromaticity x -0.25, y 0.25" + outside},
        {"a sliver of primaries", "", joined(sliver), "",
         "line 4: the primaries (line 4, line 13, line 49) do not span a display's triangle "
         "(doubled area in xy 0.0009, below 0.001)"},
        {"a white dimmer than the gray below it", "", withLine(64, "0.3,0.32,1.5"), "",
         "line 64: white luminance Y 1.5 is below that of line 43 (" + yOf(42) +
             ", a gray below white): this is not the panel's white (all channels at 4095 "
             "measured elsewhere, or on another mode)"},
        {"a white dimmer than a primary", "",
         withLine(49, lines[48].substr(0, lines[48].rfind(',')) + ",1e4"), "",
         "line 64: white luminance Y " + yOf(63) +
             " is below that of line 49 (10000, a primary at full drive): this is not the "
             "panel's white (all channels at 4095 measured elsewhere, or on another mode)"},
        {"a negative golden Y", [&] {
             std::string g = golden;
             size_t start = 0;
             for (int n = 1; n < 301; ++n) {
                 start = g.find('\n', start) + 1;
             }
             return g.substr(0, start) + "0.25,0.25,-0.5" + g.substr(g.find('\n', start));
         }(),
         "", "", "line 301: node 300: Y -0.5 is negative"},
        {"measure given as golden", measure, golden, "",
         "line 105: ends after 104 records; the file holds 4913 (104 records: --golden and "
         "--measure swapped?)"},
        {"golden given as measure", "", golden, "",
         "line 105: more than 104 records; the file holds 104 (4913 records: --golden and "
         "--measure swapped?)"},
        {"12.7 in a table", "", "", tableWithLine(9, "12.7,0,0"),
         "line 9: field 1: '12.7' is not an integer"},
        {"nan in a table", "", "", tableWithLine(9, "0,nan,0"),
         "line 9: field 2: 'nan' is not a number"},
        {"a table header", "", "", "R,G,B\r\n" + table,
         "line 1: field 1: 'R' is not a number (looks like a header row)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A case without a text of its own for a set uses the good file, so the error can come
        // only from the file that was spoiled.
        const std::string g = c.golden.empty() ? dir.File("g.csv") : dir.File("bad_g.csv");
        const std::string m = c.measure.empty() ? dir.File("m.csv") : dir.File("bad_m.csv");
        KROTestWriteFile(dir.File("bad_g.csv"), c.golden);
        KROTestWriteFile(dir.File("bad_m.csv"), c.measure);
        KROTestWriteFile(dir.File("bad_t.csv"), c.table);
        const bool blend = !c.table.empty();
        // The file that the message must name. Where both sets are given, as when measure and
        // golden are swapped, the golden file is expected, so it has to be the first one reported.
        const std::string bad = blend ? dir.File("bad_t.csv") : (c.golden.empty() ? m : g);
        const KroRun run =
            blend ? KRORunTool(dir, "blend --start " + dir.File("bad_t.csv") + " --end " +
                                        dir.File("id.csv") +
                                        " --start-value 0 --end-value 1 --current 0.5 --out " +
                                        dir.File("out.csv"))
                  : KRORunTool(dir, "generate --golden " + g + " --measure " + m + " --out " +
                                        dir.File("out.csv"));
        // Status 1 stands for a problem in the files, against 2 for wrong usage.
        EXPECT_EQ(run.status, 1);
        // Equality on the whole stream: command, path, message and one newline, with nothing
        // before or after.
        EXPECT_EQ(run.err, std::string(blend ? "kro blend: " : "kro generate: ") + bad + ": " +
                               c.message + "\n");
    }
    // A byte-order mark and a final empty line on both sets: the same table.
    KROTestWriteFile(dir.File("bom_g.csv"), "\xEF\xBB\xBF" + golden + "\r\n");
    KROTestWriteFile(dir.File("bom_m.csv"), "\xEF\xBB\xBF" + measure + "\n");
    const KroRun run = KRORunTool(dir, "generate --golden " + dir.File("bom_g.csv") +
                                           " --measure " + dir.File("bom_m.csv") + " --out " +
                                           dir.File("bom.csv"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The reference table itself is the expectation, so neither the mark nor the empty line may
    // shift a record or change a number.
    EXPECT_TRUE(KROTestReadIfAny(dir.File("bom.csv")) == KROTestReadFile(cases + "outputlut.csv"));
}

// Every number in its range, decimal only, said in --help: the reading
// deviation (PCT 0.001 .. 20 percent, FLOOR 0 .. 10 cd/m2) and the white
// luminance (above 0.5 up to 1000000 cd/m2) of every command that takes
// one. A value refused is a usage error before any file is opened; one
// accepted gets as far as the files (none here).
TEST(KroTool, NumbersInTheirRanges) {
    KroTempDir dir;
    // None of the input files named here exists. An accepted option value therefore shows itself
    // by the next error, that the golden file cannot be opened.
    const std::string files = " --golden " + dir.File("g.csv") + " --measure " +
                              dir.File("m.csv") + " --lut " + dir.File("t.csv") +
                              " --measured " + dir.File("v.ti3") + " --out " + dir.File("o.csv");
    const std::string deviation = "must be PCT[,FLOOR], PCT 0.001 .. 20 (percent) and FLOOR "
                                  "0 .. 10 (cd/m2)";
    const std::string luminance =
        " is no display's white luminance (cd/m2 above 0.5, up to 1000000)";
    // Status 2 with the option named means the value was refused; status 1 with "cannot open"
    // means it was accepted. The limits are tried from both sides: 0.001,0 and 20,10 pass, so
    // these ends belong to the range, while a luminance of exactly 0.5 is refused. Read as
    // hexadecimal, 0x10 would be 16 and within the percent range, so its refusal shows that only
    // decimal text is taken.
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } kCases[] = {
        {"refine" + files + " --reading-deviation 1e-300,1e-300", 2,
         "--reading-deviation: '1e-300,1e-300' " + deviation},
        {"refine" + files + " --reading-deviation 0.1,1e300", 2,
         "--reading-deviation: '0.1,1e300' " + deviation},
        {"refine" + files + " --reading-deviation 1e-320,0", 2,
         "--reading-deviation: '1e-320,0' " + deviation},
        {"refine" + files + " --reading-deviation 0,0.01", 2,
         "--reading-deviation: '0,0.01' " + deviation},
        {"refine" + files + " --reading-deviation 20.5", 2,
         "--reading-deviation: '20.5' " + deviation},
        {"refine" + files + " --reading-deviation 0.1,10.5", 2,
         "--reading-deviation: '0.1,10.5' " + deviation},
        {"refine" + files + " --reading-deviation nan", 2,
         "--reading-deviation: 'nan' is not a finite number"},
        {"refine" + files + " --reading-deviation 0x10", 2,
         "--reading-deviation: '0x10' is not a finite number"},
        {"refine" + files + " --reading-deviation 0.001,0", 1,
         dir.File("g.csv") + ": cannot open"},
        {"refine" + files + " --reading-deviation 20,10", 1,
         dir.File("g.csv") + ": cannot open"},
        {"verify --golden " + dir.File("g.csv") + " --measured " + dir.File("v.ti3") + " --out " +
             dir.File("r.html") + " --white-luminance 1e-300",
         2, "--white-luminance: 1e-300" + luminance},
        {"report --golden " + dir.File("g.csv") + " --measure " + dir.File("m.csv") + " --lut " +
             dir.File("t.csv") + " --out " + dir.File("r.html") + " --white-luminance 0.5",
         2, "--white-luminance: 0.5" + luminance},
        {"generate --golden " + dir.File("g.csv") + " --measure " + dir.File("m.csv") +
             " --out " + dir.File("o.csv") + " --white-luminance 2e6",
         2, "--white-luminance: 2e6" + luminance},
        {"refine" + files + " --white-luminance 0.25", 2, "--white-luminance: 0.25" + luminance},
        {"generate --golden " + dir.File("g.csv") + " --batch " + dir.path() + " --out-dir " +
             dir.File("out") +
             " --white-luminance 1e7",
         2, "--white-luminance: 1e7" + luminance},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments);
        const KroRun run = KRORunTool(dir, c.arguments);
        // A tool built without LittleCMS answers some of these commands with a message saying so.
        // Such a case says nothing about number ranges and is skipped.
        if (run.err.find("without LittleCMS") != std::string::npos) {
            continue;
        }
        EXPECT_EQ(run.status, c.status) << run.err;
        // The command is the first word of the arguments, and the tool repeats it at the start of
        // its messages.
        const std::string command = c.arguments.substr(0, c.arguments.find(' '));
        // Only the start of the message is fixed here, so text after it, such as the system's
        // reason for a failed open, does not matter.
        EXPECT_EQ(run.err.find("kro " + command + ": " + c.message), 0u) << run.err;
    }
    // The ranges in the help.
    EXPECT_NE(KRORunTool(dir, "refine --help")
                  .out.find("(0.001 .. 20), and a floor in cd/m2 (0 .. 10)"),
              std::string::npos);
    // The same sentence must stand in the help of all four commands, so that the range they state
    // cannot differ from one to another.
    for (const char* command : {"generate", "report", "verify", "refine"}) {
        EXPECT_NE(KRORunTool(dir, std::string(command) + " --help")
                      .out.find("white's luminance (above 0.5, up to 1000000 cd/m2)"),
                  std::string::npos)
            << command;
    }
}

}  // namespace

