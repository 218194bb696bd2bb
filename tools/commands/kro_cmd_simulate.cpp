// kro simulate: the colours a built-in virtual panel shows through a table.
#include <cstdio>
#include <memory>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_chart_forms.h"
#include "inputs/kro_sets.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_instrument.h"
#include "panel/kro_virtual_panel.h"

const KroCommandSpecStruct kKroSimulateSpec = {
    "simulate",
    "Drives a built-in virtual panel through LUT: for every node, the panel is\n"
    "shown the node's table codes, and the xyY it shows is written to OUT, one\n"
    "line x,y,Y per node in node order (the golden file's format). Panels:\n"
    "  example      the panel of the bundled example data (kro example-data)\n"
    "  interacting  the example panel with strong channel interaction\n"
    "  low-gamma    a panel of gamma about 1.8 with a higher black level\n"
    "  drive-chroma the example panel with primaries whose chromaticity moves\n"
    "               with drive (towards white at low output)\n"
    "  tone-bump    the example panel with a bump in green's tone curve\n"
    "  knee         the example panel with a knee near full drive in red\n"
    "  power-limit  the example panel dimmed by the whole patch's load (an\n"
    "               OLED's power limit: full white at 87 % of its channels)\n"
    "  crosstalk    the example panel with strong crosstalk between the\n"
    "               channels' drives (a gray needs all three re-balanced)\n"
    "  wide-gamut   BT.2020 primaries (a red of Z about 0), black 0.0005\n"
    "  narrow-gamut primaries well inside sRGB's (targets outside its gamut)\n"
    "  ideal        the ideal target display of the bundled golden set\n"
    "The panels from drive-chroma to crosstalk lie outside a model of black,\n"
    "primaries times per-channel tone and products of channel outputs.\n"
    "With an identity table (every node its own input codes), OUT holds the\n"
    "panel uncorrected.\n"
    "With --noise, every node is read through a simulated instrument, once, in\n"
    "node order: X' = X (1 + c + e_X) + f_X (Y, Z alike), clipped at 0, with c\n"
    "and e_X normal of variance SIGMA^2 / 2 each (c common to X, Y and Z: it\n"
    "moves luminance; e per component: it moves chromaticity) and f normal of\n"
    "deviation FLOOR (the dark offset). SIGMA is in percent (0.1 is 0.1 %, the\n"
    "relative deviation of each component), FLOOR in cd/m2; for example\n"
    "--noise 0.1,0.003 (a good colorimeter) or 0.3,0.01 (a fast or spectral\n"
    "instrument); the ideal display's white is 1, so there FLOOR is a share of\n"
    "its white. The same --seed gives the same readings on every machine.\n"
    "--warm-up PCT and --drift PCT disturb the bench before the instrument reads:\n"
    "every node's luminance PCT percent brighter (a warmed-up panel), and a\n"
    "drift from 0 at node 0 to PCT percent at node 4912, in node order; the\n"
    "chromaticity stays.\n"
    "kro simulate --chart measure|verify|refine --panel P [--lut L] --out V.ti3: a\n"
    "patch chart measured as an instrument writes it (see kro simulate --chart\n"
    "measure --help).",
    {
        {"panel", "P", "built-in panel (the list above) or ideal", true},
        {"lut", "L", "table file the panel is driven through", true},
        {"out", "V", "xyY file written, 4913 lines x,y,Y", true},
        kKroNoiseOption,
        kKroSeedOption,
        kKroWarmUpOption,
        kKroDriftOption,
    }};

int KROCmdSimulate(const KroArgsStruct& args) {
    std::string message;
    KroPanelChoiceStruct panel;
    if (!KROParsePanelOption(args.Get("panel"), &panel, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    KroInstrumentStruct instrument;
    if (!KROSimulateInstrument(args, &instrument, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    KroBenchDisturbanceStruct bench;
    if (!KROSimulateBench(args, &bench, &message)) {
        return KROCliFail("simulate", message, kKroExitUsage);
    }
    const std::string outPath = args.Get("out");
    if (!KROCliCheckOutput("out", outPath, {{"lut", args.Get("lut")}}, &message)) {
        return KROCliFail("simulate", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadLut(args.Get("lut"), lut.get(), &error)) {
        return KROCliFail("simulate", KROInputErrorText(error));
    }
    auto shown = std::make_unique<KroNodeSetStruct>();
    KroInstrumentReader reader(instrument);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        shown->node[i] = panel.ideal ? KROIdealTargetXyy(lut->node[i])
                                     : KROVirtualPanelXyy(panel.panel, lut->node[i]);
        const double factor = KROBenchFactor(bench, 0, i, kKroNodeCount);
        if (factor != 1.0) {
            shown->node[i].c2 = shown->node[i].c2 * factor;
        }
        // An exact instrument returns the colour itself.
        shown->node[i] = reader.ReadXyy(shown->node[i]);
    }
    if (!KROCliWriteXyy(outPath, shown->node, kKroNodeCount, &message)) {
        return KROCliFail("simulate", message);
    }
    return kKroExitOk;
}
