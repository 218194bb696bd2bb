// The writers of texts from files, labels and names: any bytes through the
// record's JSON string (KROJsonString, and a record's JSON around it) and
// the page's escaper (KROEscape). Each output is well-formed UTF-8 (checked
// here against the table of well-formed byte sequences, independently of
// the writers' own replacement), holds no raw control byte, and gives back
// the text made valid (KROValidUtf8): the JSON string decodes to it, the
// page's text holds no markup. Valid text passes unchanged.
#include <cstdint>
#include <string>

#include "inputs/kro_input_error.h"
#include "kro_fuzz_support.h"
#include "ops/kro_record.h"
#include "report/kro_report_svg.h"

namespace {

// Well-formed UTF-8: each sequence one of the rows of the table of
// well-formed byte sequences (no overlong form, no surrogate, nothing
// above U+10FFFF).
bool KROFuzzWellFormed(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    auto at = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n) {
        const unsigned char b = at(i);
        size_t length = 1;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b <= 0x7F) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            length = 3;
        } else if (b == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (b == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            length = 4;
        } else if (b == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            return false;
        }
        if (i + length > n) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char c = at(i + k);
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

int KROFuzzHex(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The text of a JSON string the writer wrote: false when it is none (no
// quotes around it, a raw control byte, an escape the writer does not
// write).
bool KROFuzzJsonText(const std::string& json, std::string* text) {
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
        return false;
    }
    text->clear();
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || c == '"') {
            return false;
        }
        if (c != '\\') {
            *text += static_cast<char>(c);
            continue;
        }
        if (i + 2 >= json.size()) {
            return false;
        }
        const char e = json[++i];
        if (e == '"' || e == '\\') {
            *text += e;
        } else if (e == 'u' && i + 4 < json.size() && json[i + 1] == '0' && json[i + 2] == '0') {
            const int high = KROFuzzHex(json[i + 3]);
            const int low = KROFuzzHex(json[i + 4]);
            if (high < 0 || low < 0 || high > 1) {
                return false;
            }
            *text += static_cast<char>(high * 16 + low);
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string valid = KROValidUtf8(text);
    KRO_FUZZ_CHECK(KROFuzzWellFormed(valid));
    KRO_FUZZ_CHECK(KROValidUtf8(valid) == valid);
    KRO_FUZZ_CHECK(!KROFuzzWellFormed(text) || valid == text);

    // The JSON string: well-formed, and the valid text as it decodes.
    const std::string json = KROJsonString(text);
    KRO_FUZZ_CHECK(KROFuzzWellFormed(json));
    std::string decoded;
    KRO_FUZZ_CHECK(KROFuzzJsonText(json, &decoded));
    KRO_FUZZ_CHECK(decoded == valid);

    // A record of the text as a field's name and as its value: only the
    // layout's line breaks are control bytes.
    KroRecordStruct labels;
    labels.Text(text, text);
    KroRecordStruct record;
    record.Text(text, text).Record("labels", labels);
    const std::string file = KRORecordJson(record);
    KRO_FUZZ_CHECK(KROFuzzWellFormed(file));
    for (const char c : file) {
        const unsigned char u = static_cast<unsigned char>(c);
        KRO_FUZZ_CHECK(u >= 0x20 || u == '\n');
    }

    // The page's text: well-formed, no raw control byte, no markup; an
    // ampersand only as one of the four entities.
    const std::string page = KROEscape(text);
    KRO_FUZZ_CHECK(KROFuzzWellFormed(page));
    for (size_t i = 0; i < page.size(); ++i) {
        const unsigned char u = static_cast<unsigned char>(page[i]);
        KRO_FUZZ_CHECK(u >= 0x20 && u != 0x7F && u != '<' && u != '>' && u != '"');
        if (u == '&') {
            const std::string rest = page.substr(i, 6);
            KRO_FUZZ_CHECK(rest.compare(0, 5, "&amp;") == 0 || rest.compare(0, 4, "&lt;") == 0 ||
                           rest.compare(0, 4, "&gt;") == 0 || rest.compare(0, 6, "&quot;") == 0);
        }
    }
    return 0;
}
