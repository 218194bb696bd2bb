// The input error record and its texts.
#include "inputs/kro_input_error.h"

#include "inputs/kro_standard_input.h"

#include <cstdio>
#include <cstring>

namespace {

std::string KROQuoted(const char* text) {
    return "'" + std::string(text) + "'";
}

// The text of a reading failure of the library's readers.
std::string KROReadingText(const KroFileErrorStruct& error, const std::string& system) {
    switch (error.kind) {
        case kKroFileReadFailed:
            // `system` brings its own leading ": " or is empty, so it is appended as it is.
            return "read error" + system;
        case kKroFileNoFirstField:
            return "no fields (only commas)";
        case kKroFileTooFewFields:
        case kKroFileTooManyFields:
            // Without a positive count there is no number to report, so the text names only the
            // expected form.
            if (error.fieldCount <= 0) {
                return "not three comma-separated fields";
            }
            return "3 fields expected, " + std::to_string(error.fieldCount) + " found";
        case kKroFileTooManyRecords:
            return "more records than the file may hold";
        case kKroFileEmptyLine:
            return "empty line (only the last line may be empty)";
        case kKroFileEmptyField:
            return "field " + std::to_string(error.field) + " is empty";
        case kKroFileNotANumber:
            return "field " + std::to_string(error.field) + ": " + KROQuoted(error.text) +
                   " is not a number";
        case kKroFileNotAnInteger: {
            // Digits alone are an integer out of range; else not an integer at all.
            const char* digits = error.text + (error.text[0] == '-' || error.text[0] == '+');
            // The digits must reach the end of the string: "99999999999" is integral, "1.5" stops
            // after one digit, and a lone sign leaves nothing to count.
            const bool integral = *digits != '\0' && std::strspn(digits, "0123456789") ==
                                                        std::strlen(digits);
            return "field " + std::to_string(error.field) + ": " + KROQuoted(error.text) +
                   (integral ? " is not a 32-bit integer" : " is not an integer");
        }
        case kKroFileLineTooLong:
            return "longer than 4912 characters";
        default:
            return "failed";
    }
}

}  // namespace

KroInputErrorStruct KROInputError(const std::string& path, int32_t line, int32_t field,
                                  const std::string& text) {
    KroInputErrorStruct error;
    error.path = path;
    error.line = line;
    error.field = field;
    error.text = text;
    return error;
}

std::string KROInputErrorText(const KroInputErrorStruct& error) {
    const std::string line = error.line > 0 ? "line " + std::to_string(error.line) + ": " : "";
    // Only the path is escaped here; error.text goes in as it is, so whoever builds it must escape
    // what it echoes.
    return KROEscapedText(KROInputShownName(error.path)) + ": " + line + error.text;
}

KroInputErrorStruct KROInputErrorOfFile(const std::string& path, const KroFileErrorStruct& error) {
    const std::string system =
        error.systemError != 0 ? std::string(": ") + std::strerror(error.systemError) : "";
    switch (error.kind) {
        case kKroFileOpenFailed:
            return KROInputError(path, 0, 0, "cannot open" + system);
        case kKroFileWriteFailed:
            return KROInputError(path, 0, 0, "write failed" + system);
        case kKroFileCloseFailed:
            return KROInputError(path, 0, 0, "closing the new file failed" + system);
        case kKroFileRenameFailed:
            return KROInputError(path, 0, 0, "cannot replace the file" + system);
        case kKroFilePathTooLong:
            return KROInputError(path, 0, 0, "path too long");
        case kKroFileRefusedTarget:
            return KROInputError(path, 0, 0, std::string("not written: ") + error.text);
        case kKroFileNotRegular:
            return KROInputError(path, 0, 0,
                                 std::string("not a regular file (") + error.text +
                                     "): give a file");
        case kKroFileReadFailed:
        case kKroFileNoFirstField:
        case kKroFileTooFewFields:
        case kKroFileTooManyFields:
        case kKroFileTooManyRecords:
        case kKroFileEmptyLine:
        case kKroFileEmptyField:
        case kKroFileNotANumber:
        case kKroFileNotAnInteger:
        case kKroFileLineTooLong: {
            // Only these three kinds concern one field; for the others the record's field is 0,
            // whatever error.field holds.
            const bool named = error.kind == kKroFileEmptyField || error.kind == kKroFileNotANumber ||
                               error.kind == kKroFileNotAnInteger;
            return KROInputError(path, error.line, named ? error.field : 0,
                                 KROReadingText(error, system));
        }
        default:
            return KROInputError(path, 0, 0, "failed");
    }
}

std::string KROFileErrorText(const std::string& path, const KroFileErrorStruct& error) {
    return KROInputErrorText(KROInputErrorOfFile(path, error));
}

std::string KROEscapedText(const std::string& text) {
    std::string escaped;
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for <
        // 0x20; the cast keeps UTF-8 text unescaped.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            escaped += hex;
        } else {
            escaped += ch;
        }
    }
    return escaped;
}

std::string KROValidUtf8(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The sequence's length and the range of its second byte.
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // 0xC0 and 0xC1 could only begin overlong forms. Like stray continuation bytes and leads
        // above 0xF4 they leave length at 0 and give one replacement.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F
            // would be a surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // The same for four bytes: 0xF0 needs 0x90 or more, and 0xF4 at most 0x8F to stay
            // within U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        size_t good = 1;
        while (length > 0 && good < length && i + good < n) {
            const unsigned char c = static_cast<unsigned char>(text[i + good]);
            const bool fits = good == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
            if (!fits) {
                break;
            }
            ++good;
        }
        if (length > 0 && good == length) {
            out.append(text, i, length);
        } else {
            out += kReplacement;
        }
        // good is at least 1, so the loop advances. The byte that did not fit is not consumed: E2
        // 82 41 gives one replacement, then "A".
        i += good;
    }
    return out;
}

std::string KROQuotedText(const std::string& text) {
    return "'" + KROEscapedText(text) + "'";
}
