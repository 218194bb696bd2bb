// The kro tool's .cube reader on any text: a text it accepts sets every
// node to a code in 0..4095, and the table's own .cube text reads back to
// the same table; a text it rejects gets a message. The readers of any
// size (.cube and .3dl grids) alike: an accepted grid has size^3 entries in
// 0..4095 and samples to codes in range; a rejected text gets a message.
// An accepted .3dl gives a one-line depth note, and the table sampled from
// it comes back code for code through kro's own .3dl.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kro_fuzz_support.h"
#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"

namespace {

void KROFuzzGridReader(const std::string& text, bool cube) {
    KroGridStruct grid;
    KroInputErrorStruct error;
    error.line = -1;
    std::string note = "unset";
    const bool ok = cube ? KROParseCubeGrid(text, &grid, &error)
                         : KROParse3dlGrid(text, &grid, &error, &note);
    if (!ok) {
        KRO_FUZZ_CHECK(!error.text.empty());
        KRO_FUZZ_CHECK(error.line >= 0);
        return;
    }
    if (!cube) {
        // The depth note is one line; the reader without it reads the same.
        KRO_FUZZ_CHECK(note != "unset" && note.find('\n') == std::string::npos);
        KroGridStruct plain;
        KRO_FUZZ_CHECK(KROParse3dlGrid(text, &plain, &error));
        KRO_FUZZ_CHECK(plain.size == grid.size && plain.entry.size() == grid.entry.size());
        for (size_t k = 0; k < grid.entry.size(); ++k) {
            KRO_FUZZ_CHECK(plain.entry[k].c0 == grid.entry[k].c0 &&
                           plain.entry[k].c1 == grid.entry[k].c1 &&
                           plain.entry[k].c2 == grid.entry[k].c2);
        }
    }
    KRO_FUZZ_CHECK(grid.size >= kKroGridSizeMin && grid.size <= kKroGridSizeMax);
    KRO_FUZZ_CHECK(grid.entry.size() == static_cast<size_t>(grid.size) * grid.size * grid.size);
    for (const KroTripleStruct& e : grid.entry) {
        KRO_FUZZ_CHECK(e.c0 >= 0.0 && e.c0 <= 4095.0 && e.c1 >= 0.0 && e.c1 <= 4095.0 &&
                       e.c2 >= 0.0 && e.c2 <= 4095.0);
    }
    KroGridStruct nodes;
    KROResampleGrid(grid, 17, &nodes);
    const std::vector<KroCodeStruct> codes = KROGridCodes(nodes);
    for (const KroCodeStruct& c : codes) {
        KRO_FUZZ_CHECK(c.c0 >= 0 && c.c0 <= 4095 && c.c1 >= 0 && c.c1 <= 4095 && c.c2 >= 0 &&
                       c.c2 <= 4095);
    }
    if (cube) {
        return;
    }
    // The table of what was read, exported as .3dl and read again: every
    // code back, whatever depth the entries suggest.
    std::unique_ptr<KroLutStruct> lut(new KroLutStruct);
    for (size_t i = 0; i < codes.size(); ++i) {
        lut->node[i] = codes[i];
    }
    KroGridStruct back;
    KRO_FUZZ_CHECK(KROParse3dlGrid(KROFormat3dl(lut.get()), &back, &error));
    KroGridStruct backNodes;
    KROResampleGrid(back, 17, &backNodes);
    const std::vector<KroCodeStruct> again = KROGridCodes(backNodes);
    for (size_t i = 0; i < codes.size(); ++i) {
        KRO_FUZZ_CHECK(again[i].c0 == codes[i].c0 && again[i].c1 == codes[i].c1 &&
                       again[i].c2 == codes[i].c2);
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
