// For the commands (kro refine) and the Python module: the refinement of a
// finished table as an operation. From typed inputs (the golden set, the
// measurement set, the table, the readings of the chart measured through
// it and of earlier charts, the parameters) to the refined table, its
// summary, and the summary's one field list (KRORefineSummaryRecord) of
// which the JSON, the CSV and the Python dict are made.
#ifndef KRO_TOOLS_OPS_KRO_OP_REFINE_H
#define KRO_TOOLS_OPS_KRO_OP_REFINE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/kro_types.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_measured_chart.h"
#include "ops/kro_op_result.h"
#include "ops/kro_record.h"
#include "refine/kro_refine.h"

// The names the JSON shows of the run's files, and the tool's version.
struct KroRefineNamesStruct {
    std::string version;
    std::string golden;
    std::string measure;
    std::string lut;
    std::string measured;
    std::string out;
    std::vector<std::pair<std::string, std::string>> earlier;  // (chart, table), oldest first
};

struct KroRefineInputStruct {
    const KroGoldenStruct* golden = nullptr;
    const KroMeasureStruct* measure = nullptr;
    const KroLutStruct* lut = nullptr;
    // The chart's readings through `lut`, and the earlier charts with the
    // tables they were read through, oldest first.
    std::vector<KroRefineMeasuredStruct> measured;
    std::vector<KroRefineChartStruct> earlier;
    KroRefineParamStruct params = {kKroDefaultTargetWhite, false, kKroDefaultReadingDeviation};
    // The charts' patches that are no table node, left out.
    int32_t ignored = 0;
    // What a refusal is said of ("<chartName>: <why>").
    std::string chartName;
    KroRefineNamesStruct names;
    // Make the JSON and CSV texts.
    bool files = false;
};

struct KroRefineResultStruct {
    KroOpResultStruct result;
    KroLutStruct refined;
    KroRefineSummaryStruct summary;
    // The summary's fields (KRORefineSummaryRecord) and the JSON's.
    KroRecordStruct record;
    std::string json;
    std::string csv;
    // The lines kro refine prints: the patches ignored (when any), then
    // the summary line (KRORefineSummaryLine).
    std::vector<std::string> lines;
};

// The range of a reading deviation given to the refinement (kro refine
// --reading-deviation PCT,FLOOR, the Python module's deviation=(relative,
// floor)): relative 1e-5 .. 0.2 per X, Y and Z (PCT 0.001 .. 20 percent),
// floor 0 .. 10 cd/m2. No instrument reads better or worse than that; a
// deviation outside it leaves the fit's weights without meaning (at the
// extremes they are no numbers).
constexpr double kKroMinRelativeDeviation = 1e-5;
constexpr double kKroMaxRelativeDeviation = 0.2;
constexpr double kKroMaxDeviationFloor = 10.0;
bool KROIsReadingDeviation(double relative, double floor);
// The rule's words: "relative 1e-05 .. 0.2 (0.001 .. 20 percent), floor 0
// .. 10 cd/m2".
extern const char kKroReadingDeviationRange[];

// The table nodes of a measured chart's patches as readings, each one's
// XYZ as read (the chart's own XYZ, or that of its xyY); the patches that
// are no node counted in `ignored`. False with `error` (naming `path` and
// the patch) for a node reading of Y above 0 whose chromaticity y is not.
bool KRORefineReadingsOfChart(const std::string& path,
                              const std::vector<KroMeasuredPatchStruct>& patches,
                              std::vector<KroRefineMeasuredStruct>* readings, int32_t* ignored,
                              KroInputErrorStruct* error);

// Refines. False with result.result's error (kKroOpFailedInput, "<chartName>:
// <why>") when the inputs allow no refinement, or (kKroOpFailedInput,
// "reading deviation: ...") for a given deviation outside
// KROIsReadingDeviation, or when a figure of the summary that is always a
// number (a mean, a maximum, a white's difference, the uncertainty, a
// white luminance) is none; nothing is made then.
bool KROOpRefine(const KroRefineInputStruct& input, KroRefineResultStruct* result);

// The summary's fields in their order: readings, code_triples,
// measured_nodes, earlier_charts, deviation (relative, floor, source), the
// figures of before, after, given and refined (count, mean, max, max_node,
// gray_mean, white; the dict also p95, max_index, gray_count, with None for
// an index of no patch), uncertainty, white_Y_before, white_Y_after (the
// dict's white_y_before, white_y_after), moved_nodes, damped_nodes,
// kept_nodes, line (not in the CSV), ignored (the dict's alone). The files
// write the deviation and the figures flat (deviation_relative,
// before_count, ...), the dict as dicts.
KroRecordStruct KRORefineSummaryRecord(const KroRefineSummaryStruct& summary, int32_t ignored);

// The JSON's fields: kro_refine (1), tool, version, the files' names,
// earlier [{measured, lut}], summary.
KroRecordStruct KRORefineFileRecord(const KroRefineNamesStruct& names,
                                    const KroRecordStruct& summary);

#endif  // KRO_TOOLS_OPS_KRO_OP_REFINE_H
