// Patch charts as kro patches writes them: the measurement, verification
// and refinement charts as CSV and as .ti1, their help texts and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "inputs/kro_measured_chart.h"
#include "colour/kro_lcms.h"
#include "engine/kro_layout.h"
#include "inputs/kro_cgats_reader.h"
#include "interchange/kro_charts.h"
#include "refine/kro_refine.h"
#include "refine/kro_refine_chart.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

// Runs the kro program and compares its chart files, help texts and refusals with the chart
// functions of the library, row by row. Kro() runs one command and gives its exit status, with
// standard output and standard error in the strings passed; File() names a file in the test's own
// directory. A chart goes from the command to a file and back through Lines() or the CGATS reader
// before it is compared. The parts that need the CGATS reader come last in their tests, so a build
// without LittleCMS 2 still checks the CSV files.
class KroCharts : public KroToolTest {
protected:
    KroCharts() : KroToolTest("kro_charts") {}
};

// Splits at each newline and drops one carriage return before it, so "a\r\nb\n" gives "a" and "b".
// A newline at the end of the text adds no empty line, and empty text gives no lines; the row
// counts below rely on that.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and ends the loop.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        // The test for an empty line comes first because back() on an empty string is undefined.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}


TEST_F(KroCharts, PatchesWritesTheMeasurementAndVerificationCharts) {
    std::string out;
    ASSERT_EQ(Kro("patches --out " + File("m.csv"), &out), 0);
    EXPECT_EQ(out, "measure chart of 104 patches written to " + File("m.csv") + "\n");
    const std::vector<std::string> lines = Lines(KROTestReadFile(File("m.csv")));
    // One header line and 104 patches, so patch p stands at lines[p + 1].
    ASSERT_EQ(lines.size(), 105u);
    EXPECT_EQ(lines[0], "index,r,g,b,role");
    // Indexed by the role number in kKroPatchLayout, so the names must stay in the order of those
    // numbers.
    static const char* const kRoles[] = {"grid", "ramp", "step-group", "corner-set"};
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroCodeStruct c = KROPatchShownCodes(p);
        EXPECT_EQ(lines[static_cast<size_t>(p) + 1],
                  std::to_string(p) + "," + std::to_string(c.c0) + "," + std::to_string(c.c1) +
                      "," + std::to_string(c.c2) + "," + kRoles[kKroPatchLayout.patch[p].role]);
    }
    // The loop takes its expected rows from the layout itself and would follow a change there;
    // these two fixed rows do not.
    EXPECT_EQ(lines[64], "63,4095,4095,4095,grid");
    EXPECT_EQ(lines[104], "103,3840,3968,4095,corner-set");  // the nominal 4096 shown as 4095

    // The name ends in neither .csv nor .ti1, so the format is given outright.
    ASSERT_EQ(Kro("patches --chart verify --format csv --out " + File("v.txt")), 0);
    const std::vector<std::string> verify = Lines(KROTestReadFile(File("v.txt")));
    ASSERT_EQ(verify.size(), 105u);
    std::set<std::tuple<int, int, int>> nodes;
    int gray = 0;
    int repeat = 0;
    for (size_t i = 1; i < verify.size(); ++i) {
        int index = 0, r = 0, g = 0, b = 0;
        char role[16] = {};
        // %15s leaves the last of the 16 characters for the terminating zero, and the count of 5
        // makes a row with a missing field fail.
        ASSERT_EQ(std::sscanf(verify[i].c_str(), "%d,%d,%d,%d,%15s", &index, &r, &g, &b, role), 5);
        for (int code : {r, g, b}) {
            // Node codes are 0, 256 and so on to 3840, then 4095. The nominal 4096 of the last
            // node is a multiple of 256 too, so the bound below 4096 is what rejects it.
            EXPECT_TRUE(code == 4095 || (code % 256 == 0 && code < 4096)) << verify[i];
        }
        const bool again = std::string(role) == "repeat";
        if (again) {
            EXPECT_TRUE(r == 4095 && g == 4095 && b == 4095) << verify[i];
        } else {
            // insert() reports false for a triple already in the set, which catches a node listed
            // twice. Repeats are kept out of the set, so white still counts once as a node.
            EXPECT_TRUE(nodes.insert(std::make_tuple(r, g, b)).second) << verify[i];
        }
        gray += std::string(role) == "gray" ? 1 : 0;
        repeat += again ? 1 : 0;
    }
    // 101 nodes and 3 repeats make up the 104 rows.
    EXPECT_EQ(nodes.size(), 101u);  // every node once, and white's repeats
    EXPECT_EQ(gray, 17);
    EXPECT_EQ(repeat, 3);
    // White at the start, in the middle (after the 50th node) and at the end.
    EXPECT_EQ(verify[1], "0,4095,4095,4095,repeat");
    // White's own row as a gray node; its other three rows carry the role "repeat" and are extra
    // readings.
    EXPECT_EQ(verify[18], "17,4095,4095,4095,gray");
    EXPECT_EQ(verify[52], "51,4095,4095,4095,repeat");
    EXPECT_EQ(verify[104], "103,4095,4095,4095,repeat");

    // The skip ends the test here, after the CSV checks have run; a failure among them still
    // counts.
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS 2: no CGATS reader";
    }
    // The .ti1 file (the format taken from the name): RGB in percent that
    // reads back as each patch's codes.
    ASSERT_EQ(Kro("patches --out " + File("m.ti1")), 0);
    KroCgatsTableStruct table;
    KroInputErrorStruct error;
    ASSERT_TRUE(KROReadCgatsFile(File("m.ti1"), &table, &error)) << KROInputErrorText(error);
    EXPECT_EQ(table.sheetType, "CTI1");
    ASSERT_EQ(table.values.size(), 104u);
    ASSERT_EQ(table.fields, (std::vector<std::string>{"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B"}));
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroCodeStruct c = KROPatchShownCodes(p);
        const int32_t want[3] = {c.c0, c.c1, c.c2};
        for (int32_t k = 0; k < 3; ++k) {
            double percent = 0.0;
            int32_t code = -1;
            // Column 0 is SAMPLE_ID, so channel k is read from column k + 1.
            ASSERT_TRUE(KROCgatsNumber(table.values[static_cast<size_t>(p)][static_cast<size_t>(k) + 1],
                                       &percent));
            ASSERT_TRUE(KROPercentToCode(percent, &code));
            EXPECT_EQ(code, want[k]) << "patch " << p;
        }
    }
    EXPECT_EQ(table.lines[0], 14);  // the first data line
}

// The refinement chart: every chart node once in node order, and 29
// repeats of white (20), black (3) and the gray nodes 1 and 2 (3 each),
// spread through it; written by kro patches with the role "repeat", read
// by kro simulate --chart refine one row at a time.
TEST_F(KroCharts, RefineChartRepeatsWhiteBlackAndTheDarkestGrays) {
    // The same chart in three views: rows with their repeat flag, the distinct nodes, and the node
    // of each row. The loop below checks that they agree.
    const std::vector<KroRefineChartRowStruct> rows = KRORefineChartRows();
    const std::vector<int32_t> nodes = KRORefineChartNodes();
    ASSERT_EQ(rows.size(), nodes.size() + kKroRefineChartRepeats);
    EXPECT_LE(rows.size(), static_cast<size_t>(kKroRefineChartRowsMax));
    EXPECT_EQ(KRORefineChartRowNodes().size(), rows.size());
    std::vector<int32_t> once;
    int32_t repeats[kKroNodeCount] = {};
    // Starting from 0 makes the first repeat keep the same distance from the chart's start as
    // later ones keep from each other.
    size_t lastRepeat = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(KRORefineChartRowNodes()[i], rows[i].node);
        if (!rows[i].repeat) {
            once.push_back(rows[i].node);
            continue;
        }
        ++repeats[rows[i].node];
        // A repeat must follow its node's first reading; white alone may be repeated before its
        // own row comes.
        EXPECT_TRUE(std::find(once.begin(), once.end(), rows[i].node) != once.end() ||
                    rows[i].node == kKroWhiteNode)
            << i;
        // Spread: a repeat is never first, never last, never next to another.
        EXPECT_GT(i, 0u);
        EXPECT_LT(i + 1, rows.size());
        // 29 repeats cut the nodes into 30 stretches, and the integer division gives the smallest
        // distance allowed between two repeats.
        EXPECT_GE(i - lastRepeat, nodes.size() / (kKroRefineChartRepeats + 1)) << i;
        lastRepeat = i;
    }
    // Without its repeats the chart is the node list, in the same order.
    EXPECT_EQ(once, nodes);
    // 20 + 3 + 3 + 3 accounts for all 29 repeats, so no other node can have one.
    EXPECT_EQ(repeats[kKroWhiteNode], 20);
    EXPECT_EQ(repeats[0], 3);
    EXPECT_EQ(repeats[kKroGrayStride], 3);
    EXPECT_EQ(repeats[2 * kKroGrayStride], 3);

    std::string out;
    ASSERT_EQ(Kro("patches --chart refine --out " + File("r.csv"), &out), 0);
    EXPECT_EQ(out, "refine chart of " + std::to_string(rows.size()) + " patches written to " +
                       File("r.csv") + "\n");
    const std::vector<std::string> lines = Lines(KROTestReadFile(File("r.csv")));
    ASSERT_EQ(lines.size(), rows.size() + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const KroCodeStruct c = KRONodeCodes(rows[i].node);
        // The repeat flag is looked at first: a second reading of white is "repeat", although
        // white is a gray node as well. Gray nodes are the multiples of kKroGrayStride, starting
        // with black at 0.
        const char* role = rows[i].repeat ? "repeat"
                                          : (rows[i].node % kKroGrayStride == 0 ? "gray" : "lattice");
        EXPECT_EQ(lines[i + 1], std::to_string(i) + "," + std::to_string(c.c0) + "," +
                                    std::to_string(c.c1) + "," + std::to_string(c.c2) + "," + role);
    }
    // The help gives the chart's counts and why it repeats.
    ASSERT_EQ(Kro("patches --help", &out), 0);
    EXPECT_NE(out.find(std::to_string(rows.size()) + " patches for kro refine: " +
                       std::to_string(nodes.size()) + " table nodes"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(std::to_string(kKroRefineChartRepeats) + " repeated readings"),
              std::string::npos)
        << out;
    // The help's prose is matched with a literal 166 below, so a chart of another length has to
    // change that text too.
    EXPECT_EQ(kKroRefineChartRepeats, 29);
    EXPECT_EQ(rows.size(), static_cast<size_t>(kKroRefineChartRowsMax));
    EXPECT_NE(out.find("Why no more: 166 rows"), std::string::npos) << out;
    EXPECT_NE(out.find("Why the repeats"), std::string::npos) << out;

    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS 2: no CGATS reader";
    }
    // Read with noise, every white row is a reading of its own; read
    // exactly, they are all the same.
    for (const bool noisy : {true, false}) {
        SCOPED_TRACE(noisy ? "noisy" : "exact");
        ASSERT_EQ(Kro("simulate --chart refine --panel example --out " + File("r.ti3") +
                      (noisy ? " --noise 0.3,0.01 --seed 4" : "")),
                  0);
        std::vector<KroMeasuredPatchStruct> patches;
        KroInputErrorStruct error;
        ASSERT_TRUE(
            KROReadMeasuredChart(File("r.ti3"), KroLuminanceOptionsStruct(), &patches, &error))
            << KROInputErrorText(error);
        ASSERT_EQ(patches.size(), rows.size());
        // A set keeps distinct values, so its size counts the different luminances read for white.
        std::set<double> whiteY;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(KROSameCodes(patches[i].codes, KRONodeCodes(rows[i].node))) << i;
            if (rows[i].node == kKroWhiteNode) {
                whiteY.insert(patches[i].xyy.c2);
            }
        }
        // White has its node row and 20 repeats. With noise all 21 readings must differ; without
        // it they must be equal to the last bit.
        EXPECT_EQ(whiteY.size(), noisy ? 21u : 1u);
    }
}

// The new commands and forms say what they do and how to measure.
TEST_F(KroCharts, HelpTexts) {
    // The usage must open the output, while the mention may stand anywhere in it.
    struct Case {
        const char* arguments;
        const char* usage;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"patches --help", "usage: kro patches --out F [--format csv|ti1] [--chart measure|verify|refine]",
         "Luminance is absolute, in cd/m2"},
        {"golden --help", "usage: kro golden --out G [--primaries P]", "--icc PROFILE"},
        {"simulate --chart measure --help", "usage: kro simulate --chart measure|verify|refine --panel P "
                                            "[--lut L] --out V",
         "LUMINANCE_XYZ_CDM2"},
        {"simulate --help", "usage: kro simulate --panel P --lut L --out V", "kro simulate --chart"},
        {"verify --help", "usage: kro verify --golden G --measured V --out R [--criteria "
                          "AVG,MAX,WHITE]",
         "tetrahedral interpolation"},
        {"generate --help", "usage: kro generate --golden G --measure M --out O", "--white-luminance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string out;
        std::string err;
        EXPECT_EQ(Kro(c.arguments, &out, &err), 0);
        // rfind with position 0 can match only at the very start, so this tests a prefix.
        EXPECT_EQ(out.rfind(c.usage, 0), 0u) << out;
        EXPECT_NE(out.find(c.mentions), std::string::npos) << out;
        EXPECT_EQ(err, "");
    }
    std::string list;
    ASSERT_EQ(Kro("--help", &list), 0);
    // The spaces around the name match an entry of the command list rather than the word inside a
    // sentence.
    EXPECT_NE(list.find("  patches "), std::string::npos) << list;
    EXPECT_NE(list.find("  golden "), std::string::npos) << list;
}

// A wrong option value ends with status 2 and a single message that names the value and the
// accepted ones.
TEST_F(KroCharts, RefusesUnknownChartsAndFormats) {
    std::string err;
    EXPECT_EQ(Kro("patches --chart all --out " + File("x"), nullptr, &err), 2);
    EXPECT_EQ(err, "kro patches: --chart: 'all' is no chart (measure, verify or refine)\n");
    EXPECT_EQ(Kro("patches --format ti3 --out " + File("x"), nullptr, &err), 2);
    EXPECT_EQ(err, "kro patches: --format: 'ti3' is no chart format (csv or ti1)\n");
    // test -e fails when the file does not exist: neither refused command may have created its
    // output.
    EXPECT_NE(std::system(("test -e " + File("x")).c_str()), 0);
}
}  // namespace

#endif  // KRO_TOOL_COMMAND
