// CGATS files: the reader's table, each data set's line and words.
#include "inputs/kro_cgats_reader.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "inputs/kro_text_file.h"
#include "io/kro_csv.h"

namespace {

bool KROSameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool KROIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The words of a CGATS text one after another: runs of characters apart
// from blanks, tabs and line ends, a quoted string (in double or single
// quotes, on one line) one word, comments (from '#' to the line's end)
// skipped.
struct KroCgatsWordStruct {
    size_t begin = 0;
    size_t end = 0;
    int32_t line = 0;
    bool lineStart = false;  // the first word of its line
};

class KroCgatsWords {
public:
    explicit KroCgatsWords(const std::string& text) : text_(text) {}

    bool Next(KroCgatsWordStruct* word) {
        while (k_ < text_.size()) {
            const char c = text_[k_];
            if (c == '\n') {
                ++line_;
                ++k_;
                lineStart_ = true;
                continue;
            }
            if (KROIsBlank(c)) {
                ++k_;
                continue;
            }
            if (c == '#') {
                while (k_ < text_.size() && text_[k_] != '\n') {
                    ++k_;
                }
                continue;
            }
            size_t end = k_ + 1;
            if (c == '"' || c == '\'') {
                while (end < text_.size() && text_[end] != c && text_[end] != '\n') {
                    ++end;
                }
                end += end < text_.size() && text_[end] == c ? 1 : 0;
            } else {
                while (end < text_.size() && !KROIsBlank(text_[end]) && text_[end] != '\n') {
                    ++end;
                }
            }
            word->begin = k_;
            word->end = end;
            word->line = line_;
            word->lineStart = lineStart_;
            lineStart_ = false;
            k_ = end;
            return true;
        }
        return false;
    }

    int32_t Line() const { return line_; }

private:
    const std::string& text_;
    size_t k_ = 0;
    int32_t line_ = 1;
    bool lineStart_ = true;
};

std::string KROWordText(const std::string& text, const KroCgatsWordStruct& word) {
    return text.substr(word.begin, word.end - word.begin);
}

// A word's value: a quoted string without its quotes, any other word as
// written.
std::string KROWordValue(const std::string& word) {
    if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'') &&
        word.back() == word.front()) {
        return word.substr(1, word.size() - 2);
    }
    return word;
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
// words outside the field names and the data (two to a keyword) and the
// lines they start (one a keyword), the field
// names, the lines of data, and the counts NUMBER_OF_FIELDS and
// NUMBER_OF_SETS give. False with the line and the problem.
bool KROCheckCgatsBounds(const std::string& text, int32_t* line, std::string* problem) {
    constexpr int32_t kHeader = 0;
    constexpr int32_t kFormat = 1;
    constexpr int32_t kData = 2;
    int32_t section = kHeader;
    int64_t headerWords = 0;
    int64_t headerLines = 0;
    int64_t fieldWords = 0;
    int64_t dataLines = 0;
    int32_t lastDataLine = 0;
    const char* countKeyword = nullptr;
    KroCgatsWords words(text);
    KroCgatsWordStruct at;
    *line = 1;
    while (words.Next(&at)) {
        *line = at.line;
        const std::string word = KROWordText(text, at);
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
            headerLines += at.lineStart ? 1 : 0;
            if (++headerWords > 2 * static_cast<int64_t>(kKroCgatsMaxKeywords) ||
                headerLines > kKroCgatsMaxKeywords) {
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
        } else if (lastDataLine != at.line) {
            lastDataLine = at.line;
            if (++dataLines > kKroChartMaxPatches) {
                *problem = "more than " + std::to_string(kKroChartMaxPatches) +
                           " data sets, the most a measured chart may hold";
                return false;
            }
        }
    }
    return true;
}

// One keyword of the header as the file writes it.
struct KroCgatsKeywordStruct {
    std::string name;
    std::string value;
    int32_t line;
};

// The header of the first table, read word by word: every keyword line's
// name and value (the word after the name on its line, unquoted; empty
// when the line holds the name alone), whether the header names its fields
// (BEGIN_DATA_FORMAT), and where the first data section starts (the text's
// size when there is none). KEYWORD lines declare a name and give no value.
void KROReadCgatsHeader(const std::string& text, std::vector<KroCgatsKeywordStruct>* keywords,
                        bool* hasFormat, size_t* dataStart) {
    keywords->clear();
    *hasFormat = false;
    *dataStart = text.size();
    KroCgatsWords words(text);
    KroCgatsWordStruct at;
    bool first = true;
    bool inFormat = false;
    KroCgatsKeywordStruct* open = nullptr;  // the keyword of the line being read
    while (words.Next(&at)) {
        const std::string word = KROWordText(text, at);
        if (first) {
            first = false;  // the file's identifier
            continue;
        }
        if (at.lineStart) {
            open = nullptr;
        }
        if (KROSameName(word, "BEGIN_DATA")) {
            *dataStart = at.begin;
            return;
        }
        if (KROSameName(word, "BEGIN_DATA_FORMAT")) {
            inFormat = true;
            *hasFormat = true;
        } else if (KROSameName(word, "END_DATA_FORMAT")) {
            inFormat = false;
        } else if (inFormat) {
            continue;
        } else if (at.lineStart) {
            if (!KROSameName(word, "KEYWORD")) {
                keywords->push_back({word, std::string(), at.line});
                open = &keywords->back();
            }
        } else if (open != nullptr) {
            open->value = KROWordValue(word);
            open = nullptr;
        }
    }
}

// A count keyword's value as written: digits only, at most `limit`.
bool KROCountValue(const std::string& text, int64_t limit, int64_t* count) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *count = std::stoll(text);
    return *count <= limit;
}

// The most values (data sets times fields) a data section may hold.
constexpr int64_t kKroCgatsMaxValues = 4000000;

// Reads the first data section, from its BEGIN_DATA at `dataStart` (none
// when at the text's end): every word a field's value, `fields` words a
// data set, each set on the line of its first word; its count checked
// against NUMBER_OF_SETS (`sets`). False with the line and the problem.
bool KROReadCgatsData(const std::string& text, size_t dataStart, size_t fields, int64_t sets,
                      KroCgatsTableStruct* table, int32_t* line, std::string* problem) {
    *line = 0;
    if (dataStart < text.size()) {
        KroCgatsWords words(text);
        KroCgatsWordStruct at;
        // The words before the data section: the tokenizer's lines counted.
        while (words.Next(&at) && at.begin < dataStart) {
        }
        bool ended = false;
        int64_t values = 0;
        while (words.Next(&at)) {
            const std::string word = KROWordText(text, at);
            if (KROSameName(word, "END_DATA")) {
                ended = true;
                break;
            }
            if (++values > kKroCgatsMaxValues) {
                *line = at.line;
                *problem = "more than " + std::to_string(kKroCgatsMaxValues) +
                           " values (data sets times fields), the most a measured chart may hold";
                return false;
            }
            if (table->values.empty() || table->values.back().size() == fields) {
                if (table->values.size() == static_cast<size_t>(kKroChartMaxPatches)) {
                    *line = at.line;
                    *problem = "more than " + std::to_string(kKroChartMaxPatches) +
                               " data sets, the most a measured chart may hold";
                    return false;
                }
                table->values.emplace_back();
                table->words.emplace_back();
                table->lines.push_back(at.line);
                table->values.back().reserve(fields);
                table->words.back().reserve(fields);
            }
            table->values.back().push_back(KROWordValue(word));
            table->words.back().push_back(word);
        }
        if (!ended) {
            *line = words.Line();
            *problem = "the data section has no END_DATA";
            return false;
        }
        if (!table->values.empty() && table->values.back().size() != fields) {
            *line = table->lines.back();
            *problem = "data set " + std::to_string(table->values.size()) + " holds " +
                       std::to_string(table->values.back().size()) + " of the " +
                       std::to_string(fields) + " fields the header names";
            return false;
        }
    }
    if (static_cast<int64_t>(table->values.size()) != sets) {
        *problem = "NUMBER_OF_SETS is " + std::to_string(sets) + ", the data section holds " +
                   std::to_string(table->values.size()) + " data set(s)";
        return false;
    }
    table->present.assign(table->values.size(), std::vector<bool>(fields, true));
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
    std::vector<KroCgatsKeywordStruct> keywords;
    bool hasFormat = false;
    size_t dataStart = 0;
    KROReadCgatsHeader(text, &keywords, &hasFormat, &dataStart);
    if (!hasFormat) {
        *error = KROInputError(path, 0, 0, "a CGATS file without fields (no BEGIN_DATA_FORMAT)");
        return false;
    }
    // The header's syntax and its field names through LittleCMS; the data
    // section is read here (LittleCMS allocates at most 32766 data sets).
    KroIt8TableStruct header;
    if (!KROLoadIt8(text.substr(0, dataStart), &header, &problem)) {
        *error = KROInputError(path, 0, 0, problem);
        return false;
    }
    table->sheetType = header.sheetType;
    table->fields = header.fields;
    // Keywords as written, each once: a second value for a name is refused
    // (which of the two the file means is not known).
    std::map<std::string, size_t> seen;  // upper-case name -> keyword
    for (size_t k = 0; k < keywords.size(); ++k) {
        std::string upper = keywords[k].name;
        for (char& c : upper) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        const auto it = seen.find(upper);
        if (it == seen.end()) {
            seen[upper] = k;
            table->keywords[keywords[k].name] = keywords[k].value;
            continue;
        }
        const KroCgatsKeywordStruct& before = keywords[it->second];
        if (before.value != keywords[k].value) {
            *error = KROInputError(path, keywords[k].line, 0,
                                   KROEscapedText(keywords[k].name) + " " +
                                       KROQuotedText(keywords[k].value) +
                                       " given a second time (first " +
                                       KROQuotedText(before.value) + " on line " +
                                       std::to_string(before.line) +
                                       "): which of the two is meant is not known");
            return false;
        }
    }
    std::string setsText;
    int64_t sets = 0;
    if (!KROCgatsKeyword(*table, "NUMBER_OF_SETS", &setsText)) {
        *error = KROInputError(path, 0, 0, "a CGATS file without data sets (no NUMBER_OF_SETS)");
        return false;
    }
    if (!KROCountValue(setsText, kKroChartMaxPatches, &sets)) {
        *error = KROInputError(path, keywords[seen["NUMBER_OF_SETS"]].line, 0,
                               "NUMBER_OF_SETS " + KROQuotedText(setsText) +
                                   " is not a count of data sets (0 to " +
                                   std::to_string(kKroChartMaxPatches) + ")");
        return false;
    }
    int32_t dataLine = 0;
    if (!KROReadCgatsData(text, dataStart, table->fields.size(), sets, table, &dataLine,
                          &problem)) {
        *table = KroCgatsTableStruct();
        *error = KROInputError(path, dataLine, 0, problem);
        return false;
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
    if (!KROCgatsNumber(table.values[s][f], value)) {
        *problem = KROQuotedText(table.words[s][f]) + " is not a number";
        return false;
    }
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
