// A generation driven by any measurement file: read as "copydata.csv" is,
// validated, then (if valid) the engine runs on a fixed golden set. Whatever
// the measurements, the generation must end, return a status and stay
// within its records; nodes no solver accepted keep their identity codes.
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

    KROSetTargetWhite(0.299, 0.315);
    std::unique_ptr<KroLutStruct> lut(new KroLutStruct);
    KroGenerationStruct summary;
    const int32_t result = KROGenerateWithIdentity(KROFuzzGolden(), measure.get(), lut.get(), &summary);
    KRO_FUZZ_CHECK(result == 0 || result == 1);
    KRO_FUZZ_CHECK(summary.result == result);
    KRO_FUZZ_CHECK(summary.unacceptedCount >= 0 && summary.unacceptedCount <= kKroNodeCount);
    const int32_t listed =
        summary.unacceptedCount < kKroUnacceptedListed ? summary.unacceptedCount : kKroUnacceptedListed;
    for (int32_t i = 0; i < listed; ++i) {
        KRO_FUZZ_CHECK(summary.unaccepted[i] >= 0 && summary.unaccepted[i] < kKroNodeCount);
        KRO_FUZZ_CHECK(i == 0 || summary.unaccepted[i] > summary.unaccepted[i - 1]);
    }
    return 0;
}
