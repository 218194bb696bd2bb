// The patch charts.
#include "ops/kro_op_patches.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/kro_layout.h"
#include "inputs/kro_measured_chart.h"
#include "interchange/kro_chart_names.h"
#include "refine/kro_refine_chart.h"

namespace {

// The title of a chart's .ti1 file.
std::string KROChartTitle(int32_t kind, int32_t bits, size_t patches) {
    if (kind == kKroChartMeasure) {
        return "kro measurement chart: the 104 patches in patch order";
    }
    if (kind == kKroChartRefine) {
        // `patches` counts the whole chart, repeated readings included, so they are subtracted to
        // leave the table nodes.
        return "kro refinement chart: " + std::to_string(patches - kKroRefineChartRepeats) +
               " table nodes and " + std::to_string(kKroRefineChartRepeats) +
               " repeated readings";
    }
    return bits < 12 ? "kro verification chart: 101 table nodes and white at the start, middle "
                       "and end, at the nearest codes of " +
                           std::to_string(bits) + " bits"
                     : "kro verification chart: 101 table nodes and white at the start, middle "
                       "and end";
}

}  // namespace

// Any kind other than verify or refine gives the measurement chart. The refinement rows are split
// into two parallel lists, where entry i of `repeated` belongs to entry i of `rows`.
std::vector<KroChartPatchStruct> KROOpChart(int32_t kind) {
    if (kind == kKroChartVerify) {
        return KROVerifyChart();
    }
    if (kind == kKroChartRefine) {
        std::vector<int32_t> rows;
        std::vector<bool> repeated;
        for (const KroRefineChartRowStruct& row : KRORefineChartRows()) {
            rows.push_back(row.node);
            repeated.push_back(row.repeat);
        }
        return KRORefineChart(rows, repeated);
    }
    return KROMeasureChart();
}

// The verification chart passes with any depth and with or without a table. The refinement chart
// may go through a table but needs 12 bits, and the measurement chart takes neither option.
bool KROOpPatchesOptions(int32_t kind, int32_t bits, bool throughTable, KroOpResultStruct* result) {
    if (bits < 12 && kind == kKroChartMeasure) {
        return result->Fail(kKroOpFailedValue,
                            "--bits: the measurement chart's codes are fixed; show them at the "
                            "depth's nearest codes and give --bits to the command that reads "
                            "the measurements");
    }
    if (bits < 12 && kind == kKroChartRefine) {
        return result->Fail(kKroOpFailedValue,
                            "--bits: the refinement reads table nodes only; show the refinement "
                            "chart at 12 bits");
    }
    if (throughTable && kind == kKroChartMeasure) {
        return result->Fail(kKroOpFailedValue,
                            "--lut: the measurement chart is shown without a table; --lut is "
                            "for the verify and refine charts");
    }
    return true;
}

bool KROOpPatches(int32_t kind, int32_t bits, const KroLutStruct* lut, bool ti1,
                  KroPatchesResultStruct* result) {
    // Checked before anything is made, so a refused combination leaves the chart and text in
    // `result` untouched. It also keeps the measurement chart out of the table lookup below.
    if (!KROOpPatchesOptions(kind, bits, lut != nullptr, &result->op)) {
        return false;
    }
    result->chart = KROOpChart(kind);
    // A chart shown through a table carries the table's fingerprint, which
    // the refinement checks a measured chart against.
    std::vector<std::pair<std::string, std::string>> keywords;
    if (lut != nullptr) {
        keywords.emplace_back(kKroTableFingerprintKeyword, KRORefineTableFingerprint(*lut));
        for (KroChartPatchStruct& patch : result->chart) {
            patch.hasNode = true;
            // The input codes are saved before the next line overwrites them with the table's
            // output. The patch then carries both the node it stands for and the codes to show.
            patch.node = patch.codes;
            patch.codes = lut->node[KRONodeOfCodes(patch.codes)];
        }
    }
    // Rounding to the depth comes after the table lookup, since the lookup finds a node from its
    // exact codes and rounded codes might no longer name one. Only the shown codes are rounded;
    // patch.node keeps the node's own codes.
    for (KroChartPatchStruct& patch : result->chart) {
        patch.codes = KroCodeStruct{KROShownAtDepth(patch.codes.c0, bits),
                                    KROShownAtDepth(patch.codes.c1, bits),
                                    KROShownAtDepth(patch.codes.c2, bits)};
    }
    // The title and keywords go only into the .ti1 text. The CSV text is made from the patches
    // alone, so it is not given the table's fingerprint.
    result->text = ti1 ? KROChartTi1Text(result->chart,
                                         KROChartTitle(kind, bits, result->chart.size()), keywords)
                       : KROChartCsvText(result->chart);
    return true;
}
