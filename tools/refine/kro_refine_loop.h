// For the kro tool's sources, its tests, fuzz targets and benchmarks.
// The closed refinement loop on a virtual panel, for the accuracy check of
// the tests and the accuracy benchmark: the panel measured (the 104
// patches), a table generated, the refinement chart measured through it and
// the table refined, pass after pass, with the figures of every table over
// all 4913 nodes as kro verify computes them.
#ifndef KRO_TOOLS_KRO_REFINE_LOOP_H
#define KRO_TOOLS_KRO_REFINE_LOOP_H

#include <cstdint>
#include <vector>

#include "panel/kro_virtual_panel.h"
#include "refine/kro_refine.h"

// CIEDE2000 over all 4913 nodes of a table shown on a panel.
struct KroLoopFiguresStruct {
    double mean;
    double grayMean;  // the 17 gray nodes, black and white included
    double white;
    double max;
    int32_t maxNode;
};

struct KroLoopResultStruct {
    // [0] the generated table, [k] after k refine passes.
    std::vector<KroLoopFiguresStruct> figures;
    std::vector<KroRefineSummaryStruct> summaries;  // [k - 1] of pass k
};

// The figures of `lut` shown on `panel` against `golden`.
KroLoopFiguresStruct KROLoopFiguresOf(const KroVirtualPanelStruct& panel,
                                      const KroGoldenStruct* golden, const KroLutStruct* lut);

// The chart's nodes shown on `panel` through `lut`, as measured XYZ.
std::vector<KroRefineMeasuredStruct> KROLoopMeasureChart(const KroVirtualPanelStruct& panel,
                                                         const KroLutStruct* lut,
                                                         const std::vector<int32_t>& chart);

// The whole loop on `panel` with the ideal golden set, the target white of
// `params` and `passes` refine passes of the refinement chart. With
// `readingNoise` above 0, every reading (the 104 patches and each chart
// node) is off by that relative spread per X, Y and Z component (normally
// distributed, from a fixed seed, so runs repeat). False when a step fails
// (then `result` holds the figures up to it).
bool KRORunRefineLoop(const KroVirtualPanelStruct& panel, int32_t passes,
                      const KroRefineParamStruct& params, KroLoopResultStruct* result,
                      double readingNoise = 0.0);

#endif  // KRO_TOOLS_KRO_REFINE_LOOP_H
