// Correction engine: reference generations node for node, the generator's
// structural properties, the bounded white search and each solver's cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kro_internal.h"
#include "test_data.h"

namespace {

struct KroCaseData {
    // The first two records are the inputs of one generation and the third is the table it has to
    // reproduce.
    KroGoldenStruct golden;
    KroMeasureStruct measure;
    KroLutStruct expected;
};

// Reads one reference case folder into heap records (they are large).
std::unique_ptr<KroCaseData> KROLoadCase(const std::string& name) {
    auto data = std::make_unique<KroCaseData>();
    const std::vector<KroTripleStruct> golden =
        KROTestReadXyyFile(KROTestDataPath("cases/" + name + "/goldendata.csv"));
    const std::vector<KroTripleStruct> measure =
        KROTestReadXyyFile(KROTestDataPath("cases/" + name + "/copydata.csv"));
    const std::vector<KroCodeStruct> expected =
        KROTestReadTableFile(KROTestDataPath("cases/" + name + "/outputlut.csv"));
    // The sizes are tested twice on purpose: these expectations record the actual counts in the
    // test log, and the condition after them keeps a file of the wrong length away from the
    // copies.
    EXPECT_EQ(golden.size(), static_cast<size_t>(kKroNodeCount));
    EXPECT_EQ(measure.size(), static_cast<size_t>(kKroPatchCount));
    EXPECT_EQ(expected.size(), static_cast<size_t>(kKroNodeCount));
    if (golden.size() != static_cast<size_t>(kKroNodeCount) ||
        measure.size() != static_cast<size_t>(kKroPatchCount) ||
        expected.size() != static_cast<size_t>(kKroNodeCount)) {
        return nullptr;
    }
    // Each copy takes its byte count from the destination array, so it would read past the end of
    // a shorter vector. The size check above has to stay in front of it.
    std::memcpy(data->golden.node, golden.data(), sizeof(data->golden.node));
    std::memcpy(data->measure.patch, measure.data(), sizeof(data->measure.patch));
    std::memcpy(data->expected.node, expected.data(), sizeof(data->expected.node));
    return data;
}

bool KROSameCodes(const KroCodeStruct& a, const KroCodeStruct& b) {
    return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2;
}

class KroCorrectionTest : public ::testing::Test {
protected:
    // The target white is set through a free function and belongs to no object, so it would
    // outlive the test. TearDown overwrites it with zeros to keep 0.299, 0.315 from reaching tests
    // that run later in the process.
    void SetUp() override { KROSetTargetWhite(0.299, 0.315); }
    void TearDown() override { KROSetTargetWhite(0.0, 0.0); }
};

// ---------------------------------------------------------------------------
// Reference generations
// ---------------------------------------------------------------------------

struct KroReferenceCase {
    const char* name;
    double whiteLevel;
};

const KroReferenceCase kReferenceCases[] = {
    {"a_near_ideal", 396.3200000000219},
    {"b_oled_typical", 467.2144440042091},
    {"e_noisy", 453.20860235971764},
};

TEST_F(KroCorrectionTest, ReferenceGenerationsMatchNodeForNode) {
    for (const KroReferenceCase& reference : kReferenceCases) {
        SCOPED_TRACE(reference.name);
        std::unique_ptr<KroCaseData> data = KROLoadCase(reference.name);
        // A case that cannot be loaded ends the whole test here, so the cases after it in the list
        // are not run.
        ASSERT_NE(data, nullptr);
        auto lut = std::make_unique<KroLutStruct>();
        // With the table starting at zero, a node that the generator did not write is reported as
        // (0, 0, 0).
        std::memset(lut.get(), 0, sizeof(*lut));
        ASSERT_EQ(KROGenerateCorrectionLut(&data->golden, &data->measure, lut.get()), 1);
        int32_t mismatches = 0;
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            // There is no tolerance: a difference of one code in one component makes the node a
            // mismatch.
            if (!KROSameCodes(lut->node[i], data->expected.node[i])) {
                // Ten nodes at most are printed per case, but the count goes on. With 25 wrong
                // nodes the log shows ten of them and then the total of 25.
                if (mismatches < 10) {
                    ADD_FAILURE() << "node " << i << ": got (" << lut->node[i].c0 << ", "
                                  << lut->node[i].c1 << ", " << lut->node[i].c2 << "), want ("
                                  << data->expected.node[i].c0 << ", "
                                  << data->expected.node[i].c1 << ", "
                                  << data->expected.node[i].c2 << ")";
                }
                ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
