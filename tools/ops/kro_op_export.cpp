// Tables as the 3D look-up tables of other tools.
#include "ops/kro_op_export.h"

#include <vector>

#include "colour/kro_icc.h"
#include "engine/kro_layout.h"
#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"

namespace {

// Where the file's domain puts the nodes, in its comment.
constexpr const char* kKroCubeDomainNote =
    "node k at code 256 k, the last at 4096 (DOMAIN_MAX 4096/4095)";

}  // namespace

// Goes by way of the grid form: the table becomes a grid, the grid is resampled to the given nodes
// per axis, and the result is turned back into codes.
std::vector<KroCodeStruct> KROOpResampleTable(const KroLutStruct& lut, int32_t size) {
    KroGridStruct table;
    KROGridOfTable(&lut, &table);
    KroGridStruct grid;
    KROResampleGrid(table, size, &grid);
    return KROGridCodes(grid);
}

// Any format other than 3dl and ICC is written as a cube. Those two return early, ignore the size
// and leave result->stated and result->largest as they were. Only the ICC branch can fail.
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
    // At the table's own size its nodes are written directly, with no resampling.
    if (size == kKroAxisNodes) {
        result->text = KROFormatCube(
            &lut, title,
            std::string("kro correction table, 17 x 17 x 17 nodes, 12-bit codes / 4095; ") +
                kKroCubeDomainNote);
        // The difference is worked out only when a size was asked for; otherwise result->largest
        // keeps its earlier value.
        if (sizeGiven) {
            KroGridStruct grid;
            KROGridOfTable(&lut, &grid);
            result->largest = KROLargestDifferenceFromLookup(&lut, grid);
        }
        return true;
    }
    const std::vector<KroCodeStruct> codes = KROOpResampleTable(lut, size);
    KroGridStruct grid;
    grid.size = size;
    grid.entry.resize(codes.size());
    // The grid is rebuilt from the codes that go into the file, so the difference measured below
    // includes whatever the conversion to codes changed.
    for (size_t i = 0; i < codes.size(); ++i) {
        grid.entry[i] = KROCodesAsTriple(codes[i]);
    }
    result->largest = KROLargestDifferenceFromLookup(&lut, grid);
    const std::string n = std::to_string(size);
    result->text = KROFormatCubeCodes(codes.data(), size, title,
                                      "kro correction table, 17 x 17 x 17 nodes resampled to " +
                                          n + " x " + n + " x " + n +
                                          " by tetrahedral interpolation, 12-bit codes / 4095; " +
                                          kKroCubeDomainNote);
    return true;
}
