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
constexpr int32_t kKroRulePrimariesCollinear = 4;    // patches 3, 12, 48 span no triangle
constexpr int32_t kKroRuleWhiteTooDark = 5;          // patch 63's Y not above 100
constexpr int32_t kKroRuleGridChromaZero = 6;        // x or y of a non-black grid patch is 0
constexpr int32_t kKroRuleGoldenNotFinite = 7;       // x, y or Y of a node not finite
constexpr int32_t kKroRuleGoldenYNotPositive = 8;    // y of a node 1..4912 not above 0
constexpr int32_t kKroRuleGoldenWhiteNotPositive = 9;  // Y of node 4912 not above 0

struct KroValidationStruct {
    int32_t rule;   // one of kKroRule*; kKroRuleNone when the set passed
    int32_t index;  // the patch or node concerned, -1 when the set passed
};

int32_t KROValidateMeasureSet(const KroMeasureStruct* measure, KroValidationStruct* result);
int32_t KROValidateGoldenSet(const KroGoldenStruct* golden, KroValidationStruct* result);

#endif  // KRO_IO_KRO_VALIDATE_H
