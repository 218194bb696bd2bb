// The steps around a command's operation.
#include "commands/kro_cmd_run.h"

#include <cstdio>

#include "inputs/kro_input_error.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_sets.h"

void KROCmdPrintNotes(const char* command, const KroOpResultStruct& result) {
    for (const KroOpNoteStruct& note : result.notes) {
        std::fprintf(stderr, "kro %s: %s%s\n", command,
                     note.kind == kKroNoteWarning ? "warning: " : "", note.text.c_str());
    }
}

int KROCmdOpFailed(const char* command, const KroOpResultStruct& result,
                   const std::string& suffix) {
    KROCmdPrintNotes(command, result);
    return KROCliFail(command, result.error + suffix,
                      result.failure == kKroOpFailedValue ? kKroExitUsage : kKroExitFailure);
}

bool KroCmdRunStruct::Fail(const std::string& message, int exitStatus) {
    status = KROCliFail(command, message, exitStatus);
    return false;
}

bool KroCmdRunStruct::CheckOutput(const char* outOption, const std::string& outPath,
                                  std::initializer_list<KroCliInputStruct> inputs) {
    std::string message;
    return KROCliCheckOutput(outOption, outPath, inputs, &message) || Fail(message);
}

bool KroCmdRunStruct::ReadLut(const std::string& path, KroLutStruct* lut) {
    KroInputErrorStruct error;
    return KROInputReadLut(path, lut, &error) || Fail(KROInputErrorText(error));
}

bool KroCmdRunStruct::ReadGolden(const std::string& path, KroGoldenStruct* golden) {
    KroInputErrorStruct error;
    return KROInputReadGolden(path, golden, &error) || Fail(KROInputErrorText(error));
}

bool KroCmdRunStruct::ReadMeasurement(const std::string& path,
                                      const KroLuminanceOptionsStruct& luminance,
                                      KroMeasureStruct* measure) {
    KroInputErrorStruct error;
    KroRepeatSummaryStruct repeats;
    if (!KROReadMeasurementFile(path, luminance, measure, &error, &repeats)) {
        return Fail(KROInputErrorText(error));
    }
    KROCliNoteRepeats(command, path, repeats);
    return true;
}

bool KroCmdRunStruct::WriteTable(const std::string& path, const KroLutStruct& lut) {
    std::string message;
    return KROCliWriteTable(path, lut.node, kKroNodeCount, &message) || Fail(message);
}

bool KroCmdRunStruct::WriteXyy(const std::string& path, const KroTripleStruct* values,
                               int32_t count) {
    std::string message;
    return KROCliWriteXyy(path, values, count, &message) || Fail(message);
}

bool KroCmdRunStruct::WriteText(const std::string& path, const std::string& text) {
    std::string message;
    return KROCliWriteText(path, text, &message) || Fail(message);
}
