// The kro tool's .cube reader on any text: a text it accepts sets every
// node to a code in 0..4095, and the table's own .cube text reads back to
// the same table; a text it rejects gets a message.
#include <cstring>
#include <memory>
#include <string>

#include "kro_fuzz_support.h"
#include "interchange/kro_interchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<KroLutStruct> lut(new KroLutStruct);
    // Marks every entry, so that an entry the reader never set shows.
    for (KroCodeStruct& e : lut->node) {
        e = KroCodeStruct{INT32_MIN, INT32_MIN, INT32_MIN};
    }
    KroInputErrorStruct error;
    error.line = -1;
    if (!KROParseCube(text, lut.get(), &error)) {
        KRO_FUZZ_CHECK(!error.text.empty());
        KRO_FUZZ_CHECK(error.line >= 0);
        return 0;
    }
    KRO_FUZZ_CHECK(KROCheckTableRange(lut.get(), &error));
    std::unique_ptr<KroLutStruct> back(new KroLutStruct);
    KRO_FUZZ_CHECK(KROParseCube(KROFormatCube(lut.get(), "fuzz", "round trip"), back.get(), &error));
    KRO_FUZZ_CHECK(std::memcmp(back->node, lut->node, sizeof lut->node) == 0);
    return 0;
}
