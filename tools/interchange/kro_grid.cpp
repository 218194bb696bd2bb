// Grids of code triples and their tetrahedral resampling.
#include "interchange/kro_grid.h"

#include <cmath>

#include "engine/kro_layout.h"
#include "engine/kro_lookup.h"

namespace {

// The largest channel difference of two triples.
double KROLargestChannelDifference(const KroTripleStruct& a, const KroTripleStruct& b) {
    double largest = 0.0;
    for (int32_t j = 0; j < 3; ++j) {
        const double d = std::fabs(KROTripleAt(a, j) - KROTripleAt(b, j));
        // Once a NaN difference is stored, no later finite d compares greater than it, so a NaN in
        // any channel makes the result NaN instead of being lost in the comparison.
        if (d > largest || std::isnan(d)) {
            largest = d;
        }
    }
    return largest;
}

}  // namespace

void KROGridOfTable(const KroLutStruct* lut, KroGridStruct* grid) {
    grid->size = kKroAxisNodes;
    grid->entry.assign(static_cast<size_t>(kKroNodeCount), KroTripleStruct{0.0, 0.0, 0.0});
    // Table nodes and grid entries share one order, so the index carries over unchanged.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        grid->entry[static_cast<size_t>(i)] = KROCodesAsTriple(lut->node[i]);
    }
}

KroTripleStruct KROGridAt(const KroGridStruct& grid, const double p[3]) {
    // The cell of p on the grid's axes of n points (step 1), its corners'
    // entries blended.
    const int32_t n = grid.size;
    const double top = static_cast<double>(n - 1);
    int32_t lower[3] = {0, 0, 0};
    double f[3] = {0.0, 0.0, 0.0};
    for (int32_t k = 0; k < 3; ++k) {
        // Positions are already counted in grid steps, hence the step of 1; n points on an axis
        // bound n - 1 cells.
        KROCellOf(p[k], 1.0, n - 1, top, &lower[k], &f[k]);
    }
    return KROTetrahedralAt(lower, f, [&grid, n](int32_t a, int32_t b, int32_t c) {
        return grid.entry[static_cast<size_t>(KROGridIndex(n, a, b, c))];
    });
}

void KROResampleGrid(const KroGridStruct& from, int32_t size, KroGridStruct* to) {
    const int32_t n = size;
    const double scale = static_cast<double>(from.size - 1);
    const double steps = static_cast<double>(n - 1);
    // From here on `to` is overwritten while `from` is still read, so the two must be different
    // grids.
    to->size = n;
    to->entry.assign(static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(n),
                     KroTripleStruct{0.0, 0.0, 0.0});
    for (int32_t j0 = 0; j0 < n; ++j0) {
        for (int32_t j1 = 0; j1 < n; ++j1) {
            for (int32_t j2 = 0; j2 < n; ++j2) {
                // Multiplying before dividing puts the last point exactly on the end of `from`:
                // going from 17 to 33 points, point 1 stands at 1 x 16 / 32 = 0.5 and point 32 at
                // 32 x 16 / 32 = 16. A size of 1 would divide zero by zero.
                const double p[3] = {static_cast<double>(j0) * scale / steps,
                                     static_cast<double>(j1) * scale / steps,
                                     static_cast<double>(j2) * scale / steps};
                to->entry[static_cast<size_t>(KROGridIndex(n, j0, j1, j2))] = KROGridAt(from, p);
            }
        }
    }
}

std::vector<KroCodeStruct> KROGridCodes(const KroGridStruct& grid) {
    std::vector<KroCodeStruct> codes(grid.entry.size(), KroCodeStruct{0, 0, 0});
    for (size_t i = 0; i < grid.entry.size(); ++i) {
        const KroTripleStruct& e = grid.entry[i];
        // Rounding comes before clamping, so an entry of 4095.7 becomes 4096 and then 4095.
        codes[i] = KroCodeStruct{KROClampedCode(KRORoundHalfUp(e.c0)),
                                 KROClampedCode(KRORoundHalfUp(e.c1)),
                                 KROClampedCode(KRORoundHalfUp(e.c2))};
    }
    return codes;
}

double KROLargestDifferenceFromLookup(const KroLutStruct* lut, const KroGridStruct& grid) {
    constexpr int32_t kProbes = 65;
    int32_t codes[kProbes];
    for (int32_t k = 0; k < kProbes; ++k) {
        // Steps of 64 codes probe each node and the quarter points between nodes. The last probe
        // would be 64 x 64 = 4096, one above the top code, so 4095 takes its place.
        codes[k] = k < kProbes - 1 ? 64 * k : kKroCodeMax;
    }
    // Code to grid steps: for size 33 the factor is 32 / 4096 = 1/128, so code 4095 stands at
    // 31.99, just short of the last point.
    const double toGrid = static_cast<double>(grid.size - 1) / 16.0 / 256.0;
    double largest = 0.0;
    for (int32_t a = 0; a < kProbes; ++a) {
        for (int32_t b = 0; b < kProbes; ++b) {
            for (int32_t c = 0; c < kProbes; ++c) {
                const KroCodeStruct in = {codes[a], codes[b], codes[c]};
                KroCodeStruct looked = {0, 0, 0};
                KROLutTetrahedral(in, lut->node, &looked);
                const double p[3] = {static_cast<double>(in.c0) * toGrid,
                                     static_cast<double>(in.c1) * toGrid,
                                     static_cast<double>(in.c2) * toGrid};
                // The lookup gives whole codes and the grid unrounded values, so a fraction of a
                // code can remain even for the table's own grid.
                const double d =
                    KROLargestChannelDifference(KROCodesAsTriple(looked), KROGridAt(grid, p));
                if (d > largest || std::isnan(d)) {
                    largest = d;
                }
            }
        }
    }
    return largest;
}

double KROLargestDifferenceFromGrid(const KroLutStruct* lut, const KroGridStruct& grid) {
    KroGridStruct table;
    KROGridOfTable(lut, &table);
    KroGridStruct back;
    // Resampling to the grid's own size lets the entries be compared index by index, which needs
    // grid.entry to hold exactly size^3 of them.
    KROResampleGrid(table, grid.size, &back);
    double largest = 0.0;
    for (size_t i = 0; i < grid.entry.size(); ++i) {
        const double d = KROLargestChannelDifference(grid.entry[i], back.entry[i]);
        if (d > largest || std::isnan(d)) {
            largest = d;
        }
    }
    return largest;
}
