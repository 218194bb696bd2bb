// For kro blend-check and its tests: how good the tables a device blends
// between its calibrated white levels are, at every level between, and
// which levels to calibrate so that every blend stays within limits.
//
// A device calibrated at white levels A < B shows, at a level L between,
// the blend of the two tables by the library's exported blend
// (KROLutInterpolation through ops/kro_op_blend.h, the very table it
// exports, bit for bit) at the weight of L between A and B: the settings
// given to it are the levels in cd/m² (KroBlendWeights kLuminance), or
// log2 of each level over the ladder's lowest (kLog, for a device whose
// brightness setting is perceptual). A level above the highest calibrated
// one, or below the lowest, takes that table (a device does not
// extrapolate). The table is shown at L on the panel as it is at L (each
// node's entry, as the panel shows those codes), and verified as kro
// verify verifies the 4913 nodes (ops/kro_op_verify.h) at one set of
// limits (pass or fail).
//
// The panel at each level of the ladder is given as the xyY it shows at
// any codes (a virtual panel at that brightness, or the engine's panel
// model of a measurement set taken at that level) and its 104-patch
// measurement set there (a table is generated at a calibrated level from
// it, at the target white, by ops/kro_op_generate.h).
#ifndef KRO_TOOLS_OPS_KRO_OP_BLEND_CHECK_H
#define KRO_TOOLS_OPS_KRO_OP_BLEND_CHECK_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "ops/kro_op_result.h"
#include "ops/kro_record.h"

enum class KroBlendWeights { kLuminance, kLog };

// One level of the ladder: its white level (cd/m²), the panel's
// measurement set there and what the panel shows there.
struct KroBlendLevelStruct {
    double level;
    KroMeasureStruct measure;
    std::function<KroTripleStruct(const KroCodeStruct&)> shownXyy;
    // A chart measured at this level through the table the device blends
    // here (kro blend's table, shown through kro patches --chart verify
    // --lut), its patches at their nodes' codes as the readers give them,
    // named `measuredName`: when given, the level's row is that chart
    // verified as kro verify verifies a chart (its readings moved onto the
    // real colours, the white's drift taken out and its repeats averaged),
    // at the limits, in place of the prediction, which stays beside it.
    // The recommendation is predicted (no other blend was measured).
    std::vector<KroMeasuredPatchStruct> measuredChart = {};
    std::string measuredName = {};
};

// A table calibrated at a level (given, or generated).
struct KroBlendTableStruct {
    double level;
    std::shared_ptr<KroLutStruct> lut;
};

struct KroBlendCheckInputStruct {
    const KroGoldenStruct* golden = nullptr;
    std::vector<KroBlendLevelStruct> ladder;  // any order, levels distinct
    // The tables the device holds; when empty, generated at `calibrate`
    // (levels of the ladder; empty: its highest and lowest).
    std::vector<KroBlendTableStruct> tables;
    std::vector<double> calibrate;
    KroXyStruct targetWhite = kKroDefaultTargetWhite;
    KroLimitsStruct limits = kKroLimitsRecommended;
    KroBlendWeights weights = KroBlendWeights::kLuminance;
    // Search the fewest levels of the ladder to calibrate (its highest and
    // lowest among them) so that every level's blend passes.
    bool recommend = true;
};

// One level checked: the tables blended (lower and upper level, equal for
// a calibrated level or one beyond the calibrated range), the weight of the
// upper one (the exported blend's (C - A) / (B - A), in float), the
// verification's summary, verdict (2 pass, 0 fail) and line.
struct KroBlendCheckRowStruct {
    double level;
    double lower;
    double upper;
    double weight;
    KroSummaryStruct summary;
    int32_t verdict;
    std::string line;
    // Whether summary, verdict and line are of a chart measured at the
    // level (KroBlendLevelStruct's measuredChart), and then the predicted
    // ones.
    bool measured = false;
    KroSummaryStruct predicted = {};
    int32_t predictedVerdict = 0;
};

struct KroBlendCheckResultStruct {
    KroOpResultStruct op;
    std::vector<double> calibrated;             // the levels of the tables checked, descending
    std::vector<KroBlendCheckRowStruct> rows;   // the ladder, descending
    bool allPass = false;                       // every row's verdict a pass
    // The recommendation: `found` false when even a table at every level
    // leaves some level failing (those named in `failing`).
    bool recommended = false;
    bool found = false;
    std::vector<double> recommendedLevels;      // descending
    std::vector<KroBlendCheckRowStruct> recommendedRows;
    std::vector<double> failing;
    KroRecordStruct record;  // blend_check: the fields kro blend-check --help lists
};

// Checks. False (kKroOpFailedValue) when the ladder has fewer than two
// levels, a level is not above 0 or repeats, a calibrated level is not on
// the ladder, fewer than two tables are asked for, or the blend refuses the
// settings; (kKroOpFailedInput) when a table cannot be generated at a
// level (no white of the target chromaticity).
bool KROOpBlendCheck(const KroBlendCheckInputStruct& input, KroBlendCheckResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_BLEND_CHECK_H
