// kro import: a .cube or .3dl file back into a table file.
#include <cstdio>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_text_file.h"
#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"
#include "ops/kro_op_import.h"

// Declares the import command and runs it: the option list, then one function that settles the
// format, checks the paths, reads the whole file as text, parses it into a grid, turns the grid
// into the table and writes that. Each stage returns at once when it fails, so the table is
// written only after the complete input has been parsed and converted. A format that cannot be
// settled is a usage error; later failures go through the run object, whose status becomes the
// exit code.
const KroCommandSpecStruct kKroImportSpec = {
    "import",
    "Reads a 3D look-up table and writes it as a table file.\n"
    "  cube: a .cube file (red fastest; the domain 0 to 1, or 0 to 4096/4095\n"
    "        as kro export states it, either spanning the 17 nodes): each\n"
    "        value x 4095 rounded to the nearest code. Values outside 0 to 1\n"
    "        are refused with their line. Size 17 gives the nodes themselves; any other\n"
    "        size 2..129 is sampled at the 17 nodes (node k at 16ths k of the\n"
    "        file's domain) by tetrahedral interpolation, exactly for 33, 65 and\n"
    "        129, and the summary line states the largest difference, in\n"
    "        codes, between the file's entries and the table interpolated at\n"
    "        the file's points.\n"
    "  3dl:  an input mesh line of 2..129 evenly spaced points from 0 to\n"
    "        2^b - 1 (b = 8..16; 0 256 ... 3840 4095 for 17 points of 12 bits),\n"
    "        then the entries as whole numbers, blue fastest. The output depth\n"
    "        is the one the file states, its mesh's (0 to 4095 is 12 bits, as\n"
    "        kro export writes every table), when every entry fits in it; a\n"
    "        file whose entries go above its mesh's depth states none, and the\n"
    "        depth is then the fewest of 10, 12, 14 and 16 bits that holds\n"
    "        every entry. Where the entries would fit another depth, a note\n"
    "        says which depth was taken and why. Sampled and stated as a .cube\n"
    "        file.",
    {
        {"format", "cube|3dl", "file format read (default: from F's name, .cube or .3dl in any case)", false},
        {"in", "F", "file read", true, kKroReadsFile},
        {"out", "L", "table file written", true},
    }};

int KROCmdImport(const KroArgsStruct& args) {
    // A given --format wins over the name of the file, so a cube file called grade.txt can still
    // be read with --format cube.
    const std::string format = args.Has("format")
                                   ? args.Get("format")
                                   : KROCliFormatOfName(args.Get("in"), {"cube", "3dl"});
    if (format.empty()) {
        return KROCliFail("import",
                          "no --format, and the name of --in ends in neither .cube nor .3dl: "
                          "give --format cube|3dl",
                          kKroExitUsage);
    }
    // The parser is chosen further down by comparing with cube alone, so any other word has to
    // stop here or it would be parsed as a .3dl file.
    if (format != "cube" && format != "3dl") {
        return KROCliFail("import", "--format: '" + format + "' is neither cube nor 3dl",
                          kKroExitUsage);
    }
    const std::string inPath = args.Get("in");
    const std::string outPath = args.Get("out");
    KroCmdRunStruct run = {"import"};
    // Checked before the input is opened, so that an output path in conflict with the input ends
    // the run with nothing read or written.
    if (!run.CheckOutput("out", outPath, {{"in", inPath}})) {
        return run.status;
    }
    std::string text;
    KroInputErrorStruct error;
    // One limit, kKroCubeMaxBytes, bounds the text of both formats, .3dl as well as .cube.
    if (!KROReadTextFile(inPath, kKroCubeMaxBytes, &text, &error)) {
        run.Fail(KROInputErrorText(error));
        return run.status;
    }
    KroGridStruct grid;
    // The parsers receive the text but not its path, so the path is put into the error beforehand;
    // without it a parse error could not say which file it is about.
    error = KROInputError(inPath, 0, 0, "");
    std::string depthNote;
    // Only the .3dl parser is given depthNote, so the note stays empty for a .cube file.
    const bool parsed = format == "cube" ? KROParseCubeGrid(text, &grid, &error)
                                         : KROParse3dlGrid(text, &grid, &error, &depthNote);
    if (!parsed) {
        run.Fail(KROInputErrorText(error));
        return run.status;
    }
    KroImportResultStruct result;
    // The depth taken, where the entries leave room for doubt, first.
    if (!depthNote.empty()) {
        result.op.Note(KROEscapedText(inPath) + ": " + depthNote);
    }
    KROOpImport(grid, &result);
    // Notes are printed before the table is written, so they are seen even when the write fails.
    KROCmdPrintNotes("import", result.op);
    if (!run.WriteTable(outPath, *result.lut)) {
        return run.status;
    }
    // A .cube file of the table's own size is the table itself: nothing to
    // state.
    if (format != "cube" || grid.size != kKroAxisNodes) {
        const std::string n = std::to_string(grid.size);
        // A .3dl grid gets this line at any size, a .cube grid only when its size is not
        // kKroAxisNodes: a 33-point cube prints it, a 17-point cube does not.
        std::fprintf(KROCliSummaryStream(outPath),
                     "table written to %s from a %s x %s x %s %s grid: largest difference from "
                     "the file's entries %.2f codes\n",
                     outPath.c_str(), n.c_str(), n.c_str(), n.c_str(), format.c_str(),
                     result.largest);
    }
    return kKroExitOk;
}
