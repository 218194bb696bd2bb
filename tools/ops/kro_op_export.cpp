// Tables as the 3D look-up tables of other tools.
#include "ops/kro_op_export.h"

#include <vector>

#include "colour/kro_icc.h"
#include "engine/kro_layout.h"
#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"

bool KROOpExport(const KroLutStruct& lut, int32_t format, int32_t size, bool sizeGiven,
                 const std::string& title, const std::string& version,
                 KroExportResultStruct* result) {
    if (format == kKroExport3dl) {
        result->text = KROFormat3dl(&lut);
        return true;
    }
    if (format == kKroExportIcc) {
        std::string problem;
        if (!KROIccDeviceLink(&lut, title, version, &result->text, &problem)) {
            return result->op.Fail(kKroOpFailedInput, problem);
        }
        return true;
    }
    result->stated = sizeGiven;
    if (size == kKroAxisNodes) {
        result->text = KROFormatCube(
            &lut, title, "kro correction table, 17 x 17 x 17 nodes, 12-bit codes / 4095");
        if (sizeGiven) {
            KroGridStruct grid;
            KROGridOfTable(&lut, &grid);
            result->largest = KROLargestDifferenceFromLookup(&lut, grid);
        }
        return true;
    }
    KroGridStruct table;
    KROGridOfTable(&lut, &table);
    KroGridStruct grid;
    KROResampleGrid(table, size, &grid);
    const std::vector<KroCodeStruct> codes = KROGridCodes(grid);
    for (size_t i = 0; i < codes.size(); ++i) {
        grid.entry[i] = KROCodesAsTriple(codes[i]);
    }
    result->largest = KROLargestDifferenceFromLookup(&lut, grid);
    const std::string n = std::to_string(size);
    result->text = KROFormatCubeCodes(codes.data(), size, title,
                                      "kro correction table, 17 x 17 x 17 nodes resampled to " +
                                          n + " x " + n + " x " + n +
                                          " by tetrahedral interpolation, 12-bit codes / 4095");
    return true;
}
