// Validation of the golden and measurement sets: for src/io/, the tools, tests and fuzz targets.
#ifndef KRO_IO_KRO_VALIDATE_H
#define KRO_IO_KRO_VALIDATE_H

#include <cstdint>

#include "engine/kro_types.h"

// The rules a set can break.
constexpr int32_t kKroRuleNone = 0;
constexpr int32_t kKroRuleMeasureNotFinite = 1;      // x, y or Y of a patch not finite
constexpr int32_t kKroRuleRampNotPositive = 2;       // a ramp patch's Y not above 0
constexpr int32_t kKroRuleRampNotRising = 3;         // a ramp patch's Y not above the level below
constexpr int32_t kKroRulePrimariesCollinear = 4;    // patches 3, 12, 48 span no display's
                                                     // triangle (kKroMinPrimariesArea)
constexpr int32_t kKroRuleWhiteTooDark = 5;          // patch 63's Y not above
                                                     // kKroMinWhiteLuminance
constexpr int32_t kKroRuleGridChromaZero = 6;        // x or y of a non-black grid patch is 0
constexpr int32_t kKroRuleGoldenNotFinite = 7;       // x, y or Y of a node not finite
constexpr int32_t kKroRuleGoldenYNotPositive = 8;    // y of a node 1..4912 not above 0
constexpr int32_t kKroRuleGoldenWhiteNotPositive = 9;  // Y of node 4912 not above 0
// Real colours only: chromaticity in x >= 0, y >= 0, x + y <= 1, and Y >= 0.
// x + y is taken as on 1 up to kKroChromaRounding above it: the rounding of
// x and y of a colour on that edge (Z = 0).
constexpr double kKroChromaRounding = 4.0 * 2.220446049250313e-16;
constexpr int32_t kKroRuleMeasureChromaOutside = 10;  // x, y of a patch outside the domain
constexpr int32_t kKroRuleMeasureYNegative = 11;      // Y of a patch below 0
constexpr int32_t kKroRuleGoldenChromaOutside = 12;   // x, y of a node outside the domain
constexpr int32_t kKroRuleGoldenYNegative = 13;       // Y of a node below 0
constexpr int32_t kKroRuleWhiteNotBrightest = 14;     // patch 63's Y below that of a gray
                                                      // patch under it or of a primary

// The dimmest white a measurement set may have (cd/m2): no instrument reads
// a display white below it meaningfully. A white of 100 or less is
// accepted above it; the white level search skips its levels that are not
// positive.
constexpr double kKroMinWhiteLuminance = 0.5;

// The least doubled area, in xy, of the primaries' triangle: a real display
// spans far more (sRGB about 0.11), a smaller one is a measuring mistake.
constexpr double kKroMinPrimariesArea = 1e-3;

// The outcome of a validation.
struct KroValidationStruct {
    int32_t rule;   // one of kKroRule*; kKroRuleNone when the set passed
    int32_t index;  // the patch or node concerned, -1 when the set passed
};

// Checks a measurement set: every value finite (all patches first), then
// every patch a real colour (x >= 0, y >= 0, x + y <= 1, Y >= 0, in patch
// order), then the ramps of channels 0, 1, 2 in turn, each patch's Y above
// 0 and above the level below; the primaries' triangle of at least
// kKroMinPrimariesArea (either orientation); patch 63's Y above kKroMinWhiteLuminance
// and not below that of any patch KROBrighterThanWhite looks at; x and
// y of every grid patch but black not 0. 1 when it passes; 0 at the first
// rule broken. `result` may be null; else it gets the rule and the patch
// (patch 3 for the triangle), or kKroRuleNone and -1.
int32_t KROValidateMeasureSet(const KroMeasureStruct* measure, KroValidationStruct* result);
// Checks a golden set alike: every value finite, then every node a real
// colour (node 0 included), then y above 0 for nodes 1..4912, then node
// 4912's Y above 0. The same result and record as KROValidateMeasureSet,
// with the node concerned.
int32_t KROValidateGoldenSet(const KroGoldenStruct* golden, KroValidationStruct* result);

// The patches a panel's white (patch 63, all channels at full drive) is
// at least as bright as: the gray patches below it (21 and 42) and the
// primaries at full drive (48, 12, 3). The first of them, in the order
// 42, 21, 48, 12, 3, whose Y is above patch 63's, or -1 when none is: a
// set whose white reads dimmer than one of them measured another white
// than the panel's.
int32_t KROBrighterThanWhite(const KroMeasureStruct* measure);

// The doubled signed area, in xy, of the triangle of patches 3, 12 and 48:
// (B - A) x (C - A) with A, B, C the x, y of patches 3, 12, 48; positive when
// they run counter-clockwise (negative for a display's blue, green, red);
// NaN or infinite for such values.
double KROPrimariesArea(const KroMeasureStruct* measure);

#endif  // KRO_IO_KRO_VALIDATE_H
