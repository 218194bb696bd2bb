// The verification as an operation: notes and warnings as data, the one
// record of the JSON, the CSV and the Python dict, and what the figures
// hold for every renderer (du'v' per patch, the verdict word, the line).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_sets.h"
#include "interchange/kro_charts.h"
#include "ops/kro_op_verify.h"
#include "test_data.h"

namespace {

class KroOpVerify : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS";
        }
        KroInputErrorStruct error;
        ASSERT_TRUE(KROInputReadGolden(
            std::string(KRO_TEST_DATA_DIR) + "/../../examples/goldendata.csv", golden_.get(),
            &error));
    }

    // A patch read from a file at `line`: shown its golden colour times 200.
    KroMeasuredPatchStruct Patch(const KroCodeStruct& codes, int32_t line, double scale = 1.0) {
        KroMeasuredPatchStruct p;
        p.codes = codes;
        const KroTripleStruct& g = golden_->node[KRONodeOfCodes(codes)];
        p.xyy = {g.c0, g.c1, g.c2 * 200.0 * scale};
        p.xyz = KROXyzOfXyy(p.xyy);
        p.line = line;
        p.set = line - 2;
        return p;
    }

    const KroValueStruct* Field(const KroRecordStruct& r, const std::string& name) {
        for (const KroFieldStruct& f : r.fields) {
            if (f.name == name) {
                return &f.value;
            }
        }
        return nullptr;
    }

    std::unique_ptr<KroGoldenStruct> golden_ = std::make_unique<KroGoldenStruct>();
};

TEST_F(KroOpVerify, ChartNotesRecordAndFigures) {
    KroVerifyInputStruct input;
    input.golden = golden_.get();
    input.nodeForm = false;
    input.chart = {Patch({4095, 4095, 4095}, 2), Patch({0, 0, 0}, 3),
                   Patch({4095, 0, 0}, 4, 1.05), Patch({4095, 4095, 4095}, 5)};
    input.relative = true;
    input.measuredName = "chart.ti3";
    input.sources = {"golden.csv", "chart.ti3", "", {{"ORIGINATOR", "a meter"}}, {}, "9.9"};
    input.patchRecords = false;
    input.files = true;
    KroVerifyResultStruct result;
    ASSERT_TRUE(KROOpVerify(input, &result)) << result.result.error;
    // The warning first, then the notes on the white's drift and on the
    // repeated white, as data.
    ASSERT_EQ(result.result.notes.size(), 3u);
    EXPECT_EQ(result.result.notes[0].kind, kKroNoteWarning);
    EXPECT_EQ(result.result.notes[0].text.find("chart.ti3: XYZ normalised to white Y = 100"), 0u);
    EXPECT_EQ(result.result.notes[1].kind, kKroNoteInfo);
    EXPECT_EQ(result.result.notes[1].text,
              "chart.ti3: white read 2 times, drift +0.00 % across the chart (spread 0.00 %), "
              "every reading scaled to their mean");
    EXPECT_EQ(result.result.notes[2].kind, kKroNoteInfo);
    EXPECT_EQ(result.result.notes[2].text.find("chart.ti3: 1 patch measured more than once"), 0u)
        << result.result.notes[2].text;
    const KroVerifyFiguresStruct& f = result.figures;
    ASSERT_EQ(f.patches.size(), 3u);
    ASSERT_EQ(f.deltaUv.size(), 3u);
    EXPECT_TRUE(std::isnan(f.deltaUv[1]));  // black: no chromaticity
    EXPECT_EQ(f.deltaUv[0], 0.0);
    EXPECT_TRUE(f.singleLimits);
    EXPECT_EQ(f.verdictWord, f.verdict == 2 ? "pass" : "fail");
    EXPECT_EQ(f.line, KROVerifySummary(f));
    EXPECT_EQ(f.line.find("verify: 3 patches, "), 0u);
    // The record: no patches asked; its summary's line is the figures'.
    EXPECT_EQ(Field(result.record, "patches"), nullptr);
    const KroValueStruct* summary = Field(result.record, "summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->fields.back().name, "line");
    EXPECT_EQ(summary->fields.back().value.text, f.line);
    // The files hold every patch all the same.
    EXPECT_NE(result.json.find("  \"instrument\": {\"ORIGINATOR\": \"a meter\"},\n"),
              std::string::npos);
    EXPECT_NE(result.json.find("\"delta_uv\": null"), std::string::npos);
    EXPECT_NE(result.json.find("\"line\": \"" + f.line + "\"}"), std::string::npos);
    EXPECT_EQ(result.csv.substr(0, result.csv.find('\n')),
              "patch,node,r,g,b,target_x,target_y,target_Y,measured_x,measured_y,measured_Y,"
              "target_L,target_a,target_b,measured_L,measured_a,measured_b,dE2000,dL,dC,dH,"
              "delta_uv,outside_gamut");
    EXPECT_TRUE(result.page.empty());
}

TEST_F(KroOpVerify, NodesAtTwoTiersAndRefusals) {
    KroVerifyInputStruct input;
    input.golden = golden_.get();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& g = golden_->node[i];
        input.nodes.push_back({g.c0, g.c1, g.c2 * 300.0});
    }
    KroVerifyResultStruct result;
    ASSERT_TRUE(KROOpVerify(input, &result));
    EXPECT_FALSE(result.figures.singleLimits);
    EXPECT_EQ(result.figures.verdictWord, "pass (recommended)");
    EXPECT_EQ(result.figures.line,
              "verify: mean dE2000 0.000, max 0.000 (node 0), white 0.000: pass (recommended)");
    EXPECT_TRUE(result.passed);
    ASSERT_NE(Field(result.record, "patches"), nullptr);
    EXPECT_EQ(Field(result.record, "patches")->items.size(), 4913u);
    EXPECT_TRUE(result.json.empty() && result.csv.empty());
    // Nodes that are not the 4913; a chart without white, and one whose
    // reading lies far outside the real colours: refused, naming the set.
    input.nodes.pop_back();
    input.measuredName = "n.csv";
    KroVerifyResultStruct shortSet;
    EXPECT_FALSE(KROOpVerify(input, &shortSet));
    EXPECT_EQ(shortSet.result.failure, kKroOpFailedValue);
    EXPECT_EQ(shortSet.result.error, "n.csv: 4912 nodes, not 4913");
    KroVerifyInputStruct chart;
    chart.golden = golden_.get();
    chart.nodeForm = false;
    chart.measuredName = "c.csv";
    chart.chart = {Patch({0, 0, 0}, 2)};
    KroVerifyResultStruct refused;
    EXPECT_FALSE(KROOpVerify(chart, &refused));
    EXPECT_EQ(refused.result.failure, kKroOpFailedInput);
    EXPECT_EQ(refused.result.error.find("c.csv: no white patch"), 0u) << refused.result.error;
    chart.chart = {Patch({4095, 4095, 4095}, 2), Patch({0, 0, 0}, 3)};
    chart.chart[1].xyz = {-1.0, 0.0, 0.0};
    chart.chart[1].xyy = {0.0, 0.0, -1.0};
    refused = KroVerifyResultStruct();
    EXPECT_FALSE(KROOpVerify(chart, &refused));
    EXPECT_EQ(refused.result.error.find("c.csv: line 3: "), 0u) << refused.result.error;
}

// A panel whose white dims by 2 % from the chart's first reading to its
// last (the golden colours shown, so that a still bench verifies to 0):
// the chart that reads white at its start, middle and end verifies as the
// still bench does, the drift fitted and taken out; the chart that reads it
// once (as charts were written before) is scaled to that one reading and
// off by up to 2 %. A still chart and a chart read once stay as read.
TEST_F(KroOpVerify, WhiteDriftAcrossTheChart) {
    struct Case {
        const char* name;
        bool repeats;
        double drift;
    };
    const Case cases[] = {{"still, white read 4 times", true, 0.0},
                          {"drift, white read 4 times", true, -0.02},
                          {"still, white read once", false, 0.0},
                          {"drift, white read once", false, -0.02}};
    double mean[4] = {};
    double white[4] = {};
    for (int32_t k = 0; k < 4; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        std::vector<KroMeasuredPatchStruct> chart;
        for (const KroChartPatchStruct& p : KROVerifyChart()) {
            if (c.repeats || std::string(p.role) != "repeat") {
                chart.push_back(Patch(p.codes, static_cast<int32_t>(chart.size()) + 2));
            }
        }
        const double rows = static_cast<double>(chart.size() - 1);
        for (size_t r = 0; r < chart.size(); ++r) {
            const double factor = 1.0 + c.drift * static_cast<double>(r) / rows;
            KroMeasuredPatchStruct& p = chart[r];
            p.xyy.c2 = p.xyy.c2 * factor;
            p.xyz = KROXyzOfXyy(p.xyy);
        }
        KroVerifyInputStruct input;
        input.golden = golden_.get();
        input.nodeForm = false;
        input.chart = chart;
        input.measuredName = "chart.ti3";
        input.files = true;
        KroVerifyResultStruct result;
        ASSERT_TRUE(KROOpVerify(input, &result)) << result.result.error;
        const KroWhiteDriftStruct& d = result.figures.whiteDrift;
        EXPECT_EQ(d.readings, c.repeats ? 4 : 1);
        EXPECT_EQ(d.corrected, c.repeats);
        EXPECT_EQ(result.figures.patches.size(), 101u);
        if (c.repeats) {
            // The line's change over the chart, in percent of the mean white
            // (the white read at rows 0, 17, 51 and 103).
            const double meanWhite = 1.0 + c.drift * (0.0 + 17.0 + 51.0 + 103.0) / 4.0 / rows;
            EXPECT_NEAR(d.changePercent, c.drift * 100.0 / meanWhite, 1e-9);
            EXPECT_NE(result.json.find("\"white_drift\": {\"readings\": 4, \"corrected\": true"),
                      std::string::npos);
        } else {
            EXPECT_EQ(d.changePercent, 0.0);
            EXPECT_NE(result.json.find("\"white_drift\": {\"readings\": 1, \"corrected\": false"),
                      std::string::npos);
        }
        mean[k] = result.figures.summary.mean;
        white[k] = result.figures.summary.white;
    }
    EXPECT_LT(mean[0], 1e-6);
    EXPECT_LT(mean[2], 1e-6);
    EXPECT_LT(mean[1], 1e-6);
    EXPECT_LT(white[1], 1e-6);
    // Read once, the drift stays in the figures: a 2 % dimmer end is about
    // 0.3 in CIEDE2000 at the top of the ramp.
    EXPECT_GT(mean[3], 0.1);
    EXPECT_GT(mean[3], 1000.0 * mean[1]);
}

}  // namespace

namespace {

// The criteria the JSON states are the ones the page shows and the
// verdict is taken at: a chart at the default limits (its verdict at the
// recommended limits alone, the nominal ones shown as where it stands), a
// chart or the nodes at given limits (one column), the nodes at two tiers.
TEST_F(KroOpVerify, TheCriteriaShownAreTheVerdicts) {
    const KroLimitsStruct given = {0.5, 2.0, 0.25};
    const struct {
        const char* name;
        bool nodeForm;
        bool criteriaGiven;
        const char* json;
        const char* header;
    } kCases[] = {
        {"chart, default limits", false, false,
         "\"criteria\": {\"recommended\": {\"mean\": 1, \"max\": 3, \"white\": 1}, \"nominal\": "
         "{\"mean\": 1.5, \"max\": 4, \"white\": 2}, \"single_limits\": true}",
         "<th>recommended limit</th><th></th><th>nominal limit</th>"},
        {"chart, given limits", false, true,
         "\"criteria\": {\"recommended\": {\"mean\": 0.5, \"max\": 2, \"white\": 0.25}, "
         "\"nominal\": null, \"single_limits\": true}",
         "<th>limit</th><th></th></tr>"},
        {"nodes, default limits", true, false,
         "\"criteria\": {\"recommended\": {\"mean\": 1, \"max\": 3, \"white\": 1}, \"nominal\": "
         "{\"mean\": 1.5, \"max\": 4, \"white\": 2}, \"single_limits\": false}",
         "<th>recommended limit</th><th></th><th>nominal limit</th>"},
        {"nodes, given limits", true, true,
         "\"criteria\": {\"recommended\": {\"mean\": 0.5, \"max\": 2, \"white\": 0.25}, "
         "\"nominal\": null, \"single_limits\": true}",
         "<th>limit</th><th></th></tr>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KroVerifyInputStruct input;
        input.golden = golden_.get();
        input.nodeForm = c.nodeForm;
        if (c.nodeForm) {
            for (int32_t i = 0; i < kKroNodeCount; ++i) {
                const KroTripleStruct& g = golden_->node[i];
                input.nodes.push_back({g.c0, g.c1, g.c2 * 300.0});
            }
        } else {
            input.chart = {Patch({4095, 4095, 4095}, 2), Patch({0, 0, 0}, 3),
                           Patch({4095, 0, 0}, 4, 1.05)};
        }
        input.criteriaGiven = c.criteriaGiven;
        input.criteria = c.criteriaGiven ? given : kKroLimitsRecommended;
        input.measuredName = "m";
        input.page = true;
        input.files = true;
        KroVerifyResultStruct result;
        ASSERT_TRUE(KROOpVerify(input, &result)) << result.result.error;
        EXPECT_NE(result.json.find(c.json), std::string::npos) << result.json.substr(0, 2000);
        EXPECT_NE(result.page.find(c.header), std::string::npos);
        // Every limit the JSON names is on the page's criteria table.
        const size_t table = result.page.find("<h2>Criteria");
        ASSERT_NE(table, std::string::npos);
        const std::string criteria =
            result.page.substr(table, result.page.find("</table>", table) - table);
        const bool two = std::string(c.json).find("\"nominal\": null") == std::string::npos;
        const KroLimitsStruct r = c.criteriaGiven ? given : kKroLimitsRecommended;
        for (const double limit : {r.mean, r.max, r.white}) {
            char cell[32];
            std::snprintf(cell, sizeof cell, "<td>%g</td>", limit);
            EXPECT_NE(criteria.find(cell), std::string::npos) << cell;
        }
        if (two) {
            for (const double limit :
                 {kKroLimitsNominal.mean, kKroLimitsNominal.max, kKroLimitsNominal.white}) {
                char cell[32];
                std::snprintf(cell, sizeof cell, "<td>%g</td>", limit);
                EXPECT_NE(criteria.find(cell), std::string::npos) << cell;
            }
        }
    }
}

}  // namespace
