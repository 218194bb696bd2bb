// For refine/ and the layers above it, the tests and the accuracy
// benchmark: closed-loop refinement of a finished table.
//
// A table T made from a measurement set M is shown on the panel, a chart of
// table nodes is measured through it, and T is corrected from every reading
// of the panel there is: a reading is the codes shown and the XYZ read, so
// the 104 patches of M, the chart and any earlier charts (each with the
// table it was read through) are pooled alike, readings of the same codes
// averaged. One smooth model of the panel is fitted to them by weighted
// least squares, each reading weighing by the inverse of its variance
// (relative deviation times the value, squared, plus the floor squared, per
// X, Y and Z: near black an offset, above it a ratio):
//   the panel's curves - black, the primaries times each channel's code
//     warped by M's gamma, each channel's tone error along its primary
//     (penalised by its bends) and the channels' interaction (products of
//     their outputs);
//   a residual field over the codes on top, in units of each component's
//     value (held small and smooth by its prior).
// The priors are fixed in the units of the panel (a share of a channel's
// output, of a component's value); the readings weigh by their variance, so
// the smoothing follows the instrument: a noisy instrument leans on the
// priors, an exact one on the readings. The deviation is the user's when
// given, else fitted to repeated readings, else to the fit's own residual
// (the weighted squared residual over the degrees of freedom left by both
// fits), else a stated default.
// The posterior covariance of both fits gives every prediction the
// covariance of its X, Y and Z (the curves' parameters shared by the three
// components, the field's per component), and its uncertainty u is the
// CIEDE2000 that covariance makes (moves along its Cholesky factors summed
// in quadrature). Every node is re-solved on the model from its codes in T
// and moves by the Wiener share c^2 / (c^2 + u^2) of its correction (c its
// predicted error), so that within the noise the table stays as it is; the
// white first, to the target chromaticity at the largest luminance (one
// channel at 4095), on the model every reading near white informs; every
// target is the golden colour with its luminance scaled to that white. A
// node whose new codes are not predicted better keeps T's; when every
// reading was taken through T (no earlier chart read through another
// table: nothing tells how T was made, and the readings cannot tell a
// table within their noise from one a pass improves), a node moves only
// when its predicted improvement exceeds its uncertainty.
// A chart that
// another table explains far better than T, or whose luminance is not M's,
// is refused. Codes stay in 0..4095. The generation itself is not touched.
#ifndef KRO_TOOLS_REFINE_KRO_REFINE_H
#define KRO_TOOLS_REFINE_KRO_REFINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "engine/kro_types.h"

// One measured chart node: the node shown through the table (its table
// codes on the panel), and the XYZ measured there, in the unit of the
// measurement set (absolute luminance).
struct KroRefineMeasuredStruct {
    int32_t node;
    KroTripleStruct xyz;
};

// An earlier chart and the table it was measured through: its readings
// are readings of the panel at that table's codes, pooled with the others.
struct KroRefineChartStruct {
    KroLutStruct lut;
    std::vector<KroRefineMeasuredStruct> measured;
    // The fingerprint of the table the chart says it was shown through
    // (its KRO_TABLE_FINGERPRINT, KRORefineTableFingerprint); empty when
    // it says none. One that is not lut's refuses the chart.
    std::string fingerprint = {};
};

// Where a reading deviation came from.
constexpr int32_t kKroDeviationFromReadings = 0;  // repeats and earlier passes
constexpr int32_t kKroDeviationGiven = 1;         // the user's --reading-deviation
constexpr int32_t kKroDeviationDefault = 2;       // the stated default
constexpr int32_t kKroDeviationFromResidual = 3;  // the fit's own residual

// The source's one-word name for the files and the Python module that name
// it: "readings", "given", "default" or "residual" ("unknown" for another
// value).
const char* KRODeviationSourceName(int32_t source);

// The instrument's deviation of one reading, per X, Y and Z component:
// variance (relative * value)^2 + floor^2.
struct KroReadingDeviationStruct {
    double relative;  // 0.001 for 0.1 %
    double floor;     // cd/m2
    int32_t source;   // kKroDeviation...
};

// The default deviation when neither the user nor the readings tell it.
constexpr KroReadingDeviationStruct kKroDefaultReadingDeviation = {0.002, 0.005,
                                                                   kKroDeviationDefault};

struct KroRefineParamStruct {
    KroXyStruct targetWhite;  // chromaticity of the white node
    // True: `deviation` is the instrument's (the user's); false: it is taken
    // from the readings where they tell it, from the default otherwise.
    bool deviationGiven;
    KroReadingDeviationStruct deviation;
    // The fingerprint the measured chart carries of the table it was shown
    // through (empty: none); one that is not lut's refuses the chart.
    std::string measuredFingerprint = {};
};

struct KroRefineSummaryStruct {
    int32_t readings;          // every reading pooled: the 104 patches, the chart, earlier charts
    int32_t codeTriples;       // distinct code triples read (repeats averaged)
    int32_t measuredNodes;     // distinct nodes of the chart measured through T
    int32_t earlierCharts;
    KroReadingDeviationStruct deviation;  // the deviation used, and where it came from
    KroSummaryStruct before;   // the chart's nodes as read through T, against the targets
    KroSummaryStruct after;    // the chart's nodes predicted through T2 on the fitted model
    KroSummaryStruct given;    // all 4913 nodes of T predicted on the fitted model
    KroSummaryStruct refined;  // all 4913 nodes of T2 predicted on the fitted model
    double uncertainty;        // mean uncertainty (CIEDE2000) of the fitted model at T's nodes
    double whiteYBefore;       // white luminance read through T
    double whiteYAfter;        // predicted white luminance of T2
    int32_t movedNodes;        // entries of T2 that differ from T
    int32_t dampedNodes;       // nodes whose correction is within its uncertainty (share < 1/2)
    int32_t keptNodes;         // nodes left at T's codes: the new ones not predicted better
                               // (all readings through T: by more than the uncertainty)
    // Chart readings a hair outside the real colours (a component just
    // below 0: a wide-gamut primary's Z) set onto their edge, by the rule
    // generate and verify read with (inputs/kro_real_colours.h).
    int32_t edgeReadings = 0;
    // What was measured outranks the model. Chart nodes set back to the
    // codes of an earlier table, which measured better there than T's
    // codes (beyond the readings' noise): a move a later chart measured
    // worse, undone.
    int32_t undoneNodes = 0;
    // The chart through T measured worse than the chart through the table
    // before (mean, max or white beyond the readings' noise): T2 is that
    // table, node by node T's codes where the chart measured them better.
    bool fellBack = false;
    double predictedMean = 0.0;       // the chart's nodes through T, predicted by the readings
                                      // before the chart (the pass that made T)
    double measuredMean = 0.0;        // the chart's nodes through T, as measured
    double measuredBeforeMean = 0.0;  // the same nodes through the table before, as measured
    // The model's adequacy: the root mean square of every reading's
    // held-out residual (as if left out of the fit) over its noise; about 1
    // where the model describes the readings. Where the held-out residuals
    // exceed their noise, the model's uncertainty grows by their excess.
    double heldOutRatio = 0.0;
    // The model missed the readings so far beyond their noise that every
    // node was re-solved on it plus the offset the chart measured near it.
    bool localOffsets = false;
    // The bench as it is: the chart's luminance factor against M's (fitted
    // on the model and removed; 1: none), its drift in reading order (the
    // change of luminance from its first reading to its last, removed; 0:
    // none), and the repeats left out as outliers, each named in the note.
    double luminanceFactor = 1.0;
    double drift = 0.0;
    double measureDrift = 0.0;  // M's drift over its patches (fitted on the charts), removed
    int32_t outliers = 0;
    std::string outlierNote;
};

// Above this held-out ratio the summary line says the model misses the
// readings.
constexpr double kKroMisfitRatio = 1.5;

// The nodes of the refinement chart, ascending: the 5 x 5 x 5 sub-lattice of
// axis indices 0, 4, 8, 12, 16 and the 17 gray nodes (137 nodes, white and
// black included).
std::vector<int32_t> KRORefineChartNodes();

// Refines `lut` into `refined` from every reading of the panel: the 104
// patches of `measure`, `measured` (chart nodes shown through `lut`, which
// must hold node 4912, white) and the `earlier` charts, oldest first, each
// shown through its own table. A node may appear more than once (its
// readings at the same codes are averaged). Needs LittleCMS (colour
// differences). Returns false with a one-line message, `refined` untouched,
// when the inputs do not allow a refinement.
bool KRORefineTable(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                    const KroLutStruct* lut, const std::vector<KroRefineMeasuredStruct>& measured,
                    const std::vector<KroRefineChartStruct>& earlier,
                    const KroRefineParamStruct& params, KroLutStruct* refined,
                    KroRefineSummaryStruct* summary, std::string* message);

// One line: the chart's nodes as read before and as predicted after, the
// entries changed, the readings pooled, the deviation used and where it came
// from, all nodes predicted for T and T2 on the model, the uncertainty, and
// the nodes within it and kept:
// "refine: 137 nodes measured: mean dE2000 0.174, max 1.535 (node 921), white
//  0.302 before; predicted after: mean 0.010, ...; 241 readings (0 earlier
//  charts), deviation 0.0207 % + 0.000518 cd/m2 (from the fit's residual);
//  ...; 39 nodes within it, 5 kept at the given codes (not predicted better)"
// and, when chart readings were set onto the edge of the real colours,
// "; 2 chart readings just outside the real colours set onto their edge".
std::string KRORefineSummaryLine(const KroRefineSummaryStruct& summary);

#endif  // KRO_TOOLS_REFINE_KRO_REFINE_H
