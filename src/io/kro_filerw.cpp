// The file-driven entry: the five fixed-path functions on the CSV files of
// the build's data directory, failures reported on standard output, the
// one generation from "goldendata.csv" and "copydata.csv" to
// "outputlut.csv", and the target white with the forms that read it.
#include "io/kro_filerw.h"

#include <cstdio>

#include "engine/kro_correction.h"
#include "io/kro_csv.h"
#include "io/kro_validate.h"

#ifndef KRO_DATA_DIR
#error "KRO_DATA_DIR must name the directory of the CSV files"
#endif

KroXyStruct targetWhite = {0.0, 0.0};

namespace {

// The error report of the CSV functions, on standard output.
void KROPrintFailure(const char* file, const char* function, int line) {
    std::puts("Failed to open input file!");
    std::printf("\n  >File name: %s\n  >Function : %s\n  >Line No. : %d\n", file, function,
                line);
}

#define KRO_REPORT_FAILURE(function) KROPrintFailure(__FILE__, function, __LINE__)

// Reports a reader's failure as the fixed-path functions do. Each kind of
// failure has its own report site, so the line number printed tells which
// one happened. The table readers stay silent on a last line of commas
// only. A field that is not a number fails the read like any other fault.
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
        case kKroFileEmptyLine:
            KRO_REPORT_FAILURE(function);
            break;
        case kKroFileTooManyFields:
            KRO_REPORT_FAILURE(function);
            break;
        case kKroFileEmptyField:
            KRO_REPORT_FAILURE(function);
            break;
        case kKroFileNotANumber:
            KRO_REPORT_FAILURE(function);
            break;
        case kKroFileNotAnInteger:
            KRO_REPORT_FAILURE(function);
            break;
        case kKroFileLineTooLong:
            KRO_REPORT_FAILURE(function);
            break;
        default:
            KRO_REPORT_FAILURE(function);
            break;
        case kKroFileNotRegular:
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

}  // namespace

const char* KRODataDirectory() {
    return KRO_DATA_DIR;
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
    KROSetTargetWhite(kKroDefaultTargetWhite.x, kKroDefaultTargetWhite.y);
    // Nodes that no solver accepts keep their own input codes.
    const KroGenerationParamStruct params = {targetWhite.x, targetWhite.y, 1};
    if (!KROGenerateCorrection(&golden, &measure, &params, &lut, nullptr)) {
        return 0;
    }
    return KROWriteOutputLut(&lut);
}

int32_t KROSetTargetWhite(double x, double y) {
    targetWhite.x = x;
    targetWhite.y = y;
    return 1;
}

int32_t KROGenerateCorrectionLut(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                                 KroLutStruct* lut) {
    const KroGenerationParamStruct params = {targetWhite.x, targetWhite.y, 0};
    return KROGenerateCorrection(golden, measure, &params, lut, nullptr);
}

int32_t KROFindWhiteLevel(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                          const KroMatrixStruct* matrix, double* level, KroCodeStruct* white) {
    return KROFindWhiteLevelAt(measure, gamma, matrix, &targetWhite, level, white);
}
