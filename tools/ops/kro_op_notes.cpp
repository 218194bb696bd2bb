// Notes of the lower layers as an operation's data.
#include "ops/kro_op_notes.h"

#include <cstring>

void KROOpNoteLines(const std::vector<std::string>& lines, KroOpResultStruct* result) {
    const size_t prefix = std::strlen(kKroWarningPrefix);
    for (const std::string& line : lines) {
        // A line shorter than the prefix compares unequal and becomes a note. "warning: low white"
        // is stored as the warning "low white", and KROOpNoteText puts the prefix back.
        if (line.compare(0, prefix, kKroWarningPrefix) == 0) {
            result->Warn(line.substr(prefix));
        } else {
            result->Note(line);
        }
    }
}

std::string KROOpNoteText(const KroOpNoteStruct& note) {
    return note.kind == kKroNoteWarning ? kKroWarningPrefix + note.text : note.text;
}
