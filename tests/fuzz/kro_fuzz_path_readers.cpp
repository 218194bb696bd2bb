// The path-taking readers on any file: the library's parser core with a
// destination of any size, and the kro tool's readers built on it; and the
// strict field parser on the same bytes taken as one field.
//
// The input's first byte picks the destination size; the rest is the file.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "inputs/kro_sets.h"
#include "kro_fuzz_support.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"

namespace {

const int32_t kCapacities[] = {0, 1, 2, 3, 7, kKroPatchCount, kKroNodeCount};
constexpr size_t kCapacityCount = sizeof kCapacities / sizeof kCapacities[0];

KroCodeStruct KROFuzzCodeSentinel(int32_t i) { return KroCodeStruct{-i - 1, i, INT32_MIN + i}; }
KroTripleStruct KROFuzzTripleSentinel(int32_t i) { return KroTripleStruct{-1.0 - i, 2.0, 3.0}; }

// What a reader's result, count and error promise.
void KROFuzzCheckReadError(int32_t result, int32_t count, int32_t capacity,
                           const KroFileErrorStruct& error) {
    KRO_FUZZ_CHECK(result == 0 || result == 1);
    KRO_FUZZ_CHECK(count >= 0 && count <= capacity);
    KRO_FUZZ_CHECK((result == 1) == (error.kind == kKroFileOk));
    const int32_t kind = error.kind;
    const bool inRecord = kind == kKroFileNoFirstField || kind == kKroFileTooFewFields ||
                          kind == kKroFileTooManyRecords || kind == kKroFileEmptyLine ||
                          kind == kKroFileTooManyFields || kind == kKroFileEmptyField ||
                          kind == kKroFileNotANumber || kind == kKroFileNotAnInteger ||
                          kind == kKroFileLineTooLong;
    KRO_FUZZ_CHECK(result == 1 || inRecord || kind == kKroFileOpenFailed ||
                   kind == kKroFileReadFailed);
    KRO_FUZZ_CHECK(inRecord ? error.line >= 1 : error.line >= 0);
    const bool ofField = kind == kKroFileEmptyField || kind == kKroFileNotANumber ||
                         kind == kKroFileNotAnInteger;
    KRO_FUZZ_CHECK(ofField ? error.field >= 1 && error.field <= 3 : error.field == 0);
    KRO_FUZZ_CHECK(kind == kKroFileTooFewFields   ? error.fieldCount >= 1 && error.fieldCount < 3
                   : kind == kKroFileTooManyFields ? error.fieldCount > 3
                                                   : error.fieldCount == 0);
    // The echoed text: terminated within its room, no control character, and
    // only for a field that is no number.
    const void* end = std::memchr(error.text, '\0', sizeof error.text);
    KRO_FUZZ_CHECK(end != nullptr);
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - error.text);
    KRO_FUZZ_CHECK((kind == kKroFileNotANumber || kind == kKroFileNotAnInteger) == (length > 0));
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(error.text[i]);
        KRO_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
}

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

    KROFuzzCheckReadError(codeResult, codeCount, capacity, codeError);
    KROFuzzCheckReadError(tripleResult, tripleCount, capacity, tripleError);
    // One parser: every record the table reader takes, the xyY reader takes
    // with the same values. They part only at a code that is a number but
    // no integer in int32, where the xyY reader gets further.
    KRO_FUZZ_CHECK(tripleCount >= codeCount);
    for (int32_t i = 0; i < codeCount; ++i) {
        KRO_FUZZ_CHECK(triples[i].c0 == static_cast<double>(codes[i].c0));
        KRO_FUZZ_CHECK(triples[i].c1 == static_cast<double>(codes[i].c1));
        KRO_FUZZ_CHECK(triples[i].c2 == static_cast<double>(codes[i].c2));
    }
    if (codeError.kind != kKroFileNotAnInteger) {
        KRO_FUZZ_CHECK(tripleResult == codeResult && tripleCount == codeCount);
        KRO_FUZZ_CHECK(tripleError.kind == codeError.kind && tripleError.line == codeError.line);
        KRO_FUZZ_CHECK(tripleError.field == codeError.field);
        KRO_FUZZ_CHECK(tripleError.fieldCount == codeError.fieldCount);
        KRO_FUZZ_CHECK(std::strcmp(tripleError.text, codeError.text) == 0);
    } else {
        KRO_FUZZ_CHECK(tripleResult == 1 || tripleError.line > codeError.line ||
                       (tripleError.line == codeError.line &&
                        tripleError.field > codeError.field));
    }
    // Whatever is read is a finite number.
    for (int32_t i = 0; i < tripleCount; ++i) {
        KRO_FUZZ_CHECK(std::isfinite(triples[i].c0) && std::isfinite(triples[i].c1) &&
                       std::isfinite(triples[i].c2));
    }
    for (int32_t i = codeCount; i < capacity; ++i) {
        const KroCodeStruct c = KROFuzzCodeSentinel(i);
        KRO_FUZZ_CHECK(std::memcmp(&codes[i], &c, sizeof c) == 0);
    }
    for (int32_t i = tripleCount; i < capacity; ++i) {
        const KroTripleStruct t = KROFuzzTripleSentinel(i);
        KRO_FUZZ_CHECK(std::memcmp(&triples[i], &t, sizeof t) == 0);
    }
    // Without the optional reports the reader behaves the same.
    std::unique_ptr<KroCodeStruct[]> again(new KroCodeStruct[capacity]);
    KRO_FUZZ_CHECK(KROReadTableFile(path.c_str(), again.get(), capacity, nullptr, nullptr) ==
                   codeResult);
    KRO_FUZZ_CHECK(std::memcmp(again.get(), codes.get(), sizeof(KroCodeStruct) * codeCount) == 0);
}

void KROFuzzToolReaders(const std::string& path) {
    KroInputErrorStruct error;
    std::unique_ptr<KroLutStruct> lut(new KroLutStruct);
    if (KROInputReadLut(path, lut.get(), &error)) {
        for (const KroCodeStruct& e : lut->node) {
            KRO_FUZZ_CHECK(e.c0 >= 0 && e.c0 <= kKroCodeMax);
            KRO_FUZZ_CHECK(e.c1 >= 0 && e.c1 <= kKroCodeMax);
            KRO_FUZZ_CHECK(e.c2 >= 0 && e.c2 <= kKroCodeMax);
        }
    } else {
        KROFuzzCheckMessage(KROInputErrorText(error), path);
    }

    for (int32_t count : {kKroPatchCount, kKroNodeCount}) {
        error = KroInputErrorStruct();
        std::unique_ptr<KroTripleStruct[]> values(new KroTripleStruct[count]);
        if (!KROInputReadXyy(path, values.get(), count, &error)) {
            KROFuzzCheckMessage(KROInputErrorText(error), path);
        }
    }
}

// The bytes (up to a NUL) as one field: a number the parser accepts is the
// double strtod gives (the fuzzer runs in the C locale), finite; an integer
// it accepts is the same number.
void KROFuzzFieldParser(const uint8_t* data, size_t size) {
    const std::string field(reinterpret_cast<const char*>(data), size);
    const char* text = field.c_str();
    double value = 0.0;
    const int32_t decimal = KROParseDecimalField(text, &value);
    KRO_FUZZ_CHECK(decimal == kKroFileOk || decimal == kKroFileEmptyField ||
                   decimal == kKroFileNotANumber);
    if (decimal == kKroFileOk) {
        const double reference = std::strtod(text, nullptr);
        KRO_FUZZ_CHECK(std::memcmp(&value, &reference, sizeof value) == 0);
        KRO_FUZZ_CHECK(std::isfinite(value));
    }
    int32_t code = 0;
    const int32_t integer = KROParseIntegerField(text, &code);
    KRO_FUZZ_CHECK(integer == kKroFileOk || integer == kKroFileEmptyField ||
                   integer == kKroFileNotANumber || integer == kKroFileNotAnInteger);
    KRO_FUZZ_CHECK((integer == kKroFileEmptyField) == (decimal == kKroFileEmptyField));
    // A decimal number is at worst no integer in int32; digits beyond a
    // double's range are no number, yet still integer syntax.
    KRO_FUZZ_CHECK(decimal != kKroFileOk || integer == kKroFileOk ||
                   integer == kKroFileNotAnInteger);
    if (integer == kKroFileOk) {
        KRO_FUZZ_CHECK(decimal == kKroFileOk && static_cast<double>(code) == value);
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
    KROFuzzFieldParser(data + 1, size - 1);
    return 0;
}
