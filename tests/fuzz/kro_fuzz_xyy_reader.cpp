// A fixed-path xyY reader on any file: the golden-set reader
// ("goldendata.csv", 4913 entries) when built with KRO_FUZZ_GOLDEN, else the
// measurement reader ("copydata.csv", 104 patches). It stays within its
// entries and stores exactly what the path-taking reader stores; what it
// accepts is finite and comes back bit for bit through the xyY writer.
#include <cmath>
#include <cstring>
#include <memory>

#include "kro_fuzz_support.h"
#include "io/kro_csv.h"
#include "io/kro_filerw.h"

namespace {

#ifdef KRO_FUZZ_GOLDEN
constexpr const char* kFileName = "goldendata.csv";
constexpr int32_t kCapacity = kKroNodeCount;
int32_t KROFuzzRead(KroTripleStruct* values) { return KROInitialGoldenTestData(values); }
#else
constexpr const char* kFileName = "copydata.csv";
constexpr int32_t kCapacity = kKroPatchCount;
int32_t KROFuzzRead(KroTripleStruct* values) { return KROInitialOrgTestData(values); }
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = KROFuzzDataPath(kFileName);
    const KroFuzzFileLock lock(path);
    KROFuzzWriteFile(path, data, size);

    // Exactly the destination's room, so that ASan sees any access past it.
    std::unique_ptr<KroTripleStruct[]> fixed(new KroTripleStruct[kCapacity]);
    std::unique_ptr<KroTripleStruct[]> any(new KroTripleStruct[kCapacity]);
    for (int32_t i = 0; i < kCapacity; ++i) {
        fixed[i] = KroTripleStruct{-1.0 - i, 2.0, 3.0};
        any[i] = fixed[i];
    }
    const int32_t result = KROFuzzRead(fixed.get());
    KRO_FUZZ_CHECK(result == 0 || result == 1);
    int32_t count = -1;
    const int32_t anyResult = KROReadXyyFile(path.c_str(), any.get(), kCapacity, &count, nullptr);
    KRO_FUZZ_CHECK(anyResult == result);
    KRO_FUZZ_CHECK(std::memcmp(fixed.get(), any.get(), sizeof(KroTripleStruct) * kCapacity) == 0);
    if (result != 1) {
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        KRO_FUZZ_CHECK(std::isfinite(any[i].c0) && std::isfinite(any[i].c1) &&
                       std::isfinite(any[i].c2));
    }
    static const std::string copyPath = KROFuzzScratchPath("xyy_round_trip");
    KRO_FUZZ_CHECK(KROWriteXyyFile(copyPath.c_str(), any.get(), count, nullptr) == 1);
    std::unique_ptr<KroTripleStruct[]> back(new KroTripleStruct[kCapacity]);
    int32_t backCount = -1;
    KRO_FUZZ_CHECK(KROReadXyyFile(copyPath.c_str(), back.get(), kCapacity, &backCount, nullptr) == 1);
    KRO_FUZZ_CHECK(backCount == count);
    KRO_FUZZ_CHECK(std::memcmp(back.get(), any.get(), sizeof(KroTripleStruct) * count) == 0);
    return 0;
}
