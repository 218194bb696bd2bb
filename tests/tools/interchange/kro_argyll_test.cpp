// ArgyllCMS as a peer: its fakeread "measures" our charts (.ti1) on a
// reference display profile and writes the .ti3 files that kro generate
// and kro verify read; its colverify computes the colour differences of
// the same pairs that kro verify reports. Skipped where Argyll's programs
// or its reference profile are missing (the test command installs them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_repeats.h"
#include "interchange/kro_charts.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "engine/kro_colour.h"
#include "report/kro_chart_verify.h"
#include "report/kro_report.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

// The sRGB display profile among the argyll package's reference files.
const char kSrgbProfile[] = "/usr/share/color/argyll/ref/sRGB.icm";

class KroArgyll : public KroToolTest {
protected:
    KroArgyll() : KroToolTest("kro_argyll") {}

    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS 2: no CGATS reader";
        }
        if (!KROTestHaveProgram("fakeread") || !KROTestHaveProgram("colverify") ||
            std::system((std::string("test -r ") + kSrgbProfile).c_str()) != 0) {
            GTEST_SKIP() << "ArgyllCMS (fakeread, colverify, " << kSrgbProfile << ") not installed";
        }
    }
    // fakeread reads BASE.ti1 and writes BASE.ti3.
    void FakeRead(const std::string& base) {
        std::string err;
        ASSERT_EQ(KROTestRunCommand(dir_, std::string("fakeread ") + kSrgbProfile + " '" + File(base) + "'",
                                    nullptr, &err),
                  0)
            << err;
    }

    const std::string golden_ = std::string(KRO_TEST_DATA_DIR) + "/../../examples/goldendata.csv";
};

// Our measurement chart measured by fakeread on sRGB: XYZ normalised to
// white Y = 100 without LUMINANCE_XYZ_CDM2, so the white's luminance is
// given; the table is generated from it.
TEST_F(KroArgyll, FakereadMeasuresTheMeasurementChart) {
    ASSERT_EQ(Kro("patches --out " + File("measure.ti1")), 0);
    FakeRead("measure");
    std::string out;
    std::string err;
    EXPECT_EQ(Kro("generate --golden " + golden_ + " --measure " + File("measure.ti3") + " --out " +
                      File("lut.csv"),
                  nullptr, &err),
              1);
    EXPECT_NE(err.find("--white-luminance CDM2"), std::string::npos) << err;
    ASSERT_EQ(Kro("generate --golden " + golden_ + " --measure " + File("measure.ti3") +
                      " --white-luminance 200 --out " + File("lut.csv"),
                  &out, &err),
              0)
        << err;
    EXPECT_NE(out.find(", measured white 200.0000; of 4913 nodes 4912 solved"), std::string::npos)
        << out;
    EXPECT_EQ(KROTestReadTableFile(File("lut.csv")).size(), 4913u);

    // The patches came back as sRGB shows them: D65 white, sRGB red.
    KroLuminanceOptionsStruct options;
    options.hasWhiteLuminance = true;
    options.whiteLuminance = 200.0;
    auto measure = std::make_unique<KroMeasureStruct>();
    KroInputErrorStruct error;
    ASSERT_TRUE(KROReadMeasurementFile(File("measure.ti3"), options, measure.get(), &error))
        << KROInputErrorText(error);
    EXPECT_NEAR(measure->patch[kKroPatchWhite].c0, 0.3127, 2e-4);
    EXPECT_NEAR(measure->patch[kKroPatchWhite].c1, 0.3290, 2e-4);
    EXPECT_NEAR(measure->patch[kKroPatchWhite].c2, 200.0, 1e-9);
    EXPECT_NEAR(measure->patch[kKroPatchPrimary0].c0, 0.64, 1e-3);
    EXPECT_NEAR(measure->patch[kKroPatchPrimary0].c1, 0.33, 1e-3);
}

// colverify's per-patch CIEDE2000 of ours against what fakeread measured.
std::map<int, double> ColverifyDeltas(const std::string& report) {
    std::map<int, double> deltas;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        int id = 0;
        const size_t de = line.find(" de ");
        if (de != std::string::npos && std::sscanf(line.c_str(), "%d:", &id) == 1) {
            deltas[id] = std::atof(line.c_str() + de + 4);
        }
    }
    return deltas;
}

// A CGATS file of XYZ per patch for colverify: a DISPLAY file, whose XYZ it
// takes as they are.
std::string ColverifyFile(const std::vector<KroTripleStruct>& xyz) {
    std::string text = "CTI3\n\nDEVICE_CLASS \"DISPLAY\"\nCOLOR_REP \"RGB_XYZ\"\n\n"
                       "NUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
                       "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n\n"
                       "NUMBER_OF_SETS " + std::to_string(xyz.size()) + "\nBEGIN_DATA\n";
    for (size_t i = 0; i < xyz.size(); ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%zu 0 0 0 %.12g %.12g %.12g\n", i + 1, xyz[i].c0,
                      xyz[i].c1, xyz[i].c2);
        text += line;
    }
    return text + "END_DATA\n";
}

// For both charts (the verification chart of nodes, and the measurement
// chart, whose golden colours are interpolated), fakeread measures the
// chart on sRGB and kro verify compares it with the bundled golden set;
// colverify computes the CIEDE2000 of the same pairs. kro verify takes
// CIELAB relative to the golden white at the measured luminance, colverify
// (with -D) relative to D50 at Y = 1: each pair is handed to colverify
// divided by that white and multiplied by its D50 per component, which
// gives both the same CIELAB coordinates, so that the two CIEDE2000
// implementations (LittleCMS's and Argyll's) are compared on equal terms.
TEST_F(KroArgyll, ColverifyAgreesWithVerify) {
    // Argyll's D50, as ICC profiles encode it (s15.16).
    const double d50[3] = {0.964202880, 1.0, 0.824905400};
    for (const char* chart : {"verify", "measure"}) {
        SCOPED_TRACE(chart);
        const std::string base = std::string(chart) + "_chart";
        ASSERT_EQ(Kro(std::string("patches --chart ") + chart + " --out " + File(base + ".ti1")), 0);
        FakeRead(base);
        std::string out;
        const int status = Kro("verify --golden " + golden_ + " --measured " + File(base + ".ti3") +
                                   " --out " + File(base + ".html"),
                               &out);
        ASSERT_TRUE(status == 0 || status == 3) << out;
        double mean = 0.0;
        ASSERT_EQ(std::sscanf(out.c_str(), "verify: %*d patches, mean dE2000 %lf", &mean), 1) << out;

        auto golden = std::make_unique<KroGoldenStruct>();
        const std::vector<KroTripleStruct> g = KROTestReadXyyFile(golden_);
        ASSERT_EQ(g.size(), 4913u);
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            golden->node[i] = g[static_cast<size_t>(i)];
        }
        std::vector<KroMeasuredPatchStruct> patches;
        KroInputErrorStruct error;
        ASSERT_TRUE(KROReadMeasuredChart(File(base + ".ti3"), KroLuminanceOptionsStruct(), &patches,
                                         &error))
            << KROInputErrorText(error);
        // As kro verify takes the readings: the white's repeats averaged.
        KroRepeatSummaryStruct repeats;
        KROAverageRepeats(&patches, &repeats);
        std::vector<KroFigurePatchStruct> shown;
        ASSERT_TRUE(KROChartVerifyPatchesOf(patches, File(base + ".ti3"), &shown, &error))
            << KROInputErrorText(error);
        KroVerifyFiguresStruct figures;
        ASSERT_TRUE(KROVerifyFiguresOf(golden.get(), shown, false, kKroLimitsRecommended,
                                       kKroLimitsRecommended, &figures));
        EXPECT_NEAR(figures.summary.mean, mean, 5e-4 + 1e-9);
        // The CIELAB white, the targets and the measured colours as XYZ.
        const KroTripleStruct w =
            KROXyzOfXyy({figures.whiteXy.x, figures.whiteXy.y, figures.measuredWhiteY});
        std::vector<KroTripleStruct> expectedXyz;
        std::vector<KroTripleStruct> measuredXyz;
        std::vector<double> delta;
        for (const KroFigurePatchStruct& p : figures.patches) {
            expectedXyz.push_back(KROXyzOfXyy(p.targetXyy));
            measuredXyz.push_back(KROXyzOfXyy(p.shownXyy));
            delta.push_back(p.delta);
        }
        auto toD50 = [&](std::vector<KroTripleStruct> xyz) {
            for (KroTripleStruct& v : xyz) {
                v = {v.c0 / w.c0 * d50[0], v.c1 / w.c1 * d50[1], v.c2 / w.c2 * d50[2]};
            }
            return xyz;
        };
        KROTestWriteFile(File(base + "_expected.ti3"), ColverifyFile(toD50(expectedXyz)));
        KROTestWriteFile(File(base + "_measured.ti3"), ColverifyFile(toD50(measuredXyz)));
        std::string report;
        std::string err;
        ASSERT_EQ(KROTestRunCommand(dir_, "colverify -k -D -v2 '" + File(base + "_expected.ti3") +
                                              "' '" + File(base + "_measured.ti3") + "'",
                                    &report, &err),
                  0)
            << err;
        const std::map<int, double> argyll = ColverifyDeltas(report);
        ASSERT_EQ(argyll.size(), delta.size()) << report;
        double worst = 0.0;
        for (size_t i = 0; i < delta.size(); ++i) {
            const double theirs = argyll.at(static_cast<int>(i) + 1);
            EXPECT_NEAR(theirs, delta[i], 0.01) << "patch " << i + 1;
            worst = std::fmax(worst, std::fabs(theirs - delta[i]));
        }
        std::printf("%s chart: %zu patches, kro verify mean %.4f, max %.4f; colverify differs by "
                    "at most %.2g\n",
                    chart, delta.size(), figures.summary.mean, figures.summary.max, worst);
    }
}

}  // namespace

#endif  // KRO_TOOL_COMMAND
