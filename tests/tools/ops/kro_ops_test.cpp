// The tool's operations called as typed functions, as the commands and the
// Python module call them: their outputs, figures, warnings and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "engine/kro_lookup.h"
#include "interchange/kro_chart_names.h"
#include "interchange/kro_interchange.h"
#include "kro_temp_dir.h"
#include "ops/kro_op_apply.h"
#include "ops/kro_op_blend.h"
#include "ops/kro_op_white_point.h"
#include "ops/kro_op_example_data.h"
#include "ops/kro_op_export.h"
#include "ops/kro_op_import.h"
#include "ops/kro_op_generate.h"
#include "ops/kro_op_generate_batch.h"
#include "ops/kro_op_golden.h"
#include "ops/kro_op_patches.h"
#include "ops/kro_op_simulate.h"
#include "panel/kro_ideal_display.h"

namespace {

// Each node holds its own codes, so the table changes nothing at a node. Tests overwrite single
// nodes of it, which makes a difference in the output traceable to that node.
std::unique_ptr<KroLutStruct> KROIdentityLut() {
    auto lut = std::make_unique<KroLutStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        lut->node[i] = KRONodeCodes(i);
    }
    return lut;
}

// Keeps the texts of the warning notes in the order the operation gave them. Notes of other kinds
// are dropped, so the tests can count warnings and index them from the end.
std::vector<std::string> KROWarnings(const KroOpResultStruct& op) {
    std::vector<std::string> warnings;
    for (const KroOpNoteStruct& note : op.notes) {
        if (note.kind == kKroNoteWarning) {
            warnings.push_back(note.text);
        }
    }
    return warnings;
}

// Compares the bytes of the whole node array, so a difference of one code in one node is enough to
// fail. This needs node to stay an array member: with a pointer, sizeof would cover the pointer
// alone.
bool KROSameLut(const KroLutStruct& a, const KroLutStruct& b) {
    return std::memcmp(a.node, b.node, sizeof a.node) == 0;
}

// GoogleTest builds a new fixture for each test, so every test starts from freshly made example
// data and cannot see what another did to it.
class KroOps : public ::testing::Test {
protected:
    void SetUp() override { KROOpExampleData(&example_); }
    KroExampleDataResultStruct example_;
};

// Runs the operation and the engine's own call on the same data and target, then holds the two
// against each other. The operation may add counts and notes but must not alter a single code of
// the table.
TEST_F(KroOps, GenerateGivesTheEnginesTableAndCounts) {
    KroGenerateResultStruct result;
    ASSERT_TRUE(KROOpGenerate(*example_.golden, *example_.measure, kKroDefaultTargetWhite,
                              "copydata.csv", &result));
    auto lut = std::make_unique<KroLutStruct>();
    auto generation = std::make_unique<KroGenerationResultStruct>();
    const KroGenerationParamStruct params = {kKroDefaultTargetWhite.x, kKroDefaultTargetWhite.y, 1};
    ASSERT_TRUE(KROGenerateCorrection(example_.golden.get(), example_.measure.get(), &params,
                                      lut.get(), generation.get()));
    EXPECT_TRUE(KROSameLut(*result.lut, *lut));
    EXPECT_EQ(result.generation->whiteLevel, generation->whiteLevel);
    // The three counts must split the nodes without gap or overlap: a node is counted as solved,
    // fixed or filled, exactly once. Filled is the engine's count of unsolved nodes.
    EXPECT_EQ(result.solvedNodes + result.fixedNodes + result.filledNodes, kKroNodeCount);
    EXPECT_EQ(result.filledNodes, generation->unsolvedCount);
    EXPECT_TRUE(KROWarnings(result.op).empty());
    EXPECT_FALSE(result.whiteMissed);
}

// The target differs from the golden white but can be reached on the example panel. So one warning
// tells of the mismatch, while whiteMissed stays false: that flag is about the white found, not
// about the golden data.
TEST_F(KroOps, GenerateWarnsOfAGoldenWhiteOffTheTarget) {
    KroGenerateResultStruct result;
    ASSERT_TRUE(KROOpGenerate(*example_.golden, *example_.measure, KroXyStruct{0.3127, 0.329},
                              "m", &result));
    const std::vector<std::string> warnings = KROWarnings(result.op);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "the golden white (0.2990, 0.3150) is not the target white (0.3127, 0.3290): the "
              "table puts white at the target white");
    EXPECT_FALSE(result.whiteMissed);
}

TEST_F(KroOps, GenerateWarnsOfATargetOutsideThePanel) {
    // Far outside the panel's primaries: the white found cannot be there.
    KroGenerateResultStruct result;
    ASSERT_TRUE(KROOpGenerate(*example_.golden, *example_.measure, KroXyStruct{0.7, 0.29}, "m",
                              &result));
    const std::vector<std::string> warnings = KROWarnings(result.op);
    // Must stop the test here when it fails: with fewer than two warnings, size() - 2 below would
    // wrap round to a huge index.
    ASSERT_GE(warnings.size(), 2u);
    // Counted from the end, since other warnings may come first. The order of the last two is part
    // of what is tested: the missed white, then the golden white that is off the target.
    const std::string& missed = warnings[warnings.size() - 2];
    // rfind with position 0 can match at the start only, so a result of 0 means the text begins
    // with this prefix. The coordinates found are left open.
    EXPECT_EQ(missed.rfind("the white found, (", 0), 0u) << missed;
    EXPECT_NE(missed.find("misses the target white (0.7000, 0.2900)"), std::string::npos);
    EXPECT_EQ(warnings.back().rfind("the golden white (0.2990, 0.3150) is", 0), 0u);
    EXPECT_TRUE(result.whiteMissed);
}

// Checks the rules for depth and table by chart kind: the measurement chart takes neither another
// depth nor a table, the refinement chart takes a table but refuses 8 bits, and the verification
// chart takes both at once.
TEST(KroOpPatches, OptionsThatDoNotGoTogether) {
    struct Case {
        int32_t kind;
        int32_t bits;
        bool throughTable;
        bool ok;
        const char* starts;
    };
    const Case cases[] = {
        {kKroChartMeasure, 12, false, true, ""},
        {kKroChartMeasure, 10, false, false, "--bits: the measurement chart's codes are fixed"},
        {kKroChartMeasure, 12, true, false, "--lut: the measurement chart is shown without"},
        {kKroChartVerify, 8, true, true, ""},
        {kKroChartRefine, 12, true, true, ""},
        {kKroChartRefine, 8, false, false, "--bits: the refinement reads table nodes only"},
    };
    for (const Case& c : cases) {
        KroOpResultStruct result;
        EXPECT_EQ(KROOpPatchesOptions(c.kind, c.bits, c.throughTable, &result), c.ok)
            << c.kind << " " << c.bits;
        // Compares only as many characters as starts has, so the rest of the message can be
        // reworded without breaking the test.
        EXPECT_EQ(result.error.compare(0, std::strlen(c.starts), c.starts), 0) << result.error;
        if (!c.ok) {
            EXPECT_EQ(result.failure, kKroOpFailedValue);
        }
    }
}

// The white node gets three different codes that the identity table would not give. Finding them
// in the chart, brought to 8 bits, shows that the patches went through the table first and were
// then set to the depth.
TEST(KroOpPatches, VerifyChartThroughATableAtEightBits) {
    auto lut = KROIdentityLut();
    lut->node[kKroWhiteNode] = KroCodeStruct{4000, 4001, 4002};
    KroPatchesResultStruct result;
    ASSERT_TRUE(KROOpPatches(kKroChartVerify, 8, lut.get(), true, &result));
    ASSERT_EQ(result.chart.size(), KROOpChart(kKroChartVerify).size());
    bool white = false;
    for (const KroChartPatchStruct& patch : result.chart) {
        EXPECT_TRUE(patch.hasNode);
        const KroCodeStruct& c = patch.codes;
        // Bringing a code to 8 bits a second time must leave it as it is. That holds only if the
        // chart already stores the codes as shown, so a caller need not round again.
        EXPECT_EQ(c.c0, KROShownAtDepth(c.c0, 8));  // already at the depth
        // patch.node keeps the codes that go into the table, while patch.codes holds what comes
        // out. White is therefore looked up by node, as its shown codes are no longer 4095.
        if (KRONodeOfCodes(patch.node) == kKroWhiteNode) {
            white = true;
            EXPECT_EQ(c.c0, KROShownAtDepth(4000, 8));
            EXPECT_EQ(c.c2, KROShownAtDepth(4002, 8));
        }
    }
    // Guards the branch above: without a white patch in the chart the loop would pass with the
    // white codes unchecked.
    EXPECT_TRUE(white);
    EXPECT_NE(result.text.find("kro verification chart: 101 table nodes and white at the start, "
                               "middle and end, at the nearest codes of 8 bits"),
              std::string::npos);
}

// Takes each kind to its name and back, so the two lookups must stay in step, and then pins the
// chart sizes.
TEST(KroOpPatches, TheThreeChartsByName) {
    for (int32_t kind : {kKroChartMeasure, kKroChartVerify, kKroChartRefine}) {
        int32_t found = -1;
        std::string problem;
        ASSERT_TRUE(KROChartKindByName(KROChartName(kind), &found, &problem));
        EXPECT_EQ(found, kind);
    }
    EXPECT_EQ(KROOpChart(kKroChartMeasure).size(), static_cast<size_t>(kKroPatchCount));
    // 101 different nodes plus three repeats of white: 101 + 3 = 104 rows, with white read four
    // times in all.
    EXPECT_EQ(KROOpChart(kKroChartVerify).size(), 104u);
    EXPECT_EQ(KROOpChart(kKroChartRefine).size(), 166u);
}

TEST(KroOpSimulate, NodesAndChartReadAsThePanelShows) {
    KroPanelChoiceStruct panel;
    std::string problem;
    ASSERT_TRUE(KROPanelChoiceByName("ideal", &panel, &problem));
    auto lut = KROIdentityLut();
    KroSimulateNodesResultStruct nodes;
    // With the identity table and an instrument without noise, each node must read exactly as the
    // ideal display's target for its own codes. That is why the values are compared without a
    // tolerance.
    KROOpSimulateNodes(panel, *lut, KroInstrumentStruct{0.0, 0.0, 1}, &nodes);
    for (int32_t i : {0, 100, kKroWhiteNode}) {
        const KroTripleStruct want = KROIdealTargetXyy(KRONodeCodes(i));
        EXPECT_EQ(nodes.xyy->node[i].c0, want.c0);
        EXPECT_EQ(nodes.xyy->node[i].c2, want.c2);
        EXPECT_EQ(nodes.xyz->node[i].c1, want.c2);  // XYZ's Y is xyY's Y
    }
    KroSimulateChartResultStruct exact;
    KroSimulateChartResultStruct noisy;
    KROOpSimulateChart(kKroChartRefine, panel, "ideal", lut.get(), KroInstrumentStruct{0, 0, 1},
                       "", &exact);
    // The same noise is given twice: as the fraction 0.001 for the calculation and as the text
    // "0.1,0", in percent, for the title. The two must be kept in step by the caller.
    KROOpSimulateChart(kKroChartRefine, panel, "ideal", lut.get(),
                       KroInstrumentStruct{0.001, 0.0, 7}, "0.1,0", &noisy);
    ASSERT_EQ(exact.xyz.size(), 166u);
    ASSERT_EQ(noisy.xyz.size(), 166u);
    size_t moved = 0;
    for (size_t k = 0; k < exact.xyz.size(); ++k) {
        moved += exact.xyz[k].c1 != noisy.xyz[k].c1 ? 1 : 0;
    }
    EXPECT_GT(moved, 100u);  // all but black, which a relative noise leaves at 0
    EXPECT_EQ(exact.title, "kro simulate: the refine chart on the virtual panel ideal, through a "
                           "table");
    EXPECT_EQ(noisy.title, "kro simulate: the refine chart on the virtual panel ideal, through a "
                           "table, read with noise 0.1,0 (percent, cd/m2), seed 7");
    EXPECT_FALSE(KROPanelChoiceByName("nosuch", &panel, &problem));
    // The whole text is compared, names and order included, so adding, renaming or moving a
    // built-in panel needs a change here too.
    EXPECT_EQ(problem, "'nosuch' is no built-in panel (example, interacting, low-gamma, drive-chroma, tone-bump, knee, power-limit, crosstalk, wide-gamut, narrow-gamut, ideal)");
}

TEST(KroOpTables, BlendAndWhitePointWarnOfClampedCodes) {
    auto start = KROIdentityLut();
    auto end = KROIdentityLut();
    end->node[kKroWhiteNode] = KroCodeStruct{4095, 4095, 4095};
    end->node[kKroNodeCount - 2] = KroCodeStruct{0, 0, 0};
    KroTableResultStruct blended;
    // Twice beyond the end: the node moved to 0 goes below 0 (truncated to
    // 0 by the blend itself), none above 4095.
    ASSERT_TRUE(KROOpBlend(*start, *end, 0.0f, 1.0f, 2.0f, &blended));
    EXPECT_TRUE(KROWarnings(blended.op).empty());
    KroTableResultStruct refused;
    // Start and end at the same position leave no span to blend over, so the call is refused as a
    // bad value.
    EXPECT_FALSE(KROOpBlend(*start, *end, 1.0f, 1.0f, 1.0f, &refused));
    EXPECT_EQ(refused.op.failure, kKroOpFailedValue);

    // Only the diagonal is set, so each channel is scaled by itself. Channel 0 grows by 5000/4095:
    // gray 3328 gives about 4064 and stays in range, 3584 gives about 4376 and is clamped. Channel
    // 2 turns negative, about −0.6 already at gray 256, and that counts as well.
    const int32_t over[9] = {5000, 0, 0, 0, 4095, 0, 0, 0, -10};
    KroTableResultStruct white;
    ASSERT_TRUE(KROOpWhitePoint(*start, over, &white));
    const std::vector<std::string> warnings = KROWarnings(white.op);
    ASSERT_EQ(warnings.size(), 1u);
    // Channel 0 above 4095 at the gray levels 3584, 3840 and 4095 (three
    // nodes), channel 2 below 0 at every gray node but black (sixteen).
    EXPECT_EQ(warnings[0].rfind("19 code(s) outside 0..4095 clamped into the range, in 16 node(s): "
                                "307, 614, 921, 1228, 1535, 1842, 2149, 2456, ...",
                                0),
              0u)
        << warnings[0];
    EXPECT_EQ(white.lut->node[kKroWhiteNode].c0, kKroCodeMax);
    EXPECT_EQ(white.lut->node[kKroWhiteNode].c2, 0);
}

// Sends a generated table out as cube text and back in, and asks for the very same codes. Size 17
// has the table's own grid; 33 has 32 steps for the table's 16, so every second grid index falls
// on a table index.
TEST(KroOpExport, CubeBackThroughImportIsTheTable) {
    KroExampleDataResultStruct example;
    KROOpExampleData(&example);
    KroGenerateResultStruct generated;
    ASSERT_TRUE(KROOpGenerate(*example.golden, *example.measure, kKroDefaultTargetWhite, "m",
                              &generated));
    for (int32_t size : {17, 33}) {
        KroExportResultStruct exported;
        ASSERT_TRUE(KROOpExport(*generated.lut, kKroExportCube, size, true, "t", "1.0",
                                &exported));
        EXPECT_TRUE(exported.stated);
        KroGridStruct grid;
        KroInputErrorStruct error;
        ASSERT_TRUE(KROParseCubeGrid(exported.text, &grid, &error)) << error.text;
        KroImportResultStruct imported;
        KROOpImport(grid, &imported);
        EXPECT_TRUE(KROSameLut(*imported.lut, *generated.lut)) << size;
        // The file's grid and the table's lookup agree within a code.
        EXPECT_LT(exported.largest, 1.0) << size;
        EXPECT_LT(imported.largest, 1.0) << size;
        // The file's entries are the resampled table's.
        const std::vector<KroCodeStruct> codes = KROOpResampleTable(*generated.lut, size);
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(grid.entry.size(), codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            for (int32_t j = 0; j < 3; ++j) {
                // The parsed entries are fractional numbers in code units. Passing through decimal
                // text may leave them slightly off a whole code, so they are rounded before the
                // comparison.
                ASSERT_EQ(KRORoundHalfUp(KROTripleAt(grid.entry[i], j)), KROCodeAt(codes[i], j))
                    << size << " " << i;
            }
        }
    }
    // Size 17 is the table itself.
    const std::vector<KroCodeStruct> nodes = KROOpResampleTable(*generated.lut, kKroAxisNodes);
    // This also fixes the order: the resampled codes must run in the table's own node order.
    EXPECT_TRUE(std::equal(nodes.begin(), nodes.end(), generated.lut->node,
                           [](const KroCodeStruct& a, const KroCodeStruct& b) {
                               return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2;
                           }));
}

TEST(KroOpApply, StreamMapsLineByLineAndNamesTheBadLine) {
    auto lut = KROIdentityLut();
    lut->node[kKroWhiteNode] = KroCodeStruct{4000, 4000, 4000};
    struct Case {
        const char* in;
        bool ok;
        int32_t lines;
        const char* error;
    };
    // The byte order mark is a literal of its own because a hex escape takes in every hex digit
    // that follows: joined up, the 0 of "0,0,0" would become part of the last escape. The rows
    // cover mixed line ends, a blank line that is accepted at the end, one refused in the middle
    // after one mapped line, and a line with too few codes.
    const Case cases[] = {
        {"\xEF\xBB\xBF" "0,0,0\r\n4095,4095,4095\r", true, 2, ""},
        {"1,2,3\n \t\n", true, 1, ""},
        {"1,2,3\n\n4,5,6\n", false, 1, "in.txt: line 2: empty line"},
        {"1,2\n", false, 0, "in.txt: line 1"},
    };
    for (const Case& c : cases) {
        // tmpfile opens in binary update mode, so the line ends reach the operation, and come back
        // from it, byte for byte on every platform.
        std::FILE* in = std::tmpfile();
        std::FILE* out = std::tmpfile();
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        std::fputs(c.in, in);
        // Back to the start for reading. C also requires a reposition or flush between writing and
        // reading on the same stream.
        std::rewind(in);
        KroApplyResultStruct result;
        EXPECT_EQ(KROOpApplyStream(*lut, in, "in.txt", out, &result), c.ok) << c.in;
        EXPECT_EQ(result.lines, c.lines) << c.in;
        EXPECT_EQ(result.op.error.compare(0, std::strlen(c.error), c.error), 0) << result.op.error;
        if (c.ok && c.lines == 2) {
            std::rewind(out);
            char text[64] = {0};
            const size_t n = std::fread(text, 1, sizeof text - 1, out);
            KroCodeStruct white = {0, 0, 0};
            // The expected white comes from the engine's lookup on the same table, so the stream
            // must agree with it. Both lines are expected with CR LF and codes padded to four
            // places, although the second input line ended in a lone CR.
            KROLutTetrahedral(KroCodeStruct{4095, 4095, 4095}, lut->node, &white);
            char want[64];
            std::snprintf(want, sizeof want, "   0,   0,   0\r\n%4d,%4d,%4d\r\n", white.c0,
                          white.c1, white.c2);
            EXPECT_EQ(std::string(text, n), want);
        }
        std::fclose(in);
        std::fclose(out);
    }
}

TEST(KroOpGolden, DisplayAndItsBlack) {
    KroIdealDisplayStruct display;
    std::string message;
    ASSERT_TRUE(KROIdealDisplayFromText("srgb", "2.2", "0.299,0.315", &display, &message));
    KroGoldenResultStruct plain;
    ASSERT_TRUE(KROOpGoldenOfDisplay(display, nullptr, "g", &plain));
    auto bundled = std::make_unique<KroGoldenStruct>();
    KROIdealGoldenSet(bundled.get());
    // The srgb display with gamma 2.2 and white 0.299,0.315 must give the bundled golden set to
    // the last bit, so no tolerance is used.
    EXPECT_EQ(std::memcmp(plain.golden->node, bundled->node, sizeof bundled->node), 0);

    ASSERT_TRUE(KROIdealDisplayFromText("srgb", "bt1886", "d65", &display, &message));
    const KroGoldenBlackStruct black = {0.1, 100.0};
    KroGoldenResultStruct dark;
    ASSERT_TRUE(KROOpGoldenOfDisplay(display, &black, "g", &dark));
    EXPECT_GT(dark.golden->node[0].c2, 0.0);
    // The first figure is above the second here, 200 against 100, where the accepted pair had 0.1
    // against 100. It is refused as a bad value, with invalid left false.
    const KroGoldenBlackStruct wrong = {200.0, 100.0};
    KroGoldenResultStruct refused;
    EXPECT_FALSE(KROOpGoldenOfDisplay(display, &wrong, "g", &refused));
    EXPECT_EQ(refused.op.failure, kKroOpFailedValue);
    EXPECT_FALSE(refused.invalid);
}

TEST(KroOpBatch, PlanRefusesTwoFilesForOneTable) {
    KroTempDir dir("kro_ops_batch");
    KroBatchPlanStruct plan;
    KroOpResultStruct empty;
    // Has to run before the files below are made: a folder with nothing to read is an input
    // failure, whereas the name clash further down is a value failure.
    EXPECT_FALSE(KROOpBatchPlan(dir.path(), dir.File("out"), &plan, &empty));
    EXPECT_EQ(empty.failure, kKroOpFailedInput);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the plan reads the folder.
    std::ofstream(dir.File("a.csv")) << "x\n";
    std::ofstream(dir.File("A.TI3")) << "x\n";
    // a.csv and a.TI3 would both become the table a.csv. On a file system that ignores case this
    // line writes to A.TI3 again, and the clash is then between A.TI3 and a.csv.
    std::ofstream(dir.File("a.TI3")) << "x\n";
    KroOpResultStruct twice;
    EXPECT_FALSE(KROOpBatchPlan(dir.path(), dir.File("out"), &plan, &twice));
    EXPECT_EQ(twice.failure, kKroOpFailedValue);
    EXPECT_NE(twice.error.find("would both be written to"), std::string::npos) << twice.error;
}

TEST(KroOpBatch, RunWritesEveryTableThroughTheSink) {
    KroExampleDataResultStruct example;
    KROOpExampleData(&example);
    KroTempDir dir("kro_ops_batch");
    std::string text;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        char line[128];
        const KroTripleStruct& v = example.measure->patch[p];
        // 17 significant digits bring a double back exactly, so the files carry the same
        // measurement as the example data. Three such numbers with their separators fit well
        // within the 128 characters.
        std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", v.c0, v.c1, v.c2);
        text += line;
    }
    std::ofstream(dir.File("one.csv")) << text;
    std::ofstream(dir.File("two.ti3")) << "no measurement\n";  // this one fails
    std::ofstream(dir.File("three.csv")) << text;
    KroBatchPlanStruct plan;
    KroOpResultStruct planned;
    ASSERT_TRUE(KROOpBatchPlan(dir.path(), dir.File("out"), &plan, &planned));
    // The plan is in name order, not in the order the files were made, and gives a .ti3 input a
    // .csv table. The bad file two.ti3 is planned like the others; it fails only in the run, as
    // entry 2.
    ASSERT_EQ(plan.tableNames, (std::vector<std::string>{"one.csv", "three.csv", "two.csv"}));
    std::mutex mutex;
    std::map<std::string, bool> written;
    size_t calls = 0;
    KroBatchSinkStruct sink;
    // This sink takes the place of real file output: it accepts every output path and only notes
    // which tables were handed over. The lock keeps the map whole if tables arrive from more than
    // one thread.
    sink.checkOutput = [](const std::string&, const std::string&, const std::string&,
                          std::string*) { return true; };
    sink.writeTable = [&](const std::string& out, const KroLutStruct&, std::string*) {
        std::lock_guard<std::mutex> lock(mutex);
        written[out] = true;
        return true;
    };
    sink.progress = [&](size_t, size_t total, size_t) {
        EXPECT_EQ(total, 3u);
        ++calls;
    };
    KroBatchResultStruct result;
    // The run returns true although one file fails: a bad measurement is reported in failed and in
    // its own entry, and does not stop the rest. golden.csv is a path only, as the golden values
    // are passed in directly.
    ASSERT_TRUE(KROOpGenerateBatch(*example.golden, dir.File("golden.csv"), plan,
                                   kKroDefaultTargetWhite, KroLuminanceOptionsStruct(), 2, sink,
                                   &result));
    // Progress is called for the failed file too: three calls, but only two tables written.
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_TRUE(result.files[0].ok);
    EXPECT_TRUE(result.files[1].ok);
    EXPECT_FALSE(result.files[2].ok);
    EXPECT_EQ(written.size(), 2u);
    EXPECT_TRUE(written.count(dir.File("out") + "/one.csv"));
}

}  // namespace
