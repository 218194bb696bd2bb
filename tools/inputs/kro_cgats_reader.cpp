// CGATS files: the reader's table, each data set's line and words.
#include "inputs/kro_cgats_reader.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "inputs/kro_text_file.h"
#include "io/kro_csv.h"

namespace {

bool KROSameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool KROIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The words of a line: runs of characters apart from blanks and tabs, a
// double-quoted string one word.
std::vector<std::string> KROLineWords(const std::string& line) {
    std::vector<std::string> words;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && KROIsBlank(line[k])) {
            ++k;
        }
        if (k == line.size()) {
            break;
        }
        size_t end = k;
        if (line[k] == '"') {
            end = line.find('"', k + 1);
            end = end == std::string::npos ? line.size() : end + 1;
        } else {
            while (end < line.size() && !KROIsBlank(line[end])) {
                ++end;
            }
        }
        words.push_back(line.substr(k, end - k));
        k = end;
    }
    return words;
}

struct KroDataLineStruct {
    int32_t number;
    std::string text;
};

// Lines of the first data section (after the first line whose first word is
// BEGIN_DATA, up to END_DATA) that hold something other than a comment.
std::vector<KroDataLineStruct> KRODataLines(const std::string& text) {
    std::vector<KroDataLineStruct> lines;
    bool inData = false;
    int32_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++number;
        size_t first = start;
        while (first < end && KROIsBlank(text[first])) {
            ++first;
        }
        size_t last = first;
        while (last < end && !KROIsBlank(text[last])) {
            ++last;
        }
        const std::string word = text.substr(first, last - first);
        if (!inData) {
            inData = word == "BEGIN_DATA";
        } else if (word == "END_DATA") {
            return lines;
        } else if (!word.empty() && word[0] != '#') {
            lines.push_back({number, text.substr(start, end - start)});
        }
        start = end + 1;
    }
    return lines;
}

// The line of the first include directive (".INCLUDE" or "$INCLUDE", in
// any case, anywhere in the text, quoted or not), 0 when there is none. The
// CGATS reader would open the file it names, any file on the machine.
int32_t KROIncludeLine(const std::string& text) {
    static const char kWord[] = "include";
    const size_t length = sizeof kWord - 1;
    int32_t line = 1;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line;
            continue;
        }
        if ((text[k] != '.' && text[k] != '$') || text.size() - k - 1 < length) {
            continue;
        }
        if (strncasecmp(text.c_str() + k + 1, kWord, length) == 0) {
            return line;
        }
    }
    return 0;
}

// The value of a count keyword as the reader would take it (a number in
// any form it reads, quoted or not); huge for what is no number.
double KROCountWordValue(const std::string& word) {
    std::string text = word;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : std::isnan(value) ? HUGE_VAL : value;
}

// Checks the bounds of a CGATS text in one pass over its words (runs
// apart from blanks, a quoted string one word, comments skipped): the
// words outside the field names and the data (two to a keyword), the field
// names, the lines of data, and the counts NUMBER_OF_FIELDS and
// NUMBER_OF_SETS give. False with the line and the problem.
bool KROCheckCgatsBounds(const std::string& text, int32_t* line, std::string* problem) {
    constexpr int32_t kHeader = 0;
    constexpr int32_t kFormat = 1;
    constexpr int32_t kData = 2;
    int32_t section = kHeader;
    int64_t headerWords = 0;
    int64_t fieldWords = 0;
    int64_t dataLines = 0;
    int32_t lastDataLine = 0;
    const char* countKeyword = nullptr;
    *line = 1;
    size_t k = 0;
    while (k < text.size()) {
        const char c = text[k];
        if (c == '\n') {
            ++*line;
            ++k;
            continue;
        }
        if (KROIsBlank(c)) {
            ++k;
            continue;
        }
        if (c == '#') {
            while (k < text.size() && text[k] != '\n') {
                ++k;
            }
            continue;
        }
        size_t end = k + 1;
        if (c == '"') {
            while (end < text.size() && text[end] != '"' && text[end] != '\n') {
                ++end;
            }
            end += end < text.size() && text[end] == '"' ? 1 : 0;
        } else {
            while (end < text.size() && !KROIsBlank(text[end]) && text[end] != '\n') {
                ++end;
            }
        }
        const std::string word = text.substr(k, end - k);
        k = end;
        if (countKeyword != nullptr) {
            const double limit = std::strcmp(countKeyword, "NUMBER_OF_SETS") == 0
                                     ? static_cast<double>(kKroChartMaxPatches)
                                     : static_cast<double>(kKroCgatsMaxFields);
            if (!(KROCountWordValue(word) <= limit)) {
                *problem = std::string(countKeyword) + " " + KROQuotedText(word) +
                           " is more than " + std::to_string(static_cast<int64_t>(limit)) +
                           ", the most a measured chart may hold";
                return false;
            }
            countKeyword = nullptr;
        }
        if (KROSameName(word, "BEGIN_DATA_FORMAT")) {
            section = kFormat;
        } else if (KROSameName(word, "END_DATA_FORMAT") || KROSameName(word, "END_DATA")) {
            section = kHeader;
        } else if (KROSameName(word, "BEGIN_DATA")) {
            section = kData;
        } else if (section == kHeader) {
            if (KROSameName(word, "NUMBER_OF_SETS")) {
                countKeyword = "NUMBER_OF_SETS";
            } else if (KROSameName(word, "NUMBER_OF_FIELDS")) {
                countKeyword = "NUMBER_OF_FIELDS";
            }
            if (++headerWords > 2 * static_cast<int64_t>(kKroCgatsMaxKeywords)) {
                *problem = "more than " + std::to_string(kKroCgatsMaxKeywords) +
                           " keywords, the most a CGATS file may hold";
                return false;
            }
        } else if (section == kFormat) {
            if (++fieldWords > kKroCgatsMaxFields) {
                *problem = "more than " + std::to_string(kKroCgatsMaxFields) +
                           " fields, the most a measured chart may hold";
                return false;
            }
        } else if (lastDataLine != *line) {
            lastDataLine = *line;
            if (++dataLines > kKroChartMaxPatches) {
                *problem = "more than " + std::to_string(kKroChartMaxPatches) +
                           " data sets, the most a measured chart may hold";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool KROReadCgatsFile(const std::string& path, KroCgatsTableStruct* table,
                      KroInputErrorStruct* error) {
    *table = KroCgatsTableStruct();
    std::string raw;
    if (!KROReadTextFile(path, &raw, error)) {
        return false;
    }
    return KROParseCgatsText(path, raw, table, error);
}

bool KROParseCgatsText(const std::string& path, const std::string& raw, KroCgatsTableStruct* table,
                       KroInputErrorStruct* error) {
    *table = KroCgatsTableStruct();
    // As the CSV readers take text: a UTF-8 byte-order mark skipped, and
    // any line end (LF, CR LF, or CR alone) one LF, so that the reader and
    // the line numbers see the lines the file has.
    std::string text;
    text.reserve(raw.size());
    for (size_t k = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; k < raw.size(); ++k) {
        if (raw[k] == '\r') {
            text += '\n';
            k += k + 1 < raw.size() && raw[k + 1] == '\n' ? 1 : 0;
        } else {
            text += raw[k];
        }
    }
    const int32_t includeLine = KROIncludeLine(text);
    if (includeLine > 0) {
        *error = KROInputError(path, includeLine, 0,
                               "an include directive (.INCLUDE or $INCLUDE): a CGATS file is read "
                               "alone, no other file is opened");
        return false;
    }
    std::string problem;
    int32_t boundLine = 0;
    if (!KROCheckCgatsBounds(text, &boundLine, &problem)) {
        *error = KROInputError(path, boundLine, 0, problem);
        return false;
    }
    if (!KROLoadIt8(text, table, &problem)) {
        *error = KROInputError(path, 0, 0, problem);
        return false;
    }
    const size_t sets = table->values.size();
    const std::vector<KroDataLineStruct> lines = KRODataLines(text);
    table->lines.assign(sets, 0);
    table->words.assign(sets, std::vector<std::string>());
    if (lines.size() == sets) {
        for (size_t s = 0; s < lines.size(); ++s) {
            table->lines[s] = lines[s].number;
            std::vector<std::string> words = KROLineWords(lines[s].text);
            if (words.size() == table->fields.size()) {
                table->words[s] = words;
            }
        }
    }
    return true;
}

int32_t KROCgatsFieldIndex(const KroCgatsTableStruct& table, const std::string& name) {
    for (size_t f = 0; f < table.fields.size(); ++f) {
        if (KROSameName(table.fields[f], name)) {
            return static_cast<int32_t>(f);
        }
    }
    return -1;
}

bool KROCgatsKeyword(const KroCgatsTableStruct& table, const std::string& name,
                     std::string* value) {
    for (const auto& keyword : table.keywords) {
        if (KROSameName(keyword.first, name)) {
            *value = keyword.second;
            return true;
        }
    }
    return false;
}

bool KROCgatsNumber(const std::string& text, double* value) {
    // The CSV readers' own field parser, so that the same decimal text gives
    // the same double on either route.
    return text.find('\0') == std::string::npos &&
           KROParseDecimalField(text.c_str(), value) == kKroFileOk;
}

bool KROCgatsFieldNumber(const KroCgatsTableStruct& table, int32_t set, int32_t field,
                         double* value, std::string* problem) {
    const size_t s = static_cast<size_t>(set);
    const size_t f = static_cast<size_t>(field);
    if (!table.present[s][f]) {
        *problem = "missing";
        return false;
    }
    const std::string& given = table.values[s][f];
    double read = 0.0;
    const bool readNumber = KROCgatsNumber(given, &read);
    if (table.words[s].empty()) {
        if (!readNumber) {
            *problem = KROQuotedText(given) + " (as the CGATS reader gives it) is not a number";
            return false;
        }
        *value = read;
        return true;
    }
    const std::string& word = table.words[s][f];
    double own = 0.0;
    if (!KROCgatsNumber(word, &own)) {
        *problem = KROQuotedText(word) + " is not a number";
        return false;
    }
    // The reader prints what it read with ten significant digits.
    if (!readNumber || !(std::fabs(read - own) <= 1e-9 * std::fabs(own))) {
        const bool integerExponent = word.find_first_of("eE") != std::string::npos &&
                                     word.find('.') == std::string::npos;
        *problem = KROQuotedText(word) + " comes out of the CGATS reader as " +
                   KROQuotedText(given) +
                   (integerExponent ? " (it reads no exponent after a whole number: write 1.0e2, "
                                      "not 1e2)"
                                    : std::string());
        return false;
    }
    *value = read;
    return true;
}

KroInputErrorStruct KROCgatsSetError(const std::string& path, const KroCgatsTableStruct& table,
                                     int32_t set, int32_t field, const std::string& text) {
    const int32_t line = set >= 0 && static_cast<size_t>(set) < table.lines.size()
                             ? table.lines[static_cast<size_t>(set)]
                             : 0;
    if (line > 0) {
        return KROInputError(path, line, field, text);
    }
    return KROInputError(path, 0, field, "data set " + std::to_string(set + 1) + ": " + text);
}
