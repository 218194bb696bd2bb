// CSV data files and the file-driven entry.
//
// One parser and one writer serve both the five fixed-path functions (files
// in the build's data directory, failures reported on standard output) and
// the path-taking variants the kro tool uses (failures returned as data).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "kro_internal.h"

#ifndef KRO_DATA_DIR
#error "KRO_DATA_DIR must name the directory of the CSV files"
#endif

namespace {

constexpr int32_t kKroLineBufferSize = 4913;  // at most 4912 characters per read
constexpr int32_t kKroPathBufferSize = 4096;
constexpr int32_t kKroTempAttempts = 100;

// The error report of the CSV functions, on standard output.
void KROPrintFailure(const char* file, const char* function, int line) {
    std::puts("Failed to open input file!");
    std::printf("\n  >File name: %s\n  >Function : %s\n  >Line No. : %d\n", file, function,
                line);
}

#define KRO_REPORT_FAILURE(function) KROPrintFailure(__FILE__, function, __LINE__)

void KROSetFileError(KroFileErrorStruct* error, int32_t kind, int32_t line, int32_t systemError) {
    if (error != nullptr) {
        error->kind = kind;
        error->line = line;
        error->systemError = systemError;
    }
}

// Next field of a line split at commas: commas before a field are skipped, a
// run of commas is one separator, so a field is never empty. Null when no
// field remains. Like strtok_r, it ends the field in place and keeps its
// position in *cursor, so concurrent reads do not disturb each other.
char* KROTokenNext(char** cursor) {
    char* s = *cursor;
    while (*s == ',') {
        ++s;
    }
    if (*s == '\0') {
        *cursor = s;
        return nullptr;
    }
    char* field = s;
    while (*s != '\0' && *s != ',') {
        ++s;
    }
    if (*s == ',') {
        *s = '\0';
        ++s;
    }
    *cursor = s;
    return field;
}

// The parser of all four readers. Each read of up to 4912 characters (a
// line, or the rest of an over-long one) is one record of three atof
// values, stored as truncated codes into `codes` or as doubles into
// `triples` (exactly one of them is non-null).
int32_t KROReadRecords(const char* path, KroCodeStruct* codes, KroTripleStruct* triples,
                       int32_t capacity, int32_t* count, KroFileErrorStruct* error) {
    int32_t stored = 0;
    if (count != nullptr) {
        *count = 0;
    }
    KROSetFileError(error, kKroFileOk, 0, 0);
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        KROSetFileError(error, kKroFileOpenFailed, 0, errno);
        return 0;
    }
    char buffer[kKroLineBufferSize];
    int32_t line = 1;
    int32_t result = 1;
    while (std::fgets(buffer, kKroLineBufferSize, file) != nullptr) {
        const int32_t recordLine = line;
        const size_t length = std::strlen(buffer);
        if (length > 0 && buffer[length - 1] == '\n') {
            ++line;
        }
        char* cursor = buffer;
        char* fields[3] = {KROTokenNext(&cursor), nullptr, nullptr};
        if (fields[0] == nullptr) {
            KROSetFileError(error, kKroFileNoFirstField, recordLine, 0);
            result = 0;
            break;
        }
        if (stored >= capacity) {
            KROSetFileError(error, kKroFileTooManyRecords, recordLine, 0);
            result = 0;
            break;
        }
        fields[1] = KROTokenNext(&cursor);
        fields[2] = fields[1] != nullptr ? KROTokenNext(&cursor) : nullptr;
        if (fields[2] == nullptr) {
            KROSetFileError(error, kKroFileTooFewFields, recordLine, 0);
            result = 0;
            break;
        }
        const double v0 = std::atof(fields[0]);
        const double v1 = std::atof(fields[1]);
        const double v2 = std::atof(fields[2]);
        if (codes != nullptr) {
            codes[stored].c0 = KROTruncateToInt(v0);
            codes[stored].c1 = KROTruncateToInt(v1);
            codes[stored].c2 = KROTruncateToInt(v2);
        } else {
            triples[stored].c0 = v0;
            triples[stored].c1 = v1;
            triples[stored].c2 = v2;
        }
        ++stored;
        if (count != nullptr) {
            *count = stored;
        }
    }
    if (result == 1 && std::ferror(file) != 0) {
        KROSetFileError(error, kKroFileReadFailed, line, errno);
        result = 0;
    }
    std::fclose(file);
    return result;
}

// Reports a reader's failure as the fixed-path functions do. Each kind of
// failure has its own report site, so the line number printed tells which
// one happened. The table readers stay silent on a line of commas only.
int32_t KROReportReadFailure(const char* function, bool silentOnNoField,
                             const KroFileErrorStruct* error) {
    switch (error->kind) {
        case kKroFileOpenFailed:
            KRO_REPORT_FAILURE(function);
            break;
        case kKroFileNoFirstField:
            if (!silentOnNoField) {
                KRO_REPORT_FAILURE(function);
            }
            break;
        case kKroFileTooFewFields:
            KRO_REPORT_FAILURE(function);
            break;
        case kKroFileTooManyRecords:
            KRO_REPORT_FAILURE(function);
            break;
        default:
            KRO_REPORT_FAILURE(function);
            break;
    }
    return 0;
}

int32_t KROReadGoldenFixed(KroTripleStruct* golden, int32_t* count) {
    KroFileErrorStruct error;
    if (KROReadXyyFile(KRO_DATA_DIR "/goldendata.csv", golden, kKroNodeCount, count, &error)) {
        return 1;
    }
    return KROReportReadFailure("KROInitialGoldenTestData", false, &error);
}

int32_t KROReadMeasureFixed(KroTripleStruct* measure, int32_t* count) {
    KroFileErrorStruct error;
    if (KROReadXyyFile(KRO_DATA_DIR "/copydata.csv", measure, kKroPatchCount, count, &error)) {
        return 1;
    }
    return KROReportReadFailure("KROInitialOrgTestData", false, &error);
}

bool KROFinite(const KroTripleStruct& v) {
    return std::isfinite(v.c0) && std::isfinite(v.c1) && std::isfinite(v.c2);
}

int32_t KROValidationResult(KroValidationStruct* result, int32_t rule, int32_t index) {
    if (result != nullptr) {
        result->rule = rule;
        result->index = index;
    }
    return rule == kKroRuleNone ? 1 : 0;
}

// Node code of an axis index: 256 k, and 4095 for k = 16.
int32_t KROAxisCode(int32_t k) {
    return k < 16 ? 256 * k : kKroCodeMax;
}

// Node i's own input codes.
KroCodeStruct KROIdentityEntry(int32_t i) {
    return KroCodeStruct{KROAxisCode(i / kKroStrideA), KROAxisCode((i % kKroStrideA) / kKroStrideB),
                         KROAxisCode(i % kKroStrideB)};
}

}  // namespace

const char* KRODataDirectory() {
    return KRO_DATA_DIR;
}

int32_t KROReadTableFile(const char* path, KroCodeStruct* table, int32_t capacity,
                         int32_t* count, KroFileErrorStruct* error) {
    return KROReadRecords(path, table, nullptr, capacity, count, error);
}

int32_t KROReadXyyFile(const char* path, KroTripleStruct* values, int32_t capacity,
                       int32_t* count, KroFileErrorStruct* error) {
    return KROReadRecords(path, nullptr, values, capacity, count, error);
}

namespace {

// The writer of every file: codes as "%4d,%4d,%4d\r\n" from `codes`, or
// xyY as "%.17g,%.17g,%.17g\r\n" (digits enough to read back exactly) from
// `triples`; exactly one of them is non-null.
int32_t KROWriteRecords(const char* path, const KroCodeStruct* codes,
                        const KroTripleStruct* triples, int32_t count,
                        KroFileErrorStruct* error) {
    KROSetFileError(error, kKroFileOk, 0, 0);
    // The new table goes to a file of its own beside the old one and
    // replaces it by a rename only when it is complete.
    char temp[kKroPathBufferSize];
    std::FILE* file = nullptr;
    for (int32_t attempt = 0; attempt < kKroTempAttempts && file == nullptr; ++attempt) {
        const int written = std::snprintf(temp, sizeof temp, "%s.%ld-%d.tmp", path,
                                          static_cast<long>(getpid()), attempt);
        if (written < 0 || written >= kKroPathBufferSize) {
            KROSetFileError(error, kKroFilePathTooLong, 0, 0);
            return 0;
        }
        file = std::fopen(temp, "wbx");
        if (file == nullptr && errno != EEXIST) {
            break;
        }
    }
    if (file == nullptr) {
        KROSetFileError(error, kKroFileOpenFailed, 0, errno);
        return 0;
    }
    int32_t kind = kKroFileOk;
    int32_t systemError = 0;
    int32_t line = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int written =
            codes != nullptr
                ? std::fprintf(file, "%4d,%4d,%4d\r\n", codes[i].c0, codes[i].c1, codes[i].c2)
                : std::fprintf(file, "%.17g,%.17g,%.17g\r\n", triples[i].c0, triples[i].c1,
                               triples[i].c2);
        if (written < 0) {
            kind = kKroFileWriteFailed;
            systemError = errno;
            line = i + 1;
            break;
        }
    }
    if (kind == kKroFileOk && (std::fflush(file) != 0 || fsync(fileno(file)) != 0)) {
        kind = kKroFileWriteFailed;
        systemError = errno;
    }
    if (std::fclose(file) != 0 && kind == kKroFileOk) {
        kind = kKroFileCloseFailed;
        systemError = errno;
    }
    if (kind == kKroFileOk && std::rename(temp, path) != 0) {
        kind = kKroFileRenameFailed;
        systemError = errno;
    }
    if (kind != kKroFileOk) {
        std::remove(temp);
        KROSetFileError(error, kind, line, systemError);
        return 0;
    }
    return 1;
}

}  // namespace

int32_t KROWriteTableFile(const char* path, const KroCodeStruct* table, int32_t count,
                          KroFileErrorStruct* error) {
    return KROWriteRecords(path, table, nullptr, count, error);
}

int32_t KROWriteXyyFile(const char* path, const KroTripleStruct* values, int32_t count,
                        KroFileErrorStruct* error) {
    return KROWriteRecords(path, nullptr, values, count, error);
}

int32_t KROInitialGoldenLutData(KroCodeStruct* table) {
    KroFileErrorStruct error;
    if (KROReadTableFile(KRO_DATA_DIR "/goldenlut.csv", table, kKroNodeCount, nullptr, &error)) {
        return 1;
    }
    return KROReportReadFailure("KROInitialGoldenLutData", true, &error);
}

int32_t KROInitialCopyLutData(KroCodeStruct* table) {
    KroFileErrorStruct error;
    if (KROReadTableFile(KRO_DATA_DIR "/copylut.csv", table, kKroNodeCount, nullptr, &error)) {
        return 1;
    }
    return KROReportReadFailure("KROInitialCopyLutData", true, &error);
}

int32_t KROInitialGoldenTestData(KroTripleStruct* golden) {
    return KROReadGoldenFixed(golden, nullptr);
}

int32_t KROInitialOrgTestData(KroTripleStruct* measure) {
    return KROReadMeasureFixed(measure, nullptr);
}

int32_t KROWriteOutputLut(const KroLutStruct* lut) {
    KroFileErrorStruct error;
    if (KROWriteTableFile(KRO_DATA_DIR "/outputlut.csv", lut->node, kKroNodeCount, &error)) {
        return 1;
    }
    // One report site per kind of failure, as in the readers.
    switch (error.kind) {
        case kKroFileOpenFailed:
            KRO_REPORT_FAILURE("KROWriteOutputLut");
            break;
        case kKroFileWriteFailed:
            KRO_REPORT_FAILURE("KROWriteOutputLut");
            break;
        case kKroFileCloseFailed:
            KRO_REPORT_FAILURE("KROWriteOutputLut");
            break;
        default:
            KRO_REPORT_FAILURE("KROWriteOutputLut");
            break;
    }
    return 0;
}

int32_t KROValidateMeasureSet(const KroMeasureStruct* measure, KroValidationStruct* result) {
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        if (!KROFinite(measure->patch[p])) {
            return KROValidationResult(result, kKroRuleMeasureNotFinite, p);
        }
    }
    // Single-channel ramps at levels 1, 2, 3: the gamma estimate takes
    // logarithms of their ratios.
    static const int32_t kRamps[3][3] = {{16, 32, 48}, {4, 8, 12}, {1, 2, 3}};
    for (const auto& ramp : kRamps) {
        if (!(measure->patch[ramp[0]].c2 > 0.0)) {
            return KROValidationResult(result, kKroRuleRampNotPositive, ramp[0]);
        }
        for (int32_t level = 1; level < 3; ++level) {
            if (!(measure->patch[ramp[level]].c2 > measure->patch[ramp[level - 1]].c2)) {
                return KROValidationResult(result, kKroRuleRampNotRising, ramp[level]);
            }
        }
    }
    // The gamut clamp divides by the triangle's doubled area.
    const KroTripleStruct& a = measure->patch[kKroPatchPrimary2];
    const KroTripleStruct& b = measure->patch[kKroPatchPrimary1];
    const KroTripleStruct& c = measure->patch[kKroPatchPrimary0];
    const double area = ((b.c0 - a.c0) * (c.c1 - a.c1)) - ((b.c1 - a.c1) * (c.c0 - a.c0));
    if (!(area != 0.0) || !std::isfinite(area)) {
        return KROValidationResult(result, kKroRulePrimariesCollinear, kKroPatchPrimary2);
    }
    if (!(measure->patch[kKroPatchWhite].c2 > 100.0)) {
        return KROValidationResult(result, kKroRuleWhiteTooDark, kKroPatchWhite);
    }
    for (int32_t p = 1; p < 64; ++p) {
        if (measure->patch[p].c0 == 0.0 || measure->patch[p].c1 == 0.0) {
            return KROValidationResult(result, kKroRuleGridChromaZero, p);
        }
    }
    return KROValidationResult(result, kKroRuleNone, -1);
}

int32_t KROValidateGoldenSet(const KroGoldenStruct* golden, KroValidationStruct* result) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (!KROFinite(golden->node[i])) {
            return KROValidationResult(result, kKroRuleGoldenNotFinite, i);
        }
    }
    for (int32_t i = 1; i < kKroNodeCount; ++i) {
        if (!(golden->node[i].c1 > 0.0)) {
            return KROValidationResult(result, kKroRuleGoldenYNotPositive, i);
        }
    }
    if (!(golden->node[kKroWhiteNode].c2 > 0.0)) {
        return KROValidationResult(result, kKroRuleGoldenWhiteNotPositive, kKroWhiteNode);
    }
    return KROValidationResult(result, kKroRuleNone, -1);
}

int32_t KROFillIdentityTable(KroLutStruct* lut) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        lut->node[i] = KROIdentityEntry(i);
    }
    return 1;
}

int32_t KROGenerateWithIdentity(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                                KroLutStruct* lut, KroGenerationStruct* summary) {
    // The solvers only ever store into their entries, never read them, so
    // marking every entry first and giving the still-marked ones their
    // identity codes afterwards yields the table generated over the identity
    // table, and tells which nodes no solver accepted.
    static const KroCodeStruct kMark = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        lut->node[i] = kMark;
    }
    summary->result = KROGenerateCorrectionLut(golden, measure, lut);
    summary->unacceptedCount = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        KroCodeStruct& entry = lut->node[i];
        if (entry.c0 == kMark.c0 && entry.c1 == kMark.c1 && entry.c2 == kMark.c2) {
            entry = KROIdentityEntry(i);
            if (summary->unacceptedCount < kKroUnacceptedListed) {
                summary->unaccepted[summary->unacceptedCount] = i;
            }
            ++summary->unacceptedCount;
        }
    }
    return summary->result;
}

int32_t KRORunCorrection() {
    KroGoldenStruct golden;
    KroMeasureStruct measure;
    KroLutStruct lut;
    for (KroTripleStruct& node : golden.node) {
        node = KroTripleStruct{0.0, 0.0, 0.0};
    }
    for (KroTripleStruct& patch : measure.patch) {
        patch = KroTripleStruct{0.0, 0.0, 0.0};
    }
    int32_t goldenCount = 0;
    int32_t measureCount = 0;
    if (!KROReadGoldenFixed(golden.node, &goldenCount) || goldenCount < kKroNodeCount) {
        return 0;
    }
    if (!KROReadMeasureFixed(measure.patch, &measureCount) || measureCount < kKroPatchCount) {
        return 0;
    }
    if (!KROValidateGoldenSet(&golden, nullptr) || !KROValidateMeasureSet(&measure, nullptr)) {
        return 0;
    }
    KROSetTargetWhite(0.299, 0.315);
    KroGenerationStruct summary;
    if (!KROGenerateWithIdentity(&golden, &measure, &lut, &summary)) {
        return 0;
    }
    return KROWriteOutputLut(&lut);
}
