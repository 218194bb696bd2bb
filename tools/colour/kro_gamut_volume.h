// The panel's gamut as a volume: for the verification and generation
// reports (the gamut volume in CIELAB, or in ITP for HDR, of the panel
// against its target's) and their tests.
//
// The gamut solid of an additive panel is the image of the RGB cube:
// XYZ = black + r R + g G + b B for drives r, g, b in 0..1, R, G, B the
// primaries' XYZ at full drive (black excluded). Its surface is the image
// of the cube's six faces. Each face is sampled on a grid of steps x steps
// cells, the drives spaced as a gamma-2.2 encoding (drive = (k / steps)^2.2,
// so dark colours get as many samples as light ones, as in a device's code
// space), each cell split into two triangles, every vertex taken into the
// uniform space, and the volume of the closed triangle mesh computed by the
// divergence theorem: the sum over triangles a, b, c (wound outward) of
// a . (b x c) / 6, taken about the mesh's mid-gray vertex to keep the
// products small. The faces share their edge vertices bit for bit, so the
// mesh is closed; the sum is right for a solid that is not convex too, as
// long as the surface does not cross itself (the mapping of the cube to the
// space is one to one). A linear space gives the exact volume at any step
// count; the curved ones converge from below with the steps: at 32, CIELAB
// is within 0.05 % of the limit for the reference gamuts and ITP within
// 0.3 %. The reference gamuts' CIELAB volumes come out 0.05 % to 0.15 %
// below ArgyllCMS's iccgamut on the same solids (sRGB 833 000 against D50).
#ifndef KRO_TOOLS_COLOUR_KRO_GAMUT_VOLUME_H
#define KRO_TOOLS_COLOUR_KRO_GAMUT_VOLUME_H

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/kro_types.h"

// An additive panel: its primaries' XYZ at full drive and its black, in one
// luminance unit (cd/m² for ITP). Its white is black + R + G + B.
struct KroPanelGamutStruct {
    KroTripleStruct primaryXyz[3];
    KroTripleStruct blackXyz;
};

// The panel of three primaries' chromaticities whose full drive, with the
// black added, is the white (x, y) at luminance whiteY: the primaries'
// luminances solve R + G + B = white XYZ - black XYZ. False, *panel
// untouched, when the primaries span no triangle, a luminance comes out not
// above 0 (the white lies outside the primaries' triangle or the black is
// brighter than it), or an input is not finite.
bool KROPanelGamutOf(const KroXyStruct primary[3], const KroXyStruct& white, double whiteY,
                     const KroTripleStruct& blackXyz, KroPanelGamutStruct* panel);

// The space a volume is taken in.
// kCielab: CIELAB (CIE 15) against a white (any luminance unit, the
//   panel's): L* 0..100; volumes in ΔE*ab³ units.
// kItp: ITP of ITU-R BT.2124 from absolute XYZ (cd/m², D65) through ICtCp:
//   (720 I, 360 Ct, 720 Cp), so that a unit is one ΔE_ITP; volumes in
//   ΔE_ITP³ units.
enum class KroVolumeSpace { kCielab, kItp };

// CIELAB of XYZ against a white (components above 0; same unit):
// L* = 116 f(Y / Yn) - 16, a* = 500 (f(X / Xn) - f(Y / Yn)),
// b* = 200 (f(Y / Yn) - f(Z / Zn)), f(t) = cbrt(t) above (6/29)³, else
// t / (3 (6/29)²) + 4/29 (which goes on below 0 for negative t).
KroTripleStruct KROCielabOf(const KroTripleStruct& xyz, const KroTripleStruct& whiteXyz);

// The volume of a closed mesh of triangles (three vertices each in order,
// wound outward: counter-clockwise seen from outside), by the divergence
// theorem about `origin`. Inward winding gives the negative volume. 0 for
// fewer than one triangle; a count not a multiple of 3 ignores the rest.
double KROClosedMeshVolume(const std::vector<KroTripleStruct>& vertices, const KroTripleStruct& origin);

// The volume enclosed by the image of the RGB cube's surface under `map`
// (drives 0..1 in, a point of the space out), each face sampled as the
// header says at `steps` cells a side (taken into 1..256, so the work is
// bounded). NaN when a mapped vertex is not finite.
double KROCubeSurfaceVolume(int32_t steps, const std::function<KroTripleStruct(const KroTripleStruct&)>& map);

// The panel's gamut volume in `space`, `whiteXyz` the CIELAB white (read
// for kCielab only: its components must be above 0). `valid` false, volume
// 0, for a white that is not, or for a panel whose XYZ or mapped vertices
// are not finite.
struct KroGamutVolumeStruct {
    bool valid;
    double volume;
};
constexpr int32_t kKroGamutVolumeSteps = 32;
KroGamutVolumeStruct KROGamutVolumeOf(const KroPanelGamutStruct& panel, KroVolumeSpace space,
                                      const KroTripleStruct& whiteXyz, int32_t steps);

#endif  // KRO_TOOLS_COLOUR_KRO_GAMUT_VOLUME_H
