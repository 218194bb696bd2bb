// Samples of the numeric kernel for the case-b generation, that case's
// measurement set, and bit-for-bit comparisons of doubles.
//
// tests/data/kernel/engine_b.txt was made once from the reference vectors
// (tests/data/vectors/engine.json) by make_engine_fixture.py beside it: one
// sample per line, a tag and then its numbers as hex-float doubles, which
// strtod reads back exactly.
#ifndef KRO_TESTS_KERNEL_SAMPLES_H
#define KRO_TESTS_KERNEL_SAMPLES_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "kro_same_bits.h"
#include "test_data.h"

// Bit-for-bit comparison of doubles and of triples, printed as hex floats.
#define EXPECT_SAME_DOUBLE(expected, actual)                                   \
    EXPECT_EQ(KROBits(expected), KROBits(actual))                              \
        << std::hexfloat << "expected " << (expected) << ", got " << (actual)

inline void ExpectSameTriple(const KroTripleStruct& expected, const KroTripleStruct& actual) {
    EXPECT_SAME_DOUBLE(expected.c0, actual.c0);
    EXPECT_SAME_DOUBLE(expected.c1, actual.c1);
    EXPECT_SAME_DOUBLE(expected.c2, actual.c2);
}

// The numbers of every sample line with the given tag, in file order.
inline std::vector<std::vector<double>> KROKernelSamples(const std::string& tag) {
    std::vector<std::vector<double>> samples;
    for (const KroTestFixtureLine& line :
         KROTestReadFixture(KROTestDataPath("kernel/engine_b.txt"))) {
        if (line.tag == tag) {
            samples.push_back(line.values);
        }
    }
    return samples;
}

// The measurement set of case b ("copydata.csv"); empty patches if short.
inline KroMeasureStruct KROKernelCaseMeasure() {
    const std::unique_ptr<KroTestCase> data = KROTestLoadCase("b_oled_typical");
    return data != nullptr ? data->measure : KroMeasureStruct{};
}

#endif  // KRO_TESTS_KERNEL_SAMPLES_H
