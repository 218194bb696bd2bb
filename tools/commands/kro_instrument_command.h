// For kro calibrate: the instrument as a command line, the contract it
// runs under.
//
// The template is a shell command with the placeholders {chart} (the .ti1
// file of the codes to show, a table already applied), {out} (the .ti3
// file to write) and {base} (both less their extension, for programs that
// take one base name, as ArgyllCMS's fakeread and dispread do); each is
// replaced by the path, shell-quoted, and the line run through /bin/sh -c.
// The environment adds KRO_CHART, KRO_OUT, KRO_BASE, KRO_SESSION (the
// folder), KRO_PASS (0, 1, ...), KRO_STEP (measure, verify or refine) and
// KRO_PATCHES (the chart's patch count). Exit status 0 says the reading
// file is complete; any other status, a signal or the timeout is the
// instrument lost. Without a timeout the command runs in the tool's own
// process group (it may talk to the terminal, and Ctrl-C reaches it too);
// with one, in a process group of its own, which the timeout ends (SIGTERM,
// then SIGKILL 2 s later). SIGINT, SIGTERM or SIGHUP to the tool while the
// command runs is passed on to it; when it has ended, the tool ends as the
// signal does.
#ifndef KRO_TOOLS_COMMANDS_KRO_INSTRUMENT_COMMAND_H
#define KRO_TOOLS_COMMANDS_KRO_INSTRUMENT_COMMAND_H

#include <string>

#include "ops/kro_op_calibrate.h"

// A path quoted for /bin/sh: in single quotes, each ' as '\''.
std::string KROShellQuoted(const std::string& text);

// Whether the template's placeholders are known ones; false with
// `message` naming the first that is not.
bool KROInstrumentTemplateCheck(const std::string& command, std::string* message);

// The command line of one reading: the placeholders replaced.
std::string KROInstrumentCommandLine(const std::string& command,
                                     const KroCalibrateReadStruct& read);

// Runs the instrument for one reading; `timeout` in seconds, 0 for none.
// True when it exited with status 0; else false with `message` (the
// status, the signal or the timeout).
bool KRORunInstrument(const std::string& command, const KroCalibrateReadStruct& read,
                      double timeout, std::string* message);

// Whether a signal (SIGINT, SIGTERM, SIGHUP) reached the tool while an
// instrument's command ran: a lot run from several threads starts no other
// panel then (the last command to end ends the tool by that signal).
bool KROInstrumentInterrupted();

#endif  // KRO_TOOLS_COMMANDS_KRO_INSTRUMENT_COMMAND_H
