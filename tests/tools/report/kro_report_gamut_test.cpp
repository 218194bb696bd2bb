// The gamut of a verification and of a generation: the coverage of the
// reference gamuts and of the target's, the volume against the target's,
// on the page and in verify's JSON; checked against hand-known cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "colour/kro_gamut_area.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "report/kro_report_gamut.h"
#include "test_data.h"

namespace {

KroGamutDisplayStruct KRODisplayOf(const KroGamutStruct& g, double whiteY) {
    return {{g.primary[0], g.primary[1], g.primary[2]}, {g.white.x, g.white.y, whiteY},
            {g.white.x, g.white.y, 0.0}};
}

// Hand-known figures: a triangle equal to a reference covers it wholly at
// its own size; sRGB is inside Display P3 and BT.2020, so its coverage of
// them is its relative size; sRGB covers 79.6 % of Display P3 in u'v'
// (73.7 % in xy); BT.2020 covers Display P3 but for the sliver of P3's red
// beyond BT.2020's red-green edge (99.98 % in xy). The volumes of one
// display against itself are equal; sRGB's CIELAB volume is about 830 000
// (ArgyllCMS's iccgamut gives 833 000 against D50).
TEST(KroReportGamut, HandKnownCases) {
    struct Case {
        const KroGamutStruct* panel;
        const KroGamutStruct* target;
        double srgbUv, p3Uv, bt2020Uv;  // the panel's coverage of each
        double targetUv;                // of the target's triangle, u'v'
        double targetXy;                // and xy
        double ratioLow, ratioHigh;     // panel volume over target volume
    };
    const std::vector<Case> cases = {
        {&kKroGamutSrgb, &kKroGamutSrgb, 1.0, 0.79641, 0.58031, 1.0, 1.0, 1.0, 1.0},
        {&kKroGamutSrgb, &kKroGamutDisplayP3, 1.0, 0.79641, 0.58031, 0.79641, 0.73717, 0.6, 0.9},
        {&kKroGamutBt2020, &kKroGamutDisplayP3, 1.0, 0.9998, 1.0, 0.9998, 0.9998, 1.2, 1.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel->name) + " on " + c.target->name);
        const KroGamutFiguresStruct f =
            KROGamutFiguresOf(KRODisplayOf(*c.panel, 100.0), KRODisplayOf(*c.target, 100.0),
                              KroVolumeSpace::kCielab, KROXyzOfXyy({0.3127, 0.3290, 100.0}));
        ASSERT_TRUE(f.known);
        EXPECT_NEAR(f.panelCoverage[0].uv.coverage, c.srgbUv, 1e-4);
        EXPECT_NEAR(f.panelCoverage[1].uv.coverage, c.p3Uv, 1e-4);
        EXPECT_NEAR(f.panelCoverage[2].uv.coverage, c.bt2020Uv, 1e-4);
        EXPECT_NEAR(f.panelOfTarget.uv.coverage, c.targetUv, 1e-4);
        EXPECT_NEAR(f.panelOfTarget.xy.coverage, c.targetXy, 1e-4);
        ASSERT_TRUE(f.panelVolume.valid && f.targetVolume.valid);
        EXPECT_GE(f.volumeRatio, c.ratioLow - 1e-12);
        EXPECT_LE(f.volumeRatio, c.ratioHigh + 1e-12);
    }
    const KroGamutFiguresStruct srgb =
        KROGamutFiguresOf(KRODisplayOf(kKroGamutSrgb, 100.0), KRODisplayOf(kKroGamutSrgb, 100.0),
                          KroVolumeSpace::kCielab, KROXyzOfXyy({0.3127, 0.3290, 100.0}));
    EXPECT_NEAR(srgb.panelVolume.volume, 830000.0, 10000.0);
    // A white outside the primaries is no display: no volume.
    KroGamutDisplayStruct bad = KRODisplayOf(kKroGamutSrgb, 100.0);
    bad.whiteXyy = {0.7, 0.29, 100.0};
    const KroGamutFiguresStruct none = KROGamutFiguresOf(
        bad, KRODisplayOf(kKroGamutSrgb, 100.0), KroVolumeSpace::kCielab,
        KROXyzOfXyy({0.3127, 0.3290, 100.0}));
    EXPECT_FALSE(none.panelVolume.valid);
    EXPECT_EQ(none.volumeRatio, 0.0);
}

#if defined(KRO_TOOL_COMMAND) && defined(KRO_HAVE_LCMS2)

// Through kro verify: an sRGB panel (the sRGB golden set shown at 400
// cd/m2) against a Display P3 golden set covers 79.6 % of the target's
// triangle, as the page, its one line and the JSON say.
TEST(KroReportGamut, VerifyPageAndJson) {
    const KroTempDir tmp("kro_report_gamut");
    const std::string dir = tmp.path();
    ASSERT_EQ(KROTestRunKro(dir, "golden --primaries p3 --white d65 --out " + dir + "/p3.csv"), 0);
    ASSERT_EQ(KROTestRunKro(dir, "golden --primaries srgb --white d65 --out " + dir + "/s.csv"), 0);
    std::string shown;
    for (const KroTripleStruct& v : KROTestReadXyyFile(dir + "/s.csv")) {
        char line[96];
        std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", v.c0, v.c1, v.c2 * 400.0);
        shown += line;
    }
    KROTestWriteFile(dir + "/shown.csv", shown);
    std::string err;
    EXPECT_EQ(KROTestRunKro(dir,
                            "verify --golden " + dir + "/p3.csv --measured " + dir +
                                "/shown.csv --out " + dir + "/v.html --json " + dir + "/v.json",
                            nullptr, &err),
              3)
        << err;
    const std::string page = KROTestReadFile(dir + "/v.html");
    EXPECT_NE(page.find("<p id=\"gamut-line\" style=\"font-size:15px\"><b>Gamut</b> (measured "
                        "primaries, u&prime;v&prime;): "
                        "covers sRGB 100.0 %, Display P3 79.6 %, BT.2020 58.0 %; the target's "
                        "triangle 79.6 %; volume "),
              std::string::npos);
    EXPECT_NE(page.find("<svg class=\"gamut\""), std::string::npos);
    const std::string json = KROTestReadFile(dir + "/v.json");
    EXPECT_NE(json.find("\"gamut_figures\": {\"known\": true"), std::string::npos);
    EXPECT_NE(json.find("\"target\": {\"coverage_uv\": 0.7964"), std::string::npos);
    EXPECT_NE(json.find("\"volume\": {\"space\": \"cielab\""), std::string::npos);
}

#endif

}  // namespace
