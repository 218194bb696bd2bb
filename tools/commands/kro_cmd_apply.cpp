// kro apply: maps code triples through a table by tetrahedral lookup.
#include <memory>

#include "cli/kro_cli.h"

int KROCmdApply(int argc, char** argv) {
    static const KroCommandSpec kSpec = {
        "apply",
        "Maps every code triple of IN (lines c0,c1,c2; any number of them, a\n"
        "whole table too) through LUT by tetrahedral interpolation and writes the\n"
        "results, one line each, to OUT. Inputs outside 0..4095 are clamped.",
        {
            {"lut", "L", "table to map through", true},
            {"in", "I", "code triples, one per line", true},
            {"out", "O", "file of the mapped triples", true},
        }};
    KroArgs args;
    const int parsed = KROParseOptions(kSpec, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    std::string message;
    auto lut = std::make_unique<KroLutStruct>();
    if (!KROCliReadLut(args.Get("lut"), lut.get(), &message)) {
        return KROCliFail("apply", message);
    }
    std::vector<KroCodeStruct> triples;
    if (!KROCliReadTriples(args.Get("in"), &triples, &message)) {
        return KROCliFail("apply", message);
    }
    std::vector<KroCodeStruct> mapped(triples.size(), KroCodeStruct{0, 0, 0});
    for (size_t i = 0; i < triples.size(); ++i) {
        KROLutTetrahedral(triples[i], lut->node, &mapped[i]);
    }
    if (!KROCliWriteTable(args.Get("out"), mapped.data(), static_cast<int32_t>(mapped.size()),
                          &message)) {
        return KROCliFail("apply", message);
    }
    return kKroExitOk;
}
