// A generation driven by any measurement file: read as "copydata.csv" is,
// validated, then (if valid) the engine runs on a fixed golden set. Whatever
// the measurements, the generation must end, return a status, stay within
// its records and store 12-bit codes; its result record counts its nodes.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kro_fuzz_support.h"
#include "engine/kro_correction.h"
#include "io/kro_csv.h"
#include "io/kro_validate.h"

#ifndef KRO_FUZZ_GOLDEN_FILE
#error "KRO_FUZZ_GOLDEN_FILE must name a golden set"
#endif

namespace {

// The golden set of every generation, read once.
const KroGoldenStruct* KROFuzzGolden() {
    static const KroGoldenStruct* golden = [] {
        KroGoldenStruct* set = new KroGoldenStruct;
        int32_t count = 0;
        KroValidationStruct validation;
        if (KROReadXyyFile(KRO_FUZZ_GOLDEN_FILE, set->node, kKroNodeCount, &count, nullptr) != 1 ||
            count != kKroNodeCount || KROValidateGoldenSet(set, &validation) != 1) {
            std::fprintf(stderr, "unusable golden set %s\n", KRO_FUZZ_GOLDEN_FILE);
            std::abort();
        }
        return set;
    }();
    return golden;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = KROFuzzScratchPath("generation");
    KROFuzzWriteFile(path, data, size);

    std::unique_ptr<KroMeasureStruct> measure(new KroMeasureStruct);
    int32_t count = 0;
    if (KROReadXyyFile(path.c_str(), measure->patch, kKroPatchCount, &count, nullptr) != 1 ||
        count != kKroPatchCount) {
        return 0;
    }
    KroValidationStruct validation{-1, -2};
    const int32_t valid = KROValidateMeasureSet(measure.get(), &validation);
    KRO_FUZZ_CHECK(valid == 0 || valid == 1);
    if (valid == 0) {
        KRO_FUZZ_CHECK(validation.rule != kKroRuleNone);
        KRO_FUZZ_CHECK(validation.index >= 0 && validation.index < kKroPatchCount);
        return 0;
    }
    KRO_FUZZ_CHECK(validation.rule == kKroRuleNone);

    std::unique_ptr<KroLutStruct> lut(new KroLutStruct);
    std::unique_ptr<KroGenerationResultStruct> summary(new KroGenerationResultStruct);
    const KroGenerationParamStruct params = {0.299, 0.315, 1};
    const int32_t result =
        KROGenerateCorrection(KROFuzzGolden(), measure.get(), &params, lut.get(), summary.get());
    KRO_FUZZ_CHECK(result == 0 || result == 1);
    if (result == 0) {
        return 0;
    }
    // Every code is 12-bit; the counts are those of the node records.
    int32_t unsolved = 0;
    int32_t clamped = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& e = lut->node[i];
        KRO_FUZZ_CHECK(KROCodeInRange(e.c0) && KROCodeInRange(e.c1) && KROCodeInRange(e.c2));
        unsolved += summary->node[i].solver == kKroSolverNone ? 1 : 0;
        clamped += summary->node[i].clamped != 0 ? 1 : 0;
    }
    KRO_FUZZ_CHECK(summary->unsolvedCount == unsolved);
    KRO_FUZZ_CHECK(summary->clampedCount == clamped);
    return 0;
}
