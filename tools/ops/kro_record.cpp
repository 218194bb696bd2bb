// The one writer of results: a record's JSON and CSV.
#include "ops/kro_record.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "inputs/kro_input_error.h"

namespace {

// Collects named values in order and writes them as JSON or CSV text. The typed adders all end in
// Value, which appends one field, and the mark methods then change that last field. Both writers
// first pass a record through KROFormFieldsOf, which drops the fields not meant for the form and
// unfolds flat records. The values are then written by KROInlineJson, on which the CSV cells also
// rely for their numbers.
KroValueStruct KROValueOfKind(int32_t kind) {
    KroValueStruct v;
    v.kind = kind;
    return v;
}

// Declared ahead because KROInlineFields and KROInlineJson call each other for nested records.
std::string KROInlineJson(const KroValueStruct& v);

// The fields a form writes, in order: a flat record's fields in its place,
// each named "<record>_<field>" (at any depth).
void KROFormFields(const std::vector<KroFieldStruct>& fields, int32_t form,
                   const std::string& prefix, std::vector<KroFieldStruct>* out) {
    for (const KroFieldStruct& field : fields) {
        // The forms are bits: a field for the files has 1 | 2 = 3, and 3 & 2 keeps it in the CSV,
        // while a field for the dict alone has 4, and 4 & 2 = 0 drops it. Dropping a record drops
        // everything inside it.
        if ((field.forms & form) == 0) {
            continue;
        }
        // The prefix grows with each level: a field "mean" in a flat record "summary" comes out as
        // "summary_mean". The flat mark has no effect on a value that is not a record.
        if (field.flat && field.value.kind == kKroValueRecord) {
            KROFormFields(field.value.fields, form, prefix + field.name + "_", out);
            continue;
        }
        // The prefix goes onto the copy in `out`, so the record being written keeps its own names
        // and can be written again in another form.
        out->push_back(field);
        out->back().name = prefix + field.name;
    }
}

std::vector<KroFieldStruct> KROFormFieldsOf(const std::vector<KroFieldStruct>& fields,
                                            int32_t form) {
    std::vector<KroFieldStruct> out;
    KROFormFields(fields, form, "", &out);
    return out;
}

// Filters again at every depth, so the marks of fields inside nested records count too. The form
// is always JSON here, even when the record ends up in a CSV cell.
std::string KROInlineFields(const std::vector<KroFieldStruct>& given) {
    const std::vector<KroFieldStruct> fields = KROFormFieldsOf(given, kKroFormJson);
    std::string out = "{";
    for (size_t k = 0; k < fields.size(); ++k) {
        out += (k > 0 ? ", " : "") + KROJsonString(fields[k].name) + ": " +
               KROInlineJson(fields[k].value);
    }
    return out + "}";
}

std::string KROInlineJson(const KroValueStruct& v) {
    switch (v.kind) {
        case kKroValueBool:
            return v.flag ? "true" : "false";
        case kKroValueInteger:
            return std::to_string(v.integer);
        case kKroValueNumber:
            return KROJsonNumberText(v.number);
        case kKroValueText:
            return KROJsonString(v.text);
        case kKroValueRecord:
            return KROInlineFields(v.fields);
        case kKroValueList: {
            std::string out = "[";
            for (size_t k = 0; k < v.items.size(); ++k) {
                out += (k > 0 ? ", " : "") + KROInlineJson(v.items[k]);
            }
            return out + "]";
        }
        // Takes in the null kind and any kind not listed above.
        default:
            return "null";
    }
}

// A CSV cell: JSON's form, empty for null, booleans 0|1, texts unquoted.
std::string KROCsvCell(const KroValueStruct& v) {
    switch (v.kind) {
        case kKroValueBool:
            return v.flag ? "1" : "0";
        case kKroValueText:
            return v.text;
        case kKroValueNull:
            return "";
        // A number that is not finite comes back as "null" and is turned into an empty cell. Texts
        // are handled before this, so a text that happens to read null is kept.
        default: {
            const std::string text = KROInlineJson(v);
            return text == "null" ? std::string() : text;
        }
    }
}

}  // namespace

// The explicit copy is a temporary, which selects the moving overload below instead of calling
// this one again.
KroRecordStruct& KroRecordStruct::Value(const std::string& name, const KroValueStruct& v) {
    return Value(name, KroValueStruct(v));
}

KroRecordStruct& KroRecordStruct::Value(const std::string& name, KroValueStruct&& v) {
    KroFieldStruct field;
    field.name = name;
    field.value = std::move(v);
    fields.push_back(std::move(field));
    return *this;
}

// Like the other marks, this changes the field appended last, so it must directly follow that
// field's adder; on a record without fields there is no last one to refer to.
KroRecordStruct& KroRecordStruct::Only(int32_t forms) {
    fields.back().forms = forms;
    return *this;
}

KroRecordStruct& KroRecordStruct::Flat() {
    fields.back().flat = true;
    return *this;
}

KroRecordStruct& KroRecordStruct::OneLine() {
    fields.back().oneLine = true;
    return *this;
}

KroRecordStruct& KroRecordStruct::DictName(const std::string& name) {
    fields.back().dictName = name;
    return *this;
}

KroRecordStruct& KroRecordStruct::Null(const std::string& name) {
    return Value(name, KROValueOfKind(kKroValueNull));
}

KroRecordStruct& KroRecordStruct::Bool(const std::string& name, bool v) {
    KroValueStruct value = KROValueOfKind(kKroValueBool);
    value.flag = v;
    return Value(name, std::move(value));
}

KroRecordStruct& KroRecordStruct::Integer(const std::string& name, int64_t v) {
    KroValueStruct value = KROValueOfKind(kKroValueInteger);
    value.integer = v;
    return Value(name, std::move(value));
}

KroRecordStruct& KroRecordStruct::Number(const std::string& name, double v) {
    KroValueStruct value = KROValueOfKind(kKroValueNumber);
    value.number = v;
    return Value(name, std::move(value));
}

KroRecordStruct& KroRecordStruct::Text(const std::string& name, const std::string& v) {
    KroValueStruct value = KROValueOfKind(kKroValueText);
    value.text = v;
    return Value(name, std::move(value));
}

KroRecordStruct& KroRecordStruct::Record(const std::string& name, const KroRecordStruct& v) {
    return Value(name, KRORecordValue(v));
}

KroRecordStruct& KroRecordStruct::List(const std::string& name,
                                       const std::vector<KroRecordStruct>& v) {
    KroValueStruct value = KROValueOfKind(kKroValueList);
    value.items.reserve(v.size());
    for (const KroRecordStruct& item : v) {
        value.items.push_back(KRORecordValue(item));
    }
    return Value(name, std::move(value));
}

// Moves each record's fields into the list, which saves copying large sets of rows, and leaves the
// caller's vector empty.
KroRecordStruct& KroRecordStruct::List(const std::string& name, std::vector<KroRecordStruct>&& v) {
    KroValueStruct value = KROValueOfKind(kKroValueList);
    value.items.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        value.items[i].kind = kKroValueRecord;
        value.items[i].fields = std::move(v[i].fields);
    }
    v.clear();
    return Value(name, std::move(value));
}

KroValueStruct KRORecordValue(const KroRecordStruct& record) {
    KroValueStruct value = KROValueOfKind(kKroValueRecord);
    value.fields = record.fields;
    return value;
}

std::string KROJsonNumberText(double v) {
    if (!std::isfinite(v)) {
        return "null";
    }
    // The longest text this format gives is 24 characters, such as -1.7976931348623157e+308, so
    // the buffer has room to spare. The 17 digits let a double be read back exactly; 0.1 is
    // written as 0.10000000000000001.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string KROJsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char ch : KROValidUtf8(text)) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(ch));
            out += buffer;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

std::string KRORecordJson(const KroRecordStruct& record) {
    const std::vector<KroFieldStruct> fields = KROFormFieldsOf(record.fields, kKroFormJson);
    std::string j = "{\n";
    for (size_t k = 0; k < fields.size(); ++k) {
        const KroFieldStruct& field = fields[k];
        j += "  " + KROJsonString(field.name) + ": ";
        // The first item decides the layout of the whole list. The check for an empty list must
        // come before items[0] is read; an empty list is then written inline as [].
        if (field.value.kind == kKroValueList && !field.oneLine && !field.value.items.empty() &&
            field.value.items[0].kind == kKroValueRecord) {
            j += "[\n";
            for (size_t i = 0; i < field.value.items.size(); ++i) {
                j += "    " + KROInlineJson(field.value.items[i]) +
                     (i + 1 < field.value.items.size() ? ",\n" : "\n");
            }
            j += "  ]";
        } else {
            j += KROInlineJson(field.value);
        }
        j += k + 1 < fields.size() ? ",\n" : "\n";
    }
    return j + "}\n";
}

std::string KRORecordCsv(const std::vector<KroRecordStruct>& rows) {
    std::string c;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<KroFieldStruct> fields = KROFormFieldsOf(rows[i].fields, kKroFormCsv);
        // The header comes from the first row only, so the rows must share their fields and order
        // for the columns to line up. Without rows the result is an empty text, with no header
        // either.
        if (i == 0) {
            for (size_t k = 0; k < fields.size(); ++k) {
                c += (k > 0 ? "," : "") + fields[k].name;
            }
            c += "\n";
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            c += (k > 0 ? "," : "") + KROCsvCell(fields[k].value);
        }
        c += "\n";
    }
    return c;
}
