// For inputs/ and the layers above it (the readers of measured charts: the
// measurement set of generate, report and refine; verify's chart):
// readings at the edge of the real colours.
#ifndef KRO_TOOLS_INPUTS_KRO_REAL_COLOURS_H
#define KRO_TOOLS_INPUTS_KRO_REAL_COLOURS_H

#include <cstdint>
#include <string>
#include <vector>

#include "inputs/kro_input_error.h"
#include "inputs/kro_measured_chart.h"

// How far a reading may lie outside the real colours and still be taken as
// the instrument's noise at their edge: of XYZ, a component down to
// -kKroEdgeTolerance times the white's Y; of xyY, x or y down to
// -kKroEdgeTolerance, x + y up to 1 + kKroEdgeTolerance.
constexpr double kKroEdgeTolerance = 1e-4;

// Moves every reading just outside the real colours onto their edge: a
// negative XYZ component within the tolerance to 0 (xyY computed again),
// an xyY chromaticity within it onto the axis or onto x + y = 1; a reading
// inside keeps its values bit for bit. `note`, when a reading was moved,
// says which (SAMPLE_ID, line, codes) and how far out. False with `error`
// for a reading further out: a negative Y, a component or a chromaticity
// beyond the tolerance, named by its SAMPLE_ID, line and codes. The white
// is the reading of codes 4095, 4095, 4095 (the brightest reading when the
// chart has none).
bool KROSnapToRealColours(const std::string& path, std::vector<KroMeasuredPatchStruct>* patches,
                          std::string* note, KroInputErrorStruct* error);

// The largest amount below 0 an XYZ component may read and still be the
// instrument's noise at the edge of the real colours: kKroEdgeTolerance
// times the white's Y (0 for a white not above 0).
double KROEdgeFloor(double whiteY);

// The same rule for one XYZ reading (for readings that come as values, not
// as a file: the refinement's): every negative component down to
// KROEdgeFloor(whiteY) set to 0. Returns how many components moved (0: the
// reading keeps its values bit for bit), or -1, nothing moved, when a
// component is not finite or further below 0 (`component` then says which,
// 0 for X to 2 for Z).
int32_t KROSnapXyzToEdge(double whiteY, KroTripleStruct* xyz, int32_t* component);

#endif  // KRO_TOOLS_INPUTS_KRO_REAL_COLOURS_H
