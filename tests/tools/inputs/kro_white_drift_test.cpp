// The drift across a chart fitted to its readings of white: a straight
// line taken out exactly, the chart at the mean of the white readings,
// noise around a still white left as a tilt of the line only, and the
// charts it leaves as read (white once, a white of no Y, a line that falls
// to 0) bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "inputs/kro_measured_chart.h"
#include "inputs/kro_white_drift.h"

namespace {

// A chart of `rows` rows, white at the rows of `whites`, gray elsewhere;
// each reading's XYZ (and Y of xyY) times `factor(row)`.
template <typename Factor>
std::vector<KroMeasuredPatchStruct> Chart(size_t rows, const std::vector<size_t>& whites,
                                          Factor factor) {
    std::vector<KroMeasuredPatchStruct> chart(rows);
    for (size_t r = 0; r < rows; ++r) {
        KroMeasuredPatchStruct& p = chart[r];
        bool white = false;
        for (size_t w : whites) {
            white = white || w == r;
        }
        const int32_t code = white ? 4095 : static_cast<int32_t>(256 * (r % 16));
        p.codes = {code, code, code};
        const double y = (white ? 200.0 : 50.0) * factor(r);
        p.xyz = {0.95 * y, y, 1.08 * y};
        p.xyy = {0.3127, 0.329, y};
        p.line = static_cast<int32_t>(r) + 2;
        p.set = static_cast<int32_t>(r);
    }
    return chart;
}

bool SameBits(const std::vector<KroMeasuredPatchStruct>& a,
              const std::vector<KroMeasuredPatchStruct>& b) {
    for (size_t r = 0; r < a.size(); ++r) {
        if (a[r].xyz.c0 != b[r].xyz.c0 || a[r].xyz.c1 != b[r].xyz.c1 ||
            a[r].xyz.c2 != b[r].xyz.c2 || a[r].xyy.c2 != b[r].xyy.c2) {
            return false;
        }
    }
    return a.size() == b.size();
}

TEST(KroWhiteDrift, StraightDriftTakenOut) {
    // 3 % brighter from the first row to the last, white at start, middle, end.
    const size_t rows = 101;
    auto drift = [](size_t r) { return 1.0 + 0.03 * static_cast<double>(r) / 100.0; };
    std::vector<KroMeasuredPatchStruct> chart = Chart(rows, {0, 50, 100}, drift);
    KroWhiteDriftStruct d;
    KROCorrectWhiteDrift(&chart, &d);
    EXPECT_EQ(d.readings, 3);
    ASSERT_TRUE(d.corrected);
    EXPECT_NEAR(d.meanY, 200.0 * 1.015, 1e-9);
    EXPECT_NEAR(d.changePercent, 3.0 / 1.015, 1e-9);
    EXPECT_NEAR(d.spreadPercent, 3.0 / 1.015, 1e-9);
    for (size_t r = 0; r < rows; ++r) {
        const bool white = chart[r].codes.c0 == 4095;
        EXPECT_NEAR(chart[r].xyz.c1, (white ? 200.0 : 50.0) * 1.015, 1e-9) << r;
        EXPECT_NEAR(chart[r].xyy.c2, chart[r].xyz.c1, 1e-9) << r;
        EXPECT_NEAR(chart[r].xyz.c0 / chart[r].xyz.c1, 0.95, 1e-12) << r;
        EXPECT_EQ(chart[r].xyy.c0, 0.3127);  // chromaticity as read
    }
    EXPECT_EQ(KROWhiteDriftLine("v.ti3", d),
              "v.ti3: white read 3 times, drift +2.96 % across the chart (spread 2.96 %), "
              "every reading scaled to their mean");
}

TEST(KroWhiteDrift, NoisyStillWhiteIsALineOnly) {
    // A still panel read with noise: the line through the three whites'
    // readings, not each reading, scales the chart.
    const double noise[3] = {1.004, 0.997, 1.001};
    size_t at = 0;
    std::vector<KroMeasuredPatchStruct> chart =
        Chart(9, {0, 4, 8}, [&](size_t r) { return r % 4 == 0 ? noise[at++] : 1.0; });
    KroWhiteDriftStruct d;
    KROCorrectWhiteDrift(&chart, &d);
    ASSERT_TRUE(d.corrected);
    EXPECT_NEAR(d.meanY, 200.0 * (1.004 + 0.997 + 1.001) / 3.0, 1e-9);
    EXPECT_NEAR(d.changePercent, (1.001 - 1.004) * 200.0 / d.meanY * 100.0, 1e-9);
    EXPECT_NEAR(d.spreadPercent, 0.7 * 200.0 / d.meanY, 1e-9);
}

TEST(KroWhiteDrift, ChartsLeftAsRead) {
    auto still = [](size_t) { return 1.0; };
    struct Case {
        const char* name;
        std::vector<KroMeasuredPatchStruct> chart;
        int32_t readings;
        const char* refused;
    };
    std::vector<Case> cases;
    cases.push_back({"white once", Chart(10, {3}, still), 1, ""});
    cases.push_back({"no white", Chart(10, {}, still), 0, ""});
    std::vector<KroMeasuredPatchStruct> dark = Chart(10, {0, 9}, still);
    dark[9].xyz.c1 = 0.0;
    cases.push_back({"a white of Y 0", dark, 2, "a reading of white has no Y above 0"});
    // White falling from 200 to 20 over two thirds of the chart: the line
    // is below 0 at its last row.
    cases.push_back({"a line falling to 0",
                     Chart(31, {0, 20}, [](size_t r) { return r == 20 ? 0.1 : 1.0; }), 2,
                     "the white's luminance fitted across the chart falls to 0"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<KroMeasuredPatchStruct> before = c.chart;
        KroWhiteDriftStruct d;
        KROCorrectWhiteDrift(&c.chart, &d);
        EXPECT_EQ(d.readings, c.readings);
        EXPECT_FALSE(d.corrected);
        EXPECT_EQ(d.refused, c.refused);
        EXPECT_EQ(d.changePercent, 0.0);
        EXPECT_TRUE(SameBits(c.chart, before));
        const std::string line = KROWhiteDriftLine("v.ti3", d);
        if (c.readings < 2) {
            EXPECT_EQ(line, "");
        } else {
            EXPECT_EQ(line, std::string("warning: v.ti3: white read 2 times, the readings left "
                                        "as read: ") +
                                c.refused);
        }
    }
}

}  // namespace
