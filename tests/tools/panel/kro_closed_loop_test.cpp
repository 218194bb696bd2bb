// The closed loop on the virtual panel (kro simulate, kro verify) and batch
// generation (kro generate --batch), through the tool itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "report/kro_report.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

class KroClosedLoop : public KroToolTest {
protected:
    KroClosedLoop() : KroToolTest("kro_closed_loop") {}
};

// "verify: mean dE2000 M, max X (node N), white W: verdict" -> M, X, W.
void ParseSummary(const std::string& line, double* mean, double* max, double* white) {
    int node = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "verify: mean dE2000 %lf, max %lf (node %d), white %lf",
                          mean, max, &node, white),
              4)
        << line;
}

// The table generated from the bundled example, shown on the virtual panel
// the example was measured on, against the panel shown uncorrected.
TEST_F(KroClosedLoop, CorrectionOnTheVirtualPanel) {
    const std::string golden = examples_ + "/goldendata.csv";
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    KROTestWriteFile(dir_ + "/identity.csv", KROTestTableText(identity->node, kKroNodeCount));
    std::string out;
    ASSERT_EQ(Kro("generate --golden " + golden + " --measure " + examples_ +
                      "/copydata.csv --out " + dir_ + "/lut.csv",
                  &out),
              0);
    EXPECT_NE(out.find("; of 4913 nodes 4912 solved, 1 fixed (black), 0 identity-filled\n"),
              std::string::npos)
        << out;

    // Uncorrected, the panel shows at white what it was measured to show.
    ASSERT_EQ(Kro("simulate --panel example --lut " + dir_ + "/identity.csv --out " + dir_ +
                  "/before.csv"),
              0);
    const auto before = KROTestReadXyyFile(dir_ + "/before.csv");
    const auto measured = KROTestReadXyyFile(examples_ + "/copydata.csv");
    ASSERT_EQ(before.size(), 4913u);
    ASSERT_EQ(measured.size(), 104u);
    EXPECT_EQ(before[4912].c2, measured[63].c2);
    EXPECT_EQ(before[KRONodeIndex(16, 0, 0)].c0, measured[48].c0);

    // Corrected, each node shows the golden chromaticity and the golden
    // luminance scaled to the white the panel reached.
    ASSERT_EQ(Kro("simulate --panel example --lut " + dir_ + "/lut.csv --out " + dir_ +
                  "/after.csv"),
              0);
    const auto after = KROTestReadXyyFile(dir_ + "/after.csv");
    const auto target = KROTestReadXyyFile(golden);
    ASSERT_EQ(after.size(), 4913u);
    ASSERT_EQ(target.size(), 4913u);
    const KroTripleStruct white = after[kKroWhiteNode];
    EXPECT_NEAR(white.c0, 0.299, 0.002);
    EXPECT_NEAR(white.c1, 0.315, 0.002);
    std::vector<double> errorXy;
    std::vector<double> errorY;
    for (int32_t i = 1; i < kKroNodeCount; ++i) {
        const double wantY = target[i].c2 * white.c2;
        if (wantY < 5.0) {
            continue;  // near black the black level dominates
        }
        errorXy.push_back(std::hypot(after[i].c0 - target[i].c0, after[i].c1 - target[i].c1));
        errorY.push_back(std::fabs(after[i].c2 - wantY) / wantY);
    }
    ASSERT_GT(errorXy.size(), 4000u);
    std::sort(errorXy.begin(), errorXy.end());
    std::sort(errorY.begin(), errorY.end());
    // The engine's model interpolates a coarse grid: the typical node is
    // within a thousandth in xy, nearly all within a few thousandths.
    EXPECT_LT(errorXy[errorXy.size() / 2], 0.002);
    EXPECT_LT(errorXy[errorXy.size() * 95 / 100], 0.005);
    EXPECT_LT(errorY[errorY.size() / 2], 0.007);
    EXPECT_LT(errorY[errorY.size() * 95 / 100], 0.025);

    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS 2: no kro verify";
    }
    // Verified: the uncorrected panel fails the criteria, the corrected one
    // passes them, with far smaller differences.
    EXPECT_EQ(Kro("verify --golden " + golden + " --measured " + dir_ + "/before.csv --out " +
                      dir_ + "/before.html",
                  &out),
              3);
    double meanBefore = 0, maxBefore = 0, whiteBefore = 0;
    ParseSummary(out, &meanBefore, &maxBefore, &whiteBefore);
    EXPECT_EQ(Kro("verify --golden " + golden + " --measured " + dir_ + "/after.csv --out " +
                      dir_ + "/after.html",
                  &out),
              0)
        << out;
    double meanAfter = 0, maxAfter = 0, whiteAfter = 0;
    ParseSummary(out, &meanAfter, &maxAfter, &whiteAfter);
    EXPECT_LT(meanAfter, meanBefore / 5);
    EXPECT_LT(maxAfter, maxBefore / 2);
    EXPECT_LT(whiteAfter, 1.0);
    EXPECT_GT(whiteBefore, 2.0);

    // The ideal target display through the identity table is the golden set.
    ASSERT_EQ(Kro("simulate --panel ideal --lut " + dir_ + "/identity.csv --out " + dir_ +
                  "/ideal.csv"),
              0);
    EXPECT_EQ(Kro("verify --golden " + golden + " --measured " + dir_ + "/ideal.csv --out " +
                      dir_ + "/ideal.html",
                  &out),
              0);
    EXPECT_EQ(out, "verify: mean dE2000 0.000, max 0.000 (node 0), white 0.000: pass "
                   "(recommended)\n");
}

// kro simulate --noise: every reading through the simulated instrument,
// the same for the same seed, within the noise of the exact reading.
TEST_F(KroClosedLoop, NoisyReadingsRepeatForASeed) {
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    const std::string lut = dir_ + "/identity.csv";
    KROTestWriteFile(lut, KROTestTableText(identity->node, kKroNodeCount));
    const std::string base = "simulate --panel example --lut " + lut + " --out " + dir_;
    ASSERT_EQ(Kro(base + "/exact.csv"), 0);
    ASSERT_EQ(Kro(base + "/a.csv --noise 0.3,0.01 --seed 5"), 0);
    ASSERT_EQ(Kro(base + "/b.csv --noise=0.3,0.01 --seed=5"), 0);
    ASSERT_EQ(Kro(base + "/c.csv --noise 0.3,0.01 --seed 6"), 0);
    EXPECT_EQ(KROTestReadFile(dir_ + "/a.csv"), KROTestReadFile(dir_ + "/b.csv"));
    EXPECT_NE(KROTestReadFile(dir_ + "/a.csv"), KROTestReadFile(dir_ + "/c.csv"));
    const auto exact = KROTestReadXyyFile(dir_ + "/exact.csv");
    const auto noisy = KROTestReadXyyFile(dir_ + "/a.csv");
    ASSERT_EQ(noisy.size(), 4913u);
    int32_t moved = 0;
    for (size_t i = 0; i < noisy.size(); ++i) {
        // Within six deviations of the exact value: 0.3 % of Y and 0.01 cd/m2
        // in each component (a bound on Y only, the components' sum).
        EXPECT_NEAR(noisy[i].c2, exact[i].c2, 6.0 * (0.003 * exact[i].c2 + 0.01)) << i;
        moved += noisy[i].c2 != exact[i].c2 ? 1 : 0;
    }
    EXPECT_EQ(moved, 4913);
    // The chart form reads each patch once; its title names the noise.
    ASSERT_EQ(Kro("simulate --chart refine --panel example --out " + dir_ +
                  "/r1.ti3 --noise 0.1,0.003 --seed 9"),
              0);
    ASSERT_EQ(Kro("simulate --chart refine --panel example --out " + dir_ +
                  "/r2.ti3 --noise 0.1,0.003 --seed 9"),
              0);
    const std::string chart = KROTestReadFile(dir_ + "/r1.ti3");
    EXPECT_EQ(chart, KROTestReadFile(dir_ + "/r2.ti3"));
    EXPECT_NE(chart.find("uncorrected, read with noise 0.1,0.003 (percent, cd/m2), seed 9\""),
              std::string::npos);
}

// kro simulate --warm-up and --drift: the node form's luminance scaled by
// 1 + warm-up at every node and by a drift rising from 0 at node 0 to all of
// it at node 4912, the chromaticity as it is.
TEST_F(KroClosedLoop, WarmUpAndDriftScaleTheLuminance) {
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    const std::string lut = dir_ + "/identity.csv";
    KROTestWriteFile(lut, KROTestTableText(identity->node, kKroNodeCount));
    const std::string base = "simulate --panel example --lut " + lut + " --out " + dir_;
    ASSERT_EQ(Kro(base + "/still.csv"), 0);
    ASSERT_EQ(Kro(base + "/moved.csv --warm-up 1 --drift 2.5"), 0);
    const auto still = KROTestReadXyyFile(dir_ + "/still.csv");
    const auto moved = KROTestReadXyyFile(dir_ + "/moved.csv");
    ASSERT_EQ(moved.size(), 4913u);
    for (size_t i : {size_t{0}, size_t{2456}, size_t{4912}}) {
        const double want = 1.01 * (1.0 + 0.025 * static_cast<double>(i) / 4912.0);
        EXPECT_NEAR(moved[i].c2 / still[i].c2, want, 1e-12) << i;
        EXPECT_EQ(moved[i].c0, still[i].c0) << i;
    }
    std::string err;
    EXPECT_EQ(Kro(base + "/v.csv --drift 50", nullptr, &err), 2);
    EXPECT_EQ(err, "kro simulate: --drift: '50' is not a percentage above -50 and below 50\n");
    EXPECT_EQ(Kro("simulate --chart refine --panel example --out " + dir_ + "/v.ti3 --warm-up x",
                  nullptr, &err),
              2);
    EXPECT_EQ(err, "kro simulate: --warm-up: 'x' is not a percentage above -50 and below 50\n");
    EXPECT_NE(std::system(("test -e " + dir_ + "/v.csv -o -e " + dir_ + "/v.ti3").c_str()), 0);
}

TEST_F(KroClosedLoop, RefusalsNameTheFileAndLeaveNoOutput) {
    std::string err;
    EXPECT_EQ(Kro("simulate --panel oled9 --lut x --out " + dir_ + "/v.csv", nullptr, &err), 2);
    EXPECT_EQ(err, "kro simulate: --panel: 'oled9' is no built-in panel (example, interacting, "
                   "low-gamma, drive-chroma, tone-bump, knee, power-limit, crosstalk, "
                   "wide-gamut, narrow-gamut, ideal)\n");
    // Noise options: the option and what is wrong with it, nothing written.
    const std::string identity = dir_ + "/identity.csv";
    auto lut = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(lut.get());
    KROTestWriteFile(identity, KROTestTableText(lut->node, kKroNodeCount));
    EXPECT_EQ(Kro("simulate --panel example --lut " + identity + " --out " + dir_ +
                      "/v.csv --noise 0.1",
                  nullptr, &err),
              2);
    EXPECT_EQ(err, "kro simulate: --noise: '0.1' is not SIGMA,FLOOR (two numbers: percent, "
                   "cd/m2)\n");
    EXPECT_EQ(Kro("simulate --chart measure --panel example --out " + dir_ + "/v.ti3 --seed 2",
                  nullptr, &err),
              2);
    EXPECT_EQ(err, "kro simulate: --seed: only with --noise (without it every reading is exact)\n");
    EXPECT_NE(std::system(("test -e " + dir_ + "/v.csv -o -e " + dir_ + "/v.ti3").c_str()), 0);
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS 2: no kro verify";
    }
    // A measured file one node short.
    const std::string golden = KROTestReadFile(examples_ + "/goldendata.csv");
    KROTestWriteFile(dir_ + "/short.csv", golden.substr(0, golden.rfind('\n', golden.size() - 2) + 1));
    EXPECT_EQ(Kro("verify --golden " + examples_ + "/goldendata.csv --measured " + dir_ +
                      "/short.csv --out " + dir_ + "/r.html",
                  nullptr, &err),
              1);
    EXPECT_EQ(err, "kro verify: " + dir_ +
                       "/short.csv: line 4913: ends after 4912 records; the file holds 4913\n");
    EXPECT_NE(std::system(("test -e " + dir_ + "/r.html").c_str()), 0);
}

TEST_F(KroClosedLoop, BatchGeneratesEveryFileAndListsFailures) {
    const std::string measure = examples_ + "/copydata.csv";
    const std::string golden = examples_ + "/goldendata.csv";
    ASSERT_EQ(std::system(("mkdir " + dir_ + "/in && cp " + measure + " " + dir_ +
                           "/in/p1.csv && cp " +
                           KROTestDataPath("cases/b_oled_typical/copydata.csv") + " " + dir_ +
                           "/in/p2.csv && head -n 50 " + measure + " > " + dir_ +
                           "/in/p3.csv && echo notes > " + dir_ + "/in/readme.txt")
                              .c_str()),
              0);
    ASSERT_EQ(Kro("generate --golden " + golden + " --measure " + measure + " --out " + dir_ +
                  "/single.csv"),
              0);
    std::string out;
    std::string err;
    EXPECT_EQ(Kro("generate --batch " + dir_ + "/in --golden " + golden + " --out-dir " + dir_ +
                      "/out -j 2",
                  &out, &err),
              1);
    EXPECT_EQ(out, "batch: 3 measurement file(s), 2 table(s) written to " + dir_ +
                       "/out, 1 failed\n");
    EXPECT_EQ(err, "kro generate: failures by file:\n  " + dir_ +
                       "/in/p3.csv: line 51: ends after 50 records; the file holds 104\n");
    EXPECT_EQ(KROTestReadFile(dir_ + "/out/p1.csv"), KROTestReadFile(dir_ + "/single.csv"));
    EXPECT_EQ(KROTestReadFile(dir_ + "/out/p2.csv").size(), 4913u * 16u);
    EXPECT_NE(std::system(("test -e " + dir_ + "/out/p3.csv").c_str()), 0);
    // The tables take the measurement files' names: the input directory is refused.
    EXPECT_EQ(Kro("generate --batch " + dir_ + "/in --golden " + golden + " --out-dir " + dir_ +
                      "/in",
                  nullptr, &err),
              2);
}

}  // namespace

#endif  // KRO_TOOL_COMMAND
