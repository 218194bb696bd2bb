// A 3D look-up table back into a table.
#include "ops/kro_op_import.h"

#include <vector>

#include "engine/kro_layout.h"

void KROOpImport(const KroGridStruct& grid, KroImportResultStruct* result) {
    KroGridStruct nodes;
    KROResampleGrid(grid, kKroAxisNodes, &nodes);
    const std::vector<KroCodeStruct> codes = KROGridCodes(nodes);
    result->lut = std::make_unique<KroLutStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        result->lut->node[i] = codes[static_cast<size_t>(i)];
    }
    // Compared with the file's own grid, not the resampled `nodes`, so detail lost between the 17
    // nodes counts. The table must be filled by now.
    result->largest = KROLargestDifferenceFromGrid(result->lut.get(), grid);
}
