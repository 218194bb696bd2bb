#include "interchange/kro_cgats.h"

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/kro_cli.h"
#include "interchange/kro_interchange.h"
#include "io/kro_csv.h"

namespace {

// Field and keyword names are matched without regard to case, so "xyz_x" finds "XYZ_X".
bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The carriage return counts as blank so that lines ending in CR LF do not leave it on their last
// word.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The words of a line: runs of characters apart from blanks and tabs, a
// double-quoted string one word.
[[maybe_unused]] std::vector<std::string> LineWords(const std::string& line) {
    std::vector<std::string> words;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && IsBlank(line[k])) {
            ++k;
        }
        if (k == line.size()) {
            break;
        }
        size_t end = k;
        // A quote opens a string only at the start of a word, and the quotes stay in the word: A1
        // "deep red" 12.5 gives three words. An unclosed string runs to the end of the line.
        if (line[k] == '"') {
            end = line.find('"', k + 1);
            end = end == std::string::npos ? line.size() : end + 1;
        } else {
            while (end < line.size() && !IsBlank(line[end])) {
                ++end;
            }
        }
        words.push_back(line.substr(k, end - k));
        k = end;
    }
    return words;
}

// One line of the data section: its number in the file, counted from 1, and its whole text,
// leading blanks included.
struct DataLine {
    int32_t number;
    std::string text;
};

// Lines of the first data section (after the first line whose first word is
// BEGIN_DATA, up to END_DATA) that hold something other than a comment.
[[maybe_unused]] std::vector<DataLine> DataLines(const std::string& text) {
    std::vector<DataLine> lines;
    bool inData = false;
    int32_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Blank lines and comments are counted too, so the number is the one an editor shows.
        ++number;
        size_t first = start;
        while (first < end && IsBlank(text[first])) {
            ++first;
        }
        size_t last = first;
        while (last < end && !IsBlank(text[last])) {
            ++last;
        }
        const std::string word = text.substr(first, last - first);
        if (!inData) {
            // The whole first word is compared, so BEGIN_DATA_FORMAT does not open the section.
            inData = word == "BEGIN_DATA";
        } else if (word == "END_DATA") {
            // Stopping here leaves out any later table, in step with the reader, which selects
            // table 0.
            return lines;
        } else if (!word.empty() && word[0] != '#') {
            lines.push_back({number, text.substr(start, end - start)});
        }
        start = end + 1;
    }
    return lines;
}

#if defined(KRO_HAVE_LCMS2)
// LittleCMS reports a refused file through the context's error handler;
// the context's user data is the string that keeps the first report.
void KeepFirstError(cmsContext context, cmsUInt32Number, const char* text) {
    std::string* kept = static_cast<std::string*>(cmsGetContextUserData(context));
    // Once a report is kept, later ones leave it alone. Null checks come first because the handler
    // runs inside the library's calls.
    if (kept != nullptr && kept->empty() && text != nullptr) {
        *kept = text;
    }
}

// Removes one enclosing pair of quotes; a lone quote character is shorter than two and stays. Null
// gives an empty string.
std::string Unquoted(const char* text) {
    std::string value = text != nullptr ? text : "";
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Accepts a whole decimal number from 0 to INT32_MAX: "24" gives 24, while "24a" and an empty text
// are refused with `count` untouched.
bool CountOf(const char* text, int32_t* count) {
    if (text == nullptr) {
        return false;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > INT32_MAX) {
        return false;
    }
    *count = static_cast<int32_t>(value);
    return true;
}
#endif

}  // namespace

bool KROCgatsAvailable() {
#if defined(KRO_HAVE_LCMS2)
    return true;
#else
    return false;
#endif
}

// Everything taken from the LittleCMS handle is copied into the table's own strings before the
// handle is freed. Failures after loading only clear `ok` instead of returning, so that all of
// them reach the release at the end. On failure the table may be partly filled.
bool KROReadCgatsFile(const std::string& path, KroCgatsTable* table, std::string* message) {
    *table = KroCgatsTable();
    std::string text;
    if (!KROReadTextFile(path, &text, message)) {
        return false;
    }
#if defined(KRO_HAVE_LCMS2)
    std::string refusal;
    // The context holds a pointer to `refusal`, which therefore has to outlive it.
    cmsContext context = cmsCreateContext(nullptr, &refusal);
    if (context == nullptr) {
        *message = path + ": cannot start the CGATS reader";
        return false;
    }
    cmsSetLogErrorHandlerTHR(context, KeepFirstError);
    cmsHANDLE it8 = cmsIT8LoadFromMem(context, text.data(), static_cast<cmsUInt32Number>(text.size()));
    bool ok = it8 != nullptr;
    if (!ok) {
        // The reader's own text starts with the name it was given (none
        // here) and the line: "Line 12, ...".
        std::string reason = refusal;
        while (!reason.empty() && (reason[0] == ':' || reason[0] == ' ')) {
            reason.erase(0, 1);
        }
        if (reason.compare(0, 5, "Line ") == 0) {
            reason[0] = 'l';
            const size_t comma = reason.find(", ");
            if (comma != std::string::npos) {
                reason.replace(comma, 2, ": ");
            }
        }
        *message = path + ": not a CGATS file the reader accepts" +
                   (reason.empty() ? std::string() : ": " + reason);
    }
    if (ok) {
        cmsIT8SetTable(it8, 0);
        table->sheetType = cmsIT8GetSheetType(it8) != nullptr ? cmsIT8GetSheetType(it8) : "";
        while (!table->sheetType.empty() && IsBlank(table->sheetType.back())) {
            table->sheetType.pop_back();
        }
        char** names = nullptr;
        const cmsUInt32Number keywordCount = cmsIT8EnumProperties(it8, &names);
        for (cmsUInt32Number k = 0; k < keywordCount; ++k) {
            table->keywords[names[k]] = Unquoted(cmsIT8GetProperty(it8, names[k]));
        }
        char** fields = nullptr;
        const int fieldCount = cmsIT8EnumDataFormat(it8, &fields);
        for (int f = 0; f < fieldCount; ++f) {
            // A field without a name still takes its place, so that indexes in `fields` match the
            // column numbers used to fetch values.
            table->fields.push_back(fields[f] != nullptr ? fields[f] : "");
        }
        int32_t sets = 0;
        if (fieldCount <= 0) {
            *message = path + ": a CGATS file without fields (no BEGIN_DATA_FORMAT)";
            ok = false;
        } else if (!CountOf(cmsIT8GetProperty(it8, "NUMBER_OF_SETS"), &sets)) {
            *message = path + ": a CGATS file without data sets (no NUMBER_OF_SETS)";
            ok = false;
        }
        for (int32_t s = 0; ok && s < sets; ++s) {
            std::vector<std::string> row;
            std::vector<bool> has;
            for (int f = 0; f < fieldCount; ++f) {
                // Null means no value at all. It is stored as an empty string with `present`
                // false, which keeps it apart from a value that is empty.
                const char* value = cmsIT8GetDataRowCol(it8, s, f);
                row.push_back(value != nullptr ? value : "");
                has.push_back(value != nullptr);
            }
            table->values.push_back(row);
            table->present.push_back(has);
        }
        const std::vector<DataLine> lines = DataLines(text);
        // Both lists get one entry per data set even if the scan does not match, so they can be
        // indexed by set. After a refusal above, `sets` is still 0 and they are empty.
        table->lines.assign(static_cast<size_t>(sets), 0);
        table->words.assign(static_cast<size_t>(sets), std::vector<std::string>());
        // Lines are paired with sets by position, which holds only when each set has one line.
        // With 24 sets and 25 lines no pairing is made and all line numbers stay 0.
        if (lines.size() == static_cast<size_t>(sets)) {
            for (size_t s = 0; s < lines.size(); ++s) {
                table->lines[s] = lines[s].number;
                std::vector<std::string> words = LineWords(lines[s].text);
                // With another number of words than fields, a word could not be tied to its
                // column; the entry stays empty and KROCgatsFieldNumber then goes by the parser's
                // value alone.
                if (words.size() == table->fields.size()) {
                    table->words[s] = words;
                }
            }
        }
    }
    // The handle was made in this context, so it is freed before the context is deleted.
    if (it8 != nullptr) {
        cmsIT8Free(it8);
    }
    cmsDeleteContext(context);
    return ok;
#else
    *message = path + ": this kro was built without LittleCMS 2: no CGATS files";
    return false;
#endif
}

// Gives the first field of that name, or -1, which must be tested before the result is used as an
// index.
int32_t KROCgatsFieldIndex(const KroCgatsTable& table, const std::string& name) {
    for (size_t f = 0; f < table.fields.size(); ++f) {
        if (SameName(table.fields[f], name)) {
            return static_cast<int32_t>(f);
        }
    }
    return -1;
}

// `value` is left as it was when the keyword is not found.
bool KROCgatsKeyword(const KroCgatsTable& table, const std::string& name, std::string* value) {
    for (const auto& keyword : table.keywords) {
        if (SameName(keyword.first, name)) {
            *value = keyword.second;
            return true;
        }
    }
    return false;
}

// The text is passed on as a C string, which would end at an embedded NUL and let "1", NUL, "x"
// pass as 1, so such text is refused first.
bool KROCgatsNumber(const std::string& text, double* value) {
    // The CSV readers' own field parser, so that the same decimal text gives
    // the same double on either route.
    return text.find('\0') == std::string::npos &&
           KROParseDecimalField(text.c_str(), value) == kKroFileOk;
}

// `set` and `field` must lie within the table, since they index it unchecked. `value` is written
// only on success. The problem text names no place; KROCgatsWhere supplies that.
bool KROCgatsFieldNumber(const KroCgatsTable& table, int32_t set, int32_t field, double* value,
                         std::string* problem) {
    const size_t s = static_cast<size_t>(set);
    const size_t f = static_cast<size_t>(field);
    if (!table.present[s][f]) {
        *problem = "missing";
        return false;
    }
    const std::string& given = table.values[s][f];
    double read = 0.0;
    const bool readNumber = KROCgatsNumber(given, &read);
    // Without the words as written there is nothing to compare, so the parser's value is accepted
    // if it is a number.
    if (table.words[s].empty()) {
        if (!readNumber) {
            *problem = "'" + KROEscapedText(given) + "' (as the CGATS reader gives it) is not a number";
            return false;
        }
        *value = read;
        return true;
    }
    const std::string& word = table.words[s][f];
    double own = 0.0;
    // The word as written is the reference for the test that follows. Rounding to ten digits
    // shifts a number by at most 5e-10 of its size, within the 1e-9 allowed: for 100 the margin is
    // 1e-7. A written 0 must come back as exactly 0, and the negated comparison refuses a NaN.
    if (!KROCgatsNumber(word, &own)) {
        *problem = "'" + KROEscapedText(word) + "' is not a number";
        return false;
    }
    // The reader prints what it read with ten significant digits.
    if (!readNumber || !(std::fabs(read - own) <= 1e-9 * std::fabs(own))) {
        // True for "1e2" but not for "1.0e2"; it only adds advice to the message and does not
        // affect the refusal.
        const bool integerExponent = word.find_first_of("eE") != std::string::npos &&
                                     word.find('.') == std::string::npos;
        *problem = "'" + KROEscapedText(word) + "' comes out of the CGATS reader as '" +
                   KROEscapedText(given) + "'" +
                   (integerExponent ? " (it reads no exponent after a whole number: write 1.0e2, "
                                      "not 1e2)"
                                    : std::string());
        return false;
    }
    *value = read;
    return true;
}

std::string KROCgatsWhere(const std::string& path, const KroCgatsTable& table, int32_t set) {
    // A set outside the table, negative ones included, counts as having no known line and is named
    // by its number instead, counted from 1.
    const int32_t line =
        set >= 0 && static_cast<size_t>(set) < table.lines.size() ? table.lines[static_cast<size_t>(set)] : 0;
    if (line > 0) {
        return path + ": line " + std::to_string(line) + ": ";
    }
    return path + ": data set " + std::to_string(set + 1) + ": ";
}

// Keeps trailing zeros, so 0.5 with three decimals gives "0.500".
std::string KROCgatsFixed(double value, int32_t decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals), value);
    return text;
}
