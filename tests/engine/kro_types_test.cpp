// The shared layouts: node codes and their inverses, the tetrahedral split
// of a cell and its interpolation, and the 104-patch table of codes and
// roles.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/kro_layout.h"
#include "engine/kro_types.h"

namespace {

TEST(KroLayout, NodeCodes) {
    // Each axis step is 256 codes, so index 15 gives 15 * 256 = 3840. Index 16 would give 4096 and
    // is held at 4095, the largest 12-bit code.
    EXPECT_EQ(KRONodeCode(0), 0);
    EXPECT_EQ(KRONodeCode(1), 256);
    EXPECT_EQ(KRONodeCode(15), 3840);
    EXPECT_EQ(KRONodeCode(16), 4095);
    // The last axis runs fastest: 308 = 1 * 289 + 1 * 17 + 2, so the axis indices are 1, 1, 2 and
    // the codes 256, 256, 512.
    EXPECT_TRUE(KROSameCodes(KRONodeCodes(308), KroCodeStruct{256, 256, 512}));
    EXPECT_TRUE(KROSameCodes(KRONodeCodes(kKroWhiteNode), KroCodeStruct{4095, 4095, 4095}));
    EXPECT_TRUE(KROSameCodes(KRONodeCodes(16), KroCodeStruct{0, 0, 4095}));
    EXPECT_FALSE(KROCodeInRange(-1));
    EXPECT_TRUE(KROCodeInRange(0));
    EXPECT_TRUE(KROCodeInRange(4095));
    EXPECT_FALSE(KROCodeInRange(4096));
}

// Every node's codes lead back to the node, through the axis indices and
// through the codes; codes between nodes lead nowhere.
TEST(KroLayout, NodeInverses) {
    int32_t grays = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct codes = KRONodeCodes(i);
        // ASSERT ends the test at the first bad node, so a broken layout does not report a failure
        // for thousands of nodes.
        ASSERT_EQ(KRONodeOfCodes(codes), i);
        for (int32_t axis = 0; axis < 3; ++axis) {
            ASSERT_EQ(KROAxisIndexOfCode(KROCodeAt(codes, axis)), KRONodeAxisIndex(i, axis)) << i;
        }
        ASSERT_EQ(KRONodeIndex(KRONodeAxisIndex(i, 0), KRONodeAxisIndex(i, 1), KRONodeAxisIndex(i, 2)),
                  i);
        // Worked out from the codes alone, so it checks KROIsGrayNode independently of the node
        // numbering.
        const bool gray = codes.c0 == codes.c1 && codes.c1 == codes.c2;
        ASSERT_EQ(KROIsGrayNode(i), gray) << i;
        grays += gray ? 1 : 0;
    }
    // One gray node for each axis index, from black to white.
    EXPECT_EQ(grays, kKroAxisNodes);
    // -256 and 4096 are multiples of 256 but lie outside the axis; 4094 and 3841 are one code away
    // from the nodes at 4095 and 3840.
    for (const int32_t code : {-256, -1, 1, 255, 4094, 4096, 3841}) {
        EXPECT_EQ(KROAxisIndexOfCode(code), -1) << code;
    }
    // One component that is no node code is enough to refuse the whole triple.
    EXPECT_EQ(KRONodeOfCodes(KroCodeStruct{256, 4096, 0}), -1);
    EXPECT_EQ(KROCellCornerNode(KRONodeIndex(2, 3, 4), 0), KRONodeIndex(2, 3, 4));
    // The corner number is a bit mask, bit 0 for axis 0 up to bit 2 for axis 2. Corner 5 = 1 + 4
    // steps axes 0 and 2, so 2, 3, 4 becomes 3, 3, 5.
    EXPECT_EQ(KROCellCornerNode(KRONodeIndex(2, 3, 4), 5), KRONodeIndex(3, 3, 5));
    EXPECT_EQ(KROCellCornerNode(KRONodeIndex(2, 3, 4), 7), KRONodeIndex(3, 4, 5));
}

// The split orders the axes by falling fraction, ties in axis order; a tie
// gives the corner it decides the weight 0.
TEST(KroLayout, TetrahedronOfFractions) {
    // With fractions 0.25, 0.5, 0.75 the order is axis 2, 1, 0: the path visits corners 0, 4, 6,
    // 7. The weights are the drops between sorted fractions: 1 - 0.75, 0.75 - 0.5, 0.5 - 0.25 and
    // 0.25.
    const struct {
        double f[3];
        int32_t corner1;
        int32_t corner2;
        double weight[4];
    } kCases[] = {
        {{0.25, 0.5, 0.75}, 4, 6, {0.25, 0.25, 0.25, 0.25}},
        {{0.75, 0.5, 0.25}, 1, 3, {0.25, 0.25, 0.25, 0.25}},
        {{0.5, 0.5, 0.0}, 1, 3, {0.5, 0.0, 0.5, 0.0}},
        {{0.0, 0.5, 0.5}, 2, 6, {0.5, 0.0, 0.5, 0.0}},
        {{0.5, 0.5, 0.5}, 1, 3, {0.5, 0.0, 0.0, 0.5}},
        {{0.0, 0.0, 0.0}, 1, 3, {1.0, 0.0, 0.0, 0.0}},
        {{1.0, 0.0, 1.0}, 1, 5, {0.0, 0.0, 1.0, 0.0}},
    };
    for (const auto& c : kCases) {
        const KroTetrahedronStruct t = KROTetrahedronOf(c.f);
        EXPECT_EQ(t.corner[0], 0);
        EXPECT_EQ(t.corner[1], c.corner1) << c.f[0] << " " << c.f[1] << " " << c.f[2];
        EXPECT_EQ(t.corner[2], c.corner2) << c.f[0] << " " << c.f[1] << " " << c.f[2];
        EXPECT_EQ(t.corner[3], 7);
        for (int32_t k = 0; k < 4; ++k) {
            // Exact comparison works because the fractions are multiples of 1/4, which doubles
            // hold and subtract without rounding.
            EXPECT_EQ(t.weight[k], c.weight[k]) << k;
        }
    }
}

// The cell of a position on the table's axis of codes (its last cell 255
// codes wide, 4095 node 16) and on a grid's axis of n points; positions
// outside clamped to the ends, NaN to 0.
TEST(KroLayout, CellOfAPosition) {
    const double kTable[3] = {kKroNodeStep, kKroAxisNodes - 1, kKroCodeMax};
    const double kGrid5[3] = {1.0, 4, 4.0};
    const struct {
        const char* name;
        const double* axis;  // step, cells, top
        double p;
        int32_t lower;
        double fraction;
    } kCases[] = {
        {"code 0", kTable, 0.0, 0, 0.0},
        {"code 128", kTable, 128.0, 0, 0.5},
        {"code 256 starts cell 1", kTable, 256.0, 1, 0.0},
        {"code 3840 starts the last cell", kTable, 3840.0, 15, 0.0},
        {"code 3967 in the 255-code cell", kTable, 3967.0, 15, 127.0 / 255.0},
        {"code 4095 is node 16", kTable, 4095.0, 15, 1.0},
        {"code 5000 clamped", kTable, 5000.0, 15, 1.0},
        {"code -5 clamped", kTable, -5.0, 0, 0.0},
        {"grid 0", kGrid5, 0.0, 0, 0.0},
        {"grid 2.25", kGrid5, 2.25, 2, 0.25},
        {"grid 3 starts the last cell", kGrid5, 3.0, 3, 0.0},
        {"grid top", kGrid5, 4.0, 3, 1.0},
        {"grid beyond", kGrid5, 7.5, 3, 1.0},
        {"grid NaN", kGrid5, std::nan(""), 0, 0.0},
    };
    for (const auto& c : kCases) {
        int32_t lower = -1;
        double fraction = -1.0;
        KROCellOf(c.p, c.axis[0], static_cast<int32_t>(c.axis[1]), c.axis[2], &lower, &fraction);
        EXPECT_EQ(lower, c.lower) << c.name;
        EXPECT_EQ(fraction, c.fraction) << c.name;
    }
}

// The interpolation reads the four corners of the fractions' tetrahedron
// and gives back a linear function of the axis indices exactly where the
// weights are exact; at a corner it is that corner's value.
TEST(KroLayout, TetrahedralInterpolation) {
    const auto linear = [](int32_t a, int32_t b, int32_t c) {
        return KroTripleStruct{1000.0 * a + 100.0 * b + 10.0 * c, 2.0 * a, -4.0 * c};
    };
    const int32_t lower[3] = {2, 3, 4};
    const struct {
        double f[3];
        KroTripleStruct want;
    } kCases[] = {
        {{0.0, 0.0, 0.0}, {2340.0, 4.0, -16.0}},
        {{1.0, 1.0, 1.0}, {3450.0, 6.0, -20.0}},
        {{0.25, 0.5, 0.75}, {2647.5, 4.5, -19.0}},
        {{0.75, 0.5, 0.0}, {3140.0, 5.5, -16.0}},
    };
    for (const auto& c : kCases) {
        int32_t reads = 0;
        const KroTripleStruct got =
            KROTetrahedralAt(lower, c.f, [&](int32_t a, int32_t b, int32_t c2) {
                ++reads;
                EXPECT_TRUE(a - lower[0] == 0 || a - lower[0] == 1);
                EXPECT_TRUE(b - lower[1] == 0 || b - lower[1] == 1);
                EXPECT_TRUE(c2 - lower[2] == 0 || c2 - lower[2] == 1);
                return linear(a, b, c2);
            });
        EXPECT_EQ(reads, 4);
        EXPECT_EQ(got.c0, c.want.c0) << c.f[0] << " " << c.f[1] << " " << c.f[2];
        EXPECT_EQ(got.c1, c.want.c1) << c.f[0] << " " << c.f[1] << " " << c.f[2];
        EXPECT_EQ(got.c2, c.want.c2) << c.f[0] << " " << c.f[1] << " " << c.f[2];
    }
}

TEST(KroLayout, PatchCodesAndRoles) {
    // Patches 0 to 63 count in base 4 over the levels 0, 1365, 2730, 4095, last channel fastest:
    // 22 = 1 * 16 + 1 * 4 + 2 gives 1365, 1365, 2730. The corner-set rows each hold three codes
    // 128 apart in differing orders.
    const struct {
        int32_t patch;
        KroCodeStruct codes;
        int32_t role;
    } kPatches[] = {
        {0, {0, 0, 0}, kKroPatchRoleGrid},
        {1, {0, 0, 1365}, kKroPatchRoleRamp},
        {3, {0, 0, 4095}, kKroPatchRoleRamp},
        {12, {0, 4095, 0}, kKroPatchRoleRamp},
        {16, {1365, 0, 0}, kKroPatchRoleRamp},
        {48, {4095, 0, 0}, kKroPatchRoleRamp},
        {22, {1365, 1365, 2730}, kKroPatchRoleGrid},
        {63, {4095, 4095, 4095}, kKroPatchRoleGrid},
        {64, {256, 256, 256}, kKroPatchRoleStepGroup},
        {65, {224, 256, 256}, kKroPatchRoleStepGroup},
        {71, {512, 512, 480}, kKroPatchRoleStepGroup},
        {72, {384, 256, 512}, kKroPatchRoleCornerSet},
        {73, {512, 384, 256}, kKroPatchRoleCornerSet},
        {74, {384, 512, 256}, kKroPatchRoleCornerSet},
        {75, {256, 384, 512}, kKroPatchRoleCornerSet},
        {100, {3968, 3840, 4096}, kKroPatchRoleCornerSet},
        {101, {4096, 3968, 3840}, kKroPatchRoleCornerSet},
        {103, {3840, 3968, 4096}, kKroPatchRoleCornerSet},
    };
    for (const auto& p : kPatches) {
        const KroPatchStruct& got = kKroPatchLayout.patch[p.patch];
        EXPECT_TRUE(KROSameCodes(got.codes, p.codes)) << p.patch;
        EXPECT_EQ(got.role, p.role) << p.patch;
    }
    int32_t ramps = 0;
    for (const KroPatchStruct& p : kKroPatchLayout.patch) {
        ramps += p.role == kKroPatchRoleRamp ? 1 : 0;
    }
    // Three channels times three nonzero levels; black keeps the grid role. Counting over the
    // whole table also catches a ramp role on a patch not listed above.
    EXPECT_EQ(ramps, 9);
    // The nominal 4096 is shown as 4095; nothing else changes.
    EXPECT_TRUE(KROSameCodes(KROPatchShownCodes(100), KroCodeStruct{3968, 3840, 4095}));
    EXPECT_TRUE(KROSameCodes(KROPatchShownCodes(22), KroCodeStruct{1365, 1365, 2730}));
}

}  // namespace
