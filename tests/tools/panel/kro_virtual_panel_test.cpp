// Properties of the virtual panel and of the ideal golden display, and the
// bundled example data as their output. The closed loop through a generated
// table is in kro_closed_loop_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "io/kro_validate.h"
#include "engine/kro_layout.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_virtual_panel.h"
#include "test_data.h"

namespace {

TEST(KroVirtualPanel, MeasurementSetIsAPhysicalPanel) {
    const KroVirtualPanelStruct panel = KROVirtualPanelExample();
    auto measure = std::make_unique<KroMeasureStruct>();
    KROVirtualPanelMeasure(panel, measure.get());
    KroValidationStruct result;
    EXPECT_EQ(KROValidateMeasureSet(measure.get(), &result), 1) << result.rule << " " << result.index;
    // The black level shows at (0, 0, 0); the top corner set is shown at 4095.
    EXPECT_EQ(measure->patch[0].c2, panel.blackY);
    const KroTripleStruct top = KROVirtualPanelXyy(panel, KroCodeStruct{3968, 3840, 4095});
    EXPECT_EQ(measure->patch[100].c2, top.c2);

    // Luminance rises with every channel's code.
    for (int32_t c = 0; c < 3; ++c) {
        double previous = -1.0;
        for (int32_t code = 0; code <= 4095; code += 63) {
            const KroCodeStruct codes = {c == 0 ? code : 0, c == 1 ? code : 0, c == 2 ? code : 0};
            const double y = KROVirtualPanelXyy(panel, codes).c2;
            EXPECT_GT(y, previous) << "channel " << c << " code " << code;
            previous = y;
        }
    }
    // Not a pure power law: above the black level, the exponent seen from
    // full drive differs between half and quarter drive.
    for (int32_t c = 0; c < 3; ++c) {
        auto lum = [&](int32_t code) {
            const KroCodeStruct codes = {c == 0 ? code : 0, c == 1 ? code : 0, c == 2 ? code : 0};
            return KROVirtualPanelXyy(panel, codes).c2 - panel.blackY;
        };
        const double half = std::log(lum(2048) / lum(4095)) / std::log(2048.0 / 4095.0);
        const double quarter = std::log(lum(1024) / lum(4095)) / std::log(1024.0 / 4095.0);
        EXPECT_GT(std::fabs(half - quarter), 0.02) << "channel " << c;
    }
    // The channels interact: full white is darker than its parts add up to.
    const double sumOfParts = measure->patch[48].c2 + measure->patch[12].c2 +
                              measure->patch[3].c2 - 2.0 * measure->patch[0].c2;
    EXPECT_LT(measure->patch[63].c2, 0.99 * sumOfParts);
    EXPECT_GT(measure->patch[63].c2, 0.95 * sumOfParts);
    // Codes beyond the drive range show as the nearest code.
    const KroTripleStruct clamped = KROVirtualPanelXyy(panel, KroCodeStruct{-5, 5000, 4095});
    const KroTripleStruct edge = KROVirtualPanelXyy(panel, KroCodeStruct{0, 4095, 4095});
    EXPECT_EQ(clamped.c2, edge.c2);
}

TEST(KroVirtualPanel, IdealGoldenSet) {
    auto golden = std::make_unique<KroGoldenStruct>();
    KROIdealGoldenSet(golden.get());
    EXPECT_EQ(KROValidateGoldenSet(golden.get(), nullptr), 1);
    const KroTripleStruct& white = golden->node[kKroWhiteNode];
    EXPECT_NEAR(white.c0, 0.299, 1e-12);
    EXPECT_NEAR(white.c1, 0.315, 1e-12);
    EXPECT_NEAR(white.c2, 1.0, 1e-12);
    // Gamma 2.2 along the gray axis, at the white chromaticity.
    const KroTripleStruct& gray = golden->node[8 * kKroGrayStride];
    EXPECT_NEAR(gray.c2, std::pow(2048.0 / 4095.0, 2.2), 1e-12);
    EXPECT_NEAR(gray.c0, 0.299, 1e-12);
    // Red alone at full drive: the sRGB red primary.
    EXPECT_NEAR(golden->node[KRONodeIndex(16, 0, 0)].c0, 0.64, 1e-12);
    EXPECT_NEAR(golden->node[KRONodeIndex(16, 0, 0)].c1, 0.33, 1e-12);
}

TEST(KroVirtualPanel, BundledExampleIsThePanelsOutput) {
    auto measure = std::make_unique<KroMeasureStruct>();
    KROVirtualPanelMeasure(KROVirtualPanelExample(), measure.get());
    auto golden = std::make_unique<KroGoldenStruct>();
    KROIdealGoldenSet(golden.get());
    const std::vector<KroTripleStruct> patches =
        KROTestReadXyyFile(KROTestDataPath("../../examples/copydata.csv"));
    const std::vector<KroTripleStruct> nodes =
        KROTestReadXyyFile(KROTestDataPath("../../examples/goldendata.csv"));
    ASSERT_EQ(patches.size(), static_cast<size_t>(kKroPatchCount));
    ASSERT_EQ(nodes.size(), static_cast<size_t>(kKroNodeCount));
    // Equal up to the last bits a platform's pow may differ in.
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b); };
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        EXPECT_TRUE(near(patches[p].c0, measure->patch[p].c0) &&
                    near(patches[p].c1, measure->patch[p].c1) &&
                    near(patches[p].c2, measure->patch[p].c2))
            << "patch " << p;
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        ASSERT_TRUE(near(nodes[i].c0, golden->node[i].c0) && near(nodes[i].c1, golden->node[i].c1) &&
                    near(nodes[i].c2, golden->node[i].c2))
            << "node " << i;
    }
}

}  // namespace
