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
#include "refine/kro_refine_loop.h"
#include "report/kro_report.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

class KroRefineTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS";
        }
        examples_ = std::string(KRO_TEST_DATA_DIR) + "/../../examples";
        ASSERT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                      examples_ + "/copydata.csv --out " + dir_ + "/lut.csv"),
                  0);
    }

    int Kro(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
        return KROTestRunKro(dir_, args, out, err);
    }

    // The chart's nodes shown on the example panel through `lut`, as a CSV
    // file with a header row (node codes, absolute XYZ).
    void WriteMeasuredChart(const std::string& lutPath, const std::vector<int32_t>& nodes,
                            const std::string& path) {
        const auto table = KROTestReadTableFile(lutPath);
        ASSERT_EQ(table.size(), 4913u);
        auto lut = std::make_unique<KroLutStruct>();
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            lut->node[i] = table[static_cast<size_t>(i)];
        }
        std::string text = "r,g,b,X,Y,Z\r\n";
        for (const auto& m : KROLoopMeasureChart(KROVirtualPanelExample(), lut.get(), nodes)) {
            const KroCodeStruct codes = KRONodeCodes(m.node);
            char line[160];
            std::snprintf(line, sizeof line, "%d,%d,%d,%.9f,%.9f,%.9f\r\n", codes.c0, codes.c1,
                          codes.c2, m.xyz.c0, m.xyz.c1, m.xyz.c2);
            text += line;
        }
        KROTestWriteFile(path, text);
    }

    std::string Refine(const std::string& lut, const std::string& measured,
                       const std::string& out) {
        return "refine --golden " + examples_ + "/goldendata.csv --measure " + examples_ +
               "/copydata.csv --lut " + lut + " --measured " + measured + " --out " + out;
    }

    const KroTempDir tmp_{"kro_refine_tool"};
    const std::string dir_ = tmp_.path();
    std::string examples_;
};

// Two passes: each summary names the measured figures before and the
// predicted ones after; the panel shown through the refined tables verifies
// better than through the generated one.
TEST_F(KroRefineTool, TwoPassesOnTheExamplePanel) {
    const std::vector<int32_t> chart = KRORefineChartNodes();
    std::string out;
    double mean[3] = {0.0, 0.0, 0.0};
    std::string lut = dir_ + "/lut.csv";
    for (int32_t pass = 1; pass <= 2; ++pass) {
        const std::string measured = dir_ + "/chart" + std::to_string(pass) + ".csv";
        const std::string refined = dir_ + "/lut" + std::to_string(pass) + ".csv";
        WriteMeasuredChart(lut, chart, measured);
        ASSERT_EQ(Kro(Refine(lut, measured, refined), &out), 0) << out;
        double before = 0.0;
        double beforeMax = 0.0;
        double after = 0.0;
        double afterMax = 0.0;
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
        lut = refined;
    }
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
    EXPECT_LT(mean[1], 0.5 * mean[0]);
    EXPECT_LE(mean[2], mean[1]);
}

TEST_F(KroRefineTool, Refusals) {
    std::vector<int32_t> chart = KRORefineChartNodes();
    chart.pop_back();  // no white
    WriteMeasuredChart(dir_ + "/lut.csv", chart, dir_ + "/nowhite.csv");
    std::string err;
    EXPECT_EQ(Kro(Refine(dir_ + "/lut.csv", dir_ + "/nowhite.csv", dir_ + "/out.csv"), nullptr,
                  &err),
              1);
    EXPECT_NE(err.find("no white"), std::string::npos) << err;
    EXPECT_EQ(KROTestReadIfAny(dir_ + "/out.csv"), "");
    EXPECT_EQ(Kro(Refine(dir_ + "/lut.csv", dir_ + "/nowhite.csv", dir_ + "/out.csv") +
                      " --noise -1",
                  nullptr, &err),
              2);
    EXPECT_NE(err.find("--noise"), std::string::npos) << err;
    std::string out;
    EXPECT_EQ(Kro("refine --help", &out), 0);
    EXPECT_NE(out.find("residual"), std::string::npos);
    EXPECT_NE(out.find("--measured V"), std::string::npos);
}

}  // namespace

#endif  // KRO_TOOL_COMMAND
