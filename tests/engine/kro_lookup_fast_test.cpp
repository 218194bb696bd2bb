// The one-pass lookup and its vector path against the lookup composed of
// its steps (corners, vertex selection, weights, blend), bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/kro_layout.h"
#include "engine/kro_lookup.h"

namespace {

using KroTriples = std::vector<KroCodeStruct>;

// The lookup as its steps describe it: clamped input, eight corners, the
// row's vertices, the weights of the sorted fractions, and the weighted sum
// in 32-bit wrap-around arithmetic, floored over 256.
KroCodeStruct KROComposedLookup(KroCodeStruct input, const KroCodeStruct* table) {
    auto clamp = [](int32_t q) { return q < 0 ? 0 : (q > 4095 ? 4095 : q); };
    const KroCodeStruct fractions = {clamp(input.c0) & 255, clamp(input.c1) & 255,
                                     clamp(input.c2) & 255};
    KroCodeStruct corners[8];
    KroCodeStruct vertices[4];
    int32_t weights[4];
    KROLutGatherCorners(input, table, corners);
    KROLutSelectTetrahedron(&fractions, corners, vertices);
    KROLutTetraWeights(&fractions, 256, weights);
    auto blend = [&](int32_t KroCodeStruct::*c) {
        uint32_t sum = 128u;
        for (int32_t k = 0; k < 4; ++k) {
            sum += static_cast<uint32_t>(weights[k]) * static_cast<uint32_t>(vertices[k].*c);
        }
        int32_t s;
        std::memcpy(&s, &sum, sizeof s);
        return static_cast<int32_t>(static_cast<int64_t>(s) >= 0 ? s / 256
                                                                : -1 - (-1 - static_cast<int64_t>(s)) / 256);
    };
    return {blend(&KroCodeStruct::c0), blend(&KroCodeStruct::c1), blend(&KroCodeStruct::c2)};
}

// Every combination of per-channel codes covering each cell's ends and
// middle, equal and neighbouring fractions (the tie rows), out-of-range
// codes and the int32 extremes; then pseudo-random codes in and beyond the
// range. The count is not a multiple of eight, so the vector path's tail
// runs too.
KroTriples SweepInputs() {
    const int32_t codes[] = {0,    1,    2,    127,  128,  129,  254,  255,  256,  257,
                             383,  1000, 1365, 2047, 2048, 2730, 3839, 3840, 3841, 3969,
                             4000, 4094, 4095, -1,   -300, 4096, 9000, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max()};
    KroTriples inputs;
    for (const int32_t a : codes) {
        for (const int32_t b : codes) {
            for (const int32_t c : codes) {
                inputs.push_back({a, b, c});
            }
        }
    }
    std::mt19937 random(8u);
    for (int32_t i = 0; i < 200005; ++i) {
        const bool wide = (i % 10) == 0;
        auto code = [&]() {
            return wide ? static_cast<int32_t>(random() % 12288u) - 4096
                        : static_cast<int32_t>(random() >> 20);
        };
        const int32_t a = code();
        const int32_t b = code();
        const int32_t c = code();
        inputs.push_back({a, b, c});
    }
    return inputs;
}

struct TableCase {
    const char* name;
    uint32_t seed;
    bool fullRange;  // any 32-bit codes, so that the sums wrap around
};

const TableCase kTableCases[] = {
    {"codes in 0..4095", 1u, false},
    {"any 32-bit codes", 2u, true},
};

KroTriples MakeTable(const TableCase& c) {
    std::mt19937 random(c.seed);
    KroTriples table(kKroNodeCount);
    for (KroCodeStruct& e : table) {
        auto code = [&]() {
            const uint32_t r = random();
            int32_t v;
            std::memcpy(&v, &r, sizeof v);
            return c.fullRange ? v : static_cast<int32_t>(r >> 20);
        };
        e.c0 = code();
        e.c1 = code();
        e.c2 = code();
    }
    return table;
}

TEST(KroLookupFast, EveryPathMatchesTheComposedLookup) {
    const KroTriples inputs = SweepInputs();
    const int32_t count = static_cast<int32_t>(inputs.size());
    ASSERT_NE(0, count % 8);
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.name);
        const KroTriples table = MakeTable(c);
        KroTriples scalar(inputs.size());
        KroTriples vector(inputs.size());
        KROLutApplyArrayScalar(inputs.data(), count, table.data(), scalar.data());
        KROLutApplyArray(inputs.data(), count, table.data(), vector.data());
        KroTriples inPlace = inputs;
        KROLutApplyArray(inPlace.data(), count, table.data(), inPlace.data());
        int64_t mismatches = 0;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const KroCodeStruct expected = KROComposedLookup(inputs[i], table.data());
            KroCodeStruct one = {0, 0, 0};
            KROLutTetrahedral(inputs[i], table.data(), &one);
            const bool same = KROSameCodes(expected, scalar[i]) && KROSameCodes(expected, vector[i]) &&
                              KROSameCodes(expected, inPlace[i]) && KROSameCodes(expected, one);
            if (!same && mismatches++ == 0) {
                ADD_FAILURE() << "input " << i << " (" << inputs[i].c0 << ", " << inputs[i].c1
                              << ", " << inputs[i].c2 << ") on the " << KROLutApplyPath()
                              << " path";
            }
        }
        EXPECT_EQ(0, mismatches);
    }
}

}  // namespace
