// For the operations (tools/ops), the commands and the Python module: the
// one writer of results. A result's figures are an ordered list of named
// fields; its JSON, its CSV and its Python dict are all made from that
// list, so their names and values cannot drift apart.
//
// A field is written to every form unless marked otherwise: a field of
// the Python dict alone (a figure the files never held), one of the files
// alone, one of the JSON alone (the CSV holds none of it), and a record
// written flat in the files (its fields in its place, each named
// "<record>_<field>", as a summary of one row is) while the dict keeps it a
// dict. A field may have another name in the dict (the dict's own spelling
// since it was first written).
//
// JSON layout (the tool's files keep it byte for byte): the top record one
// field a line, indented by two spaces; a record inside it on the same
// line, {"a": 1, "b": 2}; a list of records at the top one record a line,
// indented by four (on the field's own line when marked so, as any other
// list). Numbers with 17 significant digits (exact doubles),
// "null" for a number that is not finite; texts with quotes, backslashes
// and control characters escaped.
#ifndef KRO_TOOLS_OPS_KRO_RECORD_H
#define KRO_TOOLS_OPS_KRO_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

// The kinds of a field's value.
constexpr int32_t kKroValueNull = 0;
constexpr int32_t kKroValueBool = 1;
constexpr int32_t kKroValueInteger = 2;
constexpr int32_t kKroValueNumber = 3;   // a double; null when not finite
constexpr int32_t kKroValueText = 4;
constexpr int32_t kKroValueRecord = 5;   // named fields, in order
constexpr int32_t kKroValueList = 6;     // values, in order

struct KroFieldStruct;

struct KroValueStruct {
    int32_t kind = kKroValueNull;
    bool flag = false;
    int64_t integer = 0;
    double number = 0.0;
    std::string text;
    std::vector<KroFieldStruct> fields;  // a record
    std::vector<KroValueStruct> items;   // a list
};

// The forms a field is written to.
constexpr int32_t kKroFormJson = 1;
constexpr int32_t kKroFormCsv = 2;
constexpr int32_t kKroFormDict = 4;
constexpr int32_t kKroFormFiles = kKroFormJson | kKroFormCsv;
constexpr int32_t kKroFormAll = kKroFormFiles | kKroFormDict;

struct KroFieldStruct {
    std::string name;
    KroValueStruct value;
    int32_t forms = kKroFormAll;
    bool flat = false;     // a record written flat in the files
    bool oneLine = false;  // a list of records the JSON writes on the field's line
    std::string dictName;  // the dict's name of the field; empty: `name`
};

// A record being built: fields appended in the order they are written.
struct KroRecordStruct {
    std::vector<KroFieldStruct> fields;

    KroRecordStruct& Null(const std::string& name);
    KroRecordStruct& Bool(const std::string& name, bool v);
    KroRecordStruct& Integer(const std::string& name, int64_t v);
    KroRecordStruct& Number(const std::string& name, double v);
    KroRecordStruct& Text(const std::string& name, const std::string& v);
    KroRecordStruct& Record(const std::string& name, const KroRecordStruct& v);
    KroRecordStruct& List(const std::string& name, const std::vector<KroRecordStruct>& v);
    KroRecordStruct& List(const std::string& name, std::vector<KroRecordStruct>&& v);  // moved in
    KroRecordStruct& Value(const std::string& name, const KroValueStruct& v);
    KroRecordStruct& Value(const std::string& name, KroValueStruct&& v);

    // Marks of the field appended last.
    KroRecordStruct& Only(int32_t forms);              // the forms it is written to
    KroRecordStruct& Flat();                           // a record flat in the files
    KroRecordStruct& OneLine();                        // a list of records on one line
    KroRecordStruct& DictName(const std::string& name);  // its name in the dict
};

KroValueStruct KRORecordValue(const KroRecordStruct& record);

// A number with 17 significant digits, "null" when not finite; a JSON
// string of `text`: made valid UTF-8 (KROValidUtf8, U+FFFD for each
// ill-formed sequence), '"', '\\' and the control bytes below 0x20 escaped.
std::string KROJsonNumberText(double v);
std::string KROJsonString(const std::string& text);

// The JSON file of a record, in the layout above, ending in a newline;
// the fields of kKroFormJson.
std::string KRORecordJson(const KroRecordStruct& record);

// A CSV of records of the same fields: a header row of their names, then
// one row a record (the fields of kKroFormCsv, a flat record's in its
// place); numbers as in JSON but empty where JSON has null,
// booleans 0|1, texts as they are (the callers' texts hold no comma). Lines
// end in "\n".
std::string KRORecordCsv(const std::vector<KroRecordStruct>& rows);

#endif  // KRO_TOOLS_OPS_KRO_RECORD_H
