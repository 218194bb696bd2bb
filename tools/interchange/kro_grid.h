// For interchange/ and the layers above it (export and import), the tests
// and fuzz targets: regular three-dimensional grids of code triples of any
// size, and their resampling by tetrahedral interpolation.
//
// A grid of size n holds n x n x n entries in the table's node order:
// channel 0 slowest, channel 2 fastest. Its point (j0, j1, j2) stands at
// the table position 16 j / (n - 1) nodes on each axis: a grid of size 17
// is the table's nodes themselves, the ends of every size are the table's
// ends, and the input axis of a .cube file (its domain) spans the same 17
// nodes at every size. Entries are on the code scale (0..4095) in double precision.
#ifndef KRO_TOOLS_INTERCHANGE_KRO_GRID_H
#define KRO_TOOLS_INTERCHANGE_KRO_GRID_H

#include <cstdint>
#include <vector>

#include "engine/kro_types.h"

// The sizes a grid may have in the tool's interchange files.
constexpr int32_t kKroGridSizeMin = 2;
constexpr int32_t kKroGridSizeMax = 129;

struct KroGridStruct {
    int32_t size = 0;
    std::vector<KroTripleStruct> entry;  // size^3, channel 2 fastest
};

// Entry index of grid point (j0, j1, j2) of a grid of size n.
constexpr int32_t KROGridIndex(int32_t n, int32_t j0, int32_t j1, int32_t j2) {
    return (j0 * n + j1) * n + j2;
}

// The table's 4913 nodes as a grid of size 17.
void KROGridOfTable(const KroLutStruct* lut, KroGridStruct* grid);

// The grid's tetrahedral interpolation at position p[0..2] (in grid steps,
// each 0..size - 1; positions outside are clamped to the ends): the cell's
// tetrahedron and weights of KROTetrahedronOf, the split the table lookup
// makes, in double precision.
KroTripleStruct KROGridAt(const KroGridStruct& grid, const double p[3]);

// A grid of size `size` (2..129) sampled from `from` by KROGridAt: point j
// at position j (from.size - 1) / (size - 1) of `from` on each axis.
void KROResampleGrid(const KroGridStruct& from, int32_t size, KroGridStruct* to);

// Every entry rounded half upward to a code and clamped into 0..4095 (a
// NaN entry gives 0), in grid order.
std::vector<KroCodeStruct> KROGridCodes(const KroGridStruct& grid);

// The largest difference, in codes over the three channels, between the
// table's own lookup (the engine's integer tetrahedral interpolation) and
// the grid's interpolation at the same codes, the code q standing at table
// position q / 256 nodes: over the codes 0, 64, ..., 4032 and 4095 on each
// axis (65^3 triples).
double KROLargestDifferenceFromLookup(const KroLutStruct* lut, const KroGridStruct& grid);

// The largest difference, in codes over the three channels, between a
// grid's own entries and the interpolation of the table at the grid's
// points (what a table sampled from the grid gives back of it).
double KROLargestDifferenceFromGrid(const KroLutStruct* lut, const KroGridStruct& grid);

#endif  // KRO_TOOLS_INTERCHANGE_KRO_GRID_H
