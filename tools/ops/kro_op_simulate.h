// For kro simulate (both forms) and the Python module's simulate: a
// built-in panel (panel/kro_panel_choice.h) shown a table or a patch chart,
// read by a simulated instrument (panel/kro_instrument.h).
//
// Node form (KROOpSimulateNodes): the panel is shown each node's table
// codes; `xyz` holds what it shows, `xyy` what the instrument reads of it,
// once per node in node order (an exact instrument returns the colour
// itself).
// Chart form (KROOpSimulateChart): the chart of `kind` (KROOpChart) shown
// uncorrected (`lut` null) or through the table (a node's codes as its
// entry, other codes through the tetrahedral lookup), each row read once in
// chart order, a repeated patch with noise of its own; `title` is the
// title of the chart's .ti3 file, which names the chart, the panel
// (`panelName`), the table and the noise (`noiseLabel`, as given; empty
// for an exact instrument).
#ifndef KRO_TOOLS_OPS_KRO_OP_SIMULATE_H
#define KRO_TOOLS_OPS_KRO_OP_SIMULATE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "inputs/kro_sets.h"
#include "interchange/kro_charts.h"
#include "ops/kro_op_result.h"
#include "panel/kro_instrument.h"
#include "panel/kro_panel_choice.h"

struct KroSimulateNodesResultStruct {
    KroOpResultStruct op;
    std::unique_ptr<KroNodeSetStruct> xyz;  // shown, XYZ
    std::unique_ptr<KroNodeSetStruct> xyy;  // read, xyY
};

// `bench` disturbs what the panel shows before the instrument reads it
// (KROBenchFactor of chart 0, in node or chart order: a warm-up, a drift);
// the still bench by default.
void KROOpSimulateNodes(const KroPanelChoiceStruct& panel, const KroLutStruct& lut,
                        const KroInstrumentStruct& instrument,
                        KroSimulateNodesResultStruct* result,
                        const KroBenchDisturbanceStruct& bench = kKroBenchStill);

struct KroSimulateChartResultStruct {
    KroOpResultStruct op;
    std::vector<KroChartPatchStruct> chart;  // the chart's own codes
    std::vector<KroTripleStruct> xyz;        // read at each row, cd/m2
    std::string title;
};

void KROOpSimulateChart(int32_t kind, const KroPanelChoiceStruct& panel,
                        const std::string& panelName, const KroLutStruct* lut,
                        const KroInstrumentStruct& instrument, const std::string& noiseLabel,
                        KroSimulateChartResultStruct* result,
                        const KroBenchDisturbanceStruct& bench = kKroBenchStill);

// The same of any chart's rows (a chart file's codes to show, a table
// already applied), named `chartLabel` in the title.
void KROOpSimulateChartRows(std::vector<KroChartPatchStruct> chart, const std::string& chartLabel,
                            const KroPanelChoiceStruct& panel, const std::string& panelName,
                            const KroLutStruct* lut, const KroInstrumentStruct& instrument,
                            const std::string& noiseLabel, KroSimulateChartResultStruct* result,
                            const KroBenchDisturbanceStruct& bench = kKroBenchStill);

#endif  // KRO_TOOLS_OPS_KRO_OP_SIMULATE_H
