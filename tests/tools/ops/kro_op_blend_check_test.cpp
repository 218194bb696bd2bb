// The brightness ladder: the brightness panel, the blends the device shows
// between calibrated levels (the exported blend, bit for bit), the check of
// each level and the fewest levels to calibrate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "kro_sw.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "interchange/kro_charts.h"
#include "ops/kro_op_blend.h"
#include "ops/kro_op_blend_check.h"
#include "ops/kro_op_generate.h"
#include "ops/kro_op_verify.h"
#include "panel/kro_brightness_panel.h"
#include "panel/kro_ideal_display.h"
#include "test_data.h"

#if defined(KRO_HAVE_LCMS2)

namespace {

std::vector<KroBlendLevelStruct> KROLadderOf(const std::vector<double>& levels) {
    std::vector<KroBlendLevelStruct> ladder;
    for (double level : levels) {
        const KroVirtualPanelStruct panel = KROBrightnessPanelAt(level);
        KroBlendLevelStruct at;
        at.level = level;
        KROVirtualPanelMeasure(panel, &at.measure);
        at.shownXyy = [panel](const KroCodeStruct& c) { return KROVirtualPanelXyy(panel, c); };
        ladder.push_back(at);
    }
    return ladder;
}

class KroBlendCheck : public ::testing::Test {
protected:
    void SetUp() override { KROIdealGoldenSet(golden_.get()); }
    std::unique_ptr<KroGoldenStruct> golden_ = std::make_unique<KroGoldenStruct>();
};

// The panel dims with its level, its white warms and its tone darkens in
// the shadows; at 500 cd/m2 it is the example panel's tone.
TEST_F(KroBlendCheck, BrightnessPanel) {
    const KroCodeStruct white = {4095, 4095, 4095};
    const KroCodeStruct dark = {512, 512, 512};
    const KroTripleStruct bright = KROVirtualPanelXyy(KROBrightnessPanelAt(500.0), white);
    const KroTripleStruct dim = KROVirtualPanelXyy(KROBrightnessPanelAt(2.0), white);
    EXPECT_NEAR(bright.c2 / 500.0, dim.c2 / 2.0, 0.01 * bright.c2 / 500.0);
    EXPECT_NEAR(dim.c0 - bright.c0, 0.016, 0.004);
    EXPECT_NEAR(dim.c1 - bright.c1, 0.014, 0.004);
    const double brightShare = KROVirtualPanelXyy(KROBrightnessPanelAt(500.0), dark).c2 / bright.c2;
    const double dimShare = KROVirtualPanelXyy(KROBrightnessPanelAt(2.0), dark).c2 / dim.c2;
    EXPECT_LT(dimShare, 0.8 * brightShare);
    EXPECT_EQ(KROBrightnessPanelAt(500.0).tone.gamma[1], KROVirtualPanelExample().tone.gamma[1]);
}

// Each level's figures are those of the exported blend of the two tables
// at the device's weights (called here on its own records), shown on the
// panel at that level and verified: equal to the last bit.
TEST_F(KroBlendCheck, LevelsAreTheExportedBlendVerified) {
    struct Case {
        KroBlendWeights weights;
        double level;
        float a, b, c;  // the settings the device gives the blend
    };
    const float log250 = static_cast<float>(std::log2(250.0));
    const std::vector<Case> cases = {
        {KroBlendWeights::kLuminance, 100.0, 2.0f, 500.0f, 100.0f},
        {KroBlendWeights::kLuminance, 10.0, 2.0f, 500.0f, 10.0f},
        {KroBlendWeights::kLog, 100.0, 0.0f, log250, static_cast<float>(std::log2(50.0))},
    };
    const std::vector<KroBlendLevelStruct> ladder = KROLadderOf({500.0, 100.0, 10.0, 2.0});
    std::unique_ptr<KroLutStruct> table[2];
    for (int k = 0; k < 2; ++k) {
        KroGenerateResultStruct gen;
        ASSERT_TRUE(KROOpGenerate(*golden_, ladder[k == 0 ? 3 : 0].measure, kKroDefaultTargetWhite,
                                  "m", &gen));
        table[k] = std::move(gen.lut);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        KroBlendCheckInputStruct input;
        input.golden = golden_.get();
        input.ladder = ladder;
        input.weights = c.weights;
        input.recommend = false;
        KroBlendCheckResultStruct result;
        ASSERT_TRUE(KROOpBlendCheck(input, &result)) << result.op.error;
        const KroBlendCheckRowStruct* row = nullptr;
        for (const KroBlendCheckRowStruct& r : result.rows) {
            row = r.level == c.level ? &r : row;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->lower, 2.0);
        EXPECT_EQ(row->upper, 500.0);
        auto records = std::make_unique<KroPointParamStruct[]>(3);
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            for (int k = 0; k < 2; ++k) {
                records[k].krolut[i][0] = static_cast<uint32_t>(table[k]->node[i].c0);
                records[k].krolut[i][1] = static_cast<uint32_t>(table[k]->node[i].c1);
                records[k].krolut[i][2] = static_cast<uint32_t>(table[k]->node[i].c2);
            }
        }
        ASSERT_EQ(KROLutInterpolation(&records[2], &records[0], &records[1], c.a, c.b, c.c), 0);
        const KroVirtualPanelStruct panel = KROBrightnessPanelAt(c.level);
        KroVerifyInputStruct verify;
        verify.golden = golden_.get();
        verify.nodes.resize(kKroNodeCount);
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            const KroCodeStruct codes = {static_cast<int32_t>(records[2].krolut[i][0]),
                                         static_cast<int32_t>(records[2].krolut[i][1]),
                                         static_cast<int32_t>(records[2].krolut[i][2])};
            verify.nodes[static_cast<size_t>(i)] = KROVirtualPanelXyy(panel, codes);
        }
        verify.criteria = kKroLimitsRecommended;
        verify.criteriaGiven = true;
        KroVerifyResultStruct expected;
        ASSERT_TRUE(KROOpVerify(verify, &expected));
        EXPECT_EQ(row->summary.mean, expected.figures.summary.mean);
        EXPECT_EQ(row->summary.max, expected.figures.summary.max);
        EXPECT_EQ(row->summary.white, expected.figures.summary.white);
        EXPECT_EQ(row->weight, (static_cast<double>(c.c) - c.a) / (static_cast<double>(c.b) - c.a));
    }
}

// The fewest levels: on a log scale the two ends blend within the limits
// everywhere; linearly in cd/m2 the levels between need two more; at limits
// no table meets even at its own level, none is found and those are named.
TEST_F(KroBlendCheck, Recommendation) {
    struct Case {
        const char* name;
        KroBlendWeights weights;
        KroLimitsStruct limits;
        bool found;
        std::vector<double> levels;   // recommended, or failing when none is found
        bool endsPass;                // every level passes with the two ends' tables
    };
    const std::vector<Case> cases = {
        {"log", KroBlendWeights::kLog, kKroLimitsRecommended, true, {500, 2}, true},
        {"luminance", KroBlendWeights::kLuminance, kKroLimitsRecommended, true, {500, 200, 20, 2},
         false},
        {"too strict", KroBlendWeights::kLog, {0.1, 3.0, 1.0}, false,
         {500, 200, 100, 50, 20, 10, 5, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KroBlendCheckInputStruct input;
        input.golden = golden_.get();
        input.ladder = KROLadderOf({2, 5, 10, 20, 50, 100, 200, 500});
        input.weights = c.weights;
        input.limits = c.limits;
        KroBlendCheckResultStruct result;
        ASSERT_TRUE(KROOpBlendCheck(input, &result)) << result.op.error;
        EXPECT_EQ(result.calibrated, (std::vector<double>{500, 2}));
        ASSERT_EQ(result.rows.size(), 8u);
        EXPECT_EQ(result.rows.front().level, 500);
        bool all = true;
        for (const KroBlendCheckRowStruct& r : result.rows) {
            all = all && r.verdict > 0;
        }
        EXPECT_EQ(all, c.endsPass);
        EXPECT_TRUE(result.recommended);
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(c.found ? result.recommendedLevels : result.failing, c.levels);
        for (const KroBlendCheckRowStruct& r : result.recommendedRows) {
            EXPECT_EQ(r.verdict, 2) << r.level;
        }
    }
}

TEST_F(KroBlendCheck, Refusals) {
    struct Case {
        std::vector<double> ladder;
        std::vector<double> calibrate;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{500}, {}, "the ladder needs two levels or more"},
        {{500, 500, 2}, {}, "level 500: the levels must be above 0, each once"},
        {{500, 2}, {500, 100}, "calibrated level 100 is not a level of the ladder"},
        {{500, 2}, {500}, "a blend needs tables at two levels or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        KroBlendCheckInputStruct input;
        input.golden = golden_.get();
        input.ladder = KROLadderOf(c.ladder);
        input.calibrate = c.calibrate;
        KroBlendCheckResultStruct result;
        EXPECT_FALSE(KROOpBlendCheck(input, &result));
        EXPECT_EQ(result.op.failure, kKroOpFailedValue);
        EXPECT_EQ(result.op.error, c.error);
    }
}

// The chart the device shows at `level` through the blend of the tables
// generated at `low` and `high` (luminance weights), read on `panel`: the
// verification chart's nodes at their codes, as the readers give them.
std::unique_ptr<KroLutStruct> KROBlendOf(const KroGoldenStruct& golden, double low, double high,
                                         double level) {
    KroGenerateResultStruct lower, upper;
    KroMeasureStruct m;
    KROVirtualPanelMeasure(KROBrightnessPanelAt(low), &m);
    EXPECT_TRUE(KROOpGenerate(golden, m, kKroDefaultTargetWhite, "low", &lower));
    KROVirtualPanelMeasure(KROBrightnessPanelAt(high), &m);
    EXPECT_TRUE(KROOpGenerate(golden, m, kKroDefaultTargetWhite, "high", &upper));
    KroTableResultStruct blend;
    EXPECT_TRUE(KROOpBlend(*lower.lut, *upper.lut, static_cast<float>(low),
                           static_cast<float>(high), static_cast<float>(level), &blend));
    return std::move(blend.lut);
}

std::vector<KroMeasuredPatchStruct> KROBlendChartOn(const KroGoldenStruct& golden, double low,
                                                    double high, double level,
                                                    const KroVirtualPanelStruct& panel) {
    const std::unique_ptr<KroLutStruct> blend = KROBlendOf(golden, low, high, level);
    std::vector<KroMeasuredPatchStruct> chart;
    for (const KroChartPatchStruct& p : KROVerifyChart()) {
        KroMeasuredPatchStruct patch = {};
        patch.codes = p.codes;
        patch.xyy = KROVirtualPanelXyy(panel, blend->node[KRONodeOfCodes(p.codes)]);
        patch.xyz = KROXyzOfXyy(patch.xyy);
        patch.line = static_cast<int32_t>(chart.size()) + 2;
        patch.set = static_cast<int32_t>(chart.size());
        chart.push_back(patch);
    }
    return chart;
}

// A chart measured at a level between the calibrated ones: that level's
// row is the chart verified (as kro verify verifies it), the prediction
// beside it; a panel that shows the blend otherwise than predicted (here
// the panel at 2 cd/m2) is seen in the measured figures alone.
TEST_F(KroBlendCheck, MeasuredLevel) {
    KroBlendCheckInputStruct input;
    input.golden = golden_.get();
    input.ladder = KROLadderOf({500, 100, 20});
    input.recommend = false;
    KroBlendCheckResultStruct predicted;
    ASSERT_TRUE(KROOpBlendCheck(input, &predicted)) << predicted.op.error;
    ASSERT_EQ(predicted.rows.size(), 3u);
    EXPECT_FALSE(predicted.rows[1].measured);

    struct Case {
        const char* name;
        double shownAt;  // the level of the panel that shows the chart
    };
    for (const Case& c : {Case{"the panel at its level", 100.0}, Case{"another panel", 2.0}}) {
        SCOPED_TRACE(c.name);
        KroBlendCheckInputStruct measured = input;
        measured.ladder[1].measuredChart =
            KROBlendChartOn(*golden_, 20.0, 500.0, 100.0, KROBrightnessPanelAt(c.shownAt));
        measured.ladder[1].measuredName = "chart.ti3";
        KroBlendCheckResultStruct result;
        ASSERT_TRUE(KROOpBlendCheck(measured, &result)) << result.op.error;
        const KroBlendCheckRowStruct& row = result.rows[1];
        EXPECT_TRUE(row.measured);
        EXPECT_FALSE(result.rows[0].measured);
        EXPECT_EQ(result.rows[0].summary.mean, predicted.rows[0].summary.mean);
        // The prediction kept as it was.
        EXPECT_EQ(row.predicted.mean, predicted.rows[1].summary.mean);
        EXPECT_EQ(row.predictedVerdict, predicted.rows[1].verdict);
        // The figures: the chart's, as kro verify gives them.
        KroVerifyInputStruct verify;
        verify.golden = golden_.get();
        verify.nodeForm = false;
        verify.chart = measured.ladder[1].measuredChart;
        verify.criteria = input.limits;
        verify.criteriaGiven = true;
        verify.measuredName = "chart.ti3";
        KroVerifyResultStruct alone;
        ASSERT_TRUE(KROOpVerify(verify, &alone));
        EXPECT_EQ(row.summary.mean, alone.figures.summary.mean);
        EXPECT_EQ(row.summary.max, alone.figures.summary.max);
        EXPECT_EQ(row.verdict, alone.figures.verdict);
        EXPECT_EQ(row.line, alone.figures.line);
        EXPECT_EQ(row.line.find("verify: 101 patches"), 0u) << row.line;
        const std::string json = KRORecordJson(result.record);
        EXPECT_NE(json.find("\"measured\": true, \"predicted\": {\"mean\": "), std::string::npos);
        if (c.shownAt == 100.0) {
            // The panel as the prediction has it: the chart's 101 nodes
            // agree with the 4913 predicted (1.002 against 0.979).
            EXPECT_LT(std::fabs(row.summary.mean - row.predicted.mean), 0.1);
        } else {
            // The panel at 2 cd/m2 shows the blend for 100: 2.70 against 0.98.
            EXPECT_GT(row.summary.mean, row.predicted.mean + 1.0);
            EXPECT_EQ(row.verdict, 0);
        }
    }
    // The recommendation stays the prediction's.
    KroBlendCheckInputStruct recommend = input;
    recommend.recommend = true;
    KroBlendCheckResultStruct plain;
    ASSERT_TRUE(KROOpBlendCheck(recommend, &plain));
    recommend.ladder[1].measuredChart =
        KROBlendChartOn(*golden_, 20.0, 500.0, 100.0, KROBrightnessPanelAt(2.0));
    recommend.ladder[1].measuredName = "chart.ti3";
    KroBlendCheckResultStruct withChart;
    ASSERT_TRUE(KROOpBlendCheck(recommend, &withChart));
    EXPECT_EQ(withChart.recommendedLevels, plain.recommendedLevels);
    for (const KroBlendCheckRowStruct& row : withChart.recommendedRows) {
        EXPECT_FALSE(row.measured);
    }
}

#if defined(KRO_TOOL_COMMAND)
// Through the tool: the ladder of the brightness panel, its lines, the
// JSON, the exit status; and the ladder of measurement files.
TEST_F(KroBlendCheck, Command) {
    const KroTempDir tmp("kro_blend_check");
    const std::string dir = tmp.path();
    const std::string golden = KROTestDataPath("../../examples/goldendata.csv");
    KroRun run = KRORunTool(tmp, "blend-check --golden " + golden +
                                           " --panel brightness --levels 500,50,2 --weights log "
                                           "--json " + dir + "/b.json");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("blend-check: 3 levels, tables at 500, 2, weights by log luminance, "
                           "limits 1, 3, 1\n"),
              0u)
        << run.out;
    EXPECT_NE(run.out.find("recommended levels: 500, 2 (2 tables)"), std::string::npos);
    const std::string json = KROTestReadFile(dir + "/b.json");
    EXPECT_NE(json.find("\"kro_blend_check\": 1"), std::string::npos);
    EXPECT_NE(json.find("\"weights\": \"log\""), std::string::npos);
    // Measurement sets at three levels: the example's set and the same
    // panel dimmed (every luminance a fifth, a twentieth).
    const std::vector<KroTripleStruct> measure =
        KROTestReadXyyFile(KROTestDataPath("../../examples/copydata.csv"));
    for (int scale : {1, 5, 20}) {
        std::string text;
        for (const KroTripleStruct& v : measure) {
            char line[96];
            std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", v.c0, v.c1, v.c2 / scale);
            text += line;
        }
        KROTestWriteFile(dir + "/m" + std::to_string(scale) + ".csv", text);
    }
    run = KRORunTool(tmp, "blend-check --golden " + golden + " --measure 436.58=" + dir +
                              "/m1.csv --measure 87.316=" + dir + "/m5.csv --measure 21.829=" +
                              dir + "/m20.csv");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("recommended levels: 436.58, 21.829 (2 tables)"), std::string::npos)
        << run.out;
    // A chart measured at 100 cd/m2 through the blend of the tables at 500
    // and 20, as kro patches --chart verify --lut writes it and an
    // instrument reads it: the level's row is the chart's.
    {
        auto exampleGolden = std::make_unique<KroGoldenStruct>();
        const std::vector<KroTripleStruct> g = KROTestReadXyyFile(golden);
        ASSERT_EQ(g.size(), 4913u);
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            exampleGolden->node[i] = g[static_cast<size_t>(i)];
        }
        const std::unique_ptr<KroLutStruct> blend = KROBlendOf(*exampleGolden, 20, 500, 100);
        std::vector<KroChartPatchStruct> chart = KROVerifyChart();
        std::vector<KroTripleStruct> xyz;
        for (KroChartPatchStruct& p : chart) {
            p.hasNode = true;
            p.node = p.codes;
            p.codes = blend->node[KRONodeOfCodes(p.node)];
            xyz.push_back(KROXyzOfXyy(KROVirtualPanelXyy(KROBrightnessPanelAt(100), p.codes)));
        }
        std::string text, problem;
        ASSERT_TRUE(KROChartTi3Text(chart, xyz, "at 100", &text, &problem)) << problem;
        KROTestWriteFile(dir + "/c100.ti3", text);
        run = KRORunTool(tmp, "blend-check --golden " + golden +
                                  " --panel brightness --levels 500,100,20 --measured 100=" + dir +
                                  "/c100.ti3 --json " + dir + "/m.json");
        EXPECT_NE(run.status, 1) << run.err;
        EXPECT_NE(run.out.find("       100  20 .. 500"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(" (measured)\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(" (measured)\n"), run.out.rfind(" (measured)\n")) << run.out;
        EXPECT_NE(run.err.find("c100.ti3: white read 4 times, drift +0.00 %"), std::string::npos)
            << run.err;
        const std::string measuredJson = KROTestReadFile(dir + "/m.json");
        EXPECT_NE(measuredJson.find("\"level\": 100, \"lower\": 20, \"upper\": 500"),
                  std::string::npos);
        EXPECT_NE(measuredJson.find("\"measured\": true, \"predicted\""), std::string::npos);
        run = KRORunTool(tmp, "blend-check --golden " + golden +
                                  " --panel brightness --levels 500,100,20 --measured 99=" + dir +
                                  "/c100.ti3");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "kro blend-check: --measured: '99=" + dir +
                               "/c100.ti3': the level is not on the ladder\n");
    }
    struct Bad {
        const char* options;
        const char* error;
    };
    for (const Bad& b : std::vector<Bad>{
             {"--panel bright", "--panel: 'bright' is no panel of the ladder (brightness)"},
             {"", "give the ladder as --panel brightness or as --measure LEVEL=FILE, one of them"},
             {"--panel brightness --weights gamma",
              "--weights: 'gamma' is neither luminance nor log"},
             {"--panel brightness --levels 500,-2",
              "--levels: '500,-2' is not a list of white levels in cd/m2, each above 0"},
             {"--measure x.csv", "--measure: 'x.csv' is not LEVEL=FILE (a white level in cd/m2 "
                                 "above 0, then a file)"},
         }) {
        SCOPED_TRACE(b.options);
        run = KRORunTool(tmp, "blend-check --golden " + golden + " " + b.options);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("kro blend-check: ") + b.error + "\n");
    }
}
#endif

}  // namespace

#endif
