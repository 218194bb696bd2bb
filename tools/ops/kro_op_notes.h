// For the operations (tools/ops) and the commands' printer of notes
// (commands/kro_cmd_run.h): the notes of the lower layers' readers and
// checks taken into an operation's result as data, and a note as a line.
#ifndef KRO_TOOLS_OPS_KRO_OP_NOTES_H
#define KRO_TOOLS_OPS_KRO_OP_NOTES_H

#include <string>
#include <vector>

#include "ops/kro_op_result.h"

// The prefix of a line that is a warning (as "kro <command>: warning: ..."
// shows it).
constexpr const char* kKroWarningPrefix = "warning: ";

// Lines of notes (as KRORepeatLines gives them) into `result` in their
// order: one that starts with "warning: " a warning of the rest, any other
// a note.
void KROOpNoteLines(const std::vector<std::string>& lines, KroOpResultStruct* result);

// A note as a line of the commands' standard error, after "kro <command>: ":
// a warning's text after "warning: ".
std::string KROOpNoteText(const KroOpNoteStruct& note);

#endif  // KRO_TOOLS_OPS_KRO_OP_NOTES_H
