// The kro tool's .cube reader on any text: a text it accepts sets every
// node to a code in 0..4095, and the table's own .cube text reads back to
// the same table; a text it rejects gets a message. The readers of any
// size (.cube and .3dl grids) alike: an accepted grid has size^3 entries in
// 0..4095 and samples to codes in range; a rejected text gets a message.
#include <cstring>
#include <memory>
#include <string>

#include "kro_fuzz_support.h"
#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"

namespace {

void KROFuzzGridReader(const std::string& text, bool cube) {
    KroGridStruct grid;
    KroInputErrorStruct error;
    error.line = -1;
    const bool ok = cube ? KROParseCubeGrid(text, &grid, &error) : KROParse3dlGrid(text, &grid, &error);
    if (!ok) {
        KRO_FUZZ_CHECK(!error.text.empty());
        KRO_FUZZ_CHECK(error.line >= 0);
        return;
    }
    KRO_FUZZ_CHECK(grid.size >= kKroGridSizeMin && grid.size <= kKroGridSizeMax);
    KRO_FUZZ_CHECK(grid.entry.size() == static_cast<size_t>(grid.size) * grid.size * grid.size);
    for (const KroTripleStruct& e : grid.entry) {
        KRO_FUZZ_CHECK(e.c0 >= 0.0 && e.c0 <= 4095.0 && e.c1 >= 0.0 && e.c1 <= 4095.0 &&
                       e.c2 >= 0.0 && e.c2 <= 4095.0);
    }
    KroGridStruct nodes;
    KROResampleGrid(grid, 17, &nodes);
    for (const KroCodeStruct& c : KROGridCodes(nodes)) {
        KRO_FUZZ_CHECK(c.c0 >= 0 && c.c0 <= 4095 && c.c1 >= 0 && c.c1 <= 4095 && c.c2 >= 0 &&
                       c.c2 <= 4095);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KROFuzzGridReader(text, true);
    KROFuzzGridReader(text, false);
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
