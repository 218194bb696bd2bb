// The shared layouts: node codes and the 104-patch table of codes and roles.
#include <gtest/gtest.h>

#include "engine/kro_layout.h"
#include "engine/kro_types.h"

namespace {

bool KROSame(const KroCodeStruct& a, const KroCodeStruct& b) {
    return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2;
}

TEST(KroLayout, NodeCodes) {
    EXPECT_EQ(KRONodeCode(0), 0);
    EXPECT_EQ(KRONodeCode(1), 256);
    EXPECT_EQ(KRONodeCode(15), 3840);
    EXPECT_EQ(KRONodeCode(16), 4095);
    EXPECT_TRUE(KROSame(KRONodeCodes(308), KroCodeStruct{256, 256, 512}));
    EXPECT_TRUE(KROSame(KRONodeCodes(kKroWhiteNode), KroCodeStruct{4095, 4095, 4095}));
    EXPECT_TRUE(KROSame(KRONodeCodes(16), KroCodeStruct{0, 0, 4095}));
    EXPECT_FALSE(KROCodeInRange(-1));
    EXPECT_TRUE(KROCodeInRange(0));
    EXPECT_TRUE(KROCodeInRange(4095));
    EXPECT_FALSE(KROCodeInRange(4096));
}

TEST(KroLayout, PatchCodesAndRoles) {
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
        EXPECT_TRUE(KROSame(got.codes, p.codes)) << p.patch;
        EXPECT_EQ(got.role, p.role) << p.patch;
    }
    int32_t ramps = 0;
    for (const KroPatchStruct& p : kKroPatchLayout.patch) {
        ramps += p.role == kKroPatchRoleRamp ? 1 : 0;
    }
    EXPECT_EQ(ramps, 9);
    // The nominal 4096 is shown as 4095; nothing else changes.
    EXPECT_TRUE(KROSame(KROPatchShownCodes(100), KroCodeStruct{3968, 3840, 4095}));
    EXPECT_TRUE(KROSame(KROPatchShownCodes(22), KroCodeStruct{1365, 1365, 2730}));
}

}  // namespace
