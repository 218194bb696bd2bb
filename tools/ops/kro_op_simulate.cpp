// A built-in panel shown a table or a chart.
#include "ops/kro_op_simulate.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/kro_colour.h"
#include "interchange/kro_chart_names.h"
#include "ops/kro_op_patches.h"

void KROOpSimulateNodes(const KroPanelChoiceStruct& panel, const KroLutStruct& lut,
                        const KroInstrumentStruct& instrument,
                        KroSimulateNodesResultStruct* result) {
    result->xyz = std::make_unique<KroNodeSetStruct>();
    result->xyy = std::make_unique<KroNodeSetStruct>();
    KroInstrumentReader reader(instrument);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        result->xyz->node[i] = KROPanelChoiceXyz(panel, lut.node[i]);
        // An exact instrument returns the colour itself: the xyY the panel
        // model gives, not one converted back from XYZ.
        result->xyy->node[i] = reader.ReadXyy(KROPanelChoiceXyy(panel, lut.node[i]));
    }
}

void KROOpSimulateChart(int32_t kind, const KroPanelChoiceStruct& panel,
                        const std::string& panelName, const KroLutStruct* lut,
                        const KroInstrumentStruct& instrument, const std::string& noiseLabel,
                        KroSimulateChartResultStruct* result) {
    KROOpSimulateChartRows(KROOpChart(kind), KROChartName(kind), panel, panelName, lut,
                           instrument, noiseLabel, result);
}

void KROOpSimulateChartRows(std::vector<KroChartPatchStruct> chart, const std::string& chartLabel,
                            const KroPanelChoiceStruct& panel, const std::string& panelName,
                            const KroLutStruct* lut, const KroInstrumentStruct& instrument,
                            const std::string& noiseLabel, KroSimulateChartResultStruct* result) {
    result->chart = std::move(chart);
    result->xyz.clear();
    KroInstrumentReader reader(instrument);
    for (const KroChartPatchStruct& patch : result->chart) {
        const KroCodeStruct shown =
            lut != nullptr ? KROChartCodesThroughTable(*lut, patch.codes) : patch.codes;
        // An exact instrument returns the value itself.
        result->xyz.push_back(reader.ReadXyz(KROPanelChoiceXyz(panel, shown)));
    }
    result->title = "kro simulate: the " + chartLabel + " chart on the virtual panel " +
                    panelName + (lut != nullptr ? ", through a table" : ", uncorrected") +
                    (!noiseLabel.empty() ? ", read with noise " + noiseLabel +
                                               " (percent, cd/m2), seed " +
                                               std::to_string(instrument.seed)
                                         : std::string());
}
