// Measured charts whose patches cannot be what they claim are refused on
// their row: a node id that names no node, one node at two sets of codes,
// one node read more often than any chart of the tool reads one; the
// charts the tool writes (white 21 times in the refinement chart) read as
// before. A measurement chart's patches are named by their SAMPLE_ID.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_repeats.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

namespace {

// A CGATS chart of `rows` ("SAMPLE_ID R% G% B%", each read as white-ish).
std::string Ti3(const std::vector<std::string>& rows) {
    std::string text =
        "CTI3\nLUMINANCE_XYZ_CDM2 \"95 100 108\"\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
        "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\nNUMBER_OF_SETS " +
        std::to_string(rows.size()) + "\nBEGIN_DATA\n";
    for (const std::string& row : rows) {
        text += row + " 95 100 108\n";
    }
    return text + "END_DATA\n";
}

// `count` rows of one text.
std::vector<std::string> Repeated(const std::string& row, size_t count) {
    return std::vector<std::string>(count, row);
}

class KroMeasuredChart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS: no CGATS files";
        }
    }
    std::string Write(const std::string& name, const std::string& text) {
        KROTestWriteFile(tmp_.File(name), text);
        return tmp_.File(name);
    }
    const KroTempDir tmp_{"kro_measured_chart"};
};

TEST_F(KroMeasuredChart, PatchesThatCannotBeTheNodeTheyNameAreRefused) {
    const std::string white = "node-4095-4095-4095 100 100 100";
    std::vector<std::string> verifyChart;  // every patch named white, at its own codes
    for (int32_t n = 0; n < 101; ++n) {
        char row[96];
        std::snprintf(row, sizeof row, "node-4095-4095-4095 %.6f %.6f %.6f",
                      100.0 - n * 0.5, 100.0 - n * 0.5, 100.0 - n * 0.25);
        verifyChart.push_back(row);
    }
    std::vector<std::string> many = Repeated(white, 33);
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // after "<path>: "; empty when read
    };
    const std::vector<Case> cases = {
        {"all_white.ti3", Ti3(verifyChart),
         "line 10: SAMPLE_ID 'node-4095-4095-4095' at codes 4075, 4075, 4085, but at codes 4095, "
         "4095, 4095 on line 9: a node is shown at one set of codes, so these are different "
         "patches"},
        {"no_node.ti3", Ti3({white, "node-257-256-256 50 50 50"}),
         "line 10: SAMPLE_ID 'node-257-256-256' names no table node (a node's codes are 0, 256, "
         "512, ..., 3840 or 4095)"},
        {"no_node_wide.ti3", Ti3({"node-4096-0-0 100 0 0", white}),
         "line 9: SAMPLE_ID 'node-4096-0-0' names no table node"},
        {"many.ti3", Ti3(many),
         "line 41: SAMPLE_ID 'node-4095-4095-4095' read more than 32 times (first on line 9): no "
         "chart reads a node so often"},
        {"twenty_one.ti3", Ti3(Repeated(white, 21)), ""},
        {"other_ids.ti3", Ti3({white, "node-x 50 50 50", "A1 25 25 25", "node-1-2 0 0 0"}), ""},
        {"two_codes.csv",
         "r,g,b,X,Y,Z,node\n4095,4095,4095,95,100,108,node-4095-4095-4095\n"
         "4000,4095,4095,95,100,108,node-4095-4095-4095\n",
         "line 3: SAMPLE_ID 'node-4095-4095-4095' at codes 4000, 4095, 4095, but at codes 4095, "
         "4095, 4095 on line 2: a node is shown at one set of codes"},
        {"no_node.csv", "r,g,b,X,Y,Z,node\n4095,4095,4095,95,100,108,node-257-256-256\n",
         "line 2: SAMPLE_ID 'node-257-256-256' names no table node"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.text);
        KroLuminanceOptionsStruct options;
        options.hasWhiteLuminance = std::string(c.name).find(".csv") != std::string::npos;
        options.whiteLuminance = 100.0;
        std::vector<KroMeasuredPatchStruct> patches;
        KroInputErrorStruct error;
        const bool read = KROReadMeasuredChart(path, options, &patches, &error);
        if (*c.message == '\0') {
            EXPECT_TRUE(read) << c.name << ": " << KROInputErrorText(error);
            continue;
        }
        EXPECT_FALSE(read) << c.name;
        EXPECT_EQ(KROInputErrorText(error).rfind(path + ": " + c.message, 0), 0u)
            << c.name << ": " << KROInputErrorText(error);
    }
    // Ids that are no node id keep the patch's own codes; a node id gives
    // the node's.
    std::vector<KroMeasuredPatchStruct> patches;
    KroInputErrorStruct error;
    KroLuminanceOptionsStruct options;
    ASSERT_TRUE(KROReadMeasuredChart(
        Write("mixed.ti3", Ti3({"node-4095-4095-4095 99 99 99", "A1 25 25 25"})), options,
        &patches, &error));
    EXPECT_EQ(patches[0].codes.c0, 4095);
    EXPECT_EQ(patches[1].codes.c0, 1024);
}

#if defined(KRO_TOOL_COMMAND)
// The charts the tool writes through a table read back whole: the
// refinement chart reads white 21 times and the darkest nodes 4 times.
TEST_F(KroMeasuredChart, TheToolsOwnChartsThroughATableAreRead) {
    std::vector<KroCodeStruct> identity;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        identity.push_back(KRONodeCodes(i));
    }
    KROTestWriteFile(tmp_.File("identity.csv"), KROTestTableText(identity.data(), kKroNodeCount));
    for (const char* chart : {"verify", "refine"}) {
        const std::string ti1 = tmp_.File(std::string(chart) + ".ti1");
        ASSERT_EQ(KROTestRunKro(tmp_.path(), std::string("patches --chart ") + chart +
                                                 " --lut " + tmp_.File("identity.csv") +
                                                 " --out " + ti1),
                  0);
        const std::string text = KROTestReadFile(ti1);
        std::vector<std::string> rows;
        const size_t begin = text.find("BEGIN_DATA\n") + 11;
        for (size_t at = begin; text.compare(at, 8, "END_DATA") != 0;) {
            const size_t end = text.find('\n', at);
            rows.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        std::vector<KroMeasuredPatchStruct> patches;
        KroInputErrorStruct error;
        KroLuminanceOptionsStruct options;
        EXPECT_TRUE(KROReadMeasuredChart(Write(std::string(chart) + ".ti3", Ti3(rows)), options,
                                         &patches, &error))
            << chart << ": " << KROInputErrorText(error);
        EXPECT_EQ(patches.size(), rows.size()) << chart;
    }
}
#endif

// A measurement chart's patches in the reader's messages: the patch at
// fault and any patch it is compared with by SAMPLE_ID, codes and line,
// a patch missing by the measurement chart's SAMPLE_ID (never a 0-based
// index).
TEST_F(KroMeasuredChart, MeasurementChartPatchesAreNamedByTheirSampleId) {
    std::string chart;
    ASSERT_EQ(KROTestRunKro(tmp_.path(), "simulate --chart measure --panel example --out " +
                                             tmp_.File("m.ti3")),
              0);
    chart = KROTestReadFile(tmp_.File("m.ti3"));
    struct Case {
        const char* name;
        std::string from;  // a data line's start, replaced by `to`
        std::string to;
        const char* message;
    };
    const std::vector<Case> cases = {
        // The blue ramp's full step read darker than the step below it.
        {"ramp.ti3", "4 0.000000 0.000000 100.000000 23.091080 8.955428 130.507369",
         "4 0.000000 0.000000 100.000000 9.867517 3.000000 55.729053",
         "line 20: SAMPLE_ID 4, codes 0, 0, 4095: ramp luminance Y 13.0974 is not above that of "
         "SAMPLE_ID 3, codes 0, 0, 2730 (line 19) (16.736844390800002)"},
        {"missing.ti3", "5 0.000000 33.333333 0.000000 2.674024 6.964856 0.563123\n", "",
         "the measurement chart's SAMPLE_ID 5 (codes 0, 1365, 0) is not measured (kro patches "
         "lists the 104)"},
    };
    for (const Case& c : cases) {
        std::string text = chart;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, c.from.size(), c.to);
        if (c.to.empty()) {
            const size_t sets = text.find("NUMBER_OF_SETS 104");
            text.replace(sets, 18, "NUMBER_OF_SETS 103");
        }
        const std::string path = Write(c.name, text);
        KroLuminanceOptionsStruct options;
        auto measure = std::make_unique<KroMeasureStruct>();
        KroInputErrorStruct error;
        EXPECT_FALSE(KROReadMeasurementFile(path, options, measure.get(), &error)) << c.name;
        EXPECT_EQ(KROInputErrorText(error), path + ": " + c.message) << c.name;
    }
}

// Repeated readings: a patch's spread is the widest pair of its readings,
// each reading of a patch read more often than kKroRepeatSpreadReadings
// against its first readings (so that any chart up to its bound costs a
// bounded number of colour differences): a reading that is off is found
// wherever it lies.
TEST_F(KroMeasuredChart, RepeatSpreadsFindTheReadingThatIsOff) {
    const KroTripleStruct white = {95.0, 100.0, 108.0};
    const KroTripleStruct gray = {19.0, 20.0, 21.6};
    const KroTripleStruct off = {19.0, 24.0, 21.6};
    const double wide = KRODeltaE2000(&white, &gray, &off);
    const struct {
        size_t readings;  // of the gray patch
        size_t offAt;     // the one reading that is off (readings: none)
    } kCases[] = {{2, 1}, {3, 0}, {64, 63}, {65, 64}, {200, 199}, {200, 5}, {100000, 100000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.readings) + " readings, off at " + std::to_string(c.offAt));
        std::vector<KroMeasuredPatchStruct> patches(1);
        patches[0].codes = {4095, 4095, 4095};
        patches[0].xyz = white;
        patches[0].line = 1;
        for (size_t r = 0; r < c.readings; ++r) {
            KroMeasuredPatchStruct p;
            p.codes = {2048, 2048, 2048};
            p.xyz = r == c.offAt ? off : gray;
            p.line = static_cast<int32_t>(r + 2);
            patches.push_back(p);
        }
        KroRepeatSummaryStruct summary;
        KROAverageRepeats(&patches, &summary);
        ASSERT_EQ(patches.size(), 2u);
        EXPECT_EQ(summary.repeated, 1);
        EXPECT_EQ(summary.readings, static_cast<int32_t>(c.readings));
        EXPECT_EQ(summary.largestSpread, c.offAt < c.readings ? wide : 0.0);
        EXPECT_EQ(summary.widest.line, 2);
    }
}

}  // namespace

