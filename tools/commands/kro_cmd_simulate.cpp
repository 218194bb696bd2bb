// kro simulate: the colours a built-in virtual panel shows through a table
// (ops/kro_op_simulate.h).
#include <memory>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_chart_forms.h"
#include "commands/kro_cmd_run.h"
#include "ops/kro_op_simulate.h"

const KroCommandSpecStruct kKroSimulateSpec = {
    "simulate",
    "Drives a built-in virtual panel through LUT: for every node, the panel is\n"
    "shown the node's table codes, and the xyY it shows is written to OUT, one\n"
    "line x,y,Y per node in node order (the golden file's format). Panels:\n"
    "  example      the panel of the bundled example data (kro example-data)\n"
    "  interacting  the example panel with strong channel interaction\n"
    "  low-gamma    a panel of gamma about 1.8 with a higher black level\n"
    "  ideal        the ideal target display of the bundled golden set\n"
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
    "kro simulate --chart measure|verify|refine --panel P [--lut L] --out V.ti3: a\n"
    "patch chart measured as an instrument writes it (see kro simulate --chart\n"
    "measure --help).",
    {
        {"panel", "P", "built-in panel: example, interacting, low-gamma or ideal", true},
        {"lut", "L", "table file the panel is driven through", true, kKroReadsFile},
        {"out", "V", "xyY file written, 4913 lines x,y,Y", true},
        kKroNoiseOption,
        kKroSeedOption,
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
    const std::string outPath = args.Get("out");
    auto lut = std::make_unique<KroLutStruct>();
    KroCmdRunStruct run = {"simulate"};
    if (!run.CheckOutput("out", outPath, {{"lut", args.Get("lut")}}) ||
        !run.ReadLut(args.Get("lut"), lut.get())) {
        return run.status;
    }
    KroSimulateNodesResultStruct result;
    KROOpSimulateNodes(panel, *lut, instrument, &result);
    KROCmdPrintNotes("simulate", result.op);
    return run.WriteXyy(outPath, result.xyy->node, kKroNodeCount) ? kKroExitOk : run.status;
}
