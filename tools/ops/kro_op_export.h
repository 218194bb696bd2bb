// For kro export: a table as a 3D look-up table for other tools (kro import,
// ops/kro_op_import.h, takes one back).
//
// A .cube file (at the table's 17 points, or resampled to `size`
// points per axis by the tetrahedral interpolation of the device's lookup,
// with the largest difference, in codes, between the device's lookup and
// the file's grid interpolated alike), a .3dl file, or an ICC device link
// (through LittleCMS; the copyright tag names `version`).
#ifndef KRO_TOOLS_OPS_KRO_OP_EXPORT_H
#define KRO_TOOLS_OPS_KRO_OP_EXPORT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "ops/kro_op_result.h"

// The formats written.
constexpr int32_t kKroExportCube = 0;
constexpr int32_t kKroExport3dl = 1;
constexpr int32_t kKroExportIcc = 2;

struct KroExportResultStruct {
    KroOpResultStruct op;
    std::string text;       // the file's contents
    double largest = 0.0;   // the largest difference from the lookup (.cube, when stated)
    bool stated = false;    // true when `largest` was measured (a .cube of a size asked for)
};

// The table resampled to `size` points per axis (2..129) as the .cube file
// of that size holds it: point j at table position 16 j / (size - 1) nodes,
// by the tetrahedral interpolation of the device's lookup in double
// precision, each entry rounded half upward to a code; size^3 triples,
// channel 2 fastest (size 17 gives the table itself).
std::vector<KroCodeStruct> KROOpResampleTable(const KroLutStruct& lut, int32_t size);

// `size` the points per axis of a .cube file (2..129; 17 for the nodes),
// `sizeGiven` whether it was asked for (the difference is then measured at
// 17 too). False (kKroOpFailedInput) when LittleCMS cannot make the link.
bool KROOpExport(const KroLutStruct& lut, int32_t format, int32_t size, bool sizeGiven,
                 const std::string& title, const std::string& version,
                 KroExportResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_EXPORT_H
