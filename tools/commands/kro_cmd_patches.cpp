// kro patches: the patch charts to put on screen and measure, as CSV or as
// a .ti1 file for display measurement software (ops/kro_op_patches.h).
#include <cstdio>
#include <memory>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_options.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "inputs/kro_input_error.h"
#include "interchange/kro_chart_names.h"
#include "ops/kro_op_patches.h"

// Declares the patches command and runs it: the options are parsed and judged as a combination,
// the table of --lut is read if there is one, and the operation then builds both the list of
// patches and the finished text of the file. The text is written in a single step at the end, so a
// refused option, an unreadable table or a failed operation leaves the output unwritten. Options
// that do not parse are usage errors, failures of the operation are reported from result.op, and
// those of files through the status of the run object.
const KroCommandSpecStruct kKroPatchesSpec = {
    "patches",
    "Writes a patch chart to OUT: the codes to show on the panel, one patch\n"
    "after another, and measure.\n"
    "  measure  (the default) the 104 patches of a measurement set, in patch\n"
    "           order: the 4x4x4 grid of levels 0, 1365, 2730, 4095 (channel 0\n"
    "           slowest; those with one channel alone are the ramps), the step\n"
    "           groups of gray 256 and 512, and the corner sets around gray\n"
    "           384 to 3968 (the nominal 4096 shown as 4095).\n"
    "  verify   104 patches: 101 table nodes (the 17 gray nodes, the\n"
    "           primaries and secondaries at node 4, 8, 12 and 16, and 60\n"
    "           nodes spread over the cube; each patch's golden target is a\n"
    "           golden entry) and white read again at the start, the middle\n"
    "           and the end, from which kro verify fits the drift.\n"
    "  refine   166 patches for kro refine: 137 table nodes (the 5x5x5\n"
    "           sub-lattice of nodes 0, 4, 8, 12 and 16 in every channel and the\n"
    "           17 gray nodes) and 29 repeated readings, spread through the\n"
    "           chart, of white (20), black (3) and the gray nodes at codes 256\n"
    "           and 512 (3 each). Why the repeats: every node's target\n"
    "           luminance is scaled to the white measured, so one reading's\n"
    "           noise at white moves the whole table, and the white itself is\n"
    "           solved from its readings (one reading of a good colorimeter is\n"
    "           off by about 0.25 dE2000 there, the mean of 21 by under a\n"
    "           quarter of that); near black\n"
    "           the instrument's dark offset is a large share of a reading. kro\n"
    "           refine averages a node's readings and learns the instrument's\n"
    "           deviation from them; spread out, they also average a drift.\n"
    "           Why no more: 166 rows (150 nodes' worth and 16 repeats) is what\n"
    "           one chart may take; the repeats use the rows the 137 nodes\n"
    "           leave. The chart is measured through the table to refine: each\n"
    "           node shown at its table entry (as kro simulate --chart refine\n"
    "           --lut does); measure every row, repeats included.\n"
    "Codes are 12-bit (0..4095). As CSV (--format csv): a header line\n"
    "\"index,r,g,b,role\", then one line per patch. As CGATS (--format ti1, as\n"
    "display measurement software takes a chart): SAMPLE_ID (patch index + 1)\n"
    "and RGB_R RGB_G RGB_B in percent of 4095. Without --format, an OUT ending\n"
    "in .ti1 (letters of any case: .TI1 too) gets ti1, any other CSV.\n"
    "How to measure: show each patch full screen at exactly its codes (no\n"
    "other correction active) and measure its colour, in any order. Give the\n"
    "results to kro generate --measure (measurement chart), kro refine\n"
    "--measured (refinement chart) or kro verify --measured (any chart) as\n"
    "CGATS (.ti3: RGB_R RGB_G RGB_B and XYZ_X XYZ_Y\n"
    "XYZ_Z or XYY_X XYY_Y XYY_CAPY) or as CSV with a header row (r,g,b codes\n"
    "and x,y,Y or X,Y,Z). Luminance is absolute, in cd/m2; values normalised\n"
    "to white Y = 100 need the white's luminance: the file's\n"
    "LUMINANCE_XYZ_CDM2 keyword, or kro generate --white-luminance CDM2.",
    {
        {"out", "F", "chart file written", true},
        {"format", "csv|ti1", "file format (default: from OUT's name)", false},
        {"chart", "measure|verify|refine", "which chart (default measure)", false},
        {"bits", "8|10|12",
         "depth of the pattern generator (verify chart): each node at the depth's nearest code "
         "(default 12)",
         false},
        {"lut", "T",
         "write the codes to show through the table T (verify and refine charts): each patch the "
         "table's entry at its node, the node kept as SAMPLE_ID node-R-G-B (CSV: a column node); "
         "a .ti1 records T's fingerprint (keyword KRO_TABLE_FINGERPRINT), which kro refine checks "
         "a measured chart carrying it against",
         false, kKroReadsFile},
    }};

int KROCmdPatches(const KroArgsStruct& args) {
    const std::string outPath = args.Get("out");
    std::string message;
    // The kind is set before the test because KROParseChartKind runs only when --chart is given;
    // without the option the measurement chart stands.
    int32_t kind = kKroChartMeasure;
    if (args.Has("chart") && !KROParseChartKind(args.Get("chart"), &kind, &message)) {
        return KROCliFail("patches", message, kKroExitUsage);
    }
    // Only depth.bits is used in this command. The struct is shared with commands that read
    // luminances, and its other fields have no part in writing a chart.
    KroLuminanceOptionsStruct depth;
    if (!KROParseBits(args, &depth, &message)) {
        return KROCliFail("patches", message, kKroExitUsage);
    }
    KroPatchesResultStruct result;
    // The help ties --bits to the verify chart and --lut to the verify and refine charts, so kind,
    // depth and the presence of a table are judged together, before any file is touched.
    if (!KROOpPatchesOptions(kind, depth.bits, args.Has("lut"), &result.op)) {
        return KROCmdOpFailed("patches", result.op);
    }
    // A table has 17 x 17 x 17 = 4913 nodes, so it is held on the heap and not in this function's
    // frame. It exists without --lut too, but is then left unread.
    auto lut = std::make_unique<KroLutStruct>();
    KroCmdRunStruct run = {"patches"};
    // Without --lut there is no input that the output could overwrite, so the check is skipped
    // along with the read. With it the check comes first, and a conflict between the two paths is
    // reported before the table is opened.
    if (args.Has("lut") && (!run.CheckOutput("out", outPath, {{"lut", args.Get("lut")}}) ||
                            !run.ReadLut(args.Get("lut"), lut.get()))) {
        return run.status;
    }
    // A given --format wins over the name. Otherwise only the ending .ti1 gives ti1: chart.TI1
    // becomes ti1, while chart.csv, chart.txt and a name with no ending all become csv.
    const std::string format =
        args.Has("format") ? args.Get("format")
                           : (KROCliFormatOfName(outPath, {"ti1"}) == "ti1" ? "ti1" : "csv");
    // A format taken from the name is one of these two by construction, so only a given --format
    // can fail here.
    if (format != "csv" && format != "ti1") {
        return KROCliFail("patches", "--format: '" + format + "' is no chart format (csv or ti1)",
                          kKroExitUsage);
    }
    // A null table is how the operation learns that there is no --lut. The pointer itself is set
    // in either case, so passing lut.get() without the test would hand over a table that was not
    // read.
    if (!KROOpPatches(kind, depth.bits, args.Has("lut") ? lut.get() : nullptr, format == "ti1",
                      &result)) {
        return KROCmdOpFailed("patches", result.op);
    }
    // The text is complete by now, in the format chosen above; nothing is added to it while
    // writing.
    if (!run.WriteText(outPath, result.text)) {
        return run.status;
    }
    // The count comes from the chart that was built and includes repeated readings: for the refine
    // chart, 137 nodes and 29 repeats are reported as 166 patches.
    std::fprintf(KROCliSummaryStream(outPath), "%s chart of %zu patches written to %s\n",
                 KROChartName(kind), result.chart.size(), KROEscapedText(outPath).c_str());
    return kKroExitOk;
}
