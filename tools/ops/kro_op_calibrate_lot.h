// For kro calibrate --batch: the summary of a lot of panels, each
// calibrated by its own session (ops/kro_op_calibrate.h), as one record
// (its JSON) and one page.
//
// A panel yields at a tier when its session ran to its end and its final
// verification is within the tier's limits (mean, max and white ΔE2000):
// the recommended limits 1, 3, 1, the nominal 1.5, 4, 2, and the session's
// criteria when given. A panel that failed says on what (`fails_on`):
// "instrument" (the instrument lost), "reading" (a reading file refused:
// short, or not the chart's), "refinement" (a chart the
// refinement refused), "input" (the session stopped on an input or a
// file), else each of "mean", "max" and "white" beyond the criteria.
#ifndef KRO_TOOLS_OPS_KRO_OP_CALIBRATE_LOT_H
#define KRO_TOOLS_OPS_KRO_OP_CALIBRATE_LOT_H

#include <cstdint>
#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "ops/kro_record.h"

// One panel of the lot, as its session ended.
struct KroLotPanelStruct {
    std::string name;     // the panel's folder name
    std::string status;   // the session's status ("passed", "failed", "instrument lost", ...)
    std::string error;    // when it stopped: why
    bool verified = false;  // the session ran to its end: `final` holds its figures
    bool passed = false;
    int32_t passes = 0;     // passes run
    KroSummaryStruct final = {};
    double seconds = 0.0;   // how long the session took
};

struct KroLotResultStruct {
    KroRecordStruct record;
    std::string json;
    std::string html;
    int32_t passed = 0;
};

// What one panel fails on at `criteria` (empty when it passed).
std::vector<std::string> KROLotFailsOn(const KroLotPanelStruct& panel,
                                       const KroLimitsStruct& criteria);

// The lot's record (kro_calibrate_lot 1, tool, version, panels, passed,
// criteria, yield [{tier, mean, max, white, panels, share}], quantiles of
// the final mean, max and white over the panels verified (min, p50, p90,
// p95, p99, max; nearest rank), a histogram of the final max, the failures
// [{panel, status, fails_on, error}], the slowest five, the outliers (final
// mean beyond the upper quartile by 1.5 times the interquartile range),
// and one row per panel), its JSON and its page.
void KROOpCalibrateLot(const std::vector<KroLotPanelStruct>& panels,
                       const KroLimitsStruct& criteria, bool criteriaGiven,
                       const std::string& version, KroLotResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_CALIBRATE_LOT_H
