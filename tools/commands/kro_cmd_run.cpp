// The steps around a command's operation: its files checked, its inputs
// read, its notes printed, its outputs written.
#include "commands/kro_cmd_run.h"

#include <cstdio>

#include "inputs/kro_input_error.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_sets.h"
#include "ops/kro_op_notes.h"

bool KROCheckCommandFiles(const std::vector<KroCliInputStruct>& inputs,
                          const std::vector<KroCliInputStruct>& outputs, std::string* message) {
    // Outputs are taken in the order given, and the first clash ends the check. Callers therefore
    // control which option the message names first.
    for (size_t k = 0; k < outputs.size(); ++k) {
        const KroCliInputStruct& out = outputs[k];
        // Holds the first match for this output. Inputs are searched before outputs, so when both
        // clash the message names the input.
        const KroCliInputStruct* same = nullptr;
        for (const KroCliInputStruct& input : inputs) {
            if (same == nullptr && KROCliSameFile(out.path, input.path)) {
                same = &input;
            }
        }
        // Looking only at earlier outputs compares each pair once and never an output with itself.
        // With --out a.html and --json a.html, the clash is found at k = 1, j = 0 and reported as
        // --json against --out.
        for (size_t j = 0; j < k && same == nullptr; ++j) {
            // The names are compared as well as the files, because an output may not exist yet and
            // two equal names would then still end in one file.
            if (out.path == outputs[j].path || KROCliSameFile(out.path, outputs[j].path)) {
                same = &outputs[j];
            }
        }
        if (same != nullptr) {
            *message = std::string("--") + out.option + " " + KROEscapedText(out.path) +
                       " is the same file as --" + same->option + " " +
                       KROEscapedText(same->path) + "; nothing written";
            return false;
        }
    }
    return true;
}

bool KROCheckDistinctInputs(const std::vector<KroCliInputStruct>& inputs, const char* why,
                            std::string* message) {
    // Every pair is compared once, the later input against those before it: three inputs give the
    // pairs 1-0, 2-0 and 2-1. The later one opens the message.
    for (size_t k = 0; k < inputs.size(); ++k) {
        for (size_t j = 0; j < k; ++j) {
            if (inputs[k].path == inputs[j].path ||
                KROCliSameFile(inputs[k].path, inputs[j].path)) {
                *message = std::string("--") + inputs[k].option + " " +
                           KROEscapedText(inputs[k].path) + " is the same file as --" +
                           inputs[j].option + " " + KROEscapedText(inputs[j].path) + ": " + why;
                return false;
            }
        }
    }
    return true;
}

void KROCmdPrintNotes(const char* command, const KroOpResultStruct& result) {
    for (const KroOpNoteStruct& note : result.notes) {
        std::fprintf(stderr, "kro %s: %s\n", command, KROOpNoteText(note).c_str());
    }
}

void KROCmdPrintRepeats(const char* command, const std::string& path,
                        const KroRepeatSummaryStruct& summary) {
    // The lines are wrapped in a temporary result so that KROCmdPrintNotes prints them in the same
    // form as an operation's own notes.
    KroOpResultStruct notes;
    KROOpNoteLines(KRORepeatLines(path, summary), &notes);
    KROCmdPrintNotes(command, notes);
}

int KROCmdOpFailed(const char* command, const KroOpResultStruct& result,
                   const std::string& suffix) {
    // The notes are printed here, before the error, so a command returning this status must not
    // print them itself.
    KROCmdPrintNotes(command, result);
    return KROCliFail(command, result.error + suffix,
                      result.failure == kKroOpFailedValue ? kKroExitUsage : kKroExitFailure);
}

// The result is always false, which lets a step be written as "done || Fail(message)" and keeps
// the exit status in `status` for the command to return.
bool KroCmdRunStruct::Fail(const std::string& message, int exitStatus) {
    status = KROCliFail(command, message, exitStatus);
    return false;
}

bool KroCmdRunStruct::CheckFiles(const std::vector<KroCliInputStruct>& inputs,
                                 const std::vector<KroCliInputStruct>& outputs) {
    std::string message;
    // Fail runs only when the check has failed, so `status` stays as it was after a good check.
    return KROCheckCommandFiles(inputs, outputs, &message) || Fail(message);
}

bool KroCmdRunStruct::CheckOutput(const char* outOption, const std::string& outPath,
                                  std::initializer_list<KroCliInputStruct> inputs) {
    return CheckFiles(inputs, {{outOption, outPath}});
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
    // Reached only after a successful read; a failed one prints its error alone.
    KROCmdPrintRepeats(command, path, repeats);
    return true;
}

bool KroCmdRunStruct::WriteTable(const std::string& path, const KroLutStruct& lut) {
    std::string message;
    // The count is fixed at kKroNodeCount, so a table is written whole, whereas WriteXyy takes its
    // count from the caller and needs at least that many values behind the pointer.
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
