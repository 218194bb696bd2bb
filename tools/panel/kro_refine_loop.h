// For panel/ and the layers above it, the tests and the accuracy
// benchmarks.
// The closed refinement loop on a virtual panel, for the accuracy checks of
// the tests and the accuracy benchmark: the panel read through a simulated
// instrument (the 104 patches), a table generated, the refinement chart read
// through it and the table refined from every reading so far (each earlier
// chart with the table it was read through), pass after pass, with the
// figures of every table over all 4913 nodes as kro verify computes them,
// against the noise-free panel.
#ifndef KRO_TOOLS_PANEL_KRO_REFINE_LOOP_H
#define KRO_TOOLS_PANEL_KRO_REFINE_LOOP_H

#include <cstdint>
#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "panel/kro_instrument.h"
#include "panel/kro_virtual_panel.h"
#include "refine/kro_refine.h"

// One reading the loop took: the codes the panel was shown and the XYZ the
// instrument read (cd/m2).
struct KroLoopReadingStruct {
    KroCodeStruct codes;
    KroTripleStruct xyz;
};

struct KroLoopResultStruct {
    // [0] the generated table, [k] after k refine passes: the figures over
    // all 4913 nodes (grayMean over the 17 gray nodes).
    std::vector<KroSummaryStruct> figures;
    // [k] the readings table k was made from: 104, then 104 plus k charts.
    std::vector<int32_t> readings;
    std::vector<KroRefineSummaryStruct> summaries;  // [k - 1] of pass k
    // Every reading in the order taken: the 104 patches in patch order, then
    // each pass's chart in chart order.
    std::vector<KroLoopReadingStruct> taken;
    // The failing step's message when the loop fails, else empty.
    std::string message;
    // The one-pass refinement (KRORunRefineLoopOn with onePass): the
    // generated table refined from the 104 patches alone (no chart).
    // onePassRan false: the refinement refused it, onePassMessage says why.
    bool onePassRan = false;
    KroSummaryStruct onePass = {};
    KroRefineSummaryStruct onePassSummary = {};
    std::string onePassMessage;
};

// What a loop does beside the passes: the bench's disturbances, and whether
// it also refines the first table from the 104 patches alone.
struct KroLoopOptionsStruct {
    KroBenchDisturbanceStruct bench;
    bool onePass;
    // The golden set the tables aim at and are judged against; null: the
    // ideal golden set (KROIdealGoldenSet).
    const KroGoldenStruct* golden = nullptr;
};

// The figures of `lut` shown on `panel` (noise-free) against `golden`, as
// kro verify computes them in its node form: every node's golden colour
// with its luminance scaled to the white shown, CIEDE2000 relative to the
// golden white's chromaticity at that luminance, one summary.
KroSummaryStruct KROLoopFiguresOf(const KroVirtualPanelStruct& panel,
                                      const KroGoldenStruct* golden, const KroLutStruct* lut);

// The chart's nodes shown on `panel` through `lut`, as exact XYZ readings.
std::vector<KroRefineMeasuredStruct> KROLoopMeasureChart(const KroVirtualPanelStruct& panel,
                                                         const KroLutStruct* lut,
                                                         const std::vector<int32_t>& chart);

// The same read through `reader`, one reading per chart entry in chart
// order (a node listed twice is read twice).
std::vector<KroRefineMeasuredStruct> KROLoopReadChart(const KroVirtualPanelStruct& panel,
                                                      const KroLutStruct* lut,
                                                      const std::vector<int32_t>& chart,
                                                      KroInstrumentReader* reader);

// The 104-patch measurement set read off `panel` through `reader`, in patch
// order, each patch at KROPatchShownCodes; an exact reader gives exactly
// KROVirtualPanelMeasure's set.
void KROLoopReadMeasureSet(const KroVirtualPanelStruct& panel, KroInstrumentReader* reader,
                           KroMeasureStruct* measure);

// The whole loop on `panel` with the ideal golden set, the target white and
// deviation of `params`, and `passes` refine passes of the refinement chart
// (KRORefineChartRows: each repeat a reading of its own), every reading (the 104 patches, each chart) taken
// through one reader of `instrument`. Pass k refines table k - 1 from its
// chart and every earlier chart with its table, oldest first. False when a
// step fails (then `result` holds the figures up to it and the message).
bool KRORunRefineLoop(const KroVirtualPanelStruct& panel, int32_t passes,
                      const KroRefineParamStruct& params, const KroInstrumentStruct& instrument,
                      KroLoopResultStruct* result);

// The same loop on a bench with `options.bench`'s disturbances (each chart's
// readings scaled by KROBenchFactor before the instrument reads them, chart
// 0 the 104 patches; the outlier on the first white repeat of each
// refinement chart); with `options.onePass`, the generated table is also
// refined from the 104 patches alone (KRORefineTable with no chart and no
// earlier chart: figures in result->onePass when the refinement takes it).
// With options.golden, the loop aims at that golden set and judges every
// table against it. With kKroBenchStill, no one-pass and no golden set,
// exactly KRORunRefineLoop.
bool KRORunRefineLoopOn(const KroVirtualPanelStruct& panel, int32_t passes,
                        const KroRefineParamStruct& params, const KroInstrumentStruct& instrument,
                        const KroLoopOptionsStruct& options, KroLoopResultStruct* result);

#endif  // KRO_TOOLS_PANEL_KRO_REFINE_LOOP_H
