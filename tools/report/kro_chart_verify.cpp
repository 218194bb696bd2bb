// The checked patches of a measured chart.
#include "report/kro_chart_verify.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/kro_layout.h"

// Turns a measured chart into figure patches for verification, refusing it at the first unusable
// colour. The patches are collected in a local list, which replaces the caller's once the white
// has been found and checked, so a refusal leaves the output alone.
bool KROChartVerifyPatchesOf(const std::vector<KroMeasuredPatchStruct>& measured,
                             const std::string& path, std::vector<KroFigurePatchStruct>* patches,
                             KroInputErrorStruct* error) {
    std::vector<KroFigurePatchStruct> chart;
    int32_t white = -1;
    for (const KroMeasuredPatchStruct& p : measured) {
        const KroTripleStruct& v = p.xyy;
        if (!std::isfinite(v.c0) || !std::isfinite(v.c1) || !std::isfinite(v.c2) || v.c2 < 0.0) {
            *error = KROMeasuredPatchError(path, p,
                                           "the measured colour must be finite, its Y not negative");
            return false;
        }
        // The first white in the list wins; later ones are kept as ordinary patches.
        if (white < 0 && KROSameCodes(p.codes, {kKroCodeMax, kKroCodeMax, kKroCodeMax})) {
            white = static_cast<int32_t>(chart.size());
        }
        // One entry per measured patch, so an index into `chart` also fits `measured`. The NaN
        // marks a difference not yet computed.
        chart.push_back({p.codes, KRONodeOfCodes(p.codes), {0.0, 0.0, 0.0}, v, std::nan("")});
    }
    if (white < 0) {
        *error = KROInputError(path, 0, 0,
                               "no white patch (codes 4095, 4095, 4095): the luminances are scaled "
                               "to the measured white");
        return false;
    }
    if (!(measured[static_cast<size_t>(white)].xyy.c2 > 0.0)) {
        *error = KROMeasuredPatchError(path, measured[static_cast<size_t>(white)],
                                       "the white patch's Y is not above 0");
        return false;
    }
    *patches = std::move(chart);
    return true;
}
