// Generation and verification reports: the colour difference, the
// statistics, the figures recomputed from a reference generation, and the
// page rendered by headless Chromium.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include "report/kro_report.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

namespace {

// Holds one test case on the heap, as the golden set and the table have 4913 nodes each. The
// pointers make it movable but not copyable. Each one is filled from construction, so get() is not
// null until it is moved from.
struct CaseSets {
    std::unique_ptr<KroGoldenStruct> golden = std::make_unique<KroGoldenStruct>();
    std::unique_ptr<KroMeasureStruct> measure = std::make_unique<KroMeasureStruct>();
    std::unique_ptr<KroLutStruct> lut = std::make_unique<KroLutStruct>();
};

// Loads the three files of a case directory: 4913 golden nodes (17 * 17 * 17), 104 measured
// patches and 4913 table nodes.
CaseSets ReadCase(const std::string& name) {
    CaseSets sets;
    const auto golden = KROTestReadXyyFile(KROTestDataPath("cases/" + name + "/goldendata.csv"));
    const auto measure = KROTestReadXyyFile(KROTestDataPath("cases/" + name + "/copydata.csv"));
    const auto table = KROTestReadTableFile(KROTestDataPath("cases/" + name + "/outputlut.csv"));
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. The test
    // therefore goes on after a wrong count, and the loops below have to cope with it.
    EXPECT_EQ(golden.size(), 4913u);
    EXPECT_EQ(measure.size(), 104u);
    EXPECT_EQ(table.size(), 4913u);
    // Bounded by both sizes: a longer file cannot write past the array, and a shorter one is not
    // read past its end.
    for (size_t i = 0; i < golden.size() && i < 4913; ++i) {
        sets.golden->node[i] = golden[i];
    }
    for (size_t i = 0; i < measure.size() && i < 104; ++i) {
        sets.measure->patch[i] = measure[i];
    }
    for (size_t i = 0; i < table.size() && i < 4913; ++i) {
        sets.lut->node[i] = table[i];
    }
    return sets;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class KroReport : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests of this fixture need no check
    // of their own.
    void SetUp() override {
        if (!KROReportAvailable()) {
            GTEST_SKIP() << "built without LittleCMS 2";
        }
    }
};

#if defined(KRO_HAVE_LCMS2)
TEST_F(KroReport, DeltaE2000OfAPublishedPair) {
    // Pairs of the usual CIEDE2000 test data, converted to XYZ against D50.
    static const struct {
        double lab1[3];
        double lab2[3];
        double delta;
    } kPairs[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    // The same D50 white turns Lab into XYZ below and is handed to the difference function. With
    // another white the Lab values would not come back and the published differences would not
    // apply.
    const KroTripleStruct white = {cmsD50_XYZ()->X, cmsD50_XYZ()->Y, cmsD50_XYZ()->Z};
    for (const auto& p : kPairs) {
        const cmsCIELab lab1 = {p.lab1[0], p.lab1[1], p.lab1[2]};
        const cmsCIELab lab2 = {p.lab2[0], p.lab2[1], p.lab2[2]};
        cmsCIEXYZ xyz1;
        cmsCIEXYZ xyz2;
        cmsLab2XYZ(cmsD50_XYZ(), &xyz1, &lab1);
        cmsLab2XYZ(cmsD50_XYZ(), &xyz2, &lab2);
        const KroTripleStruct a = {xyz1.X, xyz1.Y, xyz1.Z};
        const KroTripleStruct b = {xyz2.X, xyz2.Y, xyz2.Z};
        // The published differences have four decimals, so nothing closer than this can be asked
        // for.
        EXPECT_NEAR(KRODeltaE2000(&white, &a, &b), p.delta, 1e-4);
        // A colour against itself must give exactly 0, with no rounding left over.
        EXPECT_EQ(KRODeltaE2000(&white, &a, &a), 0.0);
    }
}
#endif

TEST_F(KroReport, StatisticsUseTheNearestRank) {
    std::vector<double> hundred;
    // Filled from 100 down to 1, so a function that took the 95th element without sorting would
    // give 6 instead of 95.
    for (int k = 100; k >= 1; --k) {
        hundred.push_back(k);
    }
    const KroDeltaStats s = KRODeltaStatsOf(hundred);
    EXPECT_EQ(s.count, 100);
    EXPECT_EQ(s.mean, 50.5);
    EXPECT_EQ(s.p95, 95.0);
    EXPECT_EQ(s.max, 100.0);
    // The nearest rank is 0.95 * n rounded up: 95 for n = 100, and 2.85 up to 3 for n = 3. With
    // three values the 95th percentile is therefore the largest, with no interpolation between 1.0
    // and 3.0.
    EXPECT_EQ(KRODeltaStatsOf({0.5, 3.0, 1.0}).p95, 3.0);
    // An empty list has to be accepted and reported as a count of 0.
    EXPECT_EQ(KRODeltaStatsOf({}).count, 0);
}

TEST_F(KroReport, GenerationReportRecomputesAReferenceGeneration) {
    CaseSets sets = ReadCase("b_oled_typical");
    KroGenerationFigures f;
    std::string html;
    std::string error;
    ASSERT_TRUE(KROGenerationReport(sets.golden.get(), sets.measure.get(), sets.lut.get(),
                                    {0.299, 0.315}, {"g.csv", "m.csv", "l.csv"}, &f, &html,
                                    &error))
        << error;
    // The report solves the nodes again from the golden and measured sets and compares them with
    // the table it was given. For an unchanged table no node may differ.
    EXPECT_EQ(f.differingNodes, 0);
    EXPECT_TRUE(f.unaccepted.empty());
    // Node 4912 is the last of the 17 * 17 * 17 nodes, the white one.
    EXPECT_EQ(f.whiteRecomputed.c0, sets.lut->node[4912].c0);
    EXPECT_EQ(f.whiteRecomputed.c1, sets.lut->node[4912].c1);
    EXPECT_EQ(f.whiteRecomputed.c2, sets.lut->node[4912].c2);
    // An exact comparison, so the report has to compute the scale by this very division: the white
    // level over the golden white's Y.
    EXPECT_EQ(f.scale, f.whiteLevel / sets.golden->node[4912].c2);
    // One fewer than the 4913 nodes: a node is left out of these statistics, while the
    // verification report below counts them all.
    EXPECT_EQ(f.stats.count, 4912);
    EXPECT_LT(f.stats.mean, 0.1);  // the model reproduces what it solved
    EXPECT_EQ(f.clampedNodes, 0);
    for (const char* chart : {"<svg class=\"xy\"", "<svg class=\"gray-codes\"",
                              "<svg class=\"gray-drift\"", "<svg class=\"histogram\""}) {
        EXPECT_EQ(Count(html, chart), 1u) << chart;
    }
    EXPECT_EQ(Count(html, "<script"), 0u);
    // Nothing fetched from elsewhere: the only URL is the SVG namespace.
    EXPECT_EQ(Count(html, "http"), Count(html, "xmlns=\"http://www.w3.org/2000/svg\""));

    // An edited table, and golden targets outside the panel's primaries.
    sets.lut->node[1000].c1 += 1;
    sets.lut->node[2000].c2 += 1;
    // Only the target moves and the table keeps its old entry, so this node differs as well, which
    // makes three with the two edits. It is also the one node that has to be clamped.
    sets.golden->node[KRONodeIndex(16, 0, 0)].c0 = 0.72;
    sets.golden->node[KRONodeIndex(16, 0, 0)].c1 = 0.27;
    ASSERT_TRUE(KROGenerationReport(sets.golden.get(), sets.measure.get(), sets.lut.get(),
                                    {0.299, 0.315}, {"g.csv", "m.csv", "l.csv"}, &f, &html,
                                    &error));
    EXPECT_EQ(f.differingNodes, 3);  // the two edits and the node of the moved target
    EXPECT_EQ(f.clampedNodes, 1);
    EXPECT_EQ(Count(html, "class=\"clamp\""), 1u);
}

TEST_F(KroReport, VerificationOfTheGoldenSetAgainstItself) {
    CaseSets sets = ReadCase("a_near_ideal");
    // Measured luminances in another unit: the golden set is scaled to them.
    auto measured = std::make_unique<KroGoldenStruct>(*sets.golden);
    // Only Y is multiplied; x and y stay as they are. The result must not depend on the unit of
    // luminance, so the differences below remain at rounding size.
    for (KroTripleStruct& v : measured->node) {
        v.c2 *= 400.0;
    }
    KroVerifyFigures f;
    std::string html;
    KROVerifyReport(sets.golden.get(), measured.get(), {"g.csv", "v.csv", ""}, &f, &html);
    EXPECT_EQ(f.stats.count, 4913);
    EXPECT_LT(f.stats.max, 1e-6);
    // Verdict 2 is the pass at the recommended level, as the summary text shows; 0 further down is
    // a fail.
    EXPECT_EQ(f.verdict, 2);
    EXPECT_EQ(KROVerifySummary(&f),
              "verify: mean dE2000 0.000, max 0.000 (node 0), white 0.000: pass (recommended)");

    // One node far off: the maximum is there and fails both limits.
    measured->node[1234].c2 *= 1.5;
    // Fills the same figures and page again, so the checks below see the results of this second
    // run.
    KROVerifyReport(sets.golden.get(), measured.get(), {"g.csv", "v.csv", ""}, &f, &html);
    EXPECT_EQ(f.maxNode, 1234);
    EXPECT_GT(f.stats.max, 4.0);
    EXPECT_EQ(f.verdict, 0);
    EXPECT_NE(html.find("<td class=\"fail\">fail</td>"), std::string::npos);
}

#if defined(KRO_TOOL_COMMAND)

// Runs headless Chromium on a page, with a new empty profile below `dir`.
int Chromium(const std::string& dir, const std::string& args, std::string* out) {
    // Counts across calls, so two runs in one test never share a profile directory.
    static int runs = 0;
    std::string flags = "--headless --disable-gpu --disable-quic --no-first-run "
                        "--disable-background-networking --disable-component-update "
                        "--disable-sync --user-data-dir=" + dir + "/profile" +
                        std::to_string(++runs);
    // Chromium refuses to start as root with its sandbox on, which is the usual case in a
    // container.
    if (geteuid() == 0) {
        flags += " --no-sandbox";
    }
    // A browser that hangs is stopped after 120 seconds; timeout then returns a nonzero status and
    // the caller's check fails.
    return KROTestRunCommand(dir, "timeout 120 chromium " + flags + " " + args, out, nullptr);
}

TEST_F(KroReport, ChromiumRendersTheReports) {
    if (!KROTestHaveProgram("chromium")) {
        GTEST_SKIP() << "chromium not installed";
    }
    const KroTempDir tmp("kro_report");
    const std::string dir = tmp.path();
    const std::string kro = KRO_TOOL_COMMAND;
    const std::string golden = KROTestDataPath("cases/b_oled_typical/goldendata.csv");
    const std::string measure = KROTestDataPath("cases/b_oled_typical/copydata.csv");
    const std::string lut = KROTestDataPath("cases/b_oled_typical/outputlut.csv");
    std::string out;
    ASSERT_EQ(KROTestRunCommand(dir,
                                kro + " report --golden " + golden + " --measure " + measure +
                                    " --lut " + lut + " --out " + dir + "/report.html",
                                &out, nullptr),
              0);
    // Position 0: the output has to begin with this line, and more may follow it.
    EXPECT_EQ(out.find("report written to " + dir + "/report.html\n"), 0u) << out;

    std::string dom;
    // --dump-dom prints the page as Chromium parsed it, so the checks below also show that the
    // charts survive a real parser and not just that the text is in the file.
    ASSERT_EQ(Chromium(dir, "--dump-dom file://" + dir + "/report.html", &dom), 0);
    EXPECT_NE(dom.find("<h1>kro generation report</h1>"), std::string::npos);
    for (const char* chart : {"<svg class=\"xy\"", "<svg class=\"gray-codes\"",
                              "<svg class=\"gray-drift\"", "<svg class=\"histogram\""}) {
        EXPECT_EQ(Count(dom, chart), 1u) << chart;
    }
    EXPECT_EQ(Count(dom, "<rect class=\"bar\""), 11u);
    EXPECT_NE(dom.find("None: every node has a solved code triple."), std::string::npos);

    // The screenshot a person looks at: a PNG of the whole first screen.
    ASSERT_EQ(Chromium(dir, "--window-size=1100,1500 --screenshot=" + dir +
                                "/report.png file://" + dir + "/report.html",
                       nullptr),
              0);
    const std::string png = KROTestReadFile(dir + "/report.png");
    // A rough lower limit, so that an empty or broken picture does not pass on its signature
    // alone.
    ASSERT_GT(png.size(), 20000u);
    // The eight bytes of the PNG signature. The literal holds no zero byte, so comparing it as a C
    // string covers the whole signature.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // If set, the variable names the place the picture is copied to, for looking at it after the
    // test. The copy is a convenience and its status is not checked.
    if (std::getenv("KRO_KEEP_REPORT_PNG") != nullptr) {
        std::system(("cp " + dir + "/report.png " + std::getenv("KRO_KEEP_REPORT_PNG")).c_str());
    }
}

#endif  // KRO_TOOL_COMMAND

}  // namespace
