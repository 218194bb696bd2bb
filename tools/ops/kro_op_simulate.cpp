// A built-in panel shown a table or a chart.
#include "ops/kro_op_simulate.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/kro_colour.h"
#include "interchange/kro_chart_names.h"
#include "ops/kro_op_patches.h"

// Shows a virtual panel either a whole table or the rows of a chart and records what a simulated
// instrument reads. Both forms work in the same order: the panel's colour for the codes, the
// bench's factor for that place in the run, then the instrument, so the noise falls on the
// disturbed light. One reader serves a whole run, one read per node or row. In the node form the
// factor goes into `xyy` only; `xyz` keeps the panel's undisturbed colour. The chart of a kind is
// handed on to the form that takes any rows.
void KROOpSimulateNodes(const KroPanelChoiceStruct& panel, const KroLutStruct& lut,
                        const KroInstrumentStruct& instrument,
                        KroSimulateNodesResultStruct* result,
                        const KroBenchDisturbanceStruct& bench) {
    result->xyz = std::make_unique<KroNodeSetStruct>();
    result->xyy = std::make_unique<KroNodeSetStruct>();
    KroInstrumentReader reader(instrument);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        result->xyz->node[i] = KROPanelChoiceXyz(panel, lut.node[i]);
        // An exact instrument returns the colour itself: the xyY the panel
        // model gives, not one converted back from XYZ.
        KroTripleStruct shown = KROPanelChoiceXyy(panel, lut.node[i]);
        const double factor = KROBenchFactor(bench, 0, i, kKroNodeCount);
        if (factor != 1.0) {
            // In xyY only Y carries the luminance, so scaling it alone leaves the chromaticity as
            // it was: a factor of 0.98 takes Y 100 to 98.
            shown.c2 = shown.c2 * factor;
        }
        result->xyy->node[i] = reader.ReadXyy(shown);
    }
}

void KROOpSimulateChart(int32_t kind, const KroPanelChoiceStruct& panel,
                        const std::string& panelName, const KroLutStruct* lut,
                        const KroInstrumentStruct& instrument, const std::string& noiseLabel,
                        KroSimulateChartResultStruct* result,
                        const KroBenchDisturbanceStruct& bench) {
    // Passes the chart's name on as the label in the title.
    KROOpSimulateChartRows(KROOpChart(kind), KROChartName(kind), panel, panelName, lut,
                           instrument, noiseLabel, result, bench);
}

void KROOpSimulateChartRows(std::vector<KroChartPatchStruct> chart, const std::string& chartLabel,
                            const KroPanelChoiceStruct& panel, const std::string& panelName,
                            const KroLutStruct* lut, const KroInstrumentStruct& instrument,
                            const std::string& noiseLabel, KroSimulateChartResultStruct* result,
                            const KroBenchDisturbanceStruct& bench) {
    result->chart = std::move(chart);
    // Needed for more than tidiness: the size of this list is the row number given to the bench
    // below, so it must start at 0.
    result->xyz.clear();
    KroInstrumentReader reader(instrument);
    const int32_t rows = static_cast<int32_t>(result->chart.size());
    for (const KroChartPatchStruct& patch : result->chart) {
        // Only the codes shown go through the table; result->chart keeps the chart's own codes,
        // row for row with `xyz`.
        const KroCodeStruct shown =
            lut != nullptr ? KROChartCodesThroughTable(*lut, patch.codes) : patch.codes;
        KroTripleStruct v = KROPanelChoiceXyz(panel, shown);
        const double factor =
            KROBenchFactor(bench, 0, static_cast<int32_t>(result->xyz.size()), rows);
        if (factor != 1.0) {
            // All three values are scaled alike, which changes the luminance and keeps the
            // chromaticity, as scaling Y does in the node form.
            v = KroTripleStruct{v.c0 * factor, v.c1 * factor, v.c2 * factor};
        }
        // An exact instrument returns the value itself.
        result->xyz.push_back(reader.ReadXyz(v));
    }
    // The noise and the seed are named only when the label is not empty; the label decides this,
    // not the instrument's settings.
    result->title = "kro simulate: the " + chartLabel + " chart on the virtual panel " +
                    panelName + (lut != nullptr ? ", through a table" : ", uncorrected") +
                    (!noiseLabel.empty() ? ", read with noise " + noiseLabel +
                                               " (percent, cd/m2), seed " +
                                               std::to_string(instrument.seed)
                                         : std::string());
}
