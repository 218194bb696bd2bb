// The HDR colour difference: for the verification of PQ and HLG golden sets
// (its metric "itp") and its tests.
//
// ICtCp of ITU-R BT.2100 and ΔE_ITP of ITU-R BT.2124. A colour is XYZ in
// absolute luminance (cd/m², so a relative set is first scaled by its
// white's luminance), referred to D65: no chromatic adaptation is done
// here. XYZ goes to linear BT.2020 RGB by the matrix of the BT.2020
// primaries and D65 white (derived from their chromaticities, as the
// primaries' luminances that add up to the white), RGB to LMS by the
// BT.2100 matrix (1688, 2146, 262; 683, 2951, 462; 99, 309, 3688) / 4096,
// each of L, M, S through the inverse PQ EOTF (colour/kro_hdr.h; a negative
// component, a colour far outside BT.2020, is taken at 0 there), then
//   I  = 0.5 L' + 0.5 M'
//   Ct = (6610 L' - 13613 M' + 7003 S') / 4096
//   Cp = (17933 L' - 17390 M' - 543 S') / 4096.
// Each row of the LMS matrix sums to 4096 and the Ct and Cp rows to 0, so
// every gray (D65 at any level) has Ct = Cp = 0 and I = PQ(Y).
//
//   ΔE_ITP = 720 sqrt(ΔI² + ΔT² + ΔP²), T = 0.5 Ct, P = Cp,
// scaled so that 1 is about one just-noticeable difference. A NaN component
// in gives NaN out.
#ifndef KRO_TOOLS_COLOUR_KRO_ICTCP_H
#define KRO_TOOLS_COLOUR_KRO_ICTCP_H

#include "engine/kro_types.h"

// Linear BT.2020 RGB (cd/m² per component, white D65) of an XYZ colour
// (cd/m², D65).
KroTripleStruct KRORgb2020OfXyz(const KroTripleStruct& xyz);

// ICtCp (I in c0, Ct in c1, Cp in c2) of linear BT.2020 RGB in cd/m².
KroTripleStruct KROIctcpOfRgb2020(const KroTripleStruct& rgb);

// ICtCp of an XYZ colour (cd/m², D65).
KroTripleStruct KROIctcpOfXyz(const KroTripleStruct& xyz);

// ΔE_ITP between two ICtCp colours (symmetric; 0 for equal colours).
double KRODeltaItp(const KroTripleStruct& ictcpA, const KroTripleStruct& ictcpB);

// ΔE_ITP between two XYZ colours (cd/m², D65).
double KRODeltaItpOfXyz(const KroTripleStruct& xyzA, const KroTripleStruct& xyzB);

#endif  // KRO_TOOLS_COLOUR_KRO_ICTCP_H
