// Generation and verification reports: the colour difference, the
// statistics, the figures recomputed from a reference generation, and the
// page rendered by headless Chromium.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "engine/kro_panel.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_virtual_panel.h"
#include "report/kro_report.h"
#include "report/kro_report_svg.h"
#include "kro_tool_run.h"
#include "test_data.h"

namespace {

struct CaseSets {
    std::unique_ptr<KroGoldenStruct> golden = std::make_unique<KroGoldenStruct>();
    std::unique_ptr<KroMeasureStruct> measure = std::make_unique<KroMeasureStruct>();
    std::unique_ptr<KroLutStruct> lut = std::make_unique<KroLutStruct>();
};

CaseSets ReadCase(const std::string& name) {
    CaseSets sets;
    const auto golden = KROTestReadXyyFile(KROTestDataPath("cases/" + name + "/goldendata.csv"));
    const auto measure = KROTestReadXyyFile(KROTestDataPath("cases/" + name + "/copydata.csv"));
    const auto table = KROTestReadTableFile(KROTestDataPath("cases/" + name + "/outputlut.csv"));
    EXPECT_EQ(golden.size(), 4913u);
    EXPECT_EQ(measure.size(), 104u);
    EXPECT_EQ(table.size(), 4913u);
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

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The chart of that class on a page, or "".
std::string SvgOf(const std::string& html, const std::string& cls) {
    const size_t at = html.find("<svg class=\"" + cls + "\"");
    return at == std::string::npos ? std::string() : html.substr(at, html.find("</svg>", at) - at);
}

// The bytes of every "data:image/png;base64," image of a page.
std::vector<std::string> PngImages(const std::string& html) {
    static const std::string kPrefix = "data:image/png;base64,";
    std::vector<std::string> images;
    for (size_t at = html.find(kPrefix); at != std::string::npos; at = html.find(kPrefix, at + 1)) {
        std::string bytes;
        uint32_t bits = 0;
        int count = 0;
        for (size_t i = at + kPrefix.size(); i < html.size() && html[i] != '"'; ++i) {
            const char c = html[i];
            const int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                          : c >= 'a' && c <= 'z' ? c - 'a' + 26
                          : c >= '0' && c <= '9' ? c - '0' + 52
                          : c == '+'             ? 62
                          : c == '/'             ? 63
                                                 : -1;
            if (v < 0) {
                continue;  // padding
            }
            bits = (bits << 6) | static_cast<uint32_t>(v);
            count += 6;
            if (count >= 8) {
                count -= 8;
                bytes.push_back(static_cast<char>((bits >> count) & 0xFFu));
            }
        }
        images.push_back(bytes);
    }
    return images;
}

uint32_t Be32(const std::string& b, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

// A PNG of 8-bit RGB rows in stored deflate blocks, as the reports write
// it, checked chunk by chunk (CRC-32 computed bit by bit here) and through
// its zlib stream (Adler-32); its pixels row by row, or empty when any
// check fails.
std::vector<uint8_t> DecodeStoredPng(const std::string& png, uint32_t* width, uint32_t* height) {
    auto crc = [](const std::string& b, size_t from, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = from; i < from + n; ++i) {
            c ^= static_cast<uint8_t>(b[i]);
            for (int k = 0; k < 8; ++k) {
                c = (c >> 1) ^ ((c & 1u) != 0 ? 0xEDB88320u : 0u);
            }
        }
        return ~c;
    };
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return {};
    }
    std::string zlib;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t n = Be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + n > png.size() || crc(png, at + 4, 4 + n) != Be32(png, at + 8 + n)) {
            return {};
        }
        if (type == "IHDR") {
            *width = Be32(png, at + 8);
            *height = Be32(png, at + 12);
            if (png.substr(at + 16, 5) != std::string("\x08\x02\x00\x00\x00", 5)) {
                return {};
            }
        } else if (type == "IDAT") {
            zlib += png.substr(at + 8, n);
        }
        at += 12 + n;
    }
    std::string raw;
    size_t at = 2;
    for (bool last = false; !last && at + 5 <= zlib.size();) {
        last = (zlib[at] & 1) != 0;
        const size_t n = static_cast<uint8_t>(zlib[at + 1]) | (static_cast<uint8_t>(zlib[at + 2]) << 8);
        raw += zlib.substr(at + 5, n);
        at += 5 + n;
    }
    uint32_t a = 1;
    uint32_t b = 0;
    for (char ch : raw) {
        a = (a + static_cast<uint8_t>(ch)) % 65521u;
        b = (b + a) % 65521u;
    }
    if (at + 4 != zlib.size() || Be32(zlib, at) != ((b << 16) | a) ||
        raw.size() != *height * (1 + 3 * static_cast<size_t>(*width))) {
        return {};
    }
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < *height; ++y) {
        const size_t row = y * (1 + 3 * static_cast<size_t>(*width));
        if (raw[row] != 0) {
            return {};
        }
        pixels.insert(pixels.end(), raw.begin() + static_cast<std::ptrdiff_t>(row + 1),
                      raw.begin() + static_cast<std::ptrdiff_t>(row + 1 + 3 * *width));
    }
    return pixels;
}

class KroReport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KROColourAvailable()) {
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
        EXPECT_NEAR(KRODeltaE2000(&white, &a, &b), p.delta, 1e-4);
        EXPECT_EQ(KRODeltaE2000(&white, &a, &a), 0.0);
    }
}
#endif

TEST_F(KroReport, GenerationReportRecomputesAReferenceGeneration) {
    CaseSets sets = ReadCase("b_oled_typical");
    KroGenerationFiguresStruct f;
    std::string html;
    std::string error;
    ASSERT_TRUE(KROGenerationReport(sets.golden.get(), sets.measure.get(), sets.lut.get(),
                                    {0.299, 0.315}, {"g.csv", "m.csv", "l.csv"}, &f, &html,
                                    &error))
        << error;
    EXPECT_EQ(f.differingNodes, 0);
    EXPECT_TRUE(f.unaccepted.empty());
    EXPECT_EQ(f.whiteRecomputed.c0, sets.lut->node[4912].c0);
    EXPECT_EQ(f.whiteRecomputed.c1, sets.lut->node[4912].c1);
    EXPECT_EQ(f.whiteRecomputed.c2, sets.lut->node[4912].c2);
    EXPECT_EQ(f.scale, f.whiteLevel / sets.golden->node[4912].c2);
    EXPECT_EQ(f.summary.count, 4912);
    EXPECT_LT(f.summary.mean, 0.1);  // the model reproduces what it solved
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
    sets.golden->node[KRONodeIndex(16, 0, 0)].c0 = 0.72;
    sets.golden->node[KRONodeIndex(16, 0, 0)].c1 = 0.27;
    ASSERT_TRUE(KROGenerationReport(sets.golden.get(), sets.measure.get(), sets.lut.get(),
                                    {0.299, 0.315}, {"g.csv", "m.csv", "l.csv"}, &f, &html,
                                    &error));
    EXPECT_EQ(f.differingNodes, 3);  // the two edits and the node of the moved target
    EXPECT_EQ(f.clampedNodes, 1);
    EXPECT_EQ(Count(html, "class=\"clamp\""), 1u);
}

// The example panel corrected towards the ideal golden display (pure gamma
// 2.2, sRGB primaries): what an engineer reads off the generation report.
TEST_F(KroReport, GenerationReportForSigningOff) {
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KROIdealGoldenSet(golden.get());
    KROVirtualPanelMeasure(KROVirtualPanelExample(), measure.get());
    const KroGenerationParamStruct params = {0.299, 0.315, 1};
    ASSERT_EQ(KROGenerateCorrection(golden.get(), measure.get(), &params, lut.get(), nullptr), 1);
    KroGenerationFiguresStruct f;
    std::string html;
    std::string error;
    ASSERT_TRUE(KROGenerationReport(golden.get(), measure.get(), lut.get(), {0.299, 0.315},
                                    {"g.csv", "m.csv", "l.csv"}, &f, &html, &error))
        << error;
    EXPECT_EQ(f.verdict, 2);
    EXPECT_LT(f.summary.white, 0.1);

    // The tone response: the 16 gray nodes above black, the target the
    // golden gray (a gamma of 2.2) ending at the white level.
    ASSERT_EQ(f.tone.size(), 16u);
    EXPECT_EQ(f.tone.front().level, 256);
    EXPECT_EQ(f.tone.back().level, 4095);
    EXPECT_EQ(f.tone.back().targetY, f.whiteLevel);
    EXPECT_EQ(f.tone.back().shownY, f.shownXyy[kKroWhiteNode].c2);
    EXPECT_TRUE(std::isnan(f.tone.back().shownGamma));
    for (size_t k = 0; k + 1 < f.tone.size(); ++k) {
        const int32_t node = kKroGrayStride * static_cast<int32_t>(k + 1);
        EXPECT_NEAR(f.tone[k].targetGamma,
                    std::log(golden->node[node].c2 / golden->node[kKroWhiteNode].c2) /
                        std::log(f.tone[k].level / 4095.0),
                    1e-9)
            << f.tone[k].level;
        EXPECT_EQ(f.tone[k].shownY, f.shownXyy[kKroGrayStride * (k + 1)].c2);
    }

    // White, primaries, secondaries and black, target against predicted.
    ASSERT_EQ(f.reference.size(), 8u);
    EXPECT_STREQ(f.reference[0].name, "white");
    EXPECT_STREQ(f.reference[1].name, "red");
    EXPECT_STREQ(f.reference[7].name, "black");
    EXPECT_EQ(f.reference[1].targetXyy.c2, f.targetXyy[KRONodeIndex(16, 0, 0)].c2);
    EXPECT_EQ(f.reference[1].shownXyy.c0, f.shownXyy[KRONodeIndex(16, 0, 0)].c0);
    EXPECT_LT(f.reference[0].deltaUv, 0.001);

    // The test picture: through the table, its white is the table's white
    // (within the lookup's last cell, 255 codes of 256); uncorrected, it is
    // the panel's full white as measured.
    EXPECT_EQ(f.pictureWidth, 256);
    EXPECT_EQ(f.pictureHeight, 112);
    EXPECT_EQ(KROTestPictureCodes(0, 0).c0, 0);
    EXPECT_EQ(KROTestPictureCodes(255, 0).c2, 4095);
    EXPECT_EQ(KROTestPictureCodes(127, 16).c0, 4095);
    EXPECT_EQ(KROTestPictureCodes(127, 16).c1, 0);
    EXPECT_EQ(KROTestPictureCodes(255, 16 + 12 * 3).c0, 4095);  // cyan to white
    EXPECT_EQ(KROTestPictureCodes(0, 100).c0, (255 * 4095 + 127) / 255);  // the lightest skin
    EXPECT_EQ(KROTestPictureCodes(0, 100).c2, (172 * 4095 + 127) / 255);
    EXPECT_NEAR(f.pictureCorrectedXyz[255].c1, f.shownXyy[kKroWhiteNode].c2, 1e-3 * f.whiteLevel);
    EXPECT_NEAR(f.pictureUncorrectedXyz[255].c1, measure->patch[kKroPatchWhite].c2, 1e-9);

    // The page: the verdict first, every predicted figure labelled so, the
    // two pictures as PNGs whose white through the table is sRGB white.
    EXPECT_LT(html.find("id=\"verdict\""), html.find("<h2>"));
    EXPECT_NE(html.find("class=\"badge v2\""), std::string::npos);
    EXPECT_GE(Count(html, "predicted by the panel model</span>"), 6u);
    for (const char* chart : {"<svg class=\"tone\"", "<svg class=\"gamma\""}) {
        EXPECT_EQ(Count(html, chart), 1u) << chart;
    }
    EXPECT_EQ(Count(html, ">4096<"), 0u);
    EXPECT_GE(Count(html, ">4095</text>"), 4u);
    EXPECT_EQ(Count(html, "<svg class=\"gray-drift\""), 1u);
    EXPECT_NE(SvgOf(html, "gray-drift").find("class=\"zero\""), std::string::npos);
    const std::vector<std::string> images = PngImages(html);
    ASSERT_EQ(images.size(), 3u);  // uncorrected, through the table, target
    uint32_t w = 0;
    uint32_t h = 0;
    const std::vector<uint8_t> after = DecodeStoredPng(images[1], &w, &h);
    ASSERT_EQ(after.size(), 256u * 112u * 3u);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 112u);
    EXPECT_LE(after[0], 2);  // black at the ramp's start (the panel's black level)
    EXPECT_GE(after[255 * 3], 254);  // white at its end
    EXPECT_GE(after[255 * 3 + 1], 254);
    EXPECT_GE(after[255 * 3 + 2], 254);
    EXPECT_EQ(DecodeStoredPng(images[0], &w, &h).size(), 256u * 112u * 3u);
    // The target picture: the golden white at its end of the ramp, exactly
    // the white level at the target white, so sRGB white.
    EXPECT_NEAR(f.pictureTargetXyz[255].c1, f.whiteLevel, 1e-9 * f.whiteLevel);
    const std::vector<uint8_t> target = DecodeStoredPng(images[2], &w, &h);
    ASSERT_EQ(target.size(), 256u * 112u * 3u);
    EXPECT_EQ(target[0], 0);
    EXPECT_EQ(target[255 * 3], 255);
    EXPECT_EQ(target[255 * 3 + 2], 255);
}

// Colour temperature and u'v' distance against published values.
TEST_F(KroReport, ColourTemperatureAndUvDistance) {
    EXPECT_NEAR(KROColourTemperature({0.3127, 0.3290}), 6504, 2);  // D65
    EXPECT_NEAR(KROColourTemperature({0.44757, 0.40745}), 2856, 2);  // illuminant A
    // u'v' of D65 (0.1978, 0.4683) and of illuminant A (0.2560, 0.5243).
    EXPECT_NEAR(KRODeltaUv({0.3127, 0.3290}, {0.44757, 0.40745}), 0.0808, 2e-4);
    EXPECT_EQ(KRODeltaUv({0.3, 0.3}, {0.3, 0.3}), 0.0);
}

// Counts on a logarithmic axis: a bin of one beside thousands still shows.
TEST_F(KroReport, HistogramShowsSmallCounts) {
    std::vector<double> values(4000, 0.1);
    values.push_back(5.0);
    const std::string svg = KROHistogramSvg(values, "h", "patches");
    std::vector<double> heights;  // of the bars, in bin order
    for (size_t at = svg.find("<rect class=\"bar\""); at != std::string::npos;
         at = svg.find("<rect class=\"bar\"", at + 1)) {
        heights.push_back(std::stod(svg.substr(svg.find("height=\"", at) + 8)));
    }
    ASSERT_EQ(heights.size(), 11u);
    EXPECT_GT(heights[8], 10.0);  // the one difference in 4 to 6
    EXPECT_GT(heights[0], 4 * heights[8]);
    EXPECT_EQ(heights[7], 0.0);
    EXPECT_NE(svg.find("<title>patches: 1</title>"), std::string::npos);
}

// A chart of a few patches, as a bench verification measures it.
TEST_F(KroReport, VerificationOfAChart) {
    const double w = 400.0;
    auto patch = [](KroCodeStruct codes, KroTripleStruct target, KroTripleStruct shown) {
        return KroFigurePatchStruct{codes, -1, target, shown, 0.0};
    };
    std::vector<KroFigurePatchStruct> patches = {
        patch({0, 0, 0}, {0.3127, 0.329, 0.0}, {0.30, 0.32, 0.2}),
        patch({1024, 1024, 1024}, {0.3127, 0.329, 0.0476 * w}, {0.3127, 0.329, 0.0476 * w}),
        patch({2048, 2048, 2048}, {0.3127, 0.329, 0.2176 * w}, {0.3150, 0.331, 0.2176 * w}),
        patch({4095, 0, 0}, {0.64, 0.33, 0.2126 * w}, {0.60, 0.33, 0.2126 * w}),  // far off
        patch({4095, 4095, 4095}, {0.3127, 0.329, w}, {0.3127, 0.329, w}),
        patch({1000, 2000, 3000}, {0.22, 0.24, 0.3 * w}, {0.221, 0.241, 0.3 * w}),
    };
    KroVerifyFiguresStruct f;
    ASSERT_TRUE(KROVerifyFiguresOfPatches(patches, {0.3127, 0.329}, kKroLimitsRecommended,
                                          kKroLimitsNominal, &f));
    EXPECT_EQ(f.summary.count, 6);
    EXPECT_EQ(f.measuredWhiteY, w);
    EXPECT_EQ(f.summary.maxIndex, 3);
    EXPECT_EQ(f.patchOrder.front(), 3);
    EXPECT_EQ(f.patches[4].delta, 0.0);
    EXPECT_EQ(f.summary.white, 0.0);
    EXPECT_EQ(f.verdict, 0);
    EXPECT_EQ(f.summary.maxNode, -1);
    EXPECT_FALSE(f.nodeForm);
    ASSERT_EQ(f.tone.size(), 3u);  // 1024, 2048, 4095; black is no tone level
    EXPECT_NEAR(f.tone[1].targetGamma, std::log(0.2176) / std::log(2048.0 / 4095.0), 1e-12);
    ASSERT_EQ(f.reference.size(), 3u);  // white, red, black
    EXPECT_STREQ(f.reference[1].name, "red");
    EXPECT_NEAR(f.reference[1].deltaUv, KRODeltaUv({0.64, 0.33}, {0.60, 0.33}), 1e-15);
    EXPECT_EQ(KROVerifySummary(f).find("verify: 6 patches, mean dE2000 "), 0u);
    EXPECT_NE(KROVerifySummary(f).find(" at (4095, 0, 0), "), std::string::npos);

    const std::string html = KRORenderVerifyReport(f, {"g.csv", "chart.ti3", ""});
    EXPECT_NE(html.find("class=\"badge v0\""), std::string::npos);
    for (const char* chart : {"<svg class=\"chromaticity\"", "<svg class=\"delta-uv\"",
                              "<svg class=\"tone\"", "<svg class=\"gamma\"",
                              "<svg class=\"gray-delta\"", "<svg class=\"gray-drift\"",
                              "<svg class=\"histogram\""}) {
        EXPECT_EQ(Count(html, chart), 1u) << chart;
    }
    // Every patch in the diagram, and in two tables: worst first (the far
    // red first) and in chart order, switched without script.
    EXPECT_EQ(Count(html, "<circle class=\"measured\""), 5u);  // black left out
    const size_t byDelta = html.find("<table class=\"patches by-delta\">");
    const size_t byChart = html.find("<table class=\"patches by-chart\">");
    ASSERT_NE(byDelta, std::string::npos);
    ASSERT_NE(byChart, std::string::npos);
    EXPECT_LT(html.find("<td>4095, 0, 0</td>", byDelta), html.find("<td>0, 0, 0</td>", byDelta));
    EXPECT_LT(html.find("<td>0, 0, 0</td>", byChart), html.find("<td>4095, 0, 0</td>", byChart));
    EXPECT_NE(html.find("id=\"order-chart\""), std::string::npos);
    EXPECT_EQ(Count(html, "<script"), 0u);
    // Swatches: 3 reference colours and 6 patches twice, each a target and
    // a measured colour; the white's halves are sRGB white.
    EXPECT_EQ(Count(html, "<span class=\"sw\""), 3u + 12u);
    EXPECT_NE(html.find("style=\"background-color:#ffffff\"></i><i style=\"background-color:#ffffff\">"),
              std::string::npos);
}

TEST_F(KroReport, VerificationOfTheGoldenSetAgainstItself) {
    CaseSets sets = ReadCase("a_near_ideal");
    // Measured luminances in another unit: the golden set is scaled to them.
    std::vector<KroTripleStruct> measured(sets.golden->node, sets.golden->node + kKroNodeCount);
    for (KroTripleStruct& v : measured) {
        v.c2 *= 400.0;
    }
    KroVerifyFiguresStruct f;
    const auto verify = [&sets, &measured, &f] {
        EXPECT_TRUE(KROVerifyFiguresOf(sets.golden.get(), KROVerifyNodePatches(measured.data()),
                                       true, kKroLimitsRecommended, kKroLimitsNominal, &f));
        return KRORenderVerifyReport(f, {"g.csv", "v.csv", ""});
    };
    std::string html = verify();
    EXPECT_EQ(f.summary.count, 4913);
    EXPECT_EQ(f.scale, 400.0);
    EXPECT_LT(f.summary.max, 1e-6);
    EXPECT_EQ(f.verdict, 2);
    EXPECT_EQ(KROVerifySummary(f),
              "verify: mean dE2000 0.000, max 0.000 (node 0), white 0.000: pass (recommended)");

    // One node far off: the maximum is there and fails both limits.
    measured[1234].c2 *= 1.5;
    html = verify();
    EXPECT_EQ(f.summary.maxNode, 1234);
    EXPECT_GT(f.summary.max, 4.0);
    EXPECT_EQ(f.verdict, 0);
    EXPECT_NE(html.find("<td class=\"fail\">fail</td>"), std::string::npos);
    // The common form of the page: every node a patch, the worst first; of
    // so many, the 50 worst in the table.
    ASSERT_EQ(f.patches.size(), 4913u);
    EXPECT_EQ(f.patchOrder.front(), 1234);
    EXPECT_EQ(f.patches[1234].delta, f.summary.max);
    EXPECT_NE(html.find("<h2>The 50 worst nodes"), std::string::npos);
    EXPECT_NE(html.find("<td>1</td><td>node 1234</td>"), std::string::npos);
    EXPECT_EQ(Count(html, "by-chart\">"), 0u);
}

#if defined(KRO_TOOL_COMMAND)

// Runs headless Chromium on a page, with a new empty profile below `dir`;
// its log goes to `log` (console messages appear there as "CONSOLE").
int Chromium(const std::string& dir, const std::string& args, std::string* out,
             std::string* log = nullptr) {
    static int runs = 0;
    std::string flags = "--headless --disable-gpu --disable-quic --no-first-run "
                        "--disable-background-networking --disable-component-update "
                        "--disable-sync --enable-logging=stderr --v=0 --user-data-dir=" + dir +
                        "/profile" + std::to_string(++runs);
    if (geteuid() == 0) {
        flags += " --no-sandbox";
    }
    return KROTestRunCommand(dir, "timeout 120 chromium " + flags + " " + args, out, log);
}

// A page Chromium renders: its DOM after loading, with no console message
// (the reports hold no script, so any message is an error of the page),
// and a screenshot of its first screen (copied into KRO_KEEP_REPORT_PNG's
// folder when that is set).
std::string RenderedDom(const std::string& dir, const std::string& page) {
    std::string dom;
    std::string log;
    EXPECT_EQ(Chromium(dir, "--dump-dom file://" + dir + "/" + page, &dom, &log), 0);
    EXPECT_EQ(Count(log, "CONSOLE"), 0u) << log;
    const std::string shot = dir + "/" + page + ".png";
    EXPECT_EQ(Chromium(dir, "--window-size=1400,1600 --screenshot=" + shot + " file://" + dir +
                                "/" + page,
                       nullptr),
              0);
    const std::string png = KROTestReadFile(shot);
    EXPECT_GT(png.size(), 20000u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    if (std::getenv("KRO_KEEP_REPORT_PNG") != nullptr) {
        std::system(("cp " + shot + " " + std::getenv("KRO_KEEP_REPORT_PNG")).c_str());
    }
    return dom;
}

// The pages as a browser shows them, written by the tool.
class KroReportPages : public KroToolTest {
protected:
    KroReportPages() : KroToolTest("kro_report") {}
    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS 2";
        }
    }
};

TEST_F(KroReportPages, ChromiumRendersTheReports) {
    if (!KROTestHaveProgram("chromium")) {
        GTEST_SKIP() << "chromium not installed";
    }
    const std::string golden = examples_ + "/goldendata.csv";
    const std::string measure = examples_ + "/copydata.csv";
    std::string out;
    ASSERT_EQ(Kro("generate --golden " + golden + " --measure " + measure + " --out " +
                  File("lut.csv")),
              0);
    ASSERT_EQ(Kro("report --golden " + golden + " --measure " + measure + " --lut " +
                      File("lut.csv") + " --out " + File("report.html"),
                  &out),
              0);
    EXPECT_EQ(out.find("report written to " + File("report.html") + "\n"), 0u) << out;
    // The closed loop's verification of the table on the example's panel.
    ASSERT_EQ(Kro("simulate --panel example --lut " + File("lut.csv") + " --out " +
                  File("shown.csv")),
              0);
    ASSERT_EQ(Kro("verify --golden " + golden + " --measured " + File("shown.csv") + " --out " +
                  File("verify.html")),
              0);

    const std::string dom = RenderedDom(dir_, "report.html");
    EXPECT_NE(dom.find("<h1>kro generation report</h1>"), std::string::npos);
    EXPECT_NE(dom.find("id=\"verdict\""), std::string::npos);
    for (const char* chart : {"<svg class=\"xy\"", "<svg class=\"gray-codes\"",
                              "<svg class=\"gray-drift\"", "<svg class=\"histogram\"",
                              "<svg class=\"tone\"", "<svg class=\"gamma\""}) {
        EXPECT_EQ(Count(dom, chart), 1u) << chart;
    }
    EXPECT_EQ(Count(dom, "<rect class=\"bar\""), 11u);
    EXPECT_EQ(Count(dom, "<img class=\"picture\""), 3u);
    EXPECT_NE(dom.find("None: every node has a solved code triple."), std::string::npos);

    const std::string verify = RenderedDom(dir_, "verify.html");
    EXPECT_NE(verify.find("<h1>kro verification report</h1>"), std::string::npos);
    EXPECT_NE(verify.find("class=\"badge v2\""), std::string::npos);
    for (const char* chart : {"<svg class=\"chromaticity\"", "<svg class=\"delta-uv\"",
                              "<svg class=\"tone\"", "<svg class=\"gamma\"",
                              "<svg class=\"gray-delta\"", "<svg class=\"gray-drift\"",
                              "<svg class=\"histogram\""}) {
        EXPECT_EQ(Count(verify, chart), 1u) << chart;
    }
    EXPECT_EQ(Count(verify, "<span class=\"sw\""), 8u + 50u);

    // The pictures decode in Chromium: a page of their own reports their
    // sizes once loaded (a script here, in the test's page only).
    const std::string report = KROTestReadFile(File("report.html"));
    std::string probe = "<!DOCTYPE html><html><body><p id=\"sizes\"></p>";
    for (size_t at = report.find("src=\"data:image/png"); at != std::string::npos;
         at = report.find("src=\"data:image/png", at + 1)) {
        probe += "<img " + report.substr(at, report.find('"', at + 5) + 1 - at) + ">";
    }
    probe += "<script>window.addEventListener('load', function () { var s = ''; "
             "for (var i of document.images) s += i.naturalWidth + 'x' + i.naturalHeight + ' '; "
             "document.getElementById('sizes').textContent = s; });</script></body></html>";
    KROTestWriteFile(File("probe.html"), probe);
    std::string sizes;
    ASSERT_EQ(Chromium(dir_, "--dump-dom file://" + File("probe.html"), &sizes), 0);
    EXPECT_NE(sizes.find("<p id=\"sizes\">256x112 256x112 256x112 </p>"), std::string::npos);
}

#endif  // KRO_TOOL_COMMAND

// Hostile texts on the page: valid UTF-8 (U+FFFD for each ill-formed
// part, as the JSON writer replaces them), markup escaped, control bytes
// shown as messages show them, nothing raw below 0x20.
TEST(KroReportText, HostileTextsOnThePage) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string text;
        std::string page;
    } kCases[] = {
        {"markup", "<script>\"&</script>", "&lt;script&gt;&quot;&amp;&lt;/script&gt;"},
        {"control bytes", std::string("a\x01\tb\r\n\x1b[31m\x7f", 12),
         "a\\x01\\tb\\r\\n\\x1B[31m\\x7F"},
        {"a NUL", std::string("a\0b", 3), "a\\x00b"},
        {"a stray byte", "a\xFF" "b", "a" + r + "b"},
        {"CESU-8 surrogates", "\xED\xA0\x80\xED\xB0\x80", r + r + r + r + r + r},
        {"an overlong", "\xC0\xBC", r + r},
        {"valid kept", "\xE2\x80\xA8\xF0\x9F\x98\x80", "\xE2\x80\xA8\xF0\x9F\x98\x80"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KROEscape(c.text), c.page);
    }
}

}  // namespace

