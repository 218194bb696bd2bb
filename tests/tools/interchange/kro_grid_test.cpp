// Grids of any size: resampling by the table's tetrahedral split, the
// stated differences, and the .cube and .3dl readers of any size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kro_layout.h"
#include "engine/kro_lookup.h"
#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"

namespace {

// A table unlike the identity on every channel: each node's own codes
// reversed, swapped and stretched.
std::unique_ptr<KroLutStruct> DistinctTable() {
    auto lut = std::make_unique<KroLutStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct c = KRONodeCodes(i);
        // Node 290 sits at 1, 0, 1 on the axes and has codes 256, 0, 256, so it holds 3839, 256,
        // 290. The modulo keeps the last channel within 0..4095, and the added i makes it depend
        // on the node's place as well.
        lut->node[i] = {4095 - c.c0, c.c2, (3 * c.c1 + i) % 4096};
    }
    return lut;
}

// Sizes of the form 16 m + 1 keep the 17 original points on each axis, so those entries must come
// out exactly, with no tolerance for interpolation.
TEST(KroGrid, SeventeenIsTheNodesAndEvenPointsOfLargerSizesAreNodes) {
    auto lut = DistinctTable();
    KroGridStruct table;
    KROGridOfTable(lut.get(), &table);
    for (int32_t size : {17, 33, 65, 129}) {
        SCOPED_TRACE(size);
        KroGridStruct grid;
        KROResampleGrid(table, size, &grid);
        ASSERT_EQ(grid.entry.size(), static_cast<size_t>(size * size * size));
        // Grid points per table node: 1, 2, 4 and 8 for the four sizes. At size 33, node 290 at 1,
        // 0, 1 is therefore found at 2, 0, 2.
        const int32_t step = (size - 1) / 16;
        for (int32_t i : {0, 1, 290, 2456, 4911, 4912}) {
            const KroTripleStruct& e = grid.entry[static_cast<size_t>(
                KROGridIndex(size, step * KRONodeAxisIndex(i, 0), step * KRONodeAxisIndex(i, 1),
                             step * KRONodeAxisIndex(i, 2)))];
            EXPECT_EQ(e.c0, lut->node[i].c0);
            EXPECT_EQ(e.c1, lut->node[i].c1);
            EXPECT_EQ(e.c2, lut->node[i].c2);
        }
        // Back to 17: the nodes exactly.
        KroGridStruct back;
        KROResampleGrid(grid, 17, &back);
        for (size_t i = 0; i < back.entry.size(); ++i) {
            // Stops at the first difference, since a wrong order would otherwise report thousands
            // of entries.
            ASSERT_EQ(back.entry[i].c0, table.entry[i].c0) << i;
        }
    }
}

TEST(KroGrid, InterpolationIsTheLookupsTetrahedra) {
    // A point inside a cell: the double split agrees with the engine's
    // integer lookup within its rounding.
    auto lut = DistinctTable();
    KroGridStruct table;
    KROGridOfTable(lut.get(), &table);
    // Besides an ordinary point these take in a cell's diagonal, where all three fractions are
    // equal (128, 128, 128), and the last cell of an axis (4094).
    for (const KroCodeStruct& q : {KroCodeStruct{300, 700, 1000}, KroCodeStruct{4000, 17, 2222},
                                   KroCodeStruct{128, 128, 128}, KroCodeStruct{1, 4094, 2048}}) {
        KroCodeStruct looked = {0, 0, 0};
        KROLutTetrahedral(q, lut->node, &looked);
        // Positions count in cells of 256 codes, so 300 becomes 1.171875. The highest code, 4095,
        // lands at 15.996, just short of node 16.
        const double p[3] = {q.c0 / 256.0, q.c1 / 256.0, q.c2 / 256.0};
        const KroTripleStruct e = KROGridAt(table, p);
        EXPECT_NEAR(e.c0, looked.c0, 0.5);
        EXPECT_NEAR(e.c1, looked.c1, 0.5);
        EXPECT_NEAR(e.c2, looked.c2, 0.5);
    }
    // The table itself: only the lookup's rounding to whole codes is left.
    EXPECT_LE(KROLargestDifferenceFromLookup(lut.get(), table), 0.5);
    // The grid was made from this very table, so the comparison at its entries has no rounding to
    // allow for.
    EXPECT_EQ(KROLargestDifferenceFromGrid(lut.get(), table), 0.0);
}

std::string ThreeDl(const std::string& mesh, int32_t size, int32_t value) {
    std::string text = "# made elsewhere\n" + mesh + "\n";
    for (int32_t i = 0; i < size * size * size; ++i) {
        text += std::to_string(value) + " " + std::to_string(i % 2 == 0 ? value : 0) + " 0\n";
    }
    return text;
}

TEST(KroGrid, ThreeDlMeshesAndDepths) {
    // Our own file gives the table; a 10-bit mesh of 17 and 16-bit values
    // scale to codes.
    auto lut = DistinctTable();
    KroGridStruct grid;
    KroInputErrorStruct error;
    ASSERT_TRUE(KROParse3dlGrid(KROFormat3dl(lut.get()), &grid, &error)) << error.text;
    ASSERT_EQ(grid.size, 17);
    EXPECT_EQ(grid.entry[290].c1, lut->node[290].c1);
    std::string mesh10;
    for (int32_t j = 0; j < 17; ++j) {
        // Ten-bit mesh 0, 64, up to 960, closing with 1023 because 1024 does not fit in ten bits.
        mesh10 += (j > 0 ? " " : "") + std::to_string(j == 16 ? 1023 : 64 * j);
    }
    ASSERT_TRUE(KROParse3dlGrid(ThreeDl(mesh10, 17, 65535), &grid, &error)) << error.text;
    EXPECT_EQ(grid.entry[0].c0, 4095.0);
    ASSERT_TRUE(KROParse3dlGrid(ThreeDl("0 1023", 2, 1023), &grid, &error)) << error.text;
    EXPECT_EQ(grid.entry[0].c0, 4095.0);
    // The mesh is the same as in the call before, yet 1023 became 4095 there and 4000 stays 4000
    // here. The depth of the entries thus comes from their own values and not from the mesh.
    ASSERT_TRUE(KROParse3dlGrid(ThreeDl("0 1023", 2, 4000), &grid, &error)) << error.text;
    EXPECT_EQ(grid.entry[0].c0, 4000.0);

    static const struct {
        std::string text;
        int32_t line;
        const char* message;
    } kCases[] = {
        {ThreeDl("0 100 1023", 3, 5), 2, "mesh point 100 (expected 512)"},
        {ThreeDl("0 1000", 2, 5), 2, "mesh end 1000 is not 2^b - 1"},
        {ThreeDl("0", 1, 5), 2, "an input mesh of 1 points"},
        {ThreeDl("0 1023", 2, 70000), 3, "value 70000 above 65535"},
        {ThreeDl("0 1023", 2, 5) + "1 2 3\n", 11, "more than 8 table entries"},
        {"0 1023\n1 2 3\n", 2, "only 1 of 8 table entries"},
        {"0 1023\n1 -2 3\n", 2, "field 2: '-2' is not a whole number"},
        {"0 1023\n1 2\n", 2, "expected three values, found 2"},
        {"# nothing\n", 1, "no input mesh line"},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(KROParse3dlGrid(c.text, &grid, &error)) << c.message;
        EXPECT_EQ(error.line, c.line) << c.message;
        EXPECT_NE(error.text.find(c.message), std::string::npos) << error.text;
    }
}

TEST(KroGrid, CubeOfAnySize) {
    KroGridStruct grid;
    KroInputErrorStruct error;
    // The identity of two points per axis: each entry equals its own position, so a mixed-up
    // channel order shows at once.
    ASSERT_TRUE(KROParseCubeGrid("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
                                 &grid, &error))
        << error.text;
    ASSERT_EQ(grid.size, 2);
    // Red fastest in the file, channel 2 fastest in the grid.
    EXPECT_EQ(grid.entry[static_cast<size_t>(KROGridIndex(2, 1, 0, 0))].c0, 4095.0);
    EXPECT_EQ(grid.entry[static_cast<size_t>(KROGridIndex(2, 0, 0, 1))].c2, 4095.0);
    // 1 and 130 lie just outside the range. The others are refused for their spelling, even 017
    // and 1e1, which could be read as numbers within it.
    for (const char* size : {"1", "130", "017", "1e1", "x"}) {
        EXPECT_FALSE(KROParseCubeGrid(std::string("LUT_3D_SIZE ") + size + "\n", &grid, &error));
        EXPECT_NE(error.text.find("sizes 2 to 129 are supported"), std::string::npos) << size;
    }
    EXPECT_FALSE(KROParseCubeGrid("LUT_3D_SIZE 2\n0 0 0\n", &grid, &error));
    EXPECT_NE(error.text.find("only 1 of 8 table entries"), std::string::npos) << error.text;
}

}  // namespace
