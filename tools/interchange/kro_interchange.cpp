// .cube and .3dl text of correction tables. Numbers are formatted without
// the C locale functions and parsed as the CSV readers parse a field (in
// the C locale), so a locale with a decimal comma changes nothing.
#include "interchange/kro_interchange.h"
#include "engine/kro_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/kro_cli.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"

namespace {

constexpr int32_t kCubeLines = kKroNodeCount;

// Table node of .cube line j (0-based among the data lines): red fastest.
int32_t CubeLineNode(int32_t j) {
    const int32_t red = j % kKroAxisNodes;
    const int32_t green = (j / kKroAxisNodes) % kKroAxisNodes;
    const int32_t blue = j / (kKroAxisNodes * kKroAxisNodes);
    return KRONodeIndex(red, green, blue);
}

// Input code of axis index k: 256 k, and 4095 for the last index.

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// The whole word one finite decimal number, read as the CSV readers read a
// field (C locale, correctly rounded).
bool ParseNumber(const std::string& word, double* value) {
    return word.find('\0') == std::string::npos &&
           KROParseDecimalField(word.c_str(), value) == kKroFileOk;
}

// A word of the file as a message shows it: quoted, control characters escaped.
std::string Quoted(const std::string& word) {
    return "'" + KROEscapedText(word) + "'";
}

bool Fail(KroInterchangeError* error, int32_t line, const std::string& message) {
    error->line = line;
    error->message = message;
    return false;
}

// DOMAIN_MIN / DOMAIN_MAX (and the older LUT_3D_INPUT_RANGE): only the
// default domain 0..1 is accepted.
bool CheckDomain(const std::vector<std::string>& words, double expected, int32_t line,
                 KroInterchangeError* error) {
    if (words.size() != 4) {
        return Fail(error, line, words[0] + " needs three values");
    }
    for (size_t k = 1; k < 4; ++k) {
        double v = 0.0;
        if (!ParseNumber(words[k], &v)) {
            return Fail(error, line, words[0] + ": field " + std::to_string(k) + ": " +
                                         Quoted(words[k]) + " is not a number");
        }
        if (v != expected) {
            return Fail(error, line, words[0] + " " + words[k] +
                                         ": only the domain 0 to 1 is supported");
        }
    }
    return true;
}

}  // namespace

int32_t KROCubeValueToCode(double value) {
    return KRORoundHalfUp(value * 4095.0);
}

std::string KROCubeCodeText(int32_t code) {
    // Millionths of code / 4095, rounded to nearest in integer arithmetic
    // (an exact tie cannot occur: 2 x code x 10^6 is even, 4095 odd).
    const int64_t scaled = static_cast<int64_t>(code) * 2000000 + 4095;
    const int64_t micro = scaled / 8190;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%06lld", static_cast<long long>(micro / 1000000),
                  static_cast<long long>(micro % 1000000));
    return buffer;
}

std::string KROFormatCube(const KroLutStruct* lut, const std::string& title,
                          const std::string& comment) {
    std::string text;
    text.reserve(static_cast<size_t>(kCubeLines) * 27 + 256);
    size_t start = 0;
    while (!comment.empty() && start <= comment.size()) {
        size_t end = comment.find('\n', start);
        if (end == std::string::npos) {
            end = comment.size();
        }
        text += "# " + comment.substr(start, end - start) + "\n";
        start = end + 1;
    }
    if (!title.empty()) {
        std::string clean;
        for (char ch : title) {
            if (ch != '"' && ch != '\n' && ch != '\r') {
                clean += ch;
            }
        }
        text += "TITLE \"" + clean + "\"\n";
    }
    text += "LUT_3D_SIZE 17\n";
    for (int32_t j = 0; j < kCubeLines; ++j) {
        const KroCodeStruct& entry = lut->node[CubeLineNode(j)];
        text += KROCubeCodeText(entry.c0);
        text += ' ';
        text += KROCubeCodeText(entry.c1);
        text += ' ';
        text += KROCubeCodeText(entry.c2);
        text += '\n';
    }
    return text;
}

std::string KROFormat3dl(const KroLutStruct* lut) {
    std::string text;
    text.reserve(static_cast<size_t>(kKroNodeCount) * 15 + 128);
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        if (k > 0) {
            text += ' ';
        }
        text += std::to_string(KRONodeCode(k));
    }
    text += '\n';
    char buffer[48];
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& entry = lut->node[i];
        std::snprintf(buffer, sizeof buffer, "%d %d %d\n", static_cast<int>(entry.c0),
                      static_cast<int>(entry.c1), static_cast<int>(entry.c2));
        text += buffer;
    }
    return text;
}

bool KROParseCube(const std::string& text, KroLutStruct* lut, KroInterchangeError* error) {
    bool haveSize = false;
    bool haveTitle = false;
    int32_t entries = 0;
    int32_t lineNumber = 0;
    size_t start = 0;
    // A byte-order mark some editors put before the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
    }
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> words = SplitWords(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string& key = words[0];
        const bool isData = key[0] == '-' || key[0] == '+' || key[0] == '.' ||
                            (key[0] >= '0' && key[0] <= '9');
        if (!isData) {
            if (entries > 0) {
                return Fail(error, lineNumber, Quoted(key) + " after the table data");
            }
            if (key == "TITLE") {
                if (haveTitle) {
                    return Fail(error, lineNumber, "second TITLE line");
                }
                haveTitle = true;
            } else if (key == "LUT_3D_SIZE") {
                if (haveSize) {
                    return Fail(error, lineNumber, "second LUT_3D_SIZE line");
                }
                if (words.size() != 2) {
                    return Fail(error, lineNumber, "LUT_3D_SIZE needs one value");
                }
                if (words[1] != "17") {
                    return Fail(error, lineNumber, "LUT_3D_SIZE " + words[1] +
                                                       ": only tables of size 17 are supported");
                }
                haveSize = true;
            } else if (key == "DOMAIN_MIN") {
                if (!CheckDomain(words, 0.0, lineNumber, error)) {
                    return false;
                }
            } else if (key == "DOMAIN_MAX") {
                if (!CheckDomain(words, 1.0, lineNumber, error)) {
                    return false;
                }
            } else if (key == "LUT_1D_SIZE") {
                return Fail(error, lineNumber, "a 1D table: only 3D tables of size 17 are supported");
            } else {
                return Fail(error, lineNumber, "unknown keyword " + Quoted(key));
            }
            continue;
        }
        if (!haveSize) {
            return Fail(error, lineNumber, "table data before the LUT_3D_SIZE line");
        }
        if (entries == kCubeLines) {
            return Fail(error, lineNumber, "more than 4913 table entries");
        }
        if (words.size() != 3) {
            return Fail(error, lineNumber,
                        "expected three values, found " + std::to_string(words.size()));
        }
        int32_t codes[3];
        for (int k = 0; k < 3; ++k) {
            double v = 0.0;
            if (!ParseNumber(words[k], &v)) {
                return Fail(error, lineNumber, "field " + std::to_string(k + 1) + ": " +
                                                   Quoted(words[k]) + " is not a number");
            }
            if (!(v >= 0.0 && v <= 1.0)) {
                return Fail(error, lineNumber, "value " + words[k] + " outside 0 to 1");
            }
            codes[k] = KROCubeValueToCode(v);
        }
        KroCodeStruct& entry = lut->node[CubeLineNode(entries)];
        entry.c0 = codes[0];
        entry.c1 = codes[1];
        entry.c2 = codes[2];
        ++entries;
    }
    if (!haveSize) {
        return Fail(error, lineNumber, "no LUT_3D_SIZE line");
    }
    if (entries < kCubeLines) {
        return Fail(error, lineNumber,
                    "only " + std::to_string(entries) + " of 4913 table entries");
    }
    return true;
}

bool KROCheckTableRange(const KroLutStruct* lut, KroInterchangeError* error) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& e = lut->node[i];
        const int32_t codes[3] = {e.c0, e.c1, e.c2};
        for (int k = 0; k < 3; ++k) {
            if (!KROCodeInRange(codes[k])) {
                // Table files count their lines from 1.
                return Fail(error, i + 1,
                            "node " + std::to_string(i) + ": code " + std::to_string(codes[k]) +
                                " outside 0 to 4095");
            }
        }
    }
    return true;
}

bool KROReadTextFile(const std::string& path, size_t maxBytes, std::string* text,
                     std::string* message) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *message = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    text->clear();
    char buffer[65536];
    size_t got = 0;
    bool tooLong = false;
    // One byte beyond the limit tells a file of exactly maxBytes from a longer one.
    while (!tooLong && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (got > maxBytes - text->size()) {
            got = maxBytes - text->size();
            tooLong = true;
        }
        text->append(buffer, got);
    }
    const bool failed = !tooLong && std::ferror(file) != 0;
    const int readError = failed ? errno : 0;
    std::fclose(file);
    if (tooLong) {
        size_t line = 1;
        for (char c : *text) {
            line += c == '\n' ? 1 : 0;
        }
        *message = path + ": line " + std::to_string(line) + ": more than " +
                   std::to_string(maxBytes) + " bytes, the most this file may hold";
        text->clear();
        return false;
    }
    if (failed) {
        *message = path + ": read error" +
                   (readError != 0 ? std::string(": ") + std::strerror(readError) : "");
        return false;
    }
    return true;
}

bool KROReadTextFile(const std::string& path, std::string* text, std::string* message) {
    return KROReadTextFile(path, kKroTextMaxBytes, text, message);
}

bool KROWriteTextFile(const std::string& path, const std::string& text, std::string* message) {
    return KROCliWriteText(path, text, message);
}
