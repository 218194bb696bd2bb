// A measurement set from a plain file or from a measured chart.
#include "inputs/kro_luminance.h"
#include "inputs/kro_measurement_file.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/kro_layout.h"
#include "inputs/kro_luminance.h"
#include "inputs/kro_problems.h"
#include "inputs/kro_real_colours.h"
#include "inputs/kro_standard_input.h"
#include "inputs/kro_sets.h"
#include "io/kro_validate.h"

namespace {

std::string KROCodesText(const KroCodeStruct& c) {
    return std::to_string(c.c0) + ", " + std::to_string(c.c1) + ", " + std::to_string(c.c2);
}

// "<path>: line N" (or "<path>: data set S") of a patch, for the texts that
// name a second place.
std::string KROPatchPlace(const std::string& path, const KroMeasuredPatchStruct& patch) {
    std::string place = KROInputErrorText(KROMeasuredPatchError(path, patch, ""));
    place.resize(place.size() - 2);  // without its ": "
    return place;
}

// A patch of a chart as messages name it: its SAMPLE_ID (when the file
// gives one) and codes.
std::string KROPatchOwnText(const KroMeasuredPatchStruct& patch) {
    return (patch.sampleId.empty() ? std::string()
                                   : "SAMPLE_ID " + KROEscapedText(patch.sampleId) + ", ") +
           "codes " + KROCodesText(patch.codes);
}

// Patch p of the measurement chart as the chart kro patches writes names
// it: its SAMPLE_ID (p + 1) and codes.
std::string KROChartPatchText(int32_t p) {
    return "the measurement chart's SAMPLE_ID " + std::to_string(p + 1) + " (codes " +
           KROCodesText(KROPatchShownCodes(p)) + ")";
}

// The plain file of 104 lines x,y,Y, its Y multiplied by L / 100 when a
// white luminance is given.
bool KROReadPlainMeasurement(const std::string& path, const KroLuminanceOptionsStruct& options,
                             KroMeasureStruct* measure, KroInputErrorStruct* error) {
    KroValidationStruct validation;
    if (!options.hasWhiteLuminance) {
        if (KROInputReadMeasure(path, measure, error)) {
            return true;
        }
        // Read whole, but refused for a white too dark to be a reading in
        // cd/m2: say what unit is meant.
        auto whole = std::make_unique<KroMeasureStruct>();
        KroInputErrorStruct unused;
        if (KROInputReadXyy(path, whole->patch, kKroPatchCount, &unused) &&
            !KROValidateMeasureSet(whole.get(), &validation) &&
            validation.rule == kKroRuleWhiteTooDark) {
            error->text += kKroUnitHint;
        }
        return false;
    }
    if (!KROInputReadSetRecords(path, measure->patch, kKroPatchCount, "measure", error)) {
        return false;
    }
    KROApplyWhiteLuminance(options.whiteLuminance, measure->patch, kKroPatchCount);
    if (!KROValidateMeasureSet(measure, &validation)) {
        *error = KROMeasureProblem(path, *measure, validation);
        return false;
    }
    return true;
}

// The row of `patches` that measured each patch of the measurement chart
// (by its shown codes, at `bits` bits their nearest codes of that depth;
// rows of other codes ignored). False with `error` when a patch is measured
// twice or not at all.
bool KROPatchRows(const std::string& path, const std::vector<KroMeasuredPatchStruct>& patches,
                  int32_t bits, std::vector<int32_t>* rowOf, KroInputErrorStruct* error) {
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> patchOf;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroCodeStruct c = KROPatchShownCodes(p);
        patchOf[std::make_tuple(KROShownAtDepth(c.c0, bits), KROShownAtDepth(c.c1, bits),
                                KROShownAtDepth(c.c2, bits))] = p;
    }
    rowOf->assign(kKroPatchCount, -1);
    for (size_t r = 0; r < patches.size(); ++r) {
        const KroCodeStruct& c = patches[r].codes;
        const auto it = patchOf.find(std::make_tuple(c.c0, c.c1, c.c2));
        if (it == patchOf.end()) {
            continue;  // not a patch of the measurement chart
        }
        const int32_t p = it->second;
        if ((*rowOf)[p] >= 0) {
            const std::string first = KROPatchPlace(path, patches[static_cast<size_t>((*rowOf)[p])]);
            *error = KROMeasuredPatchError(path, patches[r],
                                           KROPatchOwnText(patches[r]) + ": " +
                                               KROChartPatchText(p) +
                                               " measured a second time (first at " + first +
                                               "); keep one measurement of each patch");
            return false;
        }
        (*rowOf)[p] = static_cast<int32_t>(r);
    }
    std::vector<int32_t> missing;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        if ((*rowOf)[p] < 0) {
            missing.push_back(p);
        }
    }
    if (!missing.empty()) {
        const int32_t p = missing.front();
        *error = KROInputError(path, 0, 0,
                               KROChartPatchText(p) + " is not measured" +
                                   (missing.size() > 1
                                        ? ", nor " + std::to_string(missing.size() - 1) +
                                              " other patch(es) of the measurement chart"
                                        : std::string()) +
                                   " (kro patches lists the 104)");
        return false;
    }
    return true;
}

}  // namespace

bool KROReadMeasurementFile(const std::string& path, const KroLuminanceOptionsStruct& options,
                            KroMeasureStruct* measure, KroInputErrorStruct* error,
                            KroRepeatSummaryStruct* repeats) {
    KroRepeatSummaryStruct unused;
    if (repeats == nullptr) {
        repeats = &unused;
    }
    *repeats = KroRepeatSummaryStruct();
    if (KROMeasuredFileKind(path) == kKroMeasuredPlain) {
        if (!KROReadPlainMeasurement(path, options, measure, error)) {
            return false;
        }
        // A white of exactly 100 is how normalised values read; a dim
        // white is taken, so say what was assumed.
        if (!options.hasWhiteLuminance && measure->patch[kKroPatchWhite].c2 == 100.0) {
            repeats->unitNote = KROEscapedText(KROInputShownName(path)) +
                                ": white Y is exactly 100, taken as 100 cd/m2; for values "
                                "normalised to white Y = 100 give --white-luminance CDM2";
        }
        return true;
    }
    std::vector<KroMeasuredPatchStruct> patches;
    KroLuminanceOptionsStruct absolute = options;
    absolute.needAbsolute = true;
    bool scaled = false;
    std::vector<int32_t> rowOf;
    if (!KROReadMeasuredChart(path, absolute, &patches, error, &scaled)) {
        return false;
    }
    if (!KROSnapToRealColours(path, &patches, &repeats->edgeNote, error)) {
        return false;
    }
    KROAverageRepeats(&patches, repeats);
    if (!KROPatchRows(path, patches, options.bits, &rowOf, error)) {
        return false;
    }
    if (options.bits < 12) {
        // How far the depth moved the patches off their 12-bit codes.
        int32_t moved = 0;
        int32_t largest = 0;
        int32_t widest = 0;
        for (int32_t p = 0; p < kKroPatchCount; ++p) {
            const KroCodeStruct c = KROPatchShownCodes(p);
            const int32_t codes[3] = {c.c0, c.c1, c.c2};
            int32_t off = 0;
            for (int32_t code : codes) {
                const int32_t d = KROShownAtDepth(code, options.bits) - code;
                off = std::max(off, d < 0 ? -d : d);
            }
            moved += off > 0 ? 1 : 0;
            if (off > largest) {
                largest = off;
                widest = p;
            }
        }
        repeats->depthNote = KROEscapedText(KROInputShownName(path)) + ": read at " +
                             std::to_string(options.bits) + " bits: " + std::to_string(moved) +
                             " of the 104 patches shown off their 12-bit codes, by up to " +
                             std::to_string(largest) + " code(s) of 4095 (" +
                             KROChartPatchText(widest) + ")";
    }
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        measure->patch[p] = patches[static_cast<size_t>(rowOf[p])].xyy;
    }
    KroValidationStruct validation;
    if (!KROValidateMeasureSet(measure, &validation)) {
        // The problem on the patch's own line in the chart.
        const int32_t p = validation.index;
        if (p >= 0 && p < kKroPatchCount) {
            // The patch as the file names it, and any other patch it is
            // compared with: SAMPLE_ID, codes and line.
            const auto name = [&patches, &rowOf](int32_t q) {
                const KroMeasuredPatchStruct& other = patches[static_cast<size_t>(rowOf[q])];
                return KROPatchOwnText(other) + " (" +
                       (other.line > 0 ? "line " + std::to_string(other.line)
                                       : "data set " + std::to_string(other.set + 1)) +
                       ")";
            };
            const KroMeasuredPatchStruct& row = patches[static_cast<size_t>(rowOf[p])];
            *error = KROMeasuredPatchError(
                path, row, KROPatchOwnText(row) + ": " +
                               KROMeasureRuleProblem(*measure, validation, name));
        } else {
            *error = KROInputError(path, 0, 0, KROMeasureProblem(path, *measure, validation).text);
        }
        if (validation.rule == kKroRuleWhiteTooDark && !scaled) {
            error->text += kKroUnitHint;
        }
        return false;
    }
    return true;
}
