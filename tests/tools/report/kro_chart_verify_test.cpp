// Verification with a chart of any size: the golden colour between nodes,
// and the route of the bench on the virtual panel (kro simulate --chart,
// kro generate, kro verify) through the tool itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "engine/kro_correction.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_sets.h"
#include "interchange/kro_charts.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "panel/kro_ideal_display.h"
#include "report/kro_chart_verify.h"
#include "report/kro_report.h"
#include "test_data.h"

namespace {

KroTripleStruct XyzOf(const KroTripleStruct& xyy) {
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, xyy.c0, xyy.c1, xyy.c2);
    return xyz;
}

// On a display linear in its codes, the tetrahedral interpolation of the
// golden XYZ is the display's own colour at any codes; at a node's codes
// it is the node's golden entry itself.
TEST(KroChartVerify, GoldenColourBetweenNodes) {
    KroIdealDisplayStruct display;
    std::string message;
    ASSERT_TRUE(KROIdealDisplayFromText("p3", "gamma:1", "d65", &display, &message)) << message;
    auto golden = std::make_unique<KroGoldenStruct>();
    KROIdealDisplayGoldenSet(display, golden.get());
    const KroCodeStruct codes[] = {{1365, 0, 4095}, {1000, 2000, 3000}, {4000, 3900, 100},
                                   {4095, 4094, 1},  {1, 2, 3},          {3841, 3841, 3840}};
    for (const KroCodeStruct& c : codes) {
        SCOPED_TRACE(std::to_string(c.c0) + "," + std::to_string(c.c1) + "," + std::to_string(c.c2));
        const KroTripleStruct want = XyzOf(KROIdealDisplayXyy(display, c));
        const KroTripleStruct got = KROGoldenXyzAt(golden.get(), c);
        EXPECT_NEAR(got.c0, want.c0, 1e-12);
        EXPECT_NEAR(got.c1, want.c1, 1e-12);
        EXPECT_NEAR(got.c2, want.c2, 1e-12);
    }
    for (int32_t node : {0, 1, 307, 4095, 4912}) {
        const KroTripleStruct want = XyzOf(golden->node[node]);
        const KroTripleStruct got = KROGoldenXyzAt(golden.get(), KRONodeCodes(node));
        EXPECT_EQ(got.c0, want.c0);
        EXPECT_EQ(got.c1, want.c1);
        EXPECT_EQ(got.c2, want.c2);
    }
}

#if defined(KRO_TOOL_COMMAND)

class KroChartRoute : public KroToolTest {
protected:
    KroChartRoute() : KroToolTest("kro_chart_route") {}

    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS 2: no CGATS files, no kro verify";
        }
    }

    const std::string golden_ = std::string(KRO_TEST_DATA_DIR) + "/../../examples/goldendata.csv";
};

// "verify: N patches, mean dE2000 M, max X at (a, b, c), white W: ..." -> N, M, X, W.
void ParseChartSummary(const std::string& line, int* count, double* mean, double* max,
                       double* white) {
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "verify: %d patches, mean dE2000 %lf, max %lf at (%d, %d, %d), white %lf",
                          count, mean, max, &a, &b, &c, white),
              7)
        << line;
}

// The bench's route on the virtual panel: the measurement chart measured,
// a table generated from the instrument file, the verification chart
// measured uncorrected and through the table.
TEST_F(KroChartRoute, MeasureGenerateVerify) {
    std::string out;
    std::string err;
    ASSERT_EQ(Kro("simulate --chart measure --panel example --out " + File("measure.ti3")), 0);
    ASSERT_EQ(Kro("generate --golden " + golden_ + " --measure " + File("measure.ti3") + " --out " +
                      File("lut.csv"),
                  &out, &err),
              0)
        << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(Kro("simulate --chart verify --panel example --out " + File("before.ti3")), 0);
    ASSERT_EQ(Kro("simulate --chart verify --panel example --lut " + File("lut.csv") + " --out " +
                  File("after.ti3")),
              0);
    int count = 0;
    double meanBefore = 0, maxBefore = 0, whiteBefore = 0;
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("before.ti3") + " --out " +
                      File("before.html"),
                  &out),
              3);
    ParseChartSummary(out, &count, &meanBefore, &maxBefore, &whiteBefore);
    EXPECT_EQ(count, 101);
    EXPECT_NE(out.find(": fail (limits 1, 3, 1)\n"), std::string::npos) << out;
    double meanAfter = 0, maxAfter = 0, whiteAfter = 0;
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("after.ti3") + " --out " +
                      File("after.html"),
                  &out),
              0)
        << out;
    ParseChartSummary(out, &count, &meanAfter, &maxAfter, &whiteAfter);
    EXPECT_NE(out.find(": pass (limits 1, 3, 1)\n"), std::string::npos) << out;
    EXPECT_LT(meanAfter, meanBefore / 5);
    EXPECT_LT(maxAfter, maxBefore / 2);
    EXPECT_GT(whiteBefore, 2.0);
    EXPECT_LT(whiteAfter, 1.0);
    // The page: the verdict at the chart's limits, every patch in the table
    // worst first and in chart order.
    const std::string page = KROTestReadFile(File("after.html"));
    EXPECT_NE(page.find("class=\"badge v2\""), std::string::npos);
    EXPECT_NE(page.find("<p class=\"summary\">" + out.substr(0, out.size() - 1) + "</p>"),
              std::string::npos);
    EXPECT_NE(page.find("<h2>Every patch (101)"), std::string::npos);
    EXPECT_NE(page.find("<td>4095, 4095, 4095</td>", page.find("class=\"patches by-chart\"")),
              std::string::npos);

    // Each chart patch's difference is that of its node in the 4913-node
    // form (to the instrument file's six decimals).
    ASSERT_EQ(Kro("simulate --panel example --lut " + File("lut.csv") + " --out " + File("after.csv")),
              0);
    auto golden = std::make_unique<KroGoldenStruct>();
    const std::vector<KroTripleStruct> g = KROTestReadXyyFile(golden_);
    const std::vector<KroTripleStruct> m = KROTestReadXyyFile(File("after.csv"));
    ASSERT_EQ(g.size(), 4913u);
    ASSERT_EQ(m.size(), 4913u);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        golden->node[i] = g[static_cast<size_t>(i)];
    }
    KroVerifyFiguresStruct nodes;
    ASSERT_TRUE(KROVerifyFiguresOf(golden.get(), KROVerifyNodePatches(m.data()), true,
                                   kKroLimitsRecommended, kKroLimitsNominal, &nodes));
    std::vector<KroMeasuredPatchStruct> measured;
    KroInputErrorStruct error;
    ASSERT_TRUE(KROReadMeasuredChart(File("after.ti3"), KroLuminanceOptionsStruct(), &measured, &error))
        << KROInputErrorText(error);
    std::vector<KroFigurePatchStruct> patches;
    ASSERT_TRUE(KROChartVerifyPatchesOf(measured, File("after.ti3"), &patches, &error))
        << KROInputErrorText(error);
    KroVerifyFiguresStruct chart;
    ASSERT_TRUE(KROVerifyFiguresOf(golden.get(), patches, false, kKroLimitsRecommended,
                                   kKroLimitsRecommended, &chart));
    const std::vector<KroChartPatchStruct> layout = KROVerifyChart();
    ASSERT_EQ(chart.patches.size(), layout.size());
    for (size_t k = 0; k < layout.size(); ++k) {
        const KroCodeStruct& c = layout[k].codes;
        const int32_t node = KRONodeIndex(c.c0 == 4095 ? 16 : c.c0 / 256, c.c1 == 4095 ? 16 : c.c1 / 256,
                                          c.c2 == 4095 ? 16 : c.c2 / 256);
        EXPECT_EQ(chart.patches[k].node, node);
        EXPECT_NEAR(chart.patches[k].delta, nodes.patches[static_cast<size_t>(node)].delta, 2e-3)
            << "node " << node;
    }

    // Limits of one's own, in both forms.
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("after.ti3") + " --out " +
                      File("r.html") + " --criteria 0.01,0.1,0.01",
                  &out),
              3);
    EXPECT_NE(out.find(": fail (limits 0.01, 0.1, 0.01)\n"), std::string::npos) << out;
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("after.csv") + " --out " +
                      File("r.html") + " --criteria 0.5,2,0.5",
                  &out),
              0);
    EXPECT_NE(out.find("), white 0.302: pass (limits 0.5, 2, 0.5)\n"), std::string::npos) << out;
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("after.csv") + " --out " +
                      File("r.html") + " --criteria 1,-3,1",
                  nullptr, &err),
              2);
    EXPECT_EQ(err, "kro verify: --criteria: 1,-3,1: the limits must not be negative\n");
}

// The ideal target display shows the golden set: nothing to tell at the
// nodes. Between them (the measurement chart's codes) the golden XYZ is
// interpolated linearly in a cell of a gamma-2.2 display, which is off by
// up to 1.7 in the dark corner sets around gray 384 (less elsewhere): why
// the verification chart holds nodes only.
TEST_F(KroChartRoute, IdealDisplayAndCsvCharts) {
    std::string out;
    ASSERT_EQ(Kro("simulate --chart verify --panel ideal --out " + File("v.ti3")), 0);
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("v.ti3") + " --out " +
                      File("v.html"),
                  &out),
              0);
    int count = 0;
    double mean = 0, max = 0, white = 0;
    ParseChartSummary(out, &count, &mean, &max, &white);
    EXPECT_EQ(count, 101);
    EXPECT_LT(max, 1e-3);
    ASSERT_EQ(Kro("simulate --chart measure --panel ideal --out " + File("m.ti3")), 0);
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("m.ti3") + " --out " +
                      File("m.html"),
                  &out),
              0);
    ParseChartSummary(out, &count, &mean, &max, &white);
    EXPECT_EQ(count, 104);
    EXPECT_GT(max, 0.01);
    EXPECT_LT(max, 2.0);
    EXPECT_LT(mean, 0.25);

    // A CSV chart: codes and X,Y,Z; white is required.
    KROTestWriteFile(File("c.csv"), "r,g,b,X,Y,Z\n4095,4095,4095,95.05,100,108.9\n"
                                    "2048,2048,2048,20.5,21.6,23.5\n");
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("c.csv") + " --out " +
                      File("c.html"),
                  &out),
              3);
    ParseChartSummary(out, &count, &mean, &max, &white);
    EXPECT_EQ(count, 2);
    std::string err;
    KROTestWriteFile(File("nowhite.csv"), "r,g,b,x,y,Y\n2048,2048,2048,0.3,0.31,21.6\n");
    EXPECT_EQ(Kro("verify --golden " + golden_ + " --measured " + File("nowhite.csv") + " --out " +
                      File("n.html"),
                  nullptr, &err),
              1);
    EXPECT_EQ(err, "kro verify: " + File("nowhite.csv") +
                       ": no white patch (codes 4095, 4095, 4095): the luminances are scaled to "
                       "the measured white\n");
    EXPECT_NE(std::system(("test -e " + File("n.html")).c_str()), 0);
    EXPECT_EQ(Kro("simulate --chart all --panel ideal --out " + File("x.ti3"), nullptr, &err), 2);
    EXPECT_EQ(err, "kro simulate: --chart: 'all' is no chart (measure, verify or refine)\n");
}

#endif  // KRO_TOOL_COMMAND

}  // namespace
