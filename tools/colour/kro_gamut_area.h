// The panel's gamut against the reference gamuts, as areas: for the
// verification and generation reports (the coverage of sRGB, Display P3 and
// BT.2020), the ICtCp conversion (the BT.2020 primaries) and their tests.
//
// A gamut here is the triangle of three primaries' chromaticities. Its
// coverage of a reference is the area of the two triangles' intersection
// over the reference's area; its relative size is its own area over the
// reference's (above 1 for a panel wider than the reference). Both are
// figures of the CIE 1931 xy diagram or of the CIE 1976 u′v′ diagram: xy to
// u′v′ is a projective map (u′ = 4x / (-2x + 12y + 3), v′ = 9y / (same)),
// which takes straight lines to straight lines, so a triangle's image is
// the triangle of its corners' images and the intersection is computed on
// those. The intersection is the Sutherland–Hodgman clip of one triangle by
// the other (a convex clip polygon, either winding), its area by the
// shoelace formula.
#ifndef KRO_TOOLS_COLOUR_KRO_GAMUT_AREA_H
#define KRO_TOOLS_COLOUR_KRO_GAMUT_AREA_H

#include <vector>

#include "engine/kro_types.h"

// A reference gamut: its primaries (red, green, blue) and white, xy.
struct KroGamutStruct {
    const char* name;
    KroXyStruct primary[3];
    KroXyStruct white;
};

// IEC 61966-2-1 sRGB (the BT.709 primaries), Display P3 (the P3 primaries
// of SMPTE EG 432-1 with the D65 white) and ITU-R BT.2020, each with D65.
constexpr KroGamutStruct kKroGamutSrgb = {
    "sRGB", {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}}, {0.3127, 0.3290}};
constexpr KroGamutStruct kKroGamutDisplayP3 = {
    "Display P3", {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}, {0.3127, 0.3290}};
constexpr KroGamutStruct kKroGamutBt2020 = {
    "BT.2020", {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}, {0.3127, 0.3290}};

// The diagram the areas are taken in.
enum class KroChromaPlane { kXy, kUv };

// The shoelace area of a polygon (its corners in order, the last joined to
// the first): positive counter-clockwise, negative clockwise, 0 for fewer
// than three corners.
double KROPolygonSignedArea(const std::vector<KroXyStruct>& polygon);

// The part of `subject` (any simple polygon's corners) inside the convex
// polygon `clip` (either winding), Sutherland–Hodgman: clipped by each edge
// of `clip` in turn, a point on an edge counted inside. Empty when the two
// do not overlap, when `clip` has no area (fewer than three corners, all on
// one line) or when any coordinate is not finite.
std::vector<KroXyStruct> KROClipPolygon(const std::vector<KroXyStruct>& subject,
                                        const std::vector<KroXyStruct>& clip);

// The gamut figures of a panel's primaries against a reference's in one
// diagram. Areas are unsigned. `coverage` is intersection / reference,
// taken into 0..1 (rounding of the clip can make a triangle's cover of
// itself come out a few ulps from 1); `relativeSize` is panel / reference.
// `valid` is false, and every figure 0, when a coordinate is not finite or
// maps to no finite u′v′, or when the reference triangle has no area; a
// panel triangle of no area (collinear primaries) is valid with coverage
// and relative size 0. A triangle's own area below 1e-12 of the diagram's
// unit square counts as no area.
struct KroGamutAreaStruct {
    bool valid;
    double panelArea;
    double referenceArea;
    double intersectionArea;
    double coverage;
    double relativeSize;
};
KroGamutAreaStruct KROGamutAreaOf(const KroXyStruct panel[3], const KroXyStruct reference[3],
                                  KroChromaPlane plane);

// The corners of a triangle of xy primaries in the diagram asked for
// (unchanged for xy, KROUvPrime of each for u′v′).
std::vector<KroXyStruct> KROTriangleIn(const KroXyStruct primary[3], KroChromaPlane plane);

#endif  // KRO_TOOLS_COLOUR_KRO_GAMUT_AREA_H
