// Validation of the golden and measurement sets: for src/io/, the tools, tests and fuzz targets.
#ifndef KRO_IO_KRO_VALIDATE_H
#define KRO_IO_KRO_VALIDATE_H

#include <cstdint>

#include "engine/kro_types.h"

// 1 when the set is usable, 0 with the first rule broken and the patch or
// node it concerns.
constexpr int32_t kKroRuleNone = 0;
constexpr int32_t kKroRuleMeasureNotFinite = 1;      // x, y or Y of a patch not finite
constexpr int32_t kKroRuleRampNotPositive = 2;       // a ramp patch's Y not above 0
constexpr int32_t kKroRuleRampNotRising = 3;         // a ramp patch's Y not above the level below
constexpr int32_t kKroRulePrimariesCollinear = 4;    // patches 3, 12, 48 span no display's
                                                     // triangle (kKroMinPrimariesArea)
constexpr int32_t kKroRuleWhiteTooDark = 5;          // patch 63's Y not above 100
constexpr int32_t kKroRuleGridChromaZero = 6;        // x or y of a non-black grid patch is 0
constexpr int32_t kKroRuleGoldenNotFinite = 7;       // x, y or Y of a node not finite
constexpr int32_t kKroRuleGoldenYNotPositive = 8;    // y of a node 1..4912 not above 0
constexpr int32_t kKroRuleGoldenWhiteNotPositive = 9;  // Y of node 4912 not above 0
// Real colours only: chromaticity in x >= 0, y >= 0, x + y <= 1, and Y >= 0.
constexpr int32_t kKroRuleMeasureChromaOutside = 10;  // x, y of a patch outside the domain
constexpr int32_t kKroRuleMeasureYNegative = 11;      // Y of a patch below 0
constexpr int32_t kKroRuleGoldenChromaOutside = 12;   // x, y of a node outside the domain
constexpr int32_t kKroRuleGoldenYNegative = 13;       // Y of a node below 0

// The least doubled area, in xy, of the primaries' triangle: a real display
// spans far more (sRGB about 0.11), a smaller one is a measuring mistake.
constexpr double kKroMinPrimariesArea = 1e-3;

struct KroValidationStruct {
    int32_t rule;   // one of kKroRule*; kKroRuleNone when the set passed
    int32_t index;  // the patch or node concerned, -1 when the set passed
};

// Finite values are checked first, then that every record is a real
// colour, then what the engine expects of the set.
int32_t KROValidateMeasureSet(const KroMeasureStruct* measure, KroValidationStruct* result);
int32_t KROValidateGoldenSet(const KroGoldenStruct* golden, KroValidationStruct* result);

// The doubled signed area, in xy, of the triangle of patches 3, 12 and 48.
double KROPrimariesArea(const KroMeasureStruct* measure);

#endif  // KRO_IO_KRO_VALIDATE_H
