// .cube and .3dl text of correction tables. Numbers are formatted without
// the C locale functions and parsed as the CSV readers parse a field (in
// the C locale), so a locale with a decimal comma changes nothing.
#include "interchange/kro_interchange.h"

#include <cstdio>
#include <vector>

#include "engine/kro_layout.h"
#include "interchange/kro_grid.h"
#include "inputs/kro_fields.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"

namespace {

// Grid entry of .cube line j (0-based among the data lines) of a grid of
// size n: red fastest in the file, channel 2 fastest in the grid.
int32_t KROCubeLineEntry(int32_t j, int32_t n) {
    const int32_t red = j % n;
    const int32_t green = (j / n) % n;
    const int32_t blue = j / (n * n);
    return KROGridIndex(n, red, green, blue);
}

// The whole word one finite decimal number, read as the CSV readers read a
// field (C locale, correctly rounded).
bool KROParseNumber(const std::string& word, double* value) {
    // c_str() ends at the first zero byte for the parser, so a word with one inside would pass on
    // its front part alone. The search refuses it first.
    return word.find('\0') == std::string::npos &&
           KROParseDecimalField(word.c_str(), value) == kKroFileOk;
}

// Where the text's first line starts: after a byte-order mark some editors
// put before it.
size_t KROTextStart(const std::string& text) {
    // A text shorter than three bytes simply compares unequal and starts at 0.
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

// The words of the next line from `start` that holds any and is no comment
// (#): lines end in LF or CR LF, each counted in *lineNumber. False at the
// end of the text (*lineNumber then counts every line).
bool KRONextWords(const std::string& text, size_t* start, int32_t* lineNumber,
                  std::vector<std::string>* words) {
    // Each call leaves *start just past the line it returned. A last line without LF sets it to
    // size + 1, which ends the loop on the next call.
    while (*start < text.size()) {
        size_t end = text.find('\n', *start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(*start, end - *start);
        *start = end + 1;
        ++*lineNumber;
        // Without this the CR of a CR LF ending could stay attached to the last word of the line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        *words = KROSplitWords(line);
        // Only the first word decides whether a line is a comment; a # further on stays an
        // ordinary word and is left to the parser to judge.
        if (!words->empty() && (*words)[0][0] != '#') {
            return true;
        }
    }
    return false;
}

// Returns false so that a parser can fill in the error and leave in one statement. Field 0 stands
// for the line as a whole; values are counted from 1.
bool KROFail(KroInputErrorStruct* error, int32_t line, int32_t field, const std::string& text) {
    error->line = line;
    error->field = field;
    error->text = text;
    return false;
}

// DOMAIN_MIN / DOMAIN_MAX: the minimum 0, the maximum 1 (the default) or
// 4096/4095 (kro export's, kKroCubeDomainMaxText), the same on all three
// axes. Either domain spans the 17 nodes (kro_grid.h).
bool KROCheckDomain(const std::vector<std::string>& words, bool isMax, int32_t line,
                    KroInputErrorStruct* error) {
    if (words.size() != 4) {
        return KROFail(error, line, 0, words[0] + " needs three values");
    }
    double first = 0.0;
    for (size_t k = 1; k < 4; ++k) {
        double v = 0.0;
        if (!KROParseNumber(words[k], &v)) {
            return KROFail(error, line, static_cast<int32_t>(k), words[0] + ": field " + std::to_string(k) + ": " +
                                         KROQuotedText(words[k]) + " is not a number");
        }
        const bool known = isMax ? (v == 1.0 || v == kKroCubeDomainMax) : v == 0.0;
        if (!known || (k > 1 && v != first)) {
            return KROFail(error, line, static_cast<int32_t>(k),
                           words[0] + " " + words[k] +
                               ": only the domain 0 to 1 or 0 to 4096/4095 (as kro export "
                               "writes it) is supported, the same on every axis");
        }
        first = v;
    }
    return true;
}

}  // namespace

int32_t KROCubeValueToCode(double value) {
    // No clamp is made: 1 gives 4095 and 0.5 gives 2047.5, hence 2048, but 2 would give 8190.
    // Range checks are the caller's part.
    return KRORoundHalfUp(value * 4095.0);
}

std::string KROCubeCodeText(int32_t code) {
    // Millionths of code / 4095, rounded to nearest in integer arithmetic
    // (an exact tie cannot occur: 2 x code x 10^6 is even, 4095 odd).
    const int64_t scaled = static_cast<int64_t>(code) * 2000000 + 4095;
    // Adding half the divisor beforehand turns the truncating division into rounding: code 1 gives
    // 2004095 / 8190 = 244, written "0.000244". The product reaches 8.19 x 10^9 for code 4095,
    // beyond 32 bits. The text is off by at most half a millionth, about 0.002 codes, so reading
    // it back and rounding restores the code.
    const int64_t micro = scaled / 8190;
    char buffer[32];
    // The zero padding keeps the decimal places: without it 244 millionths would read as 0.244.
    std::snprintf(buffer, sizeof buffer, "%lld.%06lld", static_cast<long long>(micro / 1000000),
                  static_cast<long long>(micro % 1000000));
    return buffer;
}

std::string KROFormatCubeCodes(const KroCodeStruct* codes, int32_t size, const std::string& title,
                               const std::string& comment) {
    const int32_t lines = size * size * size;
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 27 + 256);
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
    text += "LUT_3D_SIZE " + std::to_string(size) + "\n";
    text += "DOMAIN_MIN 0 0 0\n";
    text += std::string("DOMAIN_MAX ") + kKroCubeDomainMaxText + " " + kKroCubeDomainMaxText + " " +
            kKroCubeDomainMaxText + "\n";
    for (int32_t j = 0; j < lines; ++j) {
        const KroCodeStruct& entry = codes[KROCubeLineEntry(j, size)];
        text += KROCubeCodeText(entry.c0);
        text += ' ';
        text += KROCubeCodeText(entry.c1);
        text += ' ';
        text += KROCubeCodeText(entry.c2);
        text += '\n';
    }
    return text;
}

std::string KROFormatCube(const KroLutStruct* lut, const std::string& title,
                          const std::string& comment) {
    // The table's nodes already lie in grid order for size 17, so they are passed on without a
    // copy.
    return KROFormatCubeCodes(lut->node, kKroAxisNodes, title, comment);
}

std::string KROFormat3dl(const KroLutStruct* lut) {
    std::string text;
    // 15 bytes an entry: three codes of up to four digits, two spaces and the LF. The 128 cover
    // the mesh line.
    text.reserve(static_cast<size_t>(kKroNodeCount) * 15 + 128);
    // The first line is the input mesh: the code of each axis node, from which KROParse3dlGrid
    // takes the size of the table.
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        if (k > 0) {
            text += ' ';
        }
        text += std::to_string(KRONodeCode(k));
    }
    text += '\n';
    char buffer[48];
    // Blue runs fastest in this format as in the table, so the nodes are written in index order,
    // without the reordering a .cube file needs.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& entry = lut->node[i];
        // Even three 32-bit numbers of eleven characters, with separators and terminator, take 37
        // of the 48 bytes, so a code out of range is not cut.
        std::snprintf(buffer, sizeof buffer, "%d %d %d\n", static_cast<int>(entry.c0),
                      static_cast<int>(entry.c1), static_cast<int>(entry.c2));
        text += buffer;
    }
    return text;
}

namespace {

// The text of a .cube file into `grid`; `onlySize` 17 takes that size
// alone (the table's own file), 0 any of 2..129.
bool KROParseCubeText(const std::string& text, int32_t onlySize, KroGridStruct* grid,
                      KroInputErrorStruct* error) {
    bool haveSize = false;
    bool haveTitle = false;
    int32_t size = 0;
    int32_t count = 0;
    int32_t entries = 0;
    int32_t lineNumber = 0;
    size_t start = KROTextStart(text);
    std::vector<std::string> words;
    while (KRONextWords(text, &start, &lineNumber, &words)) {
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
                if (onlySize != 0) {
                    if (words[1] != std::to_string(onlySize)) {
                        return KROFail(error, lineNumber, 0, "LUT_3D_SIZE " + words[1] +
                                                               ": only tables of size 17 are supported");
                    }
                    size = onlySize;
                } else {
                    // One to three digits without a leading zero, 2..129.
                    const std::string& w = words[1];
                    const bool digits = !w.empty() && w.size() <= 3 && w[0] != '0' &&
                                        w.find_first_not_of("0123456789") == std::string::npos;
                    size = digits ? std::stoi(w) : 0;
                    if (size < kKroGridSizeMin || size > kKroGridSizeMax) {
                        return KROFail(error, lineNumber, 0, "LUT_3D_SIZE " + w +
                                                               ": sizes 2 to 129 are supported");
                    }
                }
                count = size * size * size;
                grid->size = size;
                grid->entry.assign(static_cast<size_t>(count), KroTripleStruct{0.0, 0.0, 0.0});
                haveSize = true;
            } else if (key == "DOMAIN_MIN") {
                if (!KROCheckDomain(words, false, lineNumber, error)) {
                    return false;
                }
            } else if (key == "DOMAIN_MAX") {
                if (!KROCheckDomain(words, true, lineNumber, error)) {
                    return false;
                }
            } else if (key == "LUT_1D_SIZE") {
                return KROFail(error, lineNumber, 0,
                               onlySize != 0 ? "a 1D table: only 3D tables of size 17 are supported"
                                             : "a 1D table: only 3D tables are supported");
            } else {
                return KROFail(error, lineNumber, 0, "unknown keyword " + KROQuotedText(key));
            }
            continue;
        }
        if (!haveSize) {
            return KROFail(error, lineNumber, 0, "table data before the LUT_3D_SIZE line");
        }
        if (entries == count) {
            return KROFail(error, lineNumber, 0,
                           "more than " + std::to_string(count) + " table entries");
        }
        if (words.size() != 3) {
            return KROFail(error, lineNumber, 0,
                        "expected three values, found " + std::to_string(words.size()));
        }
        double codes[3];
        for (int k = 0; k < 3; ++k) {
            double v = 0.0;
            if (!KROParseNumber(words[k], &v)) {
                return KROFail(error, lineNumber, k + 1, "field " + std::to_string(k + 1) + ": " +
                                                   KROQuotedText(words[k]) + " is not a number");
            }
            if (!(v >= 0.0 && v <= 1.0)) {
                return KROFail(error, lineNumber, k + 1, "value " + words[k] + " outside 0 to 1");
            }
            codes[k] = v * 4095.0;
        }
        grid->entry[static_cast<size_t>(KROCubeLineEntry(entries, size))] =
            KroTripleStruct{codes[0], codes[1], codes[2]};
        ++entries;
    }
    if (!haveSize) {
        return KROFail(error, lineNumber, 0, "no LUT_3D_SIZE line");
    }
    if (entries < count) {
        return KROFail(error, lineNumber, 0,
                    "only " + std::to_string(entries) + " of " + std::to_string(count) +
                        " table entries");
    }
    return true;
}

}  // namespace

bool KROParseCube(const std::string& text, KroLutStruct* lut, KroInputErrorStruct* error) {
    KroGridStruct grid;
    // The text is parsed into a local grid, so *lut keeps its former contents when the parse
    // fails.
    if (!KROParseCubeText(text, kKroAxisNodes, &grid, error)) {
        return false;
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& e = grid.entry[static_cast<size_t>(i)];
        lut->node[i] = KroCodeStruct{KRORoundHalfUp(e.c0), KRORoundHalfUp(e.c1), KRORoundHalfUp(e.c2)};
    }
    return true;
}

bool KROParseCubeGrid(const std::string& text, KroGridStruct* grid, KroInputErrorStruct* error) {
    // The caller's grid is filled as lines are read: after a failure it may already have the new
    // size and some of the entries, and must not be used.
    return KROParseCubeText(text, 0, grid, error);
}

namespace {

// A whole word of decimal digits (at most nine) as a number; false for
// anything else.
bool KROParseCount(const std::string& word, int32_t* value) {
    // Nine digits reach 999999999 at most, which fits in 32 bits, so stoi cannot fail. Signs,
    // decimal points and exponents are refused.
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = std::stoi(word);
    return true;
}

// "12 bits" of a scale 0..top, top = 2^b - 1.
std::string KROBitsText(int32_t top) {
    int32_t bits = 0;
    while (bits < 31 && (int64_t{1} << bits) - 1 < top) {
        ++bits;
    }
    return std::to_string(bits) + " bits";
}

// The mesh point j of n points on an input scale of `top` + 1 codes: the
// table position 16 j / (n - 1) nodes, on that scale, the last one `top`.
int32_t KROMeshPoint(int32_t j, int32_t n, int32_t top) {
    // The step is (top + 1) / (n - 1): 17 points up to 1023 stand 64 apart. The last would come to
    // 1024, one past the scale, and is held at 1023.
    const double point = static_cast<double>(j) * (static_cast<double>(top) + 1.0) /
                         static_cast<double>(n - 1);
    const int32_t rounded = KRORoundHalfUp(point);
    return rounded < top ? rounded : top;
}

}  // namespace

bool KROParse3dlGrid(const std::string& text, KroGridStruct* grid, KroInputErrorStruct* error) {
    return KROParse3dlGrid(text, grid, error, nullptr);
}

bool KROParse3dlGrid(const std::string& text, KroGridStruct* grid, KroInputErrorStruct* error,
                     std::string* depthNote) {
    if (depthNote != nullptr) {
        depthNote->clear();
    }
    int32_t size = 0;
    int32_t meshEnd = 0;
    int32_t count = 0;
    int32_t entries = 0;
    int32_t largest = 0;
    int32_t lineNumber = 0;
    size_t start = KROTextStart(text);
    std::vector<int32_t> values;
    std::vector<std::string> words;
    while (KRONextWords(text, &start, &lineNumber, &words)) {
        std::vector<int32_t> numbers(words.size(), 0);
        for (size_t k = 0; k < words.size(); ++k) {
            if (!KROParseCount(words[k], &numbers[k])) {
                return KROFail(error, lineNumber, static_cast<int32_t>(k + 1),
                               "field " + std::to_string(k + 1) + ": " + KROQuotedText(words[k]) +
                                   " is not a whole number of 0 or more");
            }
        }
        if (size == 0) {
            // The input mesh: n points from 0 to 2^b - 1 (b = 8..16), at
            // the table positions of a grid of size n.
            size = static_cast<int32_t>(numbers.size());
            if (size < kKroGridSizeMin || size > kKroGridSizeMax) {
                return KROFail(error, lineNumber, 0, "an input mesh of " + std::to_string(size) +
                                                         " points: 2 to 129 are supported");
            }
            const int32_t top = numbers.back();
            if (top < 255 || top > 65535 || (top & (top + 1)) != 0) {
                return KROFail(error, lineNumber, size, "mesh end " + words.back() +
                                                            " is not 2^b - 1 for b of 8 to 16");
            }
            meshEnd = top;
            for (int32_t j = 0; j < size; ++j) {
                const int32_t want = KROMeshPoint(j, size, top);
                if (numbers[static_cast<size_t>(j)] < want - 1 ||
                    numbers[static_cast<size_t>(j)] > want + 1) {
                    return KROFail(error, lineNumber, j + 1,
                                   "mesh point " + words[static_cast<size_t>(j)] + " (expected " +
                                       std::to_string(want) + "): only evenly spaced meshes are supported");
                }
            }
            count = size * size * size;
            values.reserve(3 * static_cast<size_t>(count));
            continue;
        }
        if (entries == count) {
            return KROFail(error, lineNumber, 0, "more than " + std::to_string(count) + " table entries");
        }
        if (numbers.size() != 3) {
            return KROFail(error, lineNumber, 0,
                           "expected three values, found " + std::to_string(numbers.size()));
        }
        for (size_t k = 0; k < 3; ++k) {
            if (numbers[k] > 65535) {
                return KROFail(error, lineNumber, static_cast<int32_t>(k + 1),
                               "value " + words[k] + " above 65535");
            }
            largest = numbers[k] > largest ? numbers[k] : largest;
            values.push_back(numbers[k]);
        }
        ++entries;
    }
    if (size == 0) {
        return KROFail(error, lineNumber, 0, "no input mesh line");
    }
    if (entries < count) {
        return KROFail(error, lineNumber, 0, "only " + std::to_string(entries) + " of " +
                                                 std::to_string(count) + " table entries");
    }
    // The output depth as the file states it: its mesh's depth, when every
    // entry fits in it. A file whose entries go above its mesh's depth
    // states none; it is then the fewest of 10, 12, 14 and 16 bits that
    // holds every entry, as readers of the format take it.
    const int32_t meshTop = meshEnd;
    int32_t top = meshTop;
    std::string note;
    if (largest > meshTop) {
        top = 1023;
        while (top < largest) {
            top = top * 4 + 3;
        }
        note = "output depth " + KROBitsText(top) + " taken: the file states none and its "
               "entries go up to " + std::to_string(largest) + ", above its input mesh's " +
               KROBitsText(meshTop) + " (the fewest of 10, 12, 14 and 16 bits that holds them)";
    } else {
        // The entries fit a smaller depth too: the mesh's is the file's word.
        int32_t smaller = 1023;
        while (smaller < meshTop && smaller < largest) {
            smaller = smaller * 4 + 3;
        }
        if (smaller < meshTop) {
            note = "output depth " + KROBitsText(top) + " taken from the input mesh (0 to " +
                   std::to_string(meshTop) + "); the entries, up to " + std::to_string(largest) +
                   ", would fit " + KROBitsText(smaller) + " too";
        }
    }
    if (depthNote != nullptr) {
        *depthNote = note;
    }
    grid->size = size;
    grid->entry.assign(static_cast<size_t>(count), KroTripleStruct{0.0, 0.0, 0.0});
    const double scale = static_cast<double>(top);
    for (int32_t i = 0; i < count; ++i) {
        const size_t k = 3 * static_cast<size_t>(i);
        grid->entry[static_cast<size_t>(i)] =
            KroTripleStruct{static_cast<double>(values[k]) * 4095.0 / scale,
                            static_cast<double>(values[k + 1]) * 4095.0 / scale,
                            static_cast<double>(values[k + 2]) * 4095.0 / scale};
    }
    return true;
}

bool KROCheckTableRange(const KroLutStruct* lut, KroInputErrorStruct* error) {
    // The search ends at the first code out of range, in node order and then by channel; when
    // there is none, *error is left as it was.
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
