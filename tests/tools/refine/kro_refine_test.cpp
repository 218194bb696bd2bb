// The refinement of a finished table: the chart, the refusals, and the
// accuracy of the closed loop on every built-in virtual panel (one refine
// pass lowers the mean, the gray-axis mean and the maximum CIEDE2000 over
// all 4913 nodes; a second pass makes none of the figures worse).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "panel/kro_ideal_display.h"
#include "refine/kro_refine.h"
#include "refine/kro_refine_chart.h"
#include "refine/kro_refine_stages.h"
#include "panel/kro_refine_loop.h"
#include "colour/kro_lcms.h"
#include "colour/kro_figures.h"
#include "panel/kro_virtual_panel.h"
#include "panel/kro_instrument.h"
#include "inputs/kro_real_colours.h"

namespace {

const KroRefineParamStruct kParams = {kKroDefaultTargetWhite, false, kKroDefaultReadingDeviation};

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
        ASSERT_EQ(
            KROGenerateCorrection(golden_.get(), measure_.get(), &generation, lut_.get(), nullptr),
            1);
    }

    bool Refine(const std::vector<KroRefineMeasuredStruct>& measured, KroLutStruct* out,
                KroRefineSummaryStruct* summary, std::string* message) {
        return KRORefineTable(golden_.get(), measure_.get(), lut_.get(), measured, {}, kParams, out,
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

    // A deviation given as 0 (or negative, or not a number) would weigh no
    // reading: refused, not an unchanged table reported as refined.
    const auto good = KROLoopMeasureChart(panel_, lut_.get(), KRORefineChartNodes());
    const KroReadingDeviationStruct deviations[] = {
        {0.0, 0.0, kKroDeviationGiven},
        {-0.001, 0.003, kKroDeviationGiven},
        {0.001, std::nan(""), kKroDeviationGiven},
    };
    for (const KroReadingDeviationStruct& d : deviations) {
        const KroRefineParamStruct params = {kKroDefaultTargetWhite, true, d};
        EXPECT_FALSE(KRORefineTable(golden_.get(), measure_.get(), lut_.get(), good, {}, params,
                                    out.get(), &summary, &message))
            << d.relative << " " << d.floor;
        EXPECT_NE(message.find("reading deviation"), std::string::npos) << message;
        EXPECT_EQ(out->node[7].c0, 1);
    }
}

// A chart that cannot have been read through the table, or not at M's
// luminance scale, is refused and nothing is refined: read at other scales
// (x 1.12, x 0.88, a random gain per reading), at the nodes' own codes (no
// table loaded) and through an earlier table given with it.
TEST_F(KroRefine, RefusesAChartNotReadThroughTheTable) {
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    auto older = std::make_unique<KroLutStruct>(*lut_);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        older->node[i] = {std::max(0, lut_->node[i].c0 - 300), lut_->node[i].c1,
                          std::min(kKroCodeMax, lut_->node[i].c2 + 300)};
    }
    struct Case {
        const char* what;
        const KroLutStruct* shown;  // the table the chart was read through
        double scale;               // of every reading; 0: a random gain per reading
        bool earlier;               // `older` given as an earlier chart's table
        const char* message;
    };
    const Case cases[] = {
        {"x 1.12", lut_.get(), 1.12, false, "luminance"},
        {"x 0.88", lut_.get(), 0.88, false, "luminance"},
        {"random gain", lut_.get(), 0.0, false, "luminance"},
        {"no table", identity.get(), 1.0, false, "not measured through --lut"},
        {"earlier table", older.get(), 1.0, true, "earlier table 1"},
        {"read through lut", lut_.get(), 1.0, true, nullptr},
    };
    const std::vector<int32_t> chart = KRORefineChartNodes();
    for (const Case& c : cases) {
        auto measured = KROLoopMeasureChart(panel_, c.shown, chart);
        uint64_t state = 12345;
        for (KroRefineMeasuredStruct& m : measured) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const double gain =
                c.scale > 0.0 ? c.scale
                              : 0.6 + 0.8 * static_cast<double>(state >> 11) / 9007199254740992.0;
            m.xyz = {m.xyz.c0 * gain, m.xyz.c1 * gain, m.xyz.c2 * gain};
        }
        std::vector<KroRefineChartStruct> earlier;
        if (c.earlier) {
            earlier.push_back({*older, KROLoopMeasureChart(panel_, older.get(), chart)});
        }
        auto out = std::make_unique<KroLutStruct>();
        out->node[7] = {1, 2, 3};
        KroRefineSummaryStruct summary;
        std::string message;
        const bool ok = KRORefineTable(golden_.get(), measure_.get(), lut_.get(), measured, earlier,
                                       kParams, out.get(), &summary, &message);
        if (c.message == nullptr) {
            EXPECT_TRUE(ok) << c.what << ": " << message;
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_TRUE(KROSameCodes(out->node[7], {1, 2, 3})) << c.what;
    }
}

// Never worse, under instrument noise (every reading, the 104 patches
// included): each table is predicted no worse than the one given on the
// fitted model, the tables after one and two passes are no worse on the
// panel than the first (mean, max), and the second pass is no worse than
// the first (mean + 0.01, max + 0.2, white + 0.05).
TEST_F(KroRefine, NeverWorseThanTheTableGiven) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        KroLoopResultStruct loop;
        ASSERT_TRUE(
            KRORunRefineLoop(panel_, 2, kParams, KroInstrumentStruct{0.003, 0.01, seed}, &loop))
            << loop.message;
        const KroSummaryStruct& f0 = loop.figures[0];
        for (size_t k = 1; k < loop.figures.size(); ++k) {
            const KroRefineSummaryStruct& s = loop.summaries[k - 1];
            EXPECT_LE(s.refined.mean, s.given.mean) << seed << " " << KRORefineSummaryLine(s);
            EXPECT_LE(s.refined.max, s.given.max) << seed << " " << KRORefineSummaryLine(s);
            EXPECT_EQ(s.deviation.source, kKroDeviationFromReadings) << seed;  // the repeats
            EXPECT_LE(loop.figures[k].mean, f0.mean) << seed;
            EXPECT_LE(loop.figures[k].max, f0.max) << seed;
        }
        const KroSummaryStruct& f1 = loop.figures[1];
        const KroSummaryStruct& f2 = loop.figures[2];
        EXPECT_LE(f2.mean, f1.mean + 0.01) << seed;
        EXPECT_LE(f2.max, f1.max + 0.2) << seed;
        EXPECT_LE(f2.white, f1.white + 0.05) << seed;
    }
}

// A table already within the noise: two passes from exact readings bring
// the example panel to a mean near 0.01; one chart read through that table
// (a good colorimeter's noise, 0.1 %, 0.003 cd/m2, and a fast one's, 0.3 %,
// 0.01 cd/m2) and refined alone moves only the nodes whose predicted
// improvement exceeds their uncertainty, so the table stays within the
// noise: over three runs the mean rises by a few thousandths at most (every
// node moved by its Wiener share took on the model's error, 0.009 -> 0.015
// and 0.026), and no run raises the maximum; at 0.1 % each run is within a
// pass's tolerance (mean + 0.01, white + 0.05).
TEST_F(KroRefine, NearPerfectTableStaysWithinTheNoiseOfOneChart) {
    const std::vector<int32_t> chart = KRORefineChartRowNodes();
    std::vector<KroRefineChartStruct> earlier;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const auto measured = KROLoopMeasureChart(panel_, lut_.get(), chart);
        auto refined = std::make_unique<KroLutStruct>();
        KroRefineSummaryStruct summary;
        std::string message;
        ASSERT_TRUE(KRORefineTable(golden_.get(), measure_.get(), lut_.get(), measured, earlier,
                                   kParams, refined.get(), &summary, &message))
            << message;
        earlier.push_back({*lut_, measured});
        lut_ = std::move(refined);
    }
    const KroSummaryStruct given = KROLoopFiguresOf(panel_, golden_.get(), lut_.get());
    ASSERT_LE(given.mean, 0.012);
    struct Level {
        double sigma;
        double floor;
        double meanOfRuns;  // the runs' mean at most this above the given one
        bool eachRun;       // each run within mean + 0.01, white + 0.05
    };
    const Level levels[] = {{0.001, 0.003, 0.005, true}, {0.003, 0.01, 0.01, false}};
    for (const Level& level : levels) {
        SCOPED_TRACE(level.sigma);
        double mean = 0.0;
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            KroInstrumentReader reader(KroInstrumentStruct{level.sigma, level.floor, seed});
            const auto measured = KROLoopReadChart(panel_, lut_.get(), chart, &reader);
            auto out = std::make_unique<KroLutStruct>();
            KroRefineSummaryStruct summary;
            std::string message;
            ASSERT_TRUE(Refine(measured, out.get(), &summary, &message)) << message;
            const KroSummaryStruct f = KROLoopFiguresOf(panel_, golden_.get(), out.get());
            mean += f.mean / 3.0;
            EXPECT_LE(f.max, given.max) << seed;
            EXPECT_GT(summary.keptNodes, kKroNodeCount / 2) << seed;
            if (level.eachRun) {
                EXPECT_LE(f.mean, given.mean + 0.01)
                    << seed << " " << KRORefineSummaryLine(summary);
                EXPECT_LE(f.white, given.white + 0.05) << seed;
            }
        }
        EXPECT_LE(mean, given.mean + level.meanOfRuns);
    }
}

// Pooling: a chart read twice through the table is the same as the chart
// read once and an earlier chart of the same readings through the same
// table; codes stay 12-bit; the result is the same from run to run.
TEST_F(KroRefine, PooledReadingsCodesInRangeDeterministic) {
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
    const std::vector<KroRefineChartStruct> earlier = {{*lut_, once}};
    ASSERT_TRUE(KRORefineTable(golden_.get(), measure_.get(), lut_.get(), once, earlier, kParams,
                               a.get(), &sa, &message))
        << message;
    ASSERT_TRUE(Refine(twice, b.get(), &sb, &message)) << message;
    ASSERT_TRUE(KRORefineTable(golden_.get(), measure_.get(), lut_.get(), once, earlier, kParams,
                               c.get(), &sc, &message))
        << message;
    EXPECT_EQ(sa.measuredNodes, 137);
    EXPECT_EQ(sb.measuredNodes, 137);
    EXPECT_EQ(sa.readings, sb.readings);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        ASSERT_TRUE(KROSameCodes(a->node[i], b->node[i])) << i;
        ASSERT_TRUE(KROSameCodes(a->node[i], c->node[i])) << i;
        EXPECT_TRUE(KROCodeInRange(a->node[i].c0) && KROCodeInRange(a->node[i].c1) &&
                    KROCodeInRange(a->node[i].c2))
            << i;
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

// Every node's CIEDE2000 on the panel through `lut`, as KROLoopFiguresOf
// computes them.
std::vector<double> NodeDeltas(const KroVirtualPanelStruct& panel, const KroGoldenStruct* golden,
                               const KroLutStruct* lut) {
    std::vector<KroFigurePatchStruct> nodes(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        nodes[i] = {KRONodeCodes(i), i, {0.0, 0.0, 0.0}, KROVirtualPanelXyy(panel, lut->node[i]),
                    std::nan("")};
    }
    const double shownWhiteY = nodes[kKroWhiteNode].shownXyy.c2;
    KROSetGoldenTargets(golden, shownWhiteY, &nodes);
    const KroTripleStruct& white = golden->node[kKroWhiteNode];
    KROFiguresOf(&nodes, KROXyzOfXyy({white.c0, white.c1, shownWhiteY}));
    std::vector<double> deltas;
    for (const KroFigurePatchStruct& node : nodes) {
        deltas.push_back(node.delta);
    }
    return deltas;
}

// A chart without a full sub-lattice (the gray axis alone): a node moves
// only where the readings (the chart and the 104 patches) support its move,
// so every node moved comes closer to its target on the panel itself and
// none goes further; the others, black and the nodes not predicted better,
// keep the table's codes, and the gray axis the chart reads improves.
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
    const std::vector<double> before = NodeDeltas(panel_, golden_.get(), lut_.get());
    const std::vector<double> after = NodeDeltas(panel_, golden_.get(), out.get());
    int32_t moved = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (KROSameCodes(out->node[i], lut_->node[i])) {
            continue;
        }
        ++moved;
        EXPECT_LE(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)])
            << "node " << i << " moved without support";
    }
    EXPECT_TRUE(KROSameCodes(out->node[0], lut_->node[0]));
    EXPECT_EQ(moved, summary.movedNodes);
    EXPECT_GT(summary.keptNodes, 0);
    EXPECT_LE(moved, kKroNodeCount - 1 - summary.keptNodes);
    EXPECT_LT(KROLoopFiguresOf(panel_, golden_.get(), out.get()).grayMean,
              KROLoopFiguresOf(panel_, golden_.get(), lut_.get()).grayMean);
}

// The accuracy check: two refine passes of the 137-node chart on every
// built-in panel the refinement's model describes (the others are the
// accuracy benchmark's).
TEST(KroRefineAccuracy, EveryVirtualPanel) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    for (int32_t p = 0; p < kKroVirtualPanelCount; ++p) {
        const char* name = kKroVirtualPanelNames[p];
        if (!kKroVirtualPanelRows[p].inModel) {
            continue;
        }
        KroVirtualPanelStruct panel;
        ASSERT_TRUE(KROVirtualPanelByName(name, &panel));
        KroLoopResultStruct result;
        ASSERT_TRUE(KRORunRefineLoop(panel, 2, kParams, KroInstrumentStruct{0.0, 0.0, 1}, &result))
            << name;
        ASSERT_EQ(result.figures.size(), 3u);
        const KroSummaryStruct& f0 = result.figures[0];
        const KroSummaryStruct& f1 = result.figures[1];
        const KroSummaryStruct& f2 = result.figures[2];
        for (size_t k = 0; k < result.figures.size(); ++k) {
            const KroSummaryStruct& f = result.figures[k];
            std::printf("%-12s pass %zu: mean %.4f, gray mean %.4f, white %.4f, max %.4f (node %d)\n",
                        name, k, f.mean, f.grayMean, f.white, f.max, f.maxNode);
        }
        // One pass lowers every figure the check names.
        EXPECT_LT(f1.mean, f0.mean) << name;
        EXPECT_LT(f1.grayMean, f0.grayMean) << name;
        EXPECT_LT(f1.max, f0.max) << name;
        // A second pass makes nothing worse (the mean within a thousandth:
        // the fit refitted to twice the readings moves a few nodes by a code).
        EXPECT_LE(f2.mean, f1.mean + 0.001) << name;
        EXPECT_LE(f2.grayMean, f1.grayMean + 0.001) << name;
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

namespace {

// A wide-gamut panel's red (the P3 red, x + y = 1: Z = 0) read a hair below
// 0 in Z is set onto the edge of the real colours as generate and verify
// read it: the table refined from it is the one refined from Z = 0, the
// summary counts it; a Z further below 0 is refused, naming the node.
TEST_F(KroRefine, WideGamutReadingsOntoTheEdgeAsGenerateReadsThem) {
    panel_.primary[0] = {0.680, 0.320};
    KROVirtualPanelMeasure(panel_, measure_.get());
    const KroGenerationParamStruct generation = {kKroDefaultTargetWhite.x,
                                                 kKroDefaultTargetWhite.y, 1};
    ASSERT_EQ(
        KROGenerateCorrection(golden_.get(), measure_.get(), &generation, lut_.get(), nullptr), 1);
    const std::vector<int32_t> chart = KRORefineChartNodes();
    auto atZero = KROLoopMeasureChart(panel_, lut_.get(), chart);
    const double whiteY = measure_->patch[kKroPatchWhite].c2;
    auto hair = atZero;
    int32_t reds = 0;
    for (size_t k = 0; k < hair.size(); ++k) {
        // The red corners of the chart's lattice: one channel driven.
        const int32_t node = hair[k].node;
        const KroCodeStruct c = KRONodeCodes(node);
        if (c.c0 > 0 && c.c1 == 0 && c.c2 == 0) {
            atZero[k].xyz.c2 = 0.0;
            hair[k].xyz.c2 = -0.5 * kKroEdgeTolerance * whiteY;
            ++reds;
        }
    }
    ASSERT_GT(reds, 0);
    auto fromZero = std::make_unique<KroLutStruct>();
    auto fromHair = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct zero;
    KroRefineSummaryStruct edge;
    std::string message;
    ASSERT_TRUE(Refine(atZero, fromZero.get(), &zero, &message)) << message;
    ASSERT_TRUE(Refine(hair, fromHair.get(), &edge, &message)) << message;
    EXPECT_EQ(zero.edgeReadings, 0);
    EXPECT_EQ(edge.edgeReadings, reds);
    EXPECT_NE(KRORefineSummaryLine(edge).find("just outside the real colours set onto their edge"),
              std::string::npos);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        ASSERT_TRUE(KROSameCodes(fromZero->node[i], fromHair->node[i])) << i;
    }
    auto far = hair;
    for (KroRefineMeasuredStruct& m : far) {
        if (m.xyz.c2 < 0.0) {
            m.xyz.c2 = -10.0 * kKroEdgeTolerance * whiteY;
        }
    }
    EXPECT_FALSE(Refine(far, fromHair.get(), &edge, &message));
    EXPECT_NE(message.find("Z "), std::string::npos) << message;
    EXPECT_NE(message.find("edge of the real colours"), std::string::npos) << message;
}

}  // namespace

namespace {

// The one-pass table: the first table refined from the 104 patches alone
// (no chart) beats it on every built-in panel the model describes, exact
// and through a good colorimeter: mean halved, max lower, white no worse
// (a white read once is as noisy in both tables); on the panels outside the
// model it is no worse in mean, max and white.
TEST(KroRefineOnePass, BeatsTheFirstTableOnEveryPanel) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    const KroInstrumentStruct instruments[] = {{0.0, 0.0, 1}, kKroInstrumentGood};
    for (int32_t p = 0; p < kKroVirtualPanelCount; ++p) {
        for (const KroInstrumentStruct& instrument : instruments) {
            const char* name = kKroVirtualPanelNames[p];
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(instrument.sigma));
            KroVirtualPanelStruct panel;
            ASSERT_TRUE(KROVirtualPanelByName(name, &panel));
            KroLoopResultStruct result;
            const KroLoopOptionsStruct options = {kKroBenchStill, true};
            ASSERT_TRUE(KRORunRefineLoopOn(panel, 0, kParams, instrument, options, &result))
                << result.message;
            ASSERT_TRUE(result.onePassRan) << result.onePassMessage;
            const KroSummaryStruct& first = result.figures[0];
            const KroSummaryStruct& one = result.onePass;
            EXPECT_EQ(result.onePassSummary.measuredNodes, 0);
            EXPECT_EQ(result.onePassSummary.readings, kKroPatchCount);
            if (!kKroVirtualPanelRows[p].inModel) {
                EXPECT_LE(one.mean, first.mean + 0.01);
                EXPECT_LE(one.max, first.max + 0.01);
                EXPECT_LE(one.white, first.white + 0.01);
                continue;
            }
            EXPECT_LT(one.mean, 0.5 * first.mean);
            EXPECT_LT(one.max, first.max);
            EXPECT_LE(one.white, first.white + 1e-9);
            if (instrument.sigma == 0.0) {
                EXPECT_LT(one.white, first.white);
            }
        }
    }
}

}  // namespace

namespace {

// What was measured outranks the model. A table T1 that moved one chart node
// away from T0's codes (the chart through T1 reads it worse than the chart
// through T0 did) is refined with T0's codes back at that node; a table
// whose whole chart measures worse than the chart through the table before
// falls back to that table node by node, and the summary says what was
// predicted and measured.
TEST_F(KroRefine, AMoveALaterChartMeasuredWorseIsUndone) {
    const std::vector<int32_t> chart = KRORefineChartNodes();
    const int32_t moved = KRONodeIndex(8, 4, 12);
    ASSERT_TRUE(std::binary_search(chart.begin(), chart.end(), moved));
    // T1: the pass refined from the chart through T0, one node of it then
    // moved off (by less than T0's worst node is off).
    const std::vector<KroRefineChartStruct> earlier = {
        {*lut_, KROLoopMeasureChart(panel_, lut_.get(), chart)}};
    auto t1 = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct summary;
    std::string message;
    ASSERT_TRUE(Refine(earlier[0].measured, t1.get(), &summary, &message)) << message;
    t1->node[moved].c0 = std::min(kKroCodeMax, t1->node[moved].c0 + 60);
    const auto measured = KROLoopMeasureChart(panel_, t1.get(), chart);
    auto out = std::make_unique<KroLutStruct>();
    ASSERT_TRUE(KRORefineTable(golden_.get(), measure_.get(), t1.get(), measured, earlier, kParams,
                               out.get(), &summary, &message))
        << message;
    EXPECT_TRUE(KROSameCodes(out->node[moved], lut_->node[moved]));
    EXPECT_GE(summary.undoneNodes, 1);
    EXPECT_FALSE(summary.fellBack);
    EXPECT_NE(KRORefineSummaryLine(summary).find("set back to the codes an earlier chart measured"),
              std::string::npos);

    // Every node of the table moved: the chart measures worse throughout.
    auto t2 = std::make_unique<KroLutStruct>(*lut_);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        t2->node[i].c1 = std::max(0, t2->node[i].c1 - 120);
    }
    const auto worse = KROLoopMeasureChart(panel_, t2.get(), chart);
    ASSERT_TRUE(KRORefineTable(golden_.get(), measure_.get(), t2.get(), worse, earlier, kParams,
                               out.get(), &summary, &message))
        << message;
    EXPECT_TRUE(summary.fellBack);
    EXPECT_GT(summary.measuredMean, summary.measuredBeforeMean);
    const std::string line = KRORefineSummaryLine(summary);
    EXPECT_NE(line.find("through the table before: the model does not describe this panel"),
              std::string::npos)
        << line;
    int32_t fromT2 = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const bool chartNode = std::binary_search(chart.begin(), chart.end(), i);
        EXPECT_TRUE(KROSameCodes(out->node[i], lut_->node[i]) ||
                    (chartNode && KROSameCodes(out->node[i], t2->node[i])))
            << i;
        fromT2 += KROSameCodes(out->node[i], lut_->node[i]) ? 0 : 1;
    }
    EXPECT_LT(fromT2, static_cast<int32_t>(chart.size()) / 2);
    const auto before = KROLoopFiguresOf(panel_, golden_.get(), lut_.get());
    const auto after = KROLoopFiguresOf(panel_, golden_.get(), out.get());
    const auto through = KROLoopFiguresOf(panel_, golden_.get(), t2.get());
    EXPECT_LE(after.mean, before.mean + 0.01);
    EXPECT_LT(after.mean, through.mean);
}

}  // namespace

namespace {

// The bench as it is: the second pass's chart read with the panel 2.5 %
// brighter (warmed up since M), or drifting by 2.5 % from its first reading
// to its last, or with one white repeat 5 % off, gives the table the still
// bench gives, within what a pass moves; the summary names what it removed.
TEST_F(KroRefine, AStillBenchAndAFittedChangeGiveTheSameTable) {
    const std::vector<int32_t> rows = KRORefineChartRowNodes();
    KroInstrumentReader reader(kKroInstrumentGood);
    const std::vector<KroRefineChartStruct> earlier = {
        {*lut_, KROLoopReadChart(panel_, lut_.get(), rows, &reader)}};
    auto t1 = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct summary;
    std::string message;
    ASSERT_TRUE(Refine(earlier[0].measured, t1.get(), &summary, &message)) << message;
    const auto still = KROLoopReadChart(panel_, t1.get(), rows, &reader);
    auto refine = [&](const std::vector<KroRefineMeasuredStruct>& chart, KroLutStruct* out,
                      KroRefineSummaryStruct* s) {
        std::string m;
        EXPECT_TRUE(KRORefineTable(golden_.get(), measure_.get(), t1.get(), chart, earlier,
                                   kParams, out, s, &m))
            << m;
    };
    auto fromStill = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct stillSummary;
    refine(still, fromStill.get(), &stillSummary);
    const auto stillFigures = KROLoopFiguresOf(panel_, golden_.get(), fromStill.get());
    EXPECT_EQ(stillSummary.luminanceFactor, 1.0);
    EXPECT_EQ(stillSummary.outliers, 0);

    struct Case {
        const char* name;
        double warm;   // every reading times 1 + warm
        double drift;  // reading k of n times 1 + drift k / (n - 1)
        bool outlier;  // one white repeat 5 % bright
    };
    const Case cases[] = {
        {"warmed up 2.5 %", 0.025, 0.0, false},
        {"drifting 2.5 % over the chart", 0.0, 0.025, false},
        {"one white repeat 5 % off", 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = still;
        bool outlierSet = false;
        for (size_t k = 0; k < chart.size(); ++k) {
            const double f = (1.0 + c.warm) *
                             (1.0 + c.drift * static_cast<double>(k) /
                                        static_cast<double>(chart.size() - 1));
            KroTripleStruct& v = chart[k].xyz;
            v = {v.c0 * f, v.c1 * f, v.c2 * f};
            if (c.outlier && !outlierSet && chart[k].node == kKroWhiteNode && k > 0) {
                v = {v.c0 * 1.05, v.c1 * 1.05, v.c2 * 1.05};
                outlierSet = true;
            }
        }
        auto out = std::make_unique<KroLutStruct>();
        KroRefineSummaryStruct s;
        refine(chart, out.get(), &s);
        const auto f = KROLoopFiguresOf(panel_, golden_.get(), out.get());
        EXPECT_NEAR(f.mean, stillFigures.mean, 0.005);
        EXPECT_NEAR(f.white, stillFigures.white, 0.02);
        EXPECT_LE(f.max, stillFigures.max + 0.1);
        const std::string line = KRORefineSummaryLine(s);
        if (c.warm != 0.0) {
            EXPECT_NEAR(s.luminanceFactor, 1.0 + c.warm, 0.003) << line;
        }
        if (c.drift != 0.0) {
            EXPECT_NEAR(s.drift, c.drift, 0.005) << line;
        }
        if (c.outlier) {
            EXPECT_EQ(s.outliers, 1) << line;
            EXPECT_NE(line.find("an outlier, left out"), std::string::npos) << line;
            EXPECT_NEAR(s.deviation.relative, stillSummary.deviation.relative,
                        0.3 * stillSummary.deviation.relative);
        }
    }
}

}  // namespace

namespace {

// Charts that do not belong are refused, nothing written: another panel's
// chart with its luminance set to this panel's white, and a second pass's
// chart measured through the table before instead of the one given (both
// through a good colorimeter).
TEST_F(KroRefine, ChartsThatDoNotBelongAreRefused) {
    const std::vector<int32_t> rows = KRORefineChartRowNodes();
    KroInstrumentReader reader(kKroInstrumentGood);
    const auto own = KROLoopReadChart(panel_, lut_.get(), rows, &reader);
    auto t1 = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct summary;
    std::string message;
    ASSERT_TRUE(Refine(own, t1.get(), &summary, &message)) << message;

    KroVirtualPanelStruct other;
    ASSERT_TRUE(KROVirtualPanelByName("wide-gamut", &other));
    auto foreign = KROLoopReadChart(other, lut_.get(), rows, &reader);
    double ownWhite = 0.0;
    double foreignWhite = 0.0;
    for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] == kKroWhiteNode) {
            ownWhite = own[k].xyz.c1;
            foreignWhite = foreign[k].xyz.c1;
        }
    }
    ASSERT_GT(foreignWhite, 0.0);
    for (KroRefineMeasuredStruct& m : foreign) {
        const double f = ownWhite / foreignWhite;
        m.xyz = {m.xyz.c0 * f, m.xyz.c1 * f, m.xyz.c2 * f};
    }
    auto out = std::make_unique<KroLutStruct>();
    out->node[7] = {1, 2, 3};
    EXPECT_FALSE(Refine(foreign, out.get(), &summary, &message));
    EXPECT_NE(message.find("does not fit this panel"), std::string::npos) << message;
    EXPECT_EQ(out->node[7].c0, 1);

    // The second pass: the chart was read through the first table again.
    const std::vector<KroRefineChartStruct> earlier = {{*lut_, own}};
    const auto throughFirst = KROLoopReadChart(panel_, lut_.get(), rows, &reader);
    EXPECT_FALSE(KRORefineTable(golden_.get(), measure_.get(), t1.get(), throughFirst, earlier,
                                kParams, out.get(), &summary, &message));
    EXPECT_NE(message.find("not measured through --lut"), std::string::npos) << message;
    EXPECT_EQ(out->node[7].c0, 1);
    // Read through the table given, it is taken.
    const auto throughT1 = KROLoopReadChart(panel_, t1.get(), rows, &reader);
    EXPECT_TRUE(KRORefineTable(golden_.get(), measure_.get(), t1.get(), throughT1, earlier,
                               kParams, out.get(), &summary, &message))
        << message;
}

}  // namespace

namespace {

// A narrow panel aimed at a wider golden set: the nodes it cannot show are
// aimed at the colour nearest in CIEDE2000, not at the clamped target; one
// pass brings the mean and the max well below the first table's (whose
// clamp leaves them where the clamp puts them).
TEST(KroRefineGamut, OutOfGamutNodesAimedAtTheNearestShowableColour) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    KroVirtualPanelStruct panel;
    ASSERT_TRUE(KROVirtualPanelByName("narrow-gamut", &panel));
    KroLoopResultStruct result;
    ASSERT_TRUE(KRORunRefineLoop(panel, 1, kParams, KroInstrumentStruct{0.0, 0.0, 1}, &result))
        << result.message;
    const KroSummaryStruct& first = result.figures[0];
    const KroSummaryStruct& pass = result.figures[1];
    EXPECT_LT(pass.mean, first.mean - 0.2);
    EXPECT_LT(pass.max, first.max - 1.0);
    EXPECT_LE(pass.white, first.white);
}

}  // namespace

namespace {

// Panels the refinement's model does not describe (crosstalk between the
// channels' drives, primaries whose chromaticity moves with drive): the
// held-out readings miss the model far beyond their noise, and every node
// is re-solved from what the chart read at or near it. One pass of exact
// readings takes the gray axis, the white and the mean well below the
// first table's, the max no higher; an in-family panel keeps its model.
TEST(KroRefineOutsideTheModel, NodesReSolvedFromTheChartsReadings) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    struct CaseStruct {
        const char* panel;
        bool offsets;
    };
    for (const CaseStruct& c : {CaseStruct{"crosstalk", true}, CaseStruct{"drive-chroma", true},
                                CaseStruct{"example", false}}) {
        KroVirtualPanelStruct panel;
        ASSERT_TRUE(KROVirtualPanelByName(c.panel, &panel));
        KroLoopResultStruct result;
        ASSERT_TRUE(KRORunRefineLoop(panel, 1, kParams, KroInstrumentStruct{0.0, 0.0, 1}, &result))
            << c.panel << ": " << result.message;
        ASSERT_EQ(result.summaries.size(), 1u);
        EXPECT_EQ(result.summaries[0].localOffsets, c.offsets) << c.panel;
        EXPECT_EQ(KRORefineSummaryLine(result.summaries[0]).find("offset the chart read") !=
                      std::string::npos,
                  c.offsets)
            << c.panel;
        const KroSummaryStruct& first = result.figures[0];
        const KroSummaryStruct& pass = result.figures[1];
        EXPECT_LT(pass.mean, 0.5 * first.mean) << c.panel;
        EXPECT_LT(pass.grayMean, 0.25 * first.grayMean) << c.panel;
        EXPECT_LT(pass.white, 0.25 * first.white) << c.panel;
        EXPECT_LE(pass.max, first.max) << c.panel;
    }
}

}  // namespace

namespace {

// A bump in green's tone curve at 45 % drive that the panel's curves cannot
// follow: the held-out readings show the model's error around it, and at
// the nodes the chart read there the readings outrank the model (their
// uncertainty the model's and the reading's together). Two passes end the
// gray axis (every node read) at 0.032 with exact readings and 0.071 at
// 0.1 %, the max at 0.83 and 0.51; the model alone ends them at 0.218 and
// 0.142, 1.13 and 0.61.
TEST(KroRefineOutsideTheModel, ReadNodesOutrankTheModelWhereItErrs) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    struct CaseStruct {
        double sigma;
        double floor;
        double grayMean;
        double max;
    };
    for (const CaseStruct& c :
         {CaseStruct{0.0, 0.0, 0.06, 1.0}, CaseStruct{0.001, 0.003, 0.10, 0.56}}) {
        KroVirtualPanelStruct panel;
        ASSERT_TRUE(KROVirtualPanelByName("tone-bump", &panel));
        KroLoopResultStruct result;
        ASSERT_TRUE(KRORunRefineLoop(panel, 2, kParams, KroInstrumentStruct{c.sigma, c.floor, 1},
                                     &result))
            << result.message;
        const KroSummaryStruct& pass2 = result.figures[2];
        EXPECT_LT(pass2.grayMean, c.grayMean) << c.sigma;
        EXPECT_LT(pass2.max, c.max) << c.sigma;
        EXPECT_LE(pass2.mean, result.figures[1].mean + 0.001) << c.sigma;
    }
}

}  // namespace

namespace {

// In a later pass the chart's offsets replace the model only where they
// forecast the newest chart better than the model fitted before it: on the
// knee panel (exact readings) the model's forecast is the better and pass 2
// stays on it, no worse than pass 1; on the crosstalk panel the offsets'
// is, and pass 2 takes the gray axis below 0.025.
TEST(KroRefineOutsideTheModel, ALaterPassKeepsTheBetterForecast) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    struct CaseStruct {
        const char* panel;
        bool offsets;
    };
    for (const CaseStruct& c : {CaseStruct{"knee", false}, CaseStruct{"crosstalk", true}}) {
        KroVirtualPanelStruct panel;
        ASSERT_TRUE(KROVirtualPanelByName(c.panel, &panel));
        KroLoopResultStruct result;
        ASSERT_TRUE(KRORunRefineLoop(panel, 2, kParams, KroInstrumentStruct{0.0, 0.0, 1}, &result))
            << c.panel << ": " << result.message;
        ASSERT_EQ(result.summaries.size(), 2u);
        EXPECT_GT(result.summaries[1].heldOutRatio, kKroLocalRatio) << c.panel;
        EXPECT_EQ(result.summaries[1].localOffsets, c.offsets) << c.panel;
        const KroSummaryStruct& pass1 = result.figures[1];
        const KroSummaryStruct& pass2 = result.figures[2];
        EXPECT_LE(pass2.mean, pass1.mean + 0.001) << c.panel;
        EXPECT_LE(pass2.max, pass1.max + 0.01) << c.panel;
        EXPECT_LE(pass2.white, pass1.white + 0.01) << c.panel;
        if (c.offsets) {
            EXPECT_LE(pass2.grayMean, 0.025) << c.panel;
        }
    }
}

}  // namespace
