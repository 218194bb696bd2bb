// The commands' side of an operation: their files checked, its notes printed.
#include "commands/kro_op_output.h"

#include <cstdio>

#include "cli/kro_command.h"
#include "inputs/kro_input_error.h"
#include "ops/kro_op_notes.h"

// Compares a command's files by path and reports how its operation went. Both checks go through
// pairs, stop at the first clash and only fill in the message, which the caller has to print. The
// printing half writes to standard error; KROFailOp prints the notes itself, so a caller that
// printed them first would show them twice.
bool KROCheckCommandFiles(const std::vector<KroCliInputStruct>& inputs,
                          const std::vector<KroCliInputStruct>& outputs, std::string* message) {
    for (size_t k = 0; k < outputs.size(); ++k) {
        const KroCliInputStruct& out = outputs[k];
        const KroCliInputStruct* same = nullptr;
        for (const KroCliInputStruct& input : inputs) {
            // Once a match is found the null test skips further comparisons, so the message names
            // the first matching input.
            if (same == nullptr && KROCliSameFile(out.path, input.path)) {
                same = &input;
            }
        }
        // Earlier outputs are tried only when no input matched. Equal names count here because two
        // outputs may both not exist yet.
        for (size_t j = 0; j < k && same == nullptr; ++j) {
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
    for (size_t k = 0; k < inputs.size(); ++k) {
        // With three inputs the pairs are (1,0), (2,0), (2,1): each is compared once, and the
        // later input is named first.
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

void KROPrintOpNotes(const char* command, const KroOpResultStruct& result) {
    for (const KroOpNoteStruct& note : result.notes) {
        std::fprintf(stderr, "kro %s: %s\n", command, KROOpNoteText(note).c_str());
    }
}

// Notes come before the error, and only kKroOpFailedValue gives the usage status.
int KROFailOp(const char* command, const KroOpResultStruct& result) {
    KROPrintOpNotes(command, result);
    return KROCliFail(command, result.error,
                      result.failure == kKroOpFailedValue ? kKroExitUsage : kKroExitFailure);
}
