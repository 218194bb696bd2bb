// The closed refinement loop on a virtual panel.
#include "refine/kro_refine_loop.h"

#include <cmath>
#include <memory>
#include <string>

#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "panel/kro_ideal_display.h"
#include "report/kro_report.h"

// Simulates the calibration of a virtual panel. The panel's patches are read once and yield a
// first table; each pass then reads the chart nodes through the current table and hands those
// readings, with the same patch readings, to KRORefineTable, whose output replaces the table.
// Simulated reading errors come from one generator shared by patches and chart, so the order of
// the draws decides every value. The figures use the panel's output without those errors, so they
// judge the table itself.
KroLoopFiguresStruct KROLoopFiguresOf(const KroVirtualPanelStruct& panel,
                                      const KroGoldenStruct* golden, const KroLutStruct* lut) {
    auto shown = std::make_unique<KroNodeSetStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        shown->node[i] = KROVirtualPanelXyy(panel, lut->node[i]);
    }
    KroVerifyFigures verify;
    KROVerifyFiguresOf(golden, shown.get(), &verify);
    double gray = 0.0;
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        // In a grid of 17 nodes per axis, one step on all three axes moves the index by 289 + 17 +
        // 1 = 307, so k walks from node 0 (black) to node 4912 (white).
        gray += verify.nodeDelta[static_cast<size_t>(k * kKroGrayStride)];
    }
    return {verify.stats.mean, gray / kKroAxisNodes, verify.whiteDelta, verify.stats.max,
            verify.maxNode};
}

// Keeps the order and any repeats of `chart`. Its nodes index the table unchecked, so each must be
// a valid node.
std::vector<KroRefineMeasuredStruct> KROLoopMeasureChart(const KroVirtualPanelStruct& panel,
                                                         const KroLutStruct* lut,
                                                         const std::vector<int32_t>& chart) {
    std::vector<KroRefineMeasuredStruct> measured;
    for (int32_t node : chart) {
        measured.push_back({node, KROVirtualPanelXyz(panel, lut->node[node])});
    }
    return measured;
}

namespace {

// Normally distributed reading errors from a fixed seed (xorshift64 and the
// Box-Muller transform).
class KroReadingNoise {
public:
    explicit KroReadingNoise(double spread) : spread_(spread) {}

    // The error is a factor: a spread of 0.01 and a draw of 1.5 scale a component by 1.015, and a
    // zero component stays zero.
    void Apply(KroTripleStruct* xyz) {
        xyz->c0 *= 1.0 + spread_ * Normal();
        xyz->c1 *= 1.0 + spread_ * Normal();
        xyz->c2 *= 1.0 + spread_ * Normal();
    }

private:
    double Uniform() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        // The top 53 bits over 2^53; the added half keeps the result above 0, so the logarithm in
        // Normal() stays finite.
        return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
    }
    double Normal() {
        const double u = Uniform();
        const double v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

    double spread_;
    // Must not be 0: the shifts and xors would then yield 0 forever.
    uint64_t state_ = 88172645463325252ull;
};

}  // namespace

bool KRORunRefineLoop(const KroVirtualPanelStruct& panel, int32_t passes,
                      const KroRefineParamStruct& params, KroLoopResultStruct* result,
                      double readingNoise) {
    *result = KroLoopResultStruct();
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KroReadingNoise noise(readingNoise);
    KROIdealGoldenSet(golden.get());
    KROVirtualPanelMeasure(panel, measure.get());
    if (readingNoise > 0.0) {
        for (KroTripleStruct& patch : measure->patch) {
            KroTripleStruct xyz;
            // The errors are defined per X, Y and Z, so the xyY patch is converted, disturbed and
            // converted back.
            KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, patch.c0, patch.c1, patch.c2);
            noise.Apply(&xyz);
            KROXyzToXyy(&patch, xyz.c0, xyz.c1, xyz.c2);
        }
    }
    KROFillIdentityTable(lut.get());
    const KroGenerationParamStruct generation = {params.targetWhite.x, params.targetWhite.y, 1};
    if (KROGenerateCorrection(golden.get(), measure.get(), &generation, lut.get(), nullptr) != 1) {
        return false;
    }
    result->figures.push_back(KROLoopFiguresOf(panel, golden.get(), lut.get()));
    const std::vector<int32_t> chart = KRORefineChartNodes();
    for (int32_t pass = 0; pass < passes; ++pass) {
        auto measured = KROLoopMeasureChart(panel, lut.get(), chart);
        if (readingNoise > 0.0) {
            for (KroRefineMeasuredStruct& m : measured) {
                noise.Apply(&m.xyz);
            }
        }
        // A separate output table, because the current one is still being read as input.
        auto refined = std::make_unique<KroLutStruct>();
        KroRefineSummaryStruct summary;
        std::string message;
        if (!KRORefineTable(golden.get(), measure.get(), lut.get(), measured, params,
                            refined.get(), &summary, &message)) {
            return false;
        }
        // Replaced before the figures are taken, so they describe the new table, which the next
        // pass also measures through.
        lut = std::move(refined);
        result->summaries.push_back(summary);
        result->figures.push_back(KROLoopFiguresOf(panel, golden.get(), lut.get()));
    }
    return true;
}
