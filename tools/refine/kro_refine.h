// Closed-loop refinement of a finished table: for the tool's commands, the
// tests and the accuracy benchmark.
//
// A table T made from a measurement set M is shown on the panel, a chart of
// table nodes is measured through it, and T is corrected from what the
// chart shows. The correction is carried in residual form, in two parts.
// First, what the panel shows beyond the forward model built from M is split
// into the three channels' shares (in the basis of M's primaries); as a
// function of each channel's code this is the model's tone error between
// its grid levels, which the chart samples at many codes (every measured
// node at its table codes), and a smooth curve per channel is fitted to it.
// Second, what remains, the relative residual against the model with those
// curves (measured / predicted - 1, per XYZ component), is carried over the
// chart's sub-lattice of nodes (tetrahedral, detrended along the gray axis,
// whose 17 nodes are all measured), or from the measured nodes near a node
// when the chart holds no full sub-lattice. Every node is then re-solved on
// the corrected model times its residual, starting from its codes in T.
// The white node is solved first, to the target chromaticity at the largest
// luminance the corrected model gives there (one channel at 4095), and
// every target is the golden colour with its luminance scaled to that white.
//
// A node's step is damped where its measured error is within the noise of
// repeated measurements: it takes the share e^2 / (e^2 + noise^2) of its
// move (half where the two are equal). A node with no measured node near
// it, or whose re-solve would not lower its predicted error, keeps its
// codes. Codes stay in 0..4095. The generation itself is not touched.
#ifndef KRO_TOOLS_KRO_REFINE_H
#define KRO_TOOLS_KRO_REFINE_H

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
};

// Where a reading deviation came from.
constexpr int32_t kKroDeviationFromReadings = 0;  // repeats and earlier passes
constexpr int32_t kKroDeviationGiven = 1;         // the user's --reading-deviation
constexpr int32_t kKroDeviationDefault = 2;       // the stated default
constexpr int32_t kKroDeviationFromResidual = 3;  // the fit's own residual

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
};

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

// "refine: 137 nodes measured: mean dE2000 0.412, max 2.104 (node 614) before;
//  predicted after: mean 0.051, max 0.230 (node 1228); white 0.301 -> 0.020"
std::string KRORefineSummaryLine(const KroRefineSummaryStruct& summary);

#endif  // KRO_TOOLS_KRO_REFINE_H
