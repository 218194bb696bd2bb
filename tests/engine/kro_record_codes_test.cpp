// The exported record's codes and the table's: a table through the record
// and back unchanged, codes outside 0..4095 clamped by their view.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/kro_layout.h"
#include "engine/kro_record_codes.h"

namespace {

// Every code written here is already in 0..4095, so the signed and the unsigned reading must agree
// and neither may report a clamp.
TEST(KroRecordCodes, TableThroughTheRecordAndBack) {
    auto lut = std::make_unique<KroLutStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // The remainder keeps codes in range past node 4095: node 4096 gets 0, 0 and 4095. The
        // three channels follow different patterns, so swapped channels would show.
        lut->node[i] = KroCodeStruct{i % 4096, (7 * i) % 4096, kKroCodeMax - i % 4096};
    }
    auto record = std::make_unique<KroPointParamStruct>();
    KROLutToRecord(*lut, record.get());
    auto back = std::make_unique<KroLutStruct>();
    for (bool codesSigned : {false, true}) {
        const KroRecordClampStruct clamp = KRORecordToLut(*record, codesSigned, back.get());
        EXPECT_EQ(clamp.codes, 0);
        EXPECT_TRUE(clamp.nodes.empty());
        EXPECT_EQ(std::memcmp(back->node, lut->node, sizeof lut->node), 0);
    }
}

TEST(KroRecordCodes, ClampedByTheirView) {
    struct Case {
        uint32_t code;
        bool codesSigned;
        int32_t kept;
        bool clamped;
    };
    // 0x80000000 read as signed is the lowest int32_t, so it clamps to 0 and not to 4095.
    const Case cases[] = {
        {4095u, false, 4095, false}, {4096u, false, 4095, true},
        {0xFFFFFFF6u, false, 4095, true},  // unsigned: huge
        {0xFFFFFFF6u, true, 0, true},      // signed: -10
        {0u, true, 0, false},          {0x80000000u, true, 0, true},
    };
    for (const Case& c : cases) {
        auto record = std::make_unique<KroPointParamStruct>();
        // Zero is in range in both views, so only the two codes planted below can be clamped.
        std::memset(record.get(), 0, sizeof *record);
        record->krolut[5][1] = c.code;
        record->krolut[9][2] = c.code;
        auto lut = std::make_unique<KroLutStruct>();
        const KroRecordClampStruct clamp = KRORecordToLut(*record, c.codesSigned, lut.get());
        EXPECT_EQ(lut->node[5].c1, c.kept) << c.code;
        EXPECT_EQ(lut->node[9].c2, c.kept) << c.code;
        // Clamps are counted per code, while the nodes are listed by index.
        EXPECT_EQ(clamp.codes, c.clamped ? 2 : 0) << c.code;
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        EXPECT_EQ(clamp.nodes, c.clamped ? (std::vector<int32_t>{5, 9}) : std::vector<int32_t>())
            << c.code;
    }
}

}  // namespace
