// The path-taking readers on any file: the library's parser core with a
// destination of any size, and the kro tool's readers built on it.
//
// The input's first byte picks the destination size; the rest is the file.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/kro_cli.h"
#include "kro_fuzz_support.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"

namespace {

const int32_t kCapacities[] = {0, 1, 2, 3, 7, kKroPatchCount, kKroNodeCount};
constexpr size_t kCapacityCount = sizeof kCapacities / sizeof kCapacities[0];

KroCodeStruct KROFuzzCodeSentinel(int32_t i) { return KroCodeStruct{-i - 1, i, INT32_MIN + i}; }
KroTripleStruct KROFuzzTripleSentinel(int32_t i) { return KroTripleStruct{-1.0 - i, 2.0, 3.0}; }

bool KROFuzzIsFailureKind(int32_t kind) { return kind >= 1 && kind <= 9; }

// A tool message: one line that starts with the file's path.
void KROFuzzCheckMessage(const std::string& message, const std::string& path) {
    KRO_FUZZ_CHECK(message.compare(0, path.size(), path) == 0);
    KRO_FUZZ_CHECK(message.size() > path.size());
    KRO_FUZZ_CHECK(message.find('\n') == std::string::npos);
}

void KROFuzzParserCore(const std::string& path, int32_t capacity) {
    // Exactly `capacity` entries, so that ASan sees any access past them.
    std::unique_ptr<KroCodeStruct[]> codes(new KroCodeStruct[capacity]);
    std::unique_ptr<KroTripleStruct[]> triples(new KroTripleStruct[capacity]);
    for (int32_t i = 0; i < capacity; ++i) {
        codes[i] = KROFuzzCodeSentinel(i);
        triples[i] = KROFuzzTripleSentinel(i);
    }
    int32_t codeCount = -1;
    int32_t tripleCount = -1;
    KroFileErrorStruct codeError;
    KroFileErrorStruct tripleError;
    const int32_t codeResult =
        KROReadTableFile(path.c_str(), codes.get(), capacity, &codeCount, &codeError);
    const int32_t tripleResult =
        KROReadXyyFile(path.c_str(), triples.get(), capacity, &tripleCount, &tripleError);

    KRO_FUZZ_CHECK(codeResult == 0 || codeResult == 1);
    KRO_FUZZ_CHECK(codeCount >= 0 && codeCount <= capacity);
    KRO_FUZZ_CHECK((codeResult == 1) == (codeError.kind == kKroFileOk));
    KRO_FUZZ_CHECK(codeResult == 1 || KROFuzzIsFailureKind(codeError.kind));
    KRO_FUZZ_CHECK(codeError.line >= 0);
    // One parser: both kinds of record see the same lines.
    KRO_FUZZ_CHECK(tripleResult == codeResult);
    KRO_FUZZ_CHECK(tripleCount == codeCount);
    KRO_FUZZ_CHECK(tripleError.kind == codeError.kind && tripleError.line == codeError.line);
    for (int32_t i = 0; i < codeCount; ++i) {
        KRO_FUZZ_CHECK(codes[i].c0 == KROTruncateToInt(triples[i].c0));
        KRO_FUZZ_CHECK(codes[i].c1 == KROTruncateToInt(triples[i].c1));
        KRO_FUZZ_CHECK(codes[i].c2 == KROTruncateToInt(triples[i].c2));
    }
    for (int32_t i = codeCount; i < capacity; ++i) {
        const KroCodeStruct c = KROFuzzCodeSentinel(i);
        const KroTripleStruct t = KROFuzzTripleSentinel(i);
        KRO_FUZZ_CHECK(std::memcmp(&codes[i], &c, sizeof c) == 0);
        KRO_FUZZ_CHECK(std::memcmp(&triples[i], &t, sizeof t) == 0);
    }
    // Without the optional reports the reader behaves the same.
    std::unique_ptr<KroCodeStruct[]> again(new KroCodeStruct[capacity]);
    KRO_FUZZ_CHECK(KROReadTableFile(path.c_str(), again.get(), capacity, nullptr, nullptr) ==
                   codeResult);
    KRO_FUZZ_CHECK(std::memcmp(again.get(), codes.get(), sizeof(KroCodeStruct) * codeCount) == 0);
}

void KROFuzzToolReaders(const std::string& path) {
    std::string message;
    std::unique_ptr<KroLutStruct> lut(new KroLutStruct);
    if (KROCliReadLut(path, lut.get(), &message)) {
        for (const KroCodeStruct& e : lut->node) {
            KRO_FUZZ_CHECK(e.c0 >= 0 && e.c0 <= kKroCodeMax);
            KRO_FUZZ_CHECK(e.c1 >= 0 && e.c1 <= kKroCodeMax);
            KRO_FUZZ_CHECK(e.c2 >= 0 && e.c2 <= kKroCodeMax);
        }
    } else {
        KROFuzzCheckMessage(message, path);
    }

    message.clear();
    std::vector<KroCodeStruct> triples;
    if (!KROCliReadTriples(path, &triples, &message)) {
        KROFuzzCheckMessage(message, path);
    }

    for (int32_t count : {kKroPatchCount, kKroNodeCount}) {
        message.clear();
        std::unique_ptr<KroTripleStruct[]> values(new KroTripleStruct[count]);
        if (!KROCliReadXyy(path, values.get(), count, &message)) {
            KROFuzzCheckMessage(message, path);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = KROFuzzScratchPath("path_readers");
    if (size == 0) {
        return 0;
    }
    KROFuzzWriteFile(path, data + 1, size - 1);
    KROFuzzParserCore(path, kCapacities[data[0] % kCapacityCount]);
    KROFuzzToolReaders(path);
    return 0;
}
