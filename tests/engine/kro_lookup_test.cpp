// Tests of the integer tetrahedral lookup.
//
// The reference vectors of tests/data/vectors/lut_apply.json are turned into
// the text fixture tests/data/lookup/lut_apply.txt by
// tests/data/lookup/make_fixtures.py (its docstring describes the format).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/kro_lookup.h"
#include "engine/kro_layout.h"
#include "test_data.h"

// Beside the record, so that GoogleTest's comparisons and messages find them.
static bool operator==(const KroCodeStruct& a, const KroCodeStruct& b) {
    return KROSameCodes(a, b);
}

static std::ostream& operator<<(std::ostream& out, const KroCodeStruct& code) {
    return out << "(" << code.c0 << ", " << code.c1 << ", " << code.c2 << ")";
}

namespace {

using KroTable = std::vector<KroCodeStruct>;

// Table whose entry n is computed from the axis indices (a, b, c) of node n.
template <typename Entry>
KroTable KROMakeTable(Entry entry) {
    // Nodes are filled with a outermost and c innermost. An entry function with state, such as the
    // generator in KRORandomTable, depends on this order: changing the loops would give different
    // tables for the same seed.
    KroTable table(kKroNodeCount);
    for (int32_t a = 0; a < kKroAxisNodes; ++a) {
        for (int32_t b = 0; b < kKroAxisNodes; ++b) {
            for (int32_t c = 0; c < kKroAxisNodes; ++c) {
                table[KRONodeIndex(a, b, c)] = entry(a, b, c);
            }
        }
    }
    return table;
}

KroTable KROIdentityTable() {
    // The last node of an axis stores 4095, while the lookup spaces nodes 256 codes apart and so
    // places it at 4096. The top cell therefore rises by 255 over 256 steps, which the identity
    // tests below account for.
    return KROMakeTable([](int32_t a, int32_t b, int32_t c) {
        return KroCodeStruct{KRONodeCode(a), KRONodeCode(b), KRONodeCode(c)};
    });
}

// Fixed pseudo-random codes in 0..4095 (a 32-bit linear congruential step).
int32_t KRONextCode(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    // Unsigned arithmetic wraps modulo 2^32, and the shift keeps the top 12 bits, hence 0..4095.
    // The low bits of such a generator repeat with short periods and are dropped.
    return static_cast<int32_t>(*state >> 20);
}

KroTable KRORandomTable(uint32_t seed) {
    return KROMakeTable([&seed](int32_t, int32_t, int32_t) {
        // Braced initialisation evaluates its items from left to right, so the three draws reach
        // c0, c1 and c2 in a fixed order. The seed is the function's own copy; the caller's value
        // does not move.
        return KroCodeStruct{KRONextCode(&seed), KRONextCode(&seed), KRONextCode(&seed)};
    });
}

KroCodeStruct KROLookup(KroCodeStruct q, const KroTable& table) {
    // No entry of the random or identity tables is -7, so with those tables an output left
    // unwritten shows up in the comparison. EXPECT is used because ASSERT cannot return from a
    // function with a result.
    KroCodeStruct out{-7, -7, -7};
    EXPECT_EQ(KROLutTetrahedral(q, table.data(), &out), 1);
    return out;
}

TEST(KroLookupTest, NodeReturnsItsEntry) {
    const KroTable table = KRORandomTable(7);
    // The loops stop at 15 because node 16 would need code 4096, which is clamped to 4095. At
    // multiples of 256 the fractions are zero, the base corner has the full weight 256, and (256 *
    // v + 128) >> 8 gives v back.
    for (int32_t a = 0; a < 16; ++a) {
        for (int32_t b = 0; b < 16; ++b) {
            for (int32_t c = 0; c < 16; ++c) {
                const KroCodeStruct q{256 * a, 256 * b, 256 * c};
                ASSERT_EQ(KROLookup(q, table), table[KRONodeIndex(a, b, c)]) << q;
            }
        }
    }
}

TEST(KroLookupTest, WeightsOfTheWorkedExample) {
    const KroCodeStruct fractions{10, 200, 50};
    int32_t weights[4] = {0, 0, 0, 0};
    EXPECT_EQ(KROLutTetraWeights(&fractions, 256, weights), 1);
    // Sorted, the fractions are 200, 50 and 10. The weights are 256 - 200 = 56 for the base
    // corner, 50 - 10 = 40 for v1, 200 - 50 = 150 for v2 and 10 for the opposite corner; they sum
    // to 256.
    EXPECT_EQ(weights[0], 56);
    EXPECT_EQ(weights[1], 40);
    EXPECT_EQ(weights[2], 150);
    EXPECT_EQ(weights[3], 10);
}

TEST(KroLookupTest, CornersInTheirOrder) {
    const KroTable table = KROMakeTable([](int32_t a, int32_t b, int32_t c) {
        const int32_t n = KRONodeIndex(a, b, c);
        // Each entry carries its own node number, in a different form per channel, so a wrong node
        // and swapped channels both fail.
        return KroCodeStruct{n, -n, 2 * n};
    });
    KroCodeStruct corners[8];
    // The codes lie in cell (2, 3, 4); the offsets 5, 7 and 9 must not influence which corners are
    // read.
    ASSERT_EQ(KROLutGatherCorners({2 * 256 + 5, 3 * 256 + 7, 4 * 256 + 9}, table.data(), corners), 1);
    const int32_t base = KRONodeIndex(2, 3, 4);
    // The order goes round the face at the lower c, then round the face at the upper c in the same
    // way. Corner 6 is thus opposite corner 0.
    const int32_t steps[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                 {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int32_t k = 0; k < 8; ++k) {
        // The node index is linear in the axis indices, so the index of a step can be added to the
        // base.
        const int32_t n = base + KRONodeIndex(steps[k][0], steps[k][1], steps[k][2]);
        EXPECT_EQ(corners[k], (KroCodeStruct{n, -n, 2 * n})) << "corner " << k;
    }
}

// The six rows of the vertex selection, and every kind of tie.
struct KroTetraCase {
    // The expected v1 and v2 are corner numbers. In each row v1 is two axis steps from corner 0
    // and v2 is one step from it.
    const char* name;
    KroCodeStruct fractions;
    int32_t v1;
    int32_t v2;
};

// Ties have no single axis priority: with a equal to b, a goes first if c is larger (corner 5) but
// b goes first if c is smaller (corner 3). The interpolated value is unaffected, since the
// disputed vertex gets weight zero: {30, 30, 10} gives v2 the weight 30 - 30. The rows still pin
// the exact choice.
const KroTetraCase kTetraCases[] = {
    {"c_gt_b_gt_a", {10, 20, 30}, 7, 4},
    {"c_gt_a_gt_b", {20, 10, 30}, 5, 4},
    {"a_gt_c_gt_b", {30, 10, 20}, 5, 1},
    {"b_gt_c_gt_a", {10, 30, 20}, 7, 3},
    {"b_gt_a_gt_c", {20, 30, 10}, 2, 3},
    {"a_gt_b_gt_c", {30, 20, 10}, 2, 1},
    {"a_eq_b_lt_c", {10, 10, 30}, 5, 4},
    {"a_eq_c_gt_b", {30, 10, 30}, 5, 1},
    {"b_eq_c_gt_a", {10, 30, 30}, 7, 3},
    {"b_eq_c_lt_a", {30, 10, 10}, 2, 1},
    {"a_eq_b_gt_c", {30, 30, 10}, 2, 3},
    {"a_eq_c_lt_b", {10, 30, 10}, 7, 3},
    {"all_equal", {20, 20, 20}, 7, 3},
    {"all_zero", {0, 0, 0}, 7, 3},
};

TEST(KroLookupTest, VertexSelectionRowsAndTies) {
    KroCodeStruct corners[8];
    for (int32_t k = 0; k < 8; ++k) {
        corners[k] = {k, 10 * k, 100 * k};
    }
    for (const KroTetraCase& c : kTetraCases) {
        SCOPED_TRACE(c.name);
        KroCodeStruct vertices[4];
        ASSERT_EQ(KROLutSelectTetrahedron(&c.fractions, corners, vertices), 1);
        EXPECT_EQ(vertices[0], corners[0]);
        EXPECT_EQ(vertices[1], corners[c.v1]);
        EXPECT_EQ(vertices[2], corners[c.v2]);
        EXPECT_EQ(vertices[3], corners[6]);
    }
}

// On a table that is linear in the node codes (node 16 counting as 4096),
// the correct tetrahedron reproduces the linear function exactly, whatever
// the tie-break, so every input has a closed-form result. The third channel
// is negative, which checks that the final shift floors.
TEST(KroLookupTest, LinearTableIsReproducedExactly) {
    const KroTable table = KROMakeTable([](int32_t a, int32_t b, int32_t c) {
        return KroCodeStruct{3 * a + 5 * b + 7 * c, 255 * a + 16 * c, -(11 * a + 2 * b + 13 * c)};
    });
    auto expected = [](int32_t qa, int32_t qb, int32_t qc) {
        // Adding 128 and flooring mirrors the lookup's rounding shift, negative sums included. At
        // nodes (3, 9, 15) the third sum is -246 * 256 = -62976, and (-62976 + 128) / 256 = -245.5
        // floors to -246, where truncation would give -245.
        auto rounded = [](double sum) { return static_cast<int32_t>(std::floor((sum + 128.0) / 256.0)); };
        return KroCodeStruct{rounded(3.0 * qa + 5.0 * qb + 7.0 * qc), rounded(255.0 * qa + 16.0 * qc),
                             rounded(-(11.0 * qa + 2.0 * qb + 13.0 * qc))};
    };
    // Includes the cell's ends, both sides of its middle, and equal values on several axes, which
    // exercise the ties.
    const int32_t fractions[] = {0, 1, 10, 20, 30, 127, 128, 200, 255};
    for (const int32_t fa : fractions) {
        for (const int32_t fb : fractions) {
            for (const int32_t fc : fractions) {
                // The third axis lies in cell 15, so its upper corners come from node 16.
                const KroCodeStruct q{256 * 3 + fa, 256 * 9 + fb, 256 * 15 + fc};
                ASSERT_EQ(KROLookup(q, table), expected(q.c0, q.c1, q.c2)) << q;
            }
        }
    }
}

TEST(KroLookupTest, IdentityTableNearTheTop) {
    const KroTable identity = KROIdentityTable();
    for (int32_t q = 0; q <= kKroCodeMax; ++q) {
        // Up to 3840 the identity is exact. Above it the rise is scaled by 255/256 and rounded:
        // 3969 gives (255 * 129 + 128) >> 8 = 128, hence 3968, and 4095 gives 254, hence 4094.
        const int32_t expected = q <= 3840 ? q : 3840 + ((255 * (q - 3840) + 128) >> 8);
        ASSERT_EQ(KROLookup({q, q, q}, identity), (KroCodeStruct{expected, expected, expected})) << q;
        ASSERT_EQ(KROLookup({q, 0, 4095}, identity), (KroCodeStruct{expected, 0, 4094})) << q;
    }
    EXPECT_EQ(KROLookup({3841, 3969, 4000}, identity), (KroCodeStruct{3841, 3968, 3999}));
    EXPECT_EQ(KROLookup({4095, 4095, 4095}, identity), (KroCodeStruct{4094, 4094, 4094}));
}

TEST(KroLookupTest, TopCornerBlendsTheLastTwoGrayNodes) {
    const KroTable table = KRORandomTable(11);
    // Code 4095 is cell 15 with fraction 255 on each axis, so the weights are 1, 0, 0 and 255.
    // Only nodes (15, 15, 15) and (16, 16, 16) count: 15 * 307 = 4605 and 16 * 307 = 4912, where
    // 307 = 289 + 17 + 1.
    const KroCodeStruct low = table[4605];
    const KroCodeStruct high = table[4912];
    const KroCodeStruct expected{(low.c0 + 255 * high.c0 + 128) >> 8, (low.c1 + 255 * high.c1 + 128) >> 8,
                                 (low.c2 + 255 * high.c2 + 128) >> 8};
    EXPECT_EQ(KROLookup({4095, 4095, 4095}, table), expected);
}

TEST(KroLookupTest, OutOfRangeInputsAreClamped) {
    const KroTable table = KRORandomTable(13);
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    static const struct {
        KroCodeStruct input;
        KroCodeStruct clamped;
    } kCases[] = {
        {{-1, 100, 200}, {0, 100, 200}},
        {{4096, 100, 200}, {4095, 100, 200}},
        {{100, kMin, kMax}, {100, 0, 4095}},
        {{kMax, kMax, kMax}, {4095, 4095, 4095}},
        {{kMin, -256, 8191}, {0, 0, 4095}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(KROLookup(c.input, table), KROLookup(c.clamped, table)) << c.input;
        KroCodeStruct corners[8];
        KroCodeStruct clampedCorners[8];
        // The corner gathering is also called directly, because it must clamp by itself and not
        // rely on the full lookup.
        KROLutGatherCorners(c.input, table.data(), corners);
        KROLutGatherCorners(c.clamped, table.data(), clampedCorners);
        for (int32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(corners[k], clampedCorners[k]) << c.input << " corner " << k;
        }
    }
}

// An independent tetrahedral evaluation in doubles: the cell's split of the
// layout (KROTetrahedronOf), every cell 256 codes wide as in the lookup.
KroCodeStruct KROFloatTetrahedral(KroCodeStruct q, const KroTable& table) {
    // Requires codes in 0..4095: a negative code would give negative remainders, and one above
    // would index past the last cell. The caller passes KRONextCode values, which fit.
    const double fraction[3] = {(q.c0 % 256) / 256.0, (q.c1 % 256) / 256.0, (q.c2 % 256) / 256.0};
    const int32_t base = KRONodeIndex(q.c0 / 256, q.c1 / 256, q.c2 / 256);
    const KroTetrahedronStruct t = KROTetrahedronOf(fraction);
    double sum[3] = {0.0, 0.0, 0.0};
    for (int32_t k = 0; k < 4; ++k) {
        const KroCodeStruct& v = table[KROCellCornerNode(base, t.corner[k])];
        for (int32_t j = 0; j < 3; ++j) {
            sum[j] += t.weight[k] * KROCodeAt(v, j);
        }
    }
    // lround sends halves away from zero and the lookup sends them upwards; the two agree here
    // because the table has no negative entries.
    return {static_cast<int32_t>(std::lround(sum[0])), static_cast<int32_t>(std::lround(sum[1])),
            static_cast<int32_t>(std::lround(sum[2]))};
}

TEST(KroLookupTest, AgreesWithFloatingPointEvaluationOfASmoothTable) {
    // A smooth, non-linear table in 0..4095 in which the channels mix.
    const KroTable table = KROMakeTable([](int32_t a, int32_t b, int32_t c) {
        const double x = a / 16.0, y = b / 16.0, z = c / 16.0;
        auto code = [](double v) { return static_cast<int32_t>(std::lround(4095.0 * v)); };
        return KroCodeStruct{code(std::pow(0.7 * x + 0.2 * y + 0.1 * z, 1.3)),
                             code(0.5 + 0.5 * std::sin(2.0 * x + y - z) * 0.9 * y),
                             code(z * z * (3.0 - 2.0 * z) * (0.8 + 0.2 * x))};
    });
    uint32_t seed = 17;
    int32_t differing = 0;
    for (int32_t i = 0; i < 50000; ++i) {
        const KroCodeStruct q{KRONextCode(&seed), KRONextCode(&seed), KRONextCode(&seed)};
        const KroCodeStruct exact = KROLookup(q, table);
        const KroCodeStruct reference = KROFloatTetrahedral(q, table);
        ASSERT_LE(std::abs(exact.c0 - reference.c0), 1) << q;
        ASSERT_LE(std::abs(exact.c1 - reference.c1), 1) << q;
        ASSERT_LE(std::abs(exact.c2 - reference.c2), 1) << q;
        // Counted separately, since the tolerance of 1 alone would accept a lookup that is
        // constantly one off. The limit below is one percent of the inputs.
        differing += !(exact == reference);
    }
    // Both round the same exact weighted mean; they may differ only where the
    // float sum lands just beside a half.
    EXPECT_LT(differing, 500);
}

TEST(KroLookupTest, ApplyInPlaceEqualsSeparateArrays) {
    const KroTable table = KRORandomTable(19);
    const KroTable input = KRORandomTable(23);
    KroTable separate(kKroNodeCount);
    ASSERT_EQ(KROLutApply(input.data(), table.data(), separate.data()), 1);
    KroTable inPlace = input;
    // Input and output are the same array here, so an entry must be read completely before its
    // result is stored.
    ASSERT_EQ(KROLutApply(inPlace.data(), table.data(), inPlace.data()), 1);
    EXPECT_TRUE(inPlace == separate);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        ASSERT_EQ(separate[i], KROLookup(input[i], table)) << i;
    }
}

TEST(KroLookupTest, IdentityAppliedToItself) {
    const KroTable identity = KROIdentityTable();
    KroTable output(kKroNodeCount);
    KROLutApply(identity.data(), identity.data(), output.data());
    // Node codes other than 4095 are multiples of 256 and hit their node exactly. 4095 falls
    // 255/256 of the way from 3840 to the last node and comes out as 4094.
    auto lowered = [](int32_t code) { return code == 4095 ? 4094 : code; };
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& in = identity[i];
        ASSERT_EQ(output[i], (KroCodeStruct{lowered(in.c0), lowered(in.c1), lowered(in.c2)})) << i;
    }
}

struct KroApplyFixture {
    std::map<std::string, KroTable> tables;
    std::vector<std::pair<std::string, KroTable>> cases;  // "TABLE INPUTS", expected output
};

KroTable KROReadRows(std::istream& in) {
    KroTable table(kKroNodeCount);
    for (KroCodeStruct& entry : table) {
        in >> entry.c0 >> entry.c1 >> entry.c2;
    }
    std::string rest;
    // The extraction stops before the newline, so the end of the last row is consumed here and the
    // caller's next line is a header. A malformed number puts the stream in a failed state, which
    // also ends the caller's loop.
    std::getline(in, rest);
    return table;
}

TEST(KroLookupTest, ReferenceVectors) {
    KroApplyFixture fixture;
    std::istringstream in(KROTestReadFile(KROTestDataPath("lookup/lut_apply.txt")));
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix. Lines with neither prefix are skipped.
        if (line.rfind("table ", 0) == 0) {
            fixture.tables[line.substr(6)] = KROReadRows(in);
        } else if (line.rfind("case ", 0) == 0) {
            fixture.cases.emplace_back(line.substr(5), KROReadRows(in));
        }
    }
    // Without this check an empty fixture would leave the loop below with nothing to compare, and
    // the test would pass.
    ASSERT_EQ(fixture.cases.size(), 6u);
    for (const auto& [name, expected] : fixture.cases) {
        SCOPED_TRACE(name);
        std::istringstream words(name);
        std::string tableName, inputName;
        words >> tableName >> inputName;
        // Names are resolved after the whole file is read, so a case may precede its tables. An
        // unknown name makes at() throw, which fails the test.
        const KroTable& table = fixture.tables.at(tableName);
        const KroTable& input = inputName == "table_itself" ? table : fixture.tables.at(inputName);
        KroTable output(kKroNodeCount);
        ASSERT_EQ(KROLutApply(input.data(), table.data(), output.data()), 1);
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            ASSERT_EQ(output[i], expected[i]) << "entry " << i << " input " << input[i];
        }
    }
}

}  // namespace
