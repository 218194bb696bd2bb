// The closed refinement loop on a virtual panel.
#include "panel/kro_refine_loop.h"

#include <cmath>
#include <memory>
#include <string>

#include "colour/kro_figures.h"
#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "panel/kro_ideal_display.h"
#include "refine/kro_refine_chart.h"

// Runs measure, generate and refine as a closed loop on a simulated panel and scores each table it
// makes. Panel values are computed exactly, scaled by the bench's disturbance and only then passed
// through the reader, whose generator state makes the order of readings part of the result. Each
// pass shows the chart through the current table, refines that table from the readings, and
// archives the pair for later passes. Scoring bypasses the reader, so the figures carry no reading
// noise of their own.
KroSummaryStruct KROLoopFiguresOf(const KroVirtualPanelStruct& panel, const KroGoldenStruct* golden,
                                  const KroLutStruct* lut) {
    std::vector<KroFigurePatchStruct> nodes(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        nodes[i] = {KRONodeCodes(i), i, {0.0, 0.0, 0.0}, KROVirtualPanelXyy(panel, lut->node[i]),
                    std::nan("")};
    }
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    const double shownWhiteY = nodes[kKroWhiteNode].shownXyy.c2;
    // Targets can be set only after every node has been shown, since their luminance scales with
    // the white this table produces; the zeros stored above are placeholders.
    KROSetGoldenTargets(golden, shownWhiteY, &nodes);
    return KROFiguresOf(&nodes, KROXyzOfXyy({goldenWhite.c0, goldenWhite.c1, shownWhiteY}));
}

std::vector<KroRefineMeasuredStruct> KROLoopMeasureChart(const KroVirtualPanelStruct& panel,
                                                         const KroLutStruct* lut,
                                                         const std::vector<int32_t>& chart) {
    std::vector<KroRefineMeasuredStruct> measured;
    for (int32_t node : chart) {
        measured.push_back({node, KROVirtualPanelXyz(panel, lut->node[node])});
    }
    return measured;
}

std::vector<KroRefineMeasuredStruct> KROLoopReadChart(const KroVirtualPanelStruct& panel,
                                                      const KroLutStruct* lut,
                                                      const std::vector<int32_t>& chart,
                                                      KroInstrumentReader* reader) {
    std::vector<KroRefineMeasuredStruct> measured = KROLoopMeasureChart(panel, lut, chart);
    // Reads in place and in chart order. With a noisy instrument each call advances the generator,
    // so reordering the entries would change the noise each one gets.
    for (KroRefineMeasuredStruct& m : measured) {
        m.xyz = reader->ReadXyz(m.xyz);
    }
    return measured;
}

void KROLoopReadMeasureSet(const KroVirtualPanelStruct& panel, KroInstrumentReader* reader,
                           KroMeasureStruct* measure) {
    KROVirtualPanelMeasure(panel, measure);
    for (KroTripleStruct& patch : measure->patch) {
        patch = reader->ReadXyy(patch);
    }
}

bool KRORunRefineLoop(const KroVirtualPanelStruct& panel, int32_t passes,
                      const KroRefineParamStruct& params, const KroInstrumentStruct& instrument,
                      KroLoopResultStruct* result) {
    // Leaves the options' golden pointer at its null default, which selects the ideal set.
    return KRORunRefineLoopOn(panel, passes, params, instrument, {kKroBenchStill, false}, result);
}

bool KRORunRefineLoopOn(const KroVirtualPanelStruct& panel, int32_t passes,
                        const KroRefineParamStruct& params, const KroInstrumentStruct& instrument,
                        const KroLoopOptionsStruct& options, KroLoopResultStruct* result) {
    *result = KroLoopResultStruct();
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KroInstrumentReader reader(instrument);
    if (options.golden != nullptr) {
        *golden = *options.golden;
    } else {
        KROIdealGoldenSet(golden.get());
    }
    KROVirtualPanelMeasure(panel, measure.get());
    // Same steps as KROLoopReadMeasureSet, with the bench factor slipped in between the exact
    // value and the reader.
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        KroTripleStruct& patch = measure->patch[p];
        const double factor = KROBenchFactor(options.bench, 0, p, kKroPatchCount);
        if (factor != 1.0) {
            // In xyY, scaling Y alone scales X, Y and Z together, so the chromaticity stays put.
            patch.c2 = patch.c2 * factor;
        }
        patch = reader.ReadXyy(patch);
        result->taken.push_back({KROPatchShownCodes(p), KROXyzOfXyy(patch)});
    }
    KROFillIdentityTable(lut.get());
    const KroGenerationParamStruct generation = {params.targetWhite.x, params.targetWhite.y, 1};
    if (KROGenerateCorrection(golden.get(), measure.get(), &generation, lut.get(), nullptr) != 1) {
        result->message = "the generation refused the measurement set";
        return false;
    }
    int32_t readings = kKroPatchCount;
    result->figures.push_back(KROLoopFiguresOf(panel, golden.get(), lut.get()));
    result->readings.push_back(readings);
    // Takes no readings, so the passes below see the same noise with or without it. The output
    // goes to a table of its own, and a refusal is recorded without failing the loop.
    if (options.onePass) {
        auto onePass = std::make_unique<KroLutStruct>();
        result->onePassRan =
            KRORefineTable(golden.get(), measure.get(), lut.get(), {}, {}, params, onePass.get(),
                           &result->onePassSummary, &result->onePassMessage);
        if (result->onePassRan) {
            result->onePass = KROLoopFiguresOf(panel, golden.get(), onePass.get());
        }
    }
    // Rows and chart nodes are used as parallel lists: entry i of one must describe entry i of the
    // other.
    const std::vector<KroRefineChartRowStruct> rows = KRORefineChartRows();
    const std::vector<int32_t> chart = KRORefineChartRowNodes();
    const int32_t count = static_cast<int32_t>(chart.size());
    std::vector<KroRefineChartStruct> earlier;
    for (int32_t pass = 0; pass < passes; ++pass) {
        std::vector<KroRefineMeasuredStruct> measured = KROLoopMeasureChart(panel, lut.get(), chart);
        bool outlierPlaced = false;
        for (int32_t i = 0; i < count; ++i) {
            KroRefineMeasuredStruct& m = measured[static_cast<size_t>(i)];
            // Chart 0 was the 104 patches, so pass 0 reads chart 1.
            double factor = KROBenchFactor(options.bench, pass + 1, i, count);
            if (options.bench.outlier != 0.0 && !outlierPlaced && rows[static_cast<size_t>(i)].repeat &&
                m.node == kKroWhiteNode) {
                // Multiplies with the chart's own factor: with warming 0.025 and outlier 0.05,
                // chart 2 gives 1.05 * 1.05 = 1.1025 on that one white reading.
                factor = factor * (1.0 + options.bench.outlier);
                outlierPlaced = true;
            }
            if (factor != 1.0) {
                m.xyz = KroTripleStruct{m.xyz.c0 * factor, m.xyz.c1 * factor, m.xyz.c2 * factor};
            }
            m.xyz = reader.ReadXyz(m.xyz);
            result->taken.push_back({lut->node[m.node], m.xyz});
        }
        readings += count;
        auto refined = std::make_unique<KroLutStruct>();
        KroRefineSummaryStruct summary;
        // The current chart is passed separately from the earlier ones. On failure its readings
        // are already in result->taken, but figures, readings and summaries still end at the
        // previous table.
        if (!KRORefineTable(golden.get(), measure.get(), lut.get(), measured, earlier, params,
                            refined.get(), &summary, &result->message)) {
            return false;
        }
        // Must come before the swap below: the readings belong to the table they were shown
        // through, and the copy keeps that table once lut is replaced.
        earlier.push_back(KroRefineChartStruct{*lut, std::move(measured)});
        lut = std::move(refined);
        result->summaries.push_back(summary);
        result->figures.push_back(KROLoopFiguresOf(panel, golden.get(), lut.get()));
        result->readings.push_back(readings);
    }
    return true;
}
