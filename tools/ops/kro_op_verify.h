// For the commands (kro verify) and the Python module: the verification as an
// operation. Measured colours of a panel against the golden set, from typed
// inputs (the golden set, the nodes or the chart's patches, the limits, the
// names the files and pages show) to the figures, the page, and the JSON and
// CSV of one field list.
//
// Two forms: the 4913 nodes in node order, judged at the recommended and
// the nominal limits (or at the limits given), and a chart of any patches,
// judged at one set of limits (pass or fail). The figures are those of
// report/kro_report.h (KROVerifyFiguresOf); their record (KROVerifyRecord)
// is the one list of the fields the JSON, the CSV and the Python dict are
// made of.
#ifndef KRO_TOOLS_OPS_KRO_OP_VERIFY_H
#define KRO_TOOLS_OPS_KRO_OP_VERIFY_H

#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "ops/kro_op_result.h"
#include "ops/kro_record.h"
#include "report/kro_report.h"

// What to verify.
struct KroVerifyInputStruct {
    const KroGoldenStruct* golden = nullptr;
    // The node form: the xyY measured at every node, node order, Y
    // absolute (4913 entries, checked by their reader).
    bool nodeForm = true;
    std::vector<KroTripleStruct> nodes;
    // The chart form: the patches as given, named `measuredName` in
    // messages. `chartAsRead`: readings of an instrument's file, so those
    // just outside the real colours are moved onto their edge and repeated
    // readings averaged, each with its note (KROSnapToRealColours,
    // KROAverageRepeats); false takes the patches as they are. `relative`:
    // the file is normalised to white Y = 100 with nothing to make it
    // absolute (a warning says so).
    std::vector<KroMeasuredPatchStruct> chart;
    bool chartAsRead = true;
    bool relative = false;
    std::string measuredName;
    // The limits; `criteriaGiven` false: the recommended limits, and for
    // the node form the nominal ones as the second tier.
    KroLimitsStruct criteria = kKroLimitsRecommended;
    bool criteriaGiven = false;
    // The names the page and the JSON show (files, labels, keywords,
    // version).
    KroReportSourcesStruct sources;
    // What to make besides the figures and the record: the HTML page, the
    // JSON and CSV texts (the JSON with every patch); `patchRecords` false
    // leaves the patches out of the record (their figures stay in
    // `figures`).
    bool page = false;
    bool files = false;
    bool patchRecords = true;
    // The metric of the verdict: kKroMetricDe2000 (at `criteria`), or
    // kKroMetricItp at `itpLimits` (KROVerifyApplyItp; the CIEDE2000
    // figures beside it at the recommended and nominal limits), and the
    // HDR golden set's levels as the page states them (empty for none).
    int32_t metric = kKroMetricDe2000;
    KroLimitsStruct itpLimits = kKroLimitsItp;
    std::string goldenLevels;
};

// What a verification gives.
struct KroVerifyResultStruct {
    KroOpResultStruct result;
    KroVerifyFiguresStruct figures;
    // The record of the JSON (patches among its fields when asked), and
    // with the files the patches' rows (the CSV's, the JSON's patches).
    KroRecordStruct record;
    std::vector<KroRecordStruct> patchRows;
    // The outputs asked for.
    std::string page;
    std::string json;
    std::string csv;
    // Whether the verdict passes (verdict level above 0).
    bool passed = false;
};

// Verifies. False with result.result's error (kKroOpFailedInput, naming
// `measuredName` and the patch) when a chart patch is not finite or has a
// negative Y, a reading lies too far outside the real colours, or the set
// holds no white of Y above 0; kKroOpFailedValue when the node form is not
// given 4913 nodes.
bool KROOpVerify(const KroVerifyInputStruct& input, KroVerifyResultStruct* result);

// The fields of a verification in their order, as kro verify --help lists
// them: kro_verify, tool, version, golden, measured, form, labels,
// instrument, white, scale, summary, criteria, black_white, gray_balance,
// gamut, metric, and patches (`patchRows`, when not null; else none), and
// after the gamut figures and the gray steps a chart's white_drift.
KroRecordStruct KROVerifyRecord(const KroVerifyFiguresStruct& figures,
                                const KroReportSourcesStruct& sources,
                                const std::vector<KroRecordStruct>* patchRows);
// The same with the patches' rows moved in.
KroRecordStruct KROVerifyRecord(const KroVerifyFiguresStruct& figures,
                                const KroReportSourcesStruct& sources,
                                std::vector<KroRecordStruct>&& patchRows);

// The fields of each patch, in the set's order: patch (1-based), node, r,
// g, b, target and measured xyY (x and y null where Y is 0), CIELAB, the
// CIEDE2000 and its terms, delta_uv, outside_gamut (0|1), and with the
// metric itp dE_ITP.
std::vector<KroRecordStruct> KROVerifyPatchRows(const KroVerifyFiguresStruct& figures);

#endif  // KRO_TOOLS_OPS_KRO_OP_VERIFY_H
