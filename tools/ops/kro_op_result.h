// For the operations (tools/ops) and the front doors above them (the
// commands and the Python module): what every operation hands back besides
// its outputs.
//
// An operation takes typed inputs (sets, tables, charts, options as values,
// never a command line or text to parse) and fills a result record of its
// own whose first member is a KroOpResultStruct: whether it succeeded, the
// error when not, and the notes and warnings it has for the user, as data.
// The front doors decide how to show them: the commands print each as
// "kro <command>: <text>" on standard error, the Python module raises the
// error and passes the warnings to Python's warnings.
//
// A result's figures are written to JSON, CSV and a Python dict from one
// ordered list of named fields (KroRecordStruct, ops/kro_record.h), so that
// the three cannot name a field differently.
#ifndef KRO_TOOLS_OPS_KRO_OP_RESULT_H
#define KRO_TOOLS_OPS_KRO_OP_RESULT_H

#include <cstdint>
#include <string>
#include <vector>

// The kinds of a note.
constexpr int32_t kKroNoteInfo = 0;     // what was done ("white level 410.2000 ...")
constexpr int32_t kKroNoteWarning = 1;  // something the user should look at

// The kinds of a failure: bad input data (a file, a set, a value read from
// a file) or a bad option value given by the caller. The commands exit 1
// and 2 for them.
constexpr int32_t kKroOpFailedInput = 1;
constexpr int32_t kKroOpFailedValue = 2;

struct KroOpNoteStruct {
    int32_t kind;
    std::string text;
};

struct KroOpResultStruct {
    bool ok = true;
    int32_t failure = 0;   // kKroOpFailed... when not ok
    std::string error;     // when not ok: what is wrong, naming the file or value
    std::vector<KroOpNoteStruct> notes;  // in the order they arose

    void Note(const std::string& text) { notes.push_back({kKroNoteInfo, text}); }
    void Warn(const std::string& text) { notes.push_back({kKroNoteWarning, text}); }
    // Records the failure and returns false, for `return result->Fail(...)`.
    bool Fail(int32_t kind, const std::string& text) {
        ok = false;
        failure = kind;
        error = text;
        return false;
    }
};

#endif  // KRO_TOOLS_OPS_KRO_OP_RESULT_H
