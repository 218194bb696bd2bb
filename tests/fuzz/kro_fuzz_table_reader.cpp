// The fixed-path table readers ("goldenlut.csv", "copylut.csv") on any
// file, and the writer's round trip: whatever the readers stored, the writer
// writes a file that reads back to exactly the same table.
#include <cstring>
#include <memory>

#include "kro_fuzz_support.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"
#include "io/kro_filerw.h"

namespace {

// Entries the readers do not reach must keep what the caller had in them.
KroCodeStruct KROFuzzSentinel(int32_t i) { return KroCodeStruct{-i - 1, i, INT32_MIN + i}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string goldenPath = KROFuzzDataPath("goldenlut.csv");
    static const std::string copyPath = KROFuzzDataPath("copylut.csv");
    static const std::string outputPath = KROFuzzDataPath("outputlut.csv");
    const KroFuzzFileLock lock(goldenPath);
    KROFuzzWriteFile(goldenPath, data, size);
    KROFuzzWriteFile(copyPath, data, size);

    // Exactly one table's room each.
    std::unique_ptr<KroCodeStruct[]> golden(new KroCodeStruct[kKroNodeCount]);
    std::unique_ptr<KroCodeStruct[]> copy(new KroCodeStruct[kKroNodeCount]);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        golden[i] = KROFuzzSentinel(i);
        copy[i] = KROFuzzSentinel(i);
    }
    const int32_t goldenResult = KROInitialGoldenLutData(golden.get());
    const int32_t copyResult = KROInitialCopyLutData(copy.get());
    KRO_FUZZ_CHECK(goldenResult == 0 || goldenResult == 1);
    KRO_FUZZ_CHECK(copyResult == goldenResult);
    KRO_FUZZ_CHECK(std::memcmp(golden.get(), copy.get(), sizeof(KroCodeStruct) * kKroNodeCount) ==
                   0);

    std::unique_ptr<KroLutStruct> lut(new KroLutStruct);
    std::memcpy(lut->node, golden.get(), sizeof lut->node);
    KRO_FUZZ_CHECK(KROWriteOutputLut(lut.get()) == 1);
    std::unique_ptr<KroCodeStruct[]> back(new KroCodeStruct[kKroNodeCount]);
    int32_t count = -1;
    KroFileErrorStruct error;
    KRO_FUZZ_CHECK(KROReadTableFile(outputPath.c_str(), back.get(), kKroNodeCount, &count,
                                    &error) == 1);
    KRO_FUZZ_CHECK(count == kKroNodeCount);
    KRO_FUZZ_CHECK(std::memcmp(back.get(), lut->node, sizeof lut->node) == 0);
    return 0;
}
