// The refinement of a finished table: the chart, the refusals, and the
// accuracy of the closed loop on every built-in virtual panel (one refine
// pass lowers the mean, the gray-axis mean and the maximum CIEDE2000 over
// all 4913 nodes; a second pass makes none of the figures worse).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "panel/kro_ideal_display.h"
#include "refine/kro_refine.h"
#include "refine/kro_refine_loop.h"
#include "report/kro_report.h"

namespace {

const KroRefineParamStruct kParams = {kKroDefaultTargetWhite, kKroRefineDefaultNoise};

TEST(KroRefineChart, SubLatticeAndGrayAxis) {
    const std::vector<int32_t> chart = KRORefineChartNodes();
    EXPECT_LE(chart.size(), 150u);
    EXPECT_EQ(chart.size(), 137u);
    EXPECT_TRUE(std::is_sorted(chart.begin(), chart.end()));
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        EXPECT_TRUE(std::binary_search(chart.begin(), chart.end(), k * kKroGrayStride)) << k;
    }
    for (int32_t a = 0; a <= 16; a += 4) {
        for (int32_t b = 0; b <= 16; b += 4) {
            for (int32_t c = 0; c <= 16; c += 4) {
                EXPECT_TRUE(std::binary_search(chart.begin(), chart.end(), KRONodeIndex(a, b, c)));
            }
        }
    }
}

class KroRefine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS";
        }
        panel_ = KROVirtualPanelExample();
        KROIdealGoldenSet(golden_.get());
        KROVirtualPanelMeasure(panel_, measure_.get());
        KROFillIdentityTable(lut_.get());
        const KroGenerationParamStruct generation = {kKroDefaultTargetWhite.x,
                                                     kKroDefaultTargetWhite.y, 1};
        ASSERT_EQ(KROGenerateCorrection(golden_.get(), measure_.get(), &generation, lut_.get(),
                                        nullptr),
                  1);
    }

    bool Refine(const std::vector<KroRefineMeasuredStruct>& measured, KroLutStruct* out,
                KroRefineSummaryStruct* summary, std::string* message) {
        return KRORefineTable(golden_.get(), measure_.get(), lut_.get(), measured, kParams, out,
                              summary, message);
    }

    KroVirtualPanelStruct panel_;
    std::unique_ptr<KroGoldenStruct> golden_ = std::make_unique<KroGoldenStruct>();
    std::unique_ptr<KroMeasureStruct> measure_ = std::make_unique<KroMeasureStruct>();
    std::unique_ptr<KroLutStruct> lut_ = std::make_unique<KroLutStruct>();
};

TEST_F(KroRefine, RefusesAChartWithoutWhiteAndLeavesTheTable) {
    std::vector<int32_t> chart = KRORefineChartNodes();
    chart.pop_back();  // node 4912
    const auto measured = KROLoopMeasureChart(panel_, lut_.get(), chart);
    auto out = std::make_unique<KroLutStruct>();
    out->node[7] = {1, 2, 3};
    KroRefineSummaryStruct summary;
    std::string message;
    EXPECT_FALSE(Refine(measured, out.get(), &summary, &message));
    EXPECT_NE(message.find("no white"), std::string::npos) << message;
    EXPECT_EQ(out->node[7].c0, 1);

    auto bad = KROLoopMeasureChart(panel_, lut_.get(), KRORefineChartNodes());
    bad.push_back({4913, {1.0, 1.0, 1.0}});
    EXPECT_FALSE(Refine(bad, out.get(), &summary, &message));
    EXPECT_NE(message.find("4913"), std::string::npos) << message;
}

// Measuring every chart node twice gives the same refinement as once;
// codes stay 12-bit; the result is the same from run to run.
TEST_F(KroRefine, RepeatsAveragedCodesInRangeDeterministic) {
    const auto once = KROLoopMeasureChart(panel_, lut_.get(), KRORefineChartNodes());
    std::vector<KroRefineMeasuredStruct> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    auto a = std::make_unique<KroLutStruct>();
    auto b = std::make_unique<KroLutStruct>();
    auto c = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct sa;
    KroRefineSummaryStruct sb;
    KroRefineSummaryStruct sc;
    std::string message;
    ASSERT_TRUE(Refine(once, a.get(), &sa, &message)) << message;
    ASSERT_TRUE(Refine(twice, b.get(), &sb, &message)) << message;
    ASSERT_TRUE(Refine(once, c.get(), &sc, &message)) << message;
    EXPECT_EQ(sa.measuredNodes, 137);
    EXPECT_EQ(sb.measuredNodes, 137);
    EXPECT_TRUE(sa.lattice);
    EXPECT_EQ(sa.latticeAxis, 5);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        ASSERT_EQ(a->node[i].c0, c->node[i].c0) << i;
        ASSERT_EQ(a->node[i].c1, c->node[i].c1) << i;
        ASSERT_EQ(a->node[i].c2, c->node[i].c2) << i;
        EXPECT_TRUE(KROCodeInRange(a->node[i].c0) && KROCodeInRange(a->node[i].c1) &&
                    KROCodeInRange(a->node[i].c2))
            << i;
        const int32_t d = std::abs(a->node[i].c0 - b->node[i].c0) +
                          std::abs(a->node[i].c1 - b->node[i].c1) +
                          std::abs(a->node[i].c2 - b->node[i].c2);
        EXPECT_LE(d, 3) << i;
    }
    // Black stays black; white has a channel at 4095.
    EXPECT_EQ(a->node[0].c0 + a->node[0].c1 + a->node[0].c2, 0);
    const KroCodeStruct w = a->node[kKroWhiteNode];
    EXPECT_TRUE(w.c0 == 4095 || w.c1 == 4095 || w.c2 == 4095);
    EXPECT_LT(sa.after.mean, sa.before.mean);
    EXPECT_EQ(sa.before.count, 137);
    const std::string line = KRORefineSummaryLine(sa);
    EXPECT_EQ(line.rfind("refine: 137 nodes measured: mean dE2000 ", 0), 0u) << line;
}

// A chart without a full sub-lattice: nodes near measured ones are carried
// from them, nodes far from every measured node keep their codes.
TEST_F(KroRefine, ScatteredChartMovesOnlySupportedNodes) {
    std::vector<int32_t> chart;
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        chart.push_back(k * kKroGrayStride);
    }
    const auto measured = KROLoopMeasureChart(panel_, lut_.get(), chart);
    auto out = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct summary;
    std::string message;
    ASSERT_TRUE(Refine(measured, out.get(), &summary, &message)) << message;
    EXPECT_FALSE(summary.lattice);
    EXPECT_GT(summary.keptNodes, 1000);
    const int32_t far = KRONodeIndex(16, 0, 0);
    EXPECT_EQ(out->node[far].c0, lut_->node[far].c0);
    EXPECT_EQ(out->node[far].c1, lut_->node[far].c1);
    EXPECT_EQ(out->node[far].c2, lut_->node[far].c2);
    const auto before = KROLoopFiguresOf(panel_, golden_.get(), lut_.get());
    const auto after = KROLoopFiguresOf(panel_, golden_.get(), out.get());
    EXPECT_LT(after.grayMean, before.grayMean);
}

// The accuracy check: two refine passes of the 137-node chart on every
// built-in panel.
TEST(KroRefineAccuracy, EveryVirtualPanel) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    for (int32_t p = 0; p < kKroVirtualPanelCount; ++p) {
        const char* name = kKroVirtualPanelNames[p];
        KroVirtualPanelStruct panel;
        ASSERT_TRUE(KROVirtualPanelByName(name, &panel));
        KroLoopResultStruct result;
        ASSERT_TRUE(KRORunRefineLoop(panel, 2, kParams, &result)) << name;
        ASSERT_EQ(result.figures.size(), 3u);
        const KroLoopFiguresStruct& f0 = result.figures[0];
        const KroLoopFiguresStruct& f1 = result.figures[1];
        const KroLoopFiguresStruct& f2 = result.figures[2];
        for (size_t k = 0; k < result.figures.size(); ++k) {
            const KroLoopFiguresStruct& f = result.figures[k];
            std::printf("%-12s pass %zu: mean %.4f, gray mean %.4f, white %.4f, max %.4f (node %d)\n",
                        name, k, f.mean, f.grayMean, f.white, f.max, f.maxNode);
        }
        // One pass lowers every figure the check names.
        EXPECT_LT(f1.mean, f0.mean) << name;
        EXPECT_LT(f1.grayMean, f0.grayMean) << name;
        EXPECT_LT(f1.max, f0.max) << name;
        // A second pass makes nothing worse.
        EXPECT_LE(f2.mean, f1.mean) << name;
        EXPECT_LE(f2.grayMean, f1.grayMean) << name;
        EXPECT_LE(f2.white, f1.white) << name;
        EXPECT_LE(f2.max, f1.max) << name;
        // What the loop reaches on these panels, with a margin.
        EXPECT_LE(f2.mean, 0.03) << name;
        EXPECT_LE(f2.grayMean, 0.06) << name;
        EXPECT_LE(f2.white, 0.2) << name;
        EXPECT_LE(f2.max, 1.0) << name;
    }
}

}  // namespace
