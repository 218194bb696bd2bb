// The strict readers of tables and sets, with the tool's texts and hints.
#include "inputs/kro_sets.h"

#include <cmath>
#include <cstdio>

#include "colour/kro_icc.h"
#include "inputs/kro_problems.h"
#include "io/kro_csv.h"
#include "io/kro_validate.h"

// Reads straight into `lut`, then checks the count before the codes, so the range loop only sees
// entries that were read.
bool KROInputReadLut(const std::string& path, KroLutStruct* lut, KroInputErrorStruct* error) {
    KroFileErrorStruct fileError;
    int32_t count = 0;
    // The capacity passed is the exact size of a table, so one record more comes back as
    // kKroFileTooManyRecords and gets its own text.
    if (!KROReadTableFile(path.c_str(), lut->node, kKroNodeCount, &count, &fileError)) {
        if (fileError.kind == kKroFileTooManyRecords) {
            *error = KROInputError(path, fileError.line, 0, "more than 4913 records; a table has 4913");
        } else {
            *error = KROInputErrorOfFile(path, fileError);
            // A file recognised as another kind gets an error without a line, since a complaint
            // about one line would mislead; otherwise a hint on the line is added to the reader's
            // error.
            const std::string kind = KROKindHint(path, "lut");
            if (kind.empty()) {
                error->text += KROLineHint(path, fileError, false);
            } else {
                *error = KROInputError(path, 0, 0, kind);
            }
        }
        return false;
    }
    // The line named is the first one missing: after 4000 records it is 4001.
    if (count < kKroNodeCount) {
        *error = KROInputError(path, count + 1, 0,
                               "ends after " + KRORecordCountText(count) + "; a table has 4913");
        return false;
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& e = lut->node[i];
        const int32_t codes[3] = {e.c0, e.c1, e.c2};
        for (int32_t j = 0; j < 3; ++j) {
            if (!KROCodeInRange(codes[j])) {
                *error = KROInputError(path, i + 1, j + 1,
                                       "code " + std::to_string(codes[j]) + " of channel " +
                                           std::to_string(j) + " outside 0..4095");
                return false;
            }
        }
    }
    return true;
}

// `values` must have room for `count` records, because the reader fills it directly. Too many and
// too few records are told apart by different routes: the first fails in the reader, the second
// shows in `stored`.
bool KROInputReadXyy(const std::string& path, KroTripleStruct* values, int32_t count,
                     KroInputErrorStruct* error) {
    KroFileErrorStruct fileError;
    int32_t stored = 0;
    if (!KROReadXyyFile(path.c_str(), values, count, &stored, &fileError)) {
        if (fileError.kind == kKroFileTooManyRecords) {
            *error = KROInputError(path, fileError.line, 0,
                                   "more than " + KRORecordCountText(count) + "; the file holds " +
                                       std::to_string(count));
        } else {
            *error = KROInputErrorOfFile(path, fileError);
            error->text += KROLineHint(path, fileError, true);
        }
        return false;
    }
    if (stored < count) {
        *error = KROInputError(path, stored + 1, 0,
                               "ends after " + KRORecordCountText(stored) + "; the file holds " +
                                   std::to_string(count));
        return false;
    }
    return true;
}

// The kind of file is looked into only after the strict reading has failed, so a good file never
// pays for the hints.
bool KROInputReadSetRecords(const std::string& path, KroTripleStruct* values, int32_t count,
                            const char* role, KroInputErrorStruct* error) {
    if (KROInputReadXyy(path, values, count, error)) {
        return true;
    }
    const std::string kind = KROKindHint(path, role);
    if (kind.empty()) {
        // The hint is given the other set's size: a reader wanting kKroNodeCount records asks
        // about kKroPatchCount, and the reverse.
        error->text += KROSwappedHint(path, count == kKroNodeCount ? kKroPatchCount : kKroNodeCount);
    } else {
        *error = KROInputError(path, 0, 0, kind);
    }
    return false;
}

// Works in three stages, each relying on the one before: the records, the engine's own rules, then
// a limit on brightness that is checked here. `golden` is filled from the first stage on, even if
// a later one refuses it.
bool KROInputReadGolden(const std::string& path, KroGoldenStruct* golden,
                        KroInputErrorStruct* error) {
    if (!KROInputReadSetRecords(path, golden->node, kKroNodeCount, "golden", error)) {
        return false;
    }
    KroValidationStruct validation;
    if (!KROValidateGoldenSet(golden, &validation)) {
        *error = KROGoldenProblem(path, *golden, validation);
        // Chromaticities out of range are what XYZ values in an xyY file would look like, so the
        // hint is tried for this rule alone.
        if (validation.rule == kKroRuleGoldenChromaOutside) {
            error->text += KROXyzHint(golden->node, kKroNodeCount);
        }
        return false;
    }
    // A display shows nothing brighter than its white.
    const double whiteY = golden->node[kKroWhiteNode].c2;
    // The limit is relative to the white: with a white Y of 200 it is 200 * (1 +
    // kKroGoldenYTolerance), and a Y exactly on it passes. The first node above it is reported, at
    // field 3, its Y.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (golden->node[i].c2 > whiteY + kKroGoldenYTolerance * whiteY) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Y %.6g is above the white's Y %.6g (line %d) by more than %g %%: "
                          "not a display's golden set",
                          golden->node[i].c2, whiteY, kKroWhiteNode + 1,
                          100.0 * kKroGoldenYTolerance);
            *error = KROInputError(path, i + 1, 3, "field 3: " + std::string(text));
            return false;
        }
    }
    return true;
}

// Follows the golden reader's first two stages; there is no brightness limit against a white here.
bool KROInputReadMeasure(const std::string& path, KroMeasureStruct* measure,
                         KroInputErrorStruct* error) {
    if (!KROInputReadSetRecords(path, measure->patch, kKroPatchCount, "measure", error)) {
        return false;
    }
    KroValidationStruct validation;
    if (!KROValidateMeasureSet(measure, &validation)) {
        *error = KROMeasureProblem(path, *measure, validation);
        if (validation.rule == kKroRuleMeasureChromaOutside) {
            error->text += KROXyzHint(measure->patch, kKroPatchCount);
        }
        return false;
    }
    return true;
}

// Calls KROInputReadXyy directly, so its errors carry no hint of a swapped set or of another kind
// of file.
bool KROInputReadNodeSet(const std::string& path, KroNodeSetStruct* set,
                         KroInputErrorStruct* error) {
    if (!KROInputReadXyy(path, set->node, kKroNodeCount, error)) {
        return false;
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& v = set->node[i];
        // The finite tests come first because a NaN Y would pass `v.c2 < 0.0`. A Y of exactly 0 is
        // accepted, as a black node may measure so.
        if (!std::isfinite(v.c0) || !std::isfinite(v.c1) || !std::isfinite(v.c2) || v.c2 < 0.0) {
            *error = KROInputError(path, i + 1, 0,
                                   "node " + std::to_string(i) +
                                       ": x, y and Y must be finite and Y not negative");
            return false;
        }
    }
    // Negative and non-finite values were refused in the loop, so what this still catches is a
    // white Y of 0.
    if (!(set->node[kKroWhiteNode].c2 > 0.0)) {
        *error = KROInputError(path, kKroNodeCount, 0,
                               "node " + std::to_string(kKroWhiteNode) + ": white Y must be above 0");
        return false;
    }
    return true;
}
