// Texts of rejected sets and the hints of common mistakes.
#include "inputs/kro_problems.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "io/kro_csv.h"

namespace {

// Turns failed validations and rejected lines into the text a user reads. One group maps a rule
// and the patch or node at result.index to a sentence, and the problem functions add the path and
// line to it. The other group guesses at common mistakes from a line, a record count, the first
// bytes or the values, and gives an empty string when nothing is recognised, so a caller can
// append the result without a test. No state is kept between calls: hints that need the file open
// it again by its path.
std::string KRONumber(double value) {
    char text[32];
    // 17 significant digits tell any two doubles apart, so a value just under a limit is not
    // printed as the limit itself. The longest such text is 24 characters, which fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string KROTripleText(const KroTripleStruct& v) {
    return "(" + KRONumber(v.c0) + ", " + KRONumber(v.c1) + ", " + KRONumber(v.c2) + ")";
}

const char kKroRealColours[] = "outside the real colours (x >= 0, y >= 0, x + y <= 1)";

std::string KROChromaText(const KroTripleStruct& v) {
    return "chromaticity x " + KRONumber(v.c0) + ", y " + KRONumber(v.c1) + " " + kKroRealColours;
}

// What is wrong with patch `p` of a measurement set, any other patch q
// named by name(q).
std::string KROMeasureRuleText(const KroMeasureStruct& measure, int32_t rule, int32_t p,
                               const std::function<std::string(int32_t)>& name) {
    // `p` is used as an index unchecked, so it must be a patch of the set. The ramp and white
    // texts take v.c2 as the luminance that failed, so they hold only when `p` is the patch the
    // rule was broken on.
    const KroTripleStruct& v = measure.patch[p];
    switch (rule) {
        case kKroRuleMeasureNotFinite:
            return "xyY " + KROTripleText(v) + " is not finite";
        case kKroRuleRampNotPositive:
            return "ramp luminance Y " + KRONumber(v.c2) + " is not above 0";
        case kKroRuleRampNotRising: {
            // The level below on the same single-channel ramp.
            const int32_t below = p % 16 == 0 ? p - 16 : (p % 4 == 0 ? p - 4 : p - 1);
            return "ramp luminance Y " + KRONumber(v.c2) + " is not above that of " +
                   name(below) + " (" + KRONumber(measure.patch[below].c2) + ")";
        }
        case kKroRuleMeasureChromaOutside:
            return KROChromaText(v);
        case kKroRuleMeasureYNegative:
            return "luminance Y " + KRONumber(v.c2) + " is negative";
        case kKroRulePrimariesCollinear: {
            char area[64];
            // Only the size of the area is shown, as its sign would say no more than which way
            // round the three corners are taken.
            std::snprintf(area, sizeof area, "%.3g, below %g", std::fabs(KROPrimariesArea(&measure)),
                          kKroMinPrimariesArea);
            return "the primaries (" + name(kKroPatchPrimary2) + ", " + name(kKroPatchPrimary1) +
                   ", " + name(kKroPatchPrimary0) +
                   ") do not span a display's triangle (doubled area in xy " + area + ")";
        }
        case kKroRuleWhiteTooDark:
            return "white luminance Y " + KRONumber(v.c2) + " is not above " +
                   KRONumber(kKroMinWhiteLuminance) +
                   " cd/m2 (no instrument reads so dim a white meaningfully)";
        case kKroRuleWhiteNotBrightest: {
            // The search is run again here because the validation result carries one index only. A
            // negative answer means no brighter patch was found, and falling back to `p` keeps the
            // index below valid. The text then calls the patch a primary or, for any other index,
            // a gray.
            const int32_t q = KROBrighterThanWhite(&measure);
            const int32_t brighter = q >= 0 ? q : p;
            return "white luminance Y " + KRONumber(v.c2) + " is below that of " +
                   name(brighter) + " (" + KRONumber(measure.patch[brighter].c2) +
                   (brighter == kKroPatchPrimary0 || brighter == kKroPatchPrimary1 ||
                            brighter == kKroPatchPrimary2
                        ? ", a primary at full drive"
                        : ", a gray below white") +
                   "): this is not the panel's white (all channels at 4095 measured "
                   "elsewhere, or on another mode)";
        }
        case kKroRuleGridChromaZero:
            return "x or y of a non-black grid patch is 0: " + KROTripleText(v);
        default:
            return "invalid";
    }
}

std::string KROGoldenRuleText(const KroTripleStruct& v, int32_t rule) {
    switch (rule) {
        case kKroRuleGoldenNotFinite:
            return "xyY " + KROTripleText(v) + " is not finite";
        case kKroRuleGoldenChromaOutside:
            return KROChromaText(v);
        case kKroRuleGoldenYNegative:
            return "Y " + KRONumber(v.c2) + " is negative";
        case kKroRuleGoldenYNotPositive:
            return "y " + KRONumber(v.c1) + " is not above 0";
        case kKroRuleGoldenWhiteNotPositive:
            return "golden white Y " + KRONumber(v.c2) + " is not above 0";
        default:
            return "invalid";
    }
}

// Compares ranges instead of calling isalpha, so the answer does not depend on the locale and
// bytes above 127 are simply not letters.
bool KROIsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Strips spaces and tabs only; a carriage return or other control character stays part of the
// text.
std::string KROTrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    // A character that is not blank exists by now, so the search from the end finds one too. For
    // two blanks, "ab" and a blank, first is 2, last is 3 and the length is 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `text` cut at every one of the `separators`, each part less its blanks.
std::vector<std::string> KROSplitAt(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are kept, so the number of parts is the number of separators plus one: "a,,b"
    // gives three, a trailing separator adds an empty one, and an empty text gives one empty part.
    while (true) {
        const size_t at = text.find_first_of(separators, start);
        // On the last part `at` is npos, and at - start is then a huge count that substr cuts to
        // the end of the text.
        parts.push_back(KROTrimBlanks(text.substr(start, at - start)));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

bool KROIsDecimalText(const std::string& text) {
    double ignored = 0.0;
    // The parser gets a C string and would stop at an embedded zero byte, taking "1", a zero byte
    // and "x" for the number 1, so such a text is refused first.
    return text.find('\0') == std::string::npos &&
           KROParseDecimalField(text.c_str(), &ignored) == kKroFileOk;
}

// An optional sign and digits: what a number cut at its decimal comma leaves.
bool KROIsDigitsText(const std::string& text) {
    const size_t first = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // The size test refuses an empty text and a lone sign. A point is refused as well, so "0.5" is
    // not a digits text but "+12" is.
    return text.size() > first && text.find_first_not_of("0123456789", first) == std::string::npos;
}

// Line `number` (from 1) of the file without its line end, and on line 1
// without a byte-order mark; empty when the file has no such line.
std::string KROFileLine(const std::string& path, int32_t number) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Reads from the start and keeps only the latest line. A last line without a line end still
    // counts, and a number below 1 leaves the line empty.
    for (int32_t n = 1; n <= number; ++n) {
        if (!std::getline(in, line)) {
            return "";
        }
    }
    // Without this the first field would begin with the mark's bytes and not with its letter or
    // digit. On a line shorter than three bytes, compare looks at what is there and finds no
    // match.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        line.erase(0, 3);
    }
    // The file is opened in binary and getline cuts at the line feed, so a CR LF file leaves its
    // carriage return here.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// A first line whose fields are mostly words (not numbers, nor "nan" or "inf").
bool KROLooksLikeHeader(const std::string& line) {
    int32_t parts = 0;
    int32_t words = 0;
    for (const std::string& part : KROSplitAt(line, ",;\t")) {
        if (part.empty()) {
            continue;
        }
        // Empty fields are left out of both counts, so trailing separators do not weigh against a
        // header.
        ++parts;
        std::string lower;
        for (char c : part) {
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        const bool special = lower == "nan" || lower == "inf" || lower == "infinity";
        // The first character alone decides, so "1e5" counts as a number and "Y2" as a word.
        words += KROIsAsciiLetter(part[0]) && !special ? 1 : 0;
    }
    // More than half must be words: "x,y,Y" has 3 of 3 and passes, while "red,0.64,0.33" has 1 of
    // 3 and does not. Exactly half is not enough.
    return words > 0 && 2 * words > parts;
}

// What a rejected line looks like, when it shows a common mistake of
// spreadsheets and hand-made files; empty when nothing is recognised.
std::string KROHintOfLine(const std::string& line, const KroFileErrorStruct& error, bool xyy) {
    // Tested before the separators, since a header cut by semicolons or tabs would otherwise be
    // reported as a separator mistake.
    if (error.line == 1 && KROLooksLikeHeader(line)) {
        return "looks like a header row";
    }
    if (line.find(';') != std::string::npos) {
        // "0,262;0,685;12": decimal commas, fields separated by semicolons.
        const std::vector<std::string> parts = KROSplitAt(line, ";");
        bool numbers = parts.size() == 3;
        // Each part is a copy, so changing its commas to points leaves `line` as it was for the
        // comma test that follows.
        for (std::string part : parts) {
            for (char& c : part) {
                c = c == ',' ? '.' : c;
            }
            numbers = numbers && KROIsDecimalText(part);
        }
        // The comma is required as well: "0.262;0.685;12" also gives three numbers, but its only
        // mistake is the semicolons, so it gets the plainer hint below.
        if (numbers && line.find(',') != std::string::npos) {
            return "decimal comma? numbers take a point, and fields are separated by commas, "
                   "not semicolons";
        }
        return "semicolons are not field separators";
    }
    if (error.kind == kKroFileTooFewFields && line.find('\t') != std::string::npos) {
        return "tabs are not field separators";
    }
    // Three numbers each cut once give at most 6 fields, so a longer line has some other cause.
    // The rule rests on three values a record, which is why it is kept to xyY files.
    if (xyy && error.kind == kKroFileTooManyFields && error.fieldCount <= 6) {
        // "0,262,0,685,12": numbers cut at their decimal commas.
        bool digits = true;
        for (const std::string& part : KROSplitAt(line, ",")) {
            digits = digits && KROIsDigitsText(part);
        }
        if (digits) {
            return "decimal comma? numbers take a point";
        }
    }
    return "";
}

// The records of a file that reads as an xyY file of at most 4913
// records; -1 when it does not.
int32_t KROXyyRecordCount(const std::string& path) {
    std::vector<KroTripleStruct> values(static_cast<size_t>(kKroNodeCount));
    int32_t count = 0;
    // The buffer holds exactly the limit passed to the reader. No error is asked for, because a
    // file that does not read is an ordinary answer here.
    return KROReadXyyFile(path.c_str(), values.data(), kKroNodeCount, &count, nullptr) == 1
               ? count
               : -1;
}

}  // namespace

const char kKroUnitHint[] =
    " (luminances are absolute, in cd/m2: for values normalised to white Y = 100 give "
    "--white-luminance CDM2)";

KroInputErrorStruct KROMeasureProblem(const std::string& path, const KroMeasureStruct& measure,
                                      const KroValidationStruct& result) {
    // A plain set's patch is its record's line: patch p on line p + 1.
    const int32_t p = result.index;
    return KROInputError(path, p + 1, 0,
                         KROMeasureRuleText(measure, result.rule, p, [](int32_t q) {
                             return "line " + std::to_string(q + 1);
                         }));
}

std::string KROMeasureRuleProblem(const KroMeasureStruct& measure,
                                  const KroValidationStruct& result,
                                  const std::function<std::string(int32_t)>& name) {
    return KROMeasureRuleText(measure, result.rule, result.index, name);
}

KroInputErrorStruct KROGoldenProblem(const std::string& path, const KroGoldenStruct& golden,
                                     const KroValidationStruct& result) {
    const int32_t n = result.index;
    return KROInputError(path, n + 1, 0,
                         "node " + std::to_string(n) + ": " +
                             KROGoldenRuleText(golden.node[n], result.rule));
}

std::string KROLineHint(const std::string& path, const KroFileErrorStruct& error, bool xyy) {
    // Only errors about the fields of a line can be explained by that line, so for other kinds the
    // file is not opened again.
    switch (error.kind) {
        case kKroFileTooFewFields:
        case kKroFileTooManyFields:
        case kKroFileEmptyField:
        case kKroFileNotANumber:
        case kKroFileNotAnInteger: {
            const std::string hint = KROHintOfLine(KROFileLine(path, error.line), error, xyy);
            return hint.empty() ? hint : " (" + hint + ")";
        }
        default:
            return "";
    }
}

std::string KROSwappedHint(const std::string& path, int32_t otherCount) {
    // A file that does not read gives -1, which equals no real count, so it gets no hint.
    if (KROXyyRecordCount(path) != otherCount) {
        return "";
    }
    return " (" + KRORecordCountText(otherCount) + ": --golden and --measure swapped?)";
}

std::string KRORecordCountText(int32_t count) {
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

std::string KROXyzHint(const KroTripleStruct* values, int32_t count) {
    int32_t above = 0;
    for (int32_t i = 0; i < count; ++i) {
        above += values[i].c0 > 1.0 ? 1 : 0;
    }
    // Compares in whole numbers and needs strictly more than a quarter: of 100 values, 25 above 1
    // give no hint and 26 do. An empty set gives none either.
    if (4 * above <= count) {
        return "";
    }
    return " (x above 1 on " + std::to_string(above) + " lines: an XYZ file?)";
}

std::string KROKindHint(const std::string& path, const std::string& wanted) {
    // Opened as the readers open an input: never a FIFO or a device.
    std::FILE* file = KROOpenInputFile(path.c_str(), nullptr);
    if (file == nullptr) {
        return "";
    }
    char head[128] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // An ICC profile carries "acsp" at bytes 36 to 39 of its header, so at least 40 bytes must
    // have been read. This comes before `wanted` is looked at, as a profile gets the same hint for
    // each kind.
    if (got >= 40 && std::string(head + 36, 4) == "acsp") {
        return "this is an ICC profile: give it to `kro golden --icc`";
    }
    // A CGATS file is a proper measurement input, so the test below would raise a false hint for
    // it.
    if (wanted == "measure") {
        return "";
    }
    const std::string text(head, got);
    const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // With no line end in the bytes read, `end` is npos and substr takes the rest, so a long first
    // line is judged by its beginning.
    const size_t end = text.find_first_of("\r\n", start);
    const std::string first = KROTrimBlanks(text.substr(start, end - start));
    // A CGATS file opens with a single word such as "CGATS.17". A header "x,y,Y" fails on its
    // comma, a row of numbers on its first character, and a sentence on its spaces.
    const bool cgats = !first.empty() && KROIsAsciiLetter(first[0]) &&
                       first.find(',') == std::string::npos &&
                       first.find(' ') == std::string::npos;
    if (!cgats) {
        return "";
    }
    if (wanted == "golden") {
        return "this is a CGATS measurement file: --golden and --measure swapped?";
    }
    return "this is a CGATS measurement file, not a table";
}
