// kro refine through the tool: a chart of nodes measured through a table
// (CSV with a header row), the refined table, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "panel/kro_virtual_panel.h"
#include "refine/kro_refine.h"
#include "panel/kro_refine_loop.h"
#include "colour/kro_lcms.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

class KroRefineTool : public KroToolTest {
protected:
    KroRefineTool() : KroToolTest("kro_refine_tool") {}

    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS";
        }
        ASSERT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                      examples_ + "/copydata.csv --out " + dir_ + "/lut.csv"),
                  0);
    }

    // The chart's nodes shown on the example panel through `lut`, as a CSV
    // file with a header row (node codes, absolute XYZ times `scale`).
    void WriteMeasuredChart(const std::string& lutPath, const std::vector<int32_t>& nodes,
                            const std::string& path, double scale = 1.0) {
        const auto table = KROTestReadTableFile(lutPath);
        // The loop below indexes the table up to 4912, so a file with any other number of rows has
        // to stop here.
        ASSERT_EQ(table.size(), 4913u);
        auto lut = std::make_unique<KroLutStruct>();
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            lut->node[i] = table[static_cast<size_t>(i)];
        }
        std::string text = "r,g,b,X,Y,Z\r\n";
        for (const auto& m : KROLoopMeasureChart(KROVirtualPanelExample(), lut.get(), nodes)) {
            // The row carries the node's own codes, not the ones the table turns them into: the
            // white node 4912 is written as 4095,4095,4095 whatever the table holds there. That is
            // how a reading is matched to its node.
            const KroCodeStruct codes = KRONodeCodes(m.node);
            char line[160];
            // One factor on X, Y and Z changes the luminance and leaves the chromaticity as it
            // was, so a scaled chart differs from a good one in its luminance scale alone.
            std::snprintf(line, sizeof line, "%d,%d,%d,%.9f,%.9f,%.9f\r\n", codes.c0, codes.c1,
                          codes.c2, scale * m.xyz.c0, scale * m.xyz.c1, scale * m.xyz.c2);
            text += line;
        }
        KROTestWriteFile(path, text);
    }

    std::string Refine(const std::string& lut, const std::string& measured,
                       const std::string& out) {
        return "refine --golden " + examples_ + "/goldendata.csv --measure " + examples_ +
               "/copydata.csv --lut " + lut + " --measured " + measured + " --out " + out;
    }
};

// Two passes, the second given the first chart with its table: each
// summary names the measured figures before, the predicted ones after, the
// readings pooled and the deviation used; the panel shown through the
// refined tables verifies better than through the generated one.
TEST_F(KroRefineTool, TwoPassesOnTheExamplePanel) {
    const std::vector<int32_t> chart = KRORefineChartNodes();
    std::string out;
    double mean[3] = {0.0, 0.0, 0.0};
    std::string lut = dir_ + "/lut.csv";
    for (int32_t pass = 1; pass <= 2; ++pass) {
        const std::string measured = dir_ + "/chart" + std::to_string(pass) + ".csv";
        const std::string refined = dir_ + "/lut" + std::to_string(pass) + ".csv";
        WriteMeasuredChart(lut, chart, measured);
        // An earlier chart goes with the table it was read through: chart1.csv was measured
        // through lut.csv, not through lut1.csv, which is the table under refinement in pass 2.
        const std::string earlier =
            pass == 1 ? "" : " --earlier-measured " + dir_ + "/chart1.csv --earlier-lut " + dir_ +
                                 "/lut.csv";
        ASSERT_EQ(Kro(Refine(lut, measured, refined) + earlier, &out), 0) << out;
        // The readings are the 137 chart nodes plus the 104 patches of the measurement data: 137 +
        // 104 = 241 in pass 1, and 241 + 137 = 378 once the first chart is pooled.
        const std::string pooled = pass == 1 ? "; 241 readings (0 earlier charts), deviation "
                                             : "; 378 readings (1 earlier charts), deviation ";
        EXPECT_NE(out.find(pooled), std::string::npos) << out;
        // No --reading-deviation is passed in these runs, so the summary has to name the fit as
        // the source of its figure.
        EXPECT_NE(out.find("(from the fit's residual)"), std::string::npos) << out;
        double before = 0.0;
        double beforeMax = 0.0;
        double after = 0.0;
        double afterMax = 0.0;
        // The starred conversions for the node and the white figure are matched but not stored or
        // counted, so a full match returns 4, not 6.
        ASSERT_EQ(std::sscanf(out.c_str(),
                              "refine: 137 nodes measured: mean dE2000 %lf, max %lf (node %*d), "
                              "white %*f before; predicted after: mean %lf, max %lf",
                              &before, &beforeMax, &after, &afterMax),
                  4)
            << out;
        EXPECT_LT(after, before) << out;
        EXPECT_LE(afterMax, beforeMax) << out;
        for (const KroCodeStruct& c : KROTestReadTableFile(refined)) {
            ASSERT_TRUE(KROCodeInRange(c.c0) && KROCodeInRange(c.c1) && KROCodeInRange(c.c2));
        }
        // The next pass measures through, and refines, the table just written.
        lut = refined;
    }
    // Same order as mean: the generated table, then the tables after one and two passes. shown.csv
    // is overwritten on each turn, so each verify has to follow its own simulate.
    const std::string tables[3] = {dir_ + "/lut.csv", dir_ + "/lut1.csv", dir_ + "/lut2.csv"};
    for (int32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(Kro("simulate --panel example --lut " + tables[k] + " --out " + dir_ +
                      "/shown.csv"),
                  0);
        ASSERT_EQ(Kro("verify --golden " + examples_ + "/goldendata.csv --measured " + dir_ +
                          "/shown.csv --out " + dir_ + "/verify.html",
                      &out),
                  0)
            << out;
        ASSERT_EQ(std::sscanf(out.c_str(), "verify: mean dE2000 %lf", &mean[k]), 1) << out;
    }
    // The first pass must more than halve the mean over the nodes; the second only has to make it
    // no worse.
    EXPECT_LT(mean[1], 0.5 * mean[0]);
    EXPECT_LE(mean[2], mean[1]);
}

// The one-pass form: no --measured, the table refined from the 104 patches
// of the measurement set alone; the example panel shown through it verifies
// better than through the generated table in mean, max and white.
TEST_F(KroRefineTool, OnePassFromTheMeasurementSetAlone) {
    std::string out;
    ASSERT_EQ(Kro("refine --golden " + examples_ + "/goldendata.csv --measure " + examples_ +
                      "/copydata.csv --lut " + dir_ + "/lut.csv --out " + dir_ +
                      "/one.csv --json " + dir_ + "/one.json",
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("refine: no chart measured through the table: refined from the readings "
                       "of the measurement set and 0 earlier charts alone"),
              std::string::npos)
        << out;
    EXPECT_NE(KROTestReadIfAny(dir_ + "/one.json").find("\"measured\": null"), std::string::npos);
    double mean[2] = {0.0, 0.0};
    double max[2] = {0.0, 0.0};
    double white[2] = {0.0, 0.0};
    const std::string tables[2] = {dir_ + "/lut.csv", dir_ + "/one.csv"};
    for (int32_t k = 0; k < 2; ++k) {
        ASSERT_EQ(Kro("simulate --panel example --lut " + tables[k] + " --out " + dir_ +
                      "/shown.csv"),
                  0);
        ASSERT_EQ(Kro("verify --golden " + examples_ + "/goldendata.csv --measured " + dir_ +
                          "/shown.csv --out " + dir_ + "/verify.html",
                      &out),
                  0)
            << out;
        ASSERT_EQ(std::sscanf(out.c_str(), "verify: mean dE2000 %lf, max %lf (node %*d), white %lf",
                              &mean[k], &max[k], &white[k]),
                  3)
            << out;
    }
    EXPECT_LT(mean[1], 0.5 * mean[0]);
    EXPECT_LT(max[1], max[0]);
    EXPECT_LT(white[1], white[0]);
}

// kro patches --lut records the table's fingerprint in the chart's header;
// a measured chart that carries it is refined through that table and
// refused, nothing written, through another.
TEST_F(KroRefineTool, ChartsCarryTheFingerprintOfTheirTable) {
    const std::string lut = dir_ + "/lut.csv";
    ASSERT_EQ(Kro("patches --chart refine --lut " + lut + " --out " + dir_ + "/chart.ti1"), 0);
    const std::string ti1 = KROTestReadIfAny(dir_ + "/chart.ti1");
    const size_t at = ti1.find("KRO_TABLE_FINGERPRINT \"fnv1a64:");
    ASSERT_NE(at, std::string::npos) << ti1;
    const std::string line = ti1.substr(at, ti1.find('\n', at) - at);
    ASSERT_EQ(Kro("simulate --chart refine --panel example --lut " + lut + " --out " + dir_ +
                  "/measured.ti3"),
              0);
    std::string ti3 = KROTestReadIfAny(dir_ + "/measured.ti3");
    const size_t originator = ti3.find("ORIGINATOR");
    ASSERT_NE(originator, std::string::npos);
    ti3.insert(ti3.find('\n', originator) + 1, line + "\n");
    KROTestWriteFile(dir_ + "/carried.ti3", ti3);
    std::string out;
    ASSERT_EQ(Kro(Refine(lut, dir_ + "/carried.ti3", dir_ + "/lut1.csv"), &out), 0) << out;
    std::string err;
    EXPECT_NE(Kro(Refine(dir_ + "/lut1.csv", dir_ + "/carried.ti3", dir_ + "/lut2.csv"), nullptr,
                  &err),
              0);
    EXPECT_NE(err.find("the chart was not shown through --lut: it carries the fingerprint"),
              std::string::npos)
        << err;
    EXPECT_TRUE(KROTestReadIfAny(dir_ + "/lut2.csv").empty());
}

// What the tool refuses, writing nothing: a chart without white, a chart
// at another luminance scale, a chart read without the table or through the
// earlier one given with it, options that do not parse or pair, and an
// output that is an input or another output.
TEST_F(KroRefineTool, Refusals) {
    const std::string lut = dir_ + "/lut.csv";
    std::vector<int32_t> chart = KRORefineChartNodes();
    WriteMeasuredChart(lut, chart, dir_ + "/chart.csv");
    WriteMeasuredChart(lut, chart, dir_ + "/bright.csv", 1.12);
    WriteMeasuredChart(lut, chart, dir_ + "/dim.csv", 0.88);
    std::string identity;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct c = KRONodeCodes(i);
        identity += std::to_string(c.c0) + "," + std::to_string(c.c1) + "," +
                    std::to_string(c.c2) + "\r\n";
    }
    KROTestWriteFile(dir_ + "/identity.csv", identity);
    WriteMeasuredChart(dir_ + "/identity.csv", chart, dir_ + "/notable.csv");
    chart.pop_back();  // no white
    WriteMeasuredChart(lut, chart, dir_ + "/nowhite.csv");
    const std::string chartOk = dir_ + "/chart.csv";
    struct Case {
        std::string measured;
        std::string extra;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {dir_ + "/nowhite.csv", "", 1, "no white"},
        {dir_ + "/bright.csv", "", 1, "luminance is not M's"},
        {dir_ + "/dim.csv", "", 1, "luminance is not M's"},
        {dir_ + "/notable.csv", "", 1, "not measured through --lut"},
        {dir_ + "/notable.csv", " --earlier-measured " + chartOk + " --earlier-lut " + lut, 1,
         "not measured through --lut"},
        {chartOk, " --earlier-measured " + dir_ + "/notable.csv", 1, "go in pairs"},
        {chartOk, " --reading-deviation -1", 2, "--reading-deviation"},
        {chartOk, " --reading-deviation 0.1,x", 2, "--reading-deviation"},
        {chartOk, " --noise 0.02", 2, "unknown option --noise"},
        // Every output against every input and every other output, before
        // anything is written.
        {chartOk, " --json " + dir_ + "/s.txt --csv " + dir_ + "/s.txt", 1,
         "--csv " + dir_ + "/s.txt is the same file as --json " + dir_ + "/s.txt; nothing written"},
        {chartOk, " --csv " + dir_ + "/out.csv", 1, "is the same file as --out"},
        {chartOk, " --json " + chartOk, 1, "--json " + chartOk + " is the same file as --measured"},
        {chartOk,
         " --earlier-measured " + dir_ + "/notable.csv --earlier-lut " + lut + " --csv " + lut, 1,
         "is the same file as --lut"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(Kro(Refine(lut, c.measured, dir_ + "/out.csv") + c.extra, nullptr, &err),
                  c.status)
            << c.measured << c.extra;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.measured << c.extra << ": " << err;
        EXPECT_TRUE(KROTestReadIfAny(dir_ + "/out.csv").empty()) << c.measured << c.extra;
        EXPECT_TRUE(KROTestReadIfAny(dir_ + "/s.txt").empty()) << c.measured << c.extra;
        std::remove((dir_ + "/out.csv").c_str());
    }
    std::string out;
    EXPECT_EQ(Kro(Refine(lut, chartOk, dir_ + "/out.csv") + " --reading-deviation 0.3,0.01", &out),
              0);
    EXPECT_NE(out.find("deviation 0.3 % + 0.01 cd/m2 (given)"), std::string::npos) << out;
    EXPECT_EQ(Kro("refine --help", &out), 0);
    EXPECT_NE(out.find("--earlier-measured V1"), std::string::npos);
    EXPECT_NE(out.find("--reading-deviation PCT[,FLOOR]"), std::string::npos);
    EXPECT_NE(out.find("--measured V"), std::string::npos);
}

}  // namespace

#endif  // KRO_TOOL_COMMAND
