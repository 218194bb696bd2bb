// .cube and .3dl text of correction tables. Numbers are formatted without
// the C locale functions and parsed as the CSV readers parse a field (in
// the C locale), so a locale with a decimal comma changes nothing.
#include "interchange/kro_interchange.h"

#include <cstdio>
#include <vector>

#include "engine/kro_layout.h"
#include "inputs/kro_fields.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"

namespace {

constexpr int32_t kKroCubeLines = kKroNodeCount;

// Table node of .cube line j (0-based among the data lines): red fastest.
int32_t KROCubeLineNode(int32_t j) {
    const int32_t red = j % kKroAxisNodes;
    const int32_t green = (j / kKroAxisNodes) % kKroAxisNodes;
    const int32_t blue = j / (kKroAxisNodes * kKroAxisNodes);
    return KRONodeIndex(red, green, blue);
}

// The whole word one finite decimal number, read as the CSV readers read a
// field (C locale, correctly rounded).
bool KROParseNumber(const std::string& word, double* value) {
    return word.find('\0') == std::string::npos &&
           KROParseDecimalField(word.c_str(), value) == kKroFileOk;
}

bool KROFail(KroInputErrorStruct* error, int32_t line, int32_t field, const std::string& text) {
    error->line = line;
    error->field = field;
    error->text = text;
    return false;
}

// DOMAIN_MIN / DOMAIN_MAX (and the older LUT_3D_INPUT_RANGE): only the
// default domain 0..1 is accepted.
bool KROCheckDomain(const std::vector<std::string>& words, double expected, int32_t line,
                 KroInputErrorStruct* error) {
    if (words.size() != 4) {
        return KROFail(error, line, 0, words[0] + " needs three values");
    }
    for (size_t k = 1; k < 4; ++k) {
        double v = 0.0;
        if (!KROParseNumber(words[k], &v)) {
            return KROFail(error, line, static_cast<int32_t>(k), words[0] + ": field " + std::to_string(k) + ": " +
                                         KROQuotedText(words[k]) + " is not a number");
        }
        if (v != expected) {
            return KROFail(error, line, static_cast<int32_t>(k), words[0] + " " + words[k] +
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
    text.reserve(static_cast<size_t>(kKroCubeLines) * 27 + 256);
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
    for (int32_t j = 0; j < kKroCubeLines; ++j) {
        const KroCodeStruct& entry = lut->node[KROCubeLineNode(j)];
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

bool KROParseCube(const std::string& text, KroLutStruct* lut, KroInputErrorStruct* error) {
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
        std::vector<std::string> words = KROSplitWords(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string& key = words[0];
        const bool isData = key[0] == '-' || key[0] == '+' || key[0] == '.' ||
                            (key[0] >= '0' && key[0] <= '9');
        if (!isData) {
            if (entries > 0) {
                return KROFail(error, lineNumber, 0, KROQuotedText(key) + " after the table data");
            }
            if (key == "TITLE") {
                if (haveTitle) {
                    return KROFail(error, lineNumber, 0, "second TITLE line");
                }
                haveTitle = true;
            } else if (key == "LUT_3D_SIZE") {
                if (haveSize) {
                    return KROFail(error, lineNumber, 0, "second LUT_3D_SIZE line");
                }
                if (words.size() != 2) {
                    return KROFail(error, lineNumber, 0, "LUT_3D_SIZE needs one value");
                }
                if (words[1] != "17") {
                    return KROFail(error, lineNumber, 0, "LUT_3D_SIZE " + words[1] +
                                                       ": only tables of size 17 are supported");
                }
                haveSize = true;
            } else if (key == "DOMAIN_MIN") {
                if (!KROCheckDomain(words, 0.0, lineNumber, error)) {
                    return false;
                }
            } else if (key == "DOMAIN_MAX") {
                if (!KROCheckDomain(words, 1.0, lineNumber, error)) {
                    return false;
                }
            } else if (key == "LUT_1D_SIZE") {
                return KROFail(error, lineNumber, 0, "a 1D table: only 3D tables of size 17 are supported");
            } else {
                return KROFail(error, lineNumber, 0, "unknown keyword " + KROQuotedText(key));
            }
            continue;
        }
        if (!haveSize) {
            return KROFail(error, lineNumber, 0, "table data before the LUT_3D_SIZE line");
        }
        if (entries == kKroCubeLines) {
            return KROFail(error, lineNumber, 0, "more than 4913 table entries");
        }
        if (words.size() != 3) {
            return KROFail(error, lineNumber, 0,
                        "expected three values, found " + std::to_string(words.size()));
        }
        int32_t codes[3];
        for (int k = 0; k < 3; ++k) {
            double v = 0.0;
            if (!KROParseNumber(words[k], &v)) {
                return KROFail(error, lineNumber, k + 1, "field " + std::to_string(k + 1) + ": " +
                                                   KROQuotedText(words[k]) + " is not a number");
            }
            if (!(v >= 0.0 && v <= 1.0)) {
                return KROFail(error, lineNumber, k + 1, "value " + words[k] + " outside 0 to 1");
            }
            codes[k] = KROCubeValueToCode(v);
        }
        KroCodeStruct& entry = lut->node[KROCubeLineNode(entries)];
        entry.c0 = codes[0];
        entry.c1 = codes[1];
        entry.c2 = codes[2];
        ++entries;
    }
    if (!haveSize) {
        return KROFail(error, lineNumber, 0, "no LUT_3D_SIZE line");
    }
    if (entries < kKroCubeLines) {
        return KROFail(error, lineNumber, 0,
                    "only " + std::to_string(entries) + " of 4913 table entries");
    }
    return true;
}

bool KROCheckTableRange(const KroLutStruct* lut, KroInputErrorStruct* error) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& e = lut->node[i];
        const int32_t codes[3] = {e.c0, e.c1, e.c2};
        for (int k = 0; k < 3; ++k) {
            if (!KROCodeInRange(codes[k])) {
                // Table files count their lines from 1.
                return KROFail(error, i + 1, k + 1,
                            "node " + std::to_string(i) + ": code " + std::to_string(codes[k]) +
                                " outside 0 to 4095");
            }
        }
    }
    return true;
}
