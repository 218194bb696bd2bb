#include "cli/kro_cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

bool gKroVerbose = false;

struct KroCommandStruct {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

}  // namespace

#define KRO_COMMAND(name, function, summary) int function(int argc, char** argv);
#include "cli/kro_commands.def"
#undef KRO_COMMAND

namespace {

const KroCommandStruct kKroCommands[] = {
#define KRO_COMMAND(name, function, summary) {name, summary, function},
#include "cli/kro_commands.def"
#undef KRO_COMMAND
};

void KROPrintToolHelp(std::FILE* out) {
    std::fprintf(out,
                 "usage: kro [--verbose] <command> [options]\n"
                 "\n"
                 "Display calibration tables: generation, blending, white point, lookup.\n"
                 "Tables are CSV files of 4913 lines \"c0,c1,c2\" in node order.\n"
                 "\n"
                 "commands:\n");
    for (const KroCommandStruct& command : kKroCommands) {
        std::fprintf(out, "  %-12s %s\n", command.name, command.summary);
    }
    std::fprintf(out,
                 "\n"
                 "  --verbose    show the library's log lines on standard error\n"
                 "  --help       this text; `kro <command> --help` describes a command\n"
                 "  --version    the tool's version, as `kro version`\n");
}

void KROPrintCommandHelp(const KroCommandSpec& info) {
    std::string usage = std::string("usage: kro ") + info.name;
    for (const KroOptionSpec& option : info.options) {
        std::string part = std::string("--") + option.name + " " + option.valueName;
        usage += option.required ? " " + part : " [" + part + "]";
        usage += option.repeatable ? "..." : "";
    }
    std::printf("%s\n\n%s\n\noptions:\n", usage.c_str(), info.description);
    for (const KroOptionSpec& option : info.options) {
        std::string left = std::string("--") + option.name + " " + option.valueName;
        std::printf("  %-22s %s\n", left.c_str(), option.help);
    }
    std::printf("  %-22s %s\n", "--verbose", "show the library's log lines on standard error");
    std::printf("  %-22s %s\n", "--help", "this text");
}

std::string KROQuoted(const std::string& text) {
    return "'" + text + "'";
}

// Records of a file, for the error texts: "1 record", "5 records".
std::string KRORecords(int32_t count) {
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

}  // namespace

bool KROCliVerbose() {
    return gKroVerbose;
}

int KROCliMain(int argc, char** argv) {
    // --verbose may stand anywhere; the commands never see it.
    std::vector<char*> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            gKroVerbose = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rest.empty()) {
        KROPrintToolHelp(stderr);
        return kKroExitUsage;
    }
    // `kro --version` is the version command.
    const std::string name = std::strcmp(rest[0], "--version") == 0 ? "version" : rest[0];
    if (name == "--help" || name == "-h" || name == "help") {
        KROPrintToolHelp(stdout);
        return kKroExitOk;
    }
    for (const KroCommandStruct& command : kKroCommands) {
        if (name == command.name) {
            rest.push_back(nullptr);
            return command.run(static_cast<int>(rest.size()) - 1, rest.data());
        }
    }
    std::fprintf(stderr, "kro: unknown command %s (see kro --help)\n", KROQuoted(name).c_str());
    return kKroExitUsage;
}

int KROParseOptions(const KroCommandSpec& info, int argc, char** argv, KroArgs* args) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            KROPrintCommandHelp(info);
            return kKroExitOk;
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.compare(0, 2, "--") != 0) {
            return KROCliFail(info.name, "unexpected argument " + KROQuoted(word) +
                                             " (see kro " + info.name + " --help)",
                              kKroExitUsage);
        }
        std::string name = word.substr(2);
        std::string value;
        bool haveValue = false;
        const size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            haveValue = true;
        }
        const KroOptionSpec* option = nullptr;
        for (const KroOptionSpec& candidate : info.options) {
            if (name == candidate.name) {
                option = &candidate;
            }
        }
        if (option == nullptr) {
            return KROCliFail(info.name, "unknown option --" + name + " (see kro " +
                                             info.name + " --help)",
                              kKroExitUsage);
        }
        if (!haveValue) {
            if (i + 1 >= argc) {
                return KROCliFail(info.name, "--" + name + " needs a value", kKroExitUsage);
            }
            value = argv[++i];
        }
        if (option->repeatable) {
            args->Add(name, value);
            continue;
        }
        if (args->Has(name)) {
            return KROCliFail(info.name, "--" + name + " given twice", kKroExitUsage);
        }
        args->Set(name, value);
    }
    for (const KroOptionSpec& option : info.options) {
        if (option.required && !args->Has(option.name)) {
            return KROCliFail(info.name,
                              std::string("missing --") + option.name + " (see kro " +
                                  info.name + " --help)",
                              kKroExitUsage);
        }
    }
    return -1;
}

int KROCliFail(const std::string& command, const std::string& message, int status) {
    std::fprintf(stderr, "kro %s: %s\n", command.c_str(), message.c_str());
    return status;
}

bool KROParseDouble(const std::string& option, const std::string& text, double* value,
                    std::string* message) {
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(parsed)) {
        *message = "--" + option + ": " + KROQuoted(text) + " is not a finite number";
        return false;
    }
    *value = parsed;
    return true;
}

bool KROParseFloat(const std::string& option, const std::string& text, float* value,
                   std::string* message) {
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(parsed)) {
        *message = "--" + option + ": " + KROQuoted(text) + " is not a finite number";
        return false;
    }
    *value = parsed;
    return true;
}

namespace {

std::vector<std::string> KROSplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

}  // namespace

bool KROParseDoubleList(const std::string& option, const std::string& text, size_t count,
                        std::vector<double>* values, std::string* message) {
    const std::vector<std::string> parts = KROSplitCommas(text);
    if (parts.size() != count) {
        *message = "--" + option + ": " + KROQuoted(text) + " must be " +
                   std::to_string(count) + " comma-separated numbers";
        return false;
    }
    values->clear();
    for (const std::string& part : parts) {
        double value = 0.0;
        if (!KROParseDouble(option, part, &value, message)) {
            return false;
        }
        values->push_back(value);
    }
    return true;
}

bool KROParseIntList(const std::string& option, const std::string& text, size_t count,
                     std::vector<int32_t>* values, std::string* message) {
    const std::vector<std::string> parts = KROSplitCommas(text);
    if (parts.size() != count) {
        *message = "--" + option + ": " + KROQuoted(text) + " must be " +
                   std::to_string(count) + " comma-separated integers";
        return false;
    }
    values->clear();
    for (const std::string& part : parts) {
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(part.c_str(), &end, 10);
        if (part.empty() || end != part.c_str() + part.size() || errno == ERANGE ||
            parsed < INT32_MIN || parsed > INT32_MAX) {
            *message = "--" + option + ": " + KROQuoted(part) + " is not a 32-bit integer";
            return false;
        }
        values->push_back(static_cast<int32_t>(parsed));
    }
    return true;
}

std::string KROFileErrorText(const std::string& path, const KroFileErrorStruct& error) {
    const std::string line = error.line > 0 ? "line " + std::to_string(error.line) + ": " : "";
    const std::string system =
        error.systemError != 0 ? std::string(": ") + std::strerror(error.systemError) : "";
    switch (error.kind) {
        case kKroFileOpenFailed:
            return path + ": cannot open" + system;
        case kKroFileReadFailed:
            return path + ": " + line + "read error" + system;
        case kKroFileNoFirstField:
            return path + ": " + line + "no fields (only commas)";
        case kKroFileTooFewFields:
        case kKroFileTooManyFields:
            if (error.fieldCount <= 0) {
                return path + ": " + line + "not three comma-separated fields";
            }
            return path + ": " + line + "3 fields expected, " + std::to_string(error.fieldCount) +
                   " found";
        case kKroFileTooManyRecords:
            return path + ": " + line + "more records than the file may hold";
        case kKroFileEmptyLine:
            return path + ": " + line + "empty line (only the last line may be empty)";
        case kKroFileEmptyField:
            return path + ": " + line + "field " + std::to_string(error.field) + " is empty";
        case kKroFileNotANumber:
            return path + ": " + line + "field " + std::to_string(error.field) + ": " +
                   KROQuoted(error.text) + " is not a number";
        case kKroFileNotAnInteger: {
            // Digits alone are an integer out of range; else not an integer at all.
            const char* digits = error.text + (error.text[0] == '-' || error.text[0] == '+');
            const bool integral = *digits != '\0' && std::strspn(digits, "0123456789") ==
                                                        std::strlen(digits);
            return path + ": " + line + "field " + std::to_string(error.field) + ": " +
                   KROQuoted(error.text) +
                   (integral ? " is not a 32-bit integer" : " is not an integer");
        }
        case kKroFileLineTooLong:
            return path + ": " + line + "longer than 4912 characters";
        case kKroFileWriteFailed:
            return path + ": write failed" + system;
        case kKroFileCloseFailed:
            return path + ": closing the new file failed" + system;
        case kKroFileRenameFailed:
            return path + ": cannot replace the file" + system;
        case kKroFilePathTooLong:
            return path + ": path too long";
        default:
            return path + ": failed";
    }
}

std::string KROEscapedText(const std::string& text) {
    std::string escaped;
    for (char ch : text) {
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

namespace {

bool KROIsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string KROTrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `text` cut at every one of the `separators`, each part less its blanks.
std::vector<std::string> KROSplitAt(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find_first_of(separators, start);
        parts.push_back(KROTrimBlanks(text.substr(start, at - start)));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

bool KROIsDecimalText(const std::string& text) {
    double ignored = 0.0;
    return text.find('\0') == std::string::npos &&
           KROParseDecimalField(text.c_str(), &ignored) == kKroFileOk;
}

// An optional sign and digits: what a number cut at its decimal comma leaves.
bool KROIsDigitsText(const std::string& text) {
    const size_t first = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return text.size() > first && text.find_first_not_of("0123456789", first) == std::string::npos;
}

// Line `number` (from 1) of the file without its line end, and on line 1
// without a byte-order mark; empty when the file has no such line.
std::string KROFileLine(const std::string& path, int32_t number) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (int32_t n = 1; n <= number; ++n) {
        if (!std::getline(in, line)) {
            return "";
        }
    }
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        line.erase(0, 3);
    }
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
        ++parts;
        std::string lower;
        for (char c : part) {
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        const bool special = lower == "nan" || lower == "inf" || lower == "infinity";
        words += KROIsAsciiLetter(part[0]) && !special ? 1 : 0;
    }
    return words > 0 && 2 * words > parts;
}

// What a rejected line looks like, when it shows a common mistake of
// spreadsheets and hand-made files; empty when nothing is recognised.
std::string KROLineHint(const std::string& line, const KroFileErrorStruct& error, bool xyy) {
    if (error.line == 1 && KROLooksLikeHeader(line)) {
        return "looks like a header row";
    }
    if (line.find(';') != std::string::npos) {
        // "0,262;0,685;12": decimal commas, fields separated by semicolons.
        const std::vector<std::string> parts = KROSplitAt(line, ";");
        bool numbers = parts.size() == 3;
        for (std::string part : parts) {
            for (char& c : part) {
                c = c == ',' ? '.' : c;
            }
            numbers = numbers && KROIsDecimalText(part);
        }
        if (numbers && line.find(',') != std::string::npos) {
            return "decimal comma? numbers take a point, and fields are separated by commas, "
                   "not semicolons";
        }
        return "semicolons are not field separators";
    }
    if (error.kind == kKroFileTooFewFields && line.find('\t') != std::string::npos) {
        return "tabs are not field separators";
    }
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

// The failure of a table (`xyy` false) or xyY reader, with a hint when the
// line shows a recognisable mistake.
std::string KROReadFailureText(const std::string& path, const KroFileErrorStruct& error,
                               bool xyy) {
    std::string text = KROFileErrorText(path, error);
    switch (error.kind) {
        case kKroFileTooFewFields:
        case kKroFileTooManyFields:
        case kKroFileEmptyField:
        case kKroFileNotANumber:
        case kKroFileNotAnInteger: {
            const std::string hint = KROLineHint(KROFileLine(path, error.line), error, xyy);
            if (!hint.empty()) {
                text += " (" + hint + ")";
            }
            break;
        }
        default:
            break;
    }
    return text;
}

}  // namespace

bool KROCliReadLut(const std::string& path, KroLutStruct* lut, std::string* message) {
    KroFileErrorStruct error;
    int32_t count = 0;
    if (!KROReadTableFile(path.c_str(), lut->node, kKroNodeCount, &count, &error)) {
        if (error.kind == kKroFileTooManyRecords) {
            *message = path + ": line " + std::to_string(error.line) +
                       ": more than 4913 records; a table has 4913";
        } else {
            *message = KROReadFailureText(path, error, false);
        }
        return false;
    }
    if (count < kKroNodeCount) {
        *message = path + ": line " + std::to_string(count + 1) + ": ends after " +
                   KRORecords(count) + "; a table has 4913";
        return false;
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& e = lut->node[i];
        const int32_t codes[3] = {e.c0, e.c1, e.c2};
        for (int32_t j = 0; j < 3; ++j) {
            if (!KROCodeInRange(codes[j])) {
                *message = path + ": line " + std::to_string(i + 1) + ": code " +
                           std::to_string(codes[j]) + " of channel " + std::to_string(j) +
                           " outside 0..4095";
                return false;
            }
        }
    }
    return true;
}

bool KROCliReadXyy(const std::string& path, KroTripleStruct* values, int32_t count,
                   std::string* message) {
    KroFileErrorStruct error;
    int32_t stored = 0;
    if (!KROReadXyyFile(path.c_str(), values, count, &stored, &error)) {
        if (error.kind == kKroFileTooManyRecords) {
            *message = path + ": line " + std::to_string(error.line) + ": more than " +
                       KRORecords(count) + "; the file holds " + std::to_string(count);
        } else {
            *message = KROReadFailureText(path, error, true);
        }
        return false;
    }
    if (stored < count) {
        *message = path + ": line " + std::to_string(stored + 1) + ": ends after " +
                   KRORecords(stored) + "; the file holds " + std::to_string(count);
        return false;
    }
    return true;
}

namespace {

std::string KRONumber(double value) {
    char text[32];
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

}  // namespace

std::string KROMeasureProblemText(const std::string& path, const KroMeasureStruct& measure,
                                  const KroValidationStruct& result) {
    const int32_t p = result.index;
    const std::string where =
        path + ": line " + std::to_string(p + 1) + ": patch " + std::to_string(p) + ": ";
    const KroTripleStruct& v = measure.patch[p];
    switch (result.rule) {
        case kKroRuleMeasureNotFinite:
            return where + "xyY " + KROTripleText(v) + " is not finite";
        case kKroRuleRampNotPositive:
            return where + "ramp luminance Y " + KRONumber(v.c2) + " is not above 0";
        case kKroRuleRampNotRising: {
            // The level below on the same single-channel ramp.
            const int32_t below = p % 16 == 0 ? p - 16 : (p % 4 == 0 ? p - 4 : p - 1);
            return where + "ramp luminance Y " + KRONumber(v.c2) +
                   " is not above that of patch " + std::to_string(below) + " (" +
                   KRONumber(measure.patch[below].c2) + ")";
        }
        case kKroRuleMeasureChromaOutside:
            return where + KROChromaText(v);
        case kKroRuleMeasureYNegative:
            return where + "luminance Y " + KRONumber(v.c2) + " is negative";
        case kKroRulePrimariesCollinear: {
            char area[64];
            std::snprintf(area, sizeof area, "%.3g, below %g", std::fabs(KROPrimariesArea(&measure)),
                          kKroMinPrimariesArea);
            return where + "the primaries (patches 3, 12, 48) do not span a display's triangle "
                           "(doubled area in xy " + area + ")";
        }
        case kKroRuleWhiteTooDark:
            return where + "white luminance Y " + KRONumber(v.c2) + " is not above 100";
        case kKroRuleGridChromaZero:
            return where + "x or y of a non-black grid patch is 0: " + KROTripleText(v);
        default:
            return where + "invalid";
    }
}

std::string KROGoldenProblemText(const std::string& path, const KroGoldenStruct& golden,
                                 const KroValidationStruct& result) {
    const int32_t n = result.index;
    const std::string where =
        path + ": line " + std::to_string(n + 1) + ": node " + std::to_string(n) + ": ";
    const KroTripleStruct& v = golden.node[n];
    switch (result.rule) {
        case kKroRuleGoldenNotFinite:
            return where + "xyY " + KROTripleText(v) + " is not finite";
        case kKroRuleGoldenChromaOutside:
            return where + KROChromaText(v);
        case kKroRuleGoldenYNegative:
            return where + "Y " + KRONumber(v.c2) + " is negative";
        case kKroRuleGoldenYNotPositive:
            return where + "y " + KRONumber(v.c1) + " is not above 0";
        case kKroRuleGoldenWhiteNotPositive:
            return where + "golden white Y " + KRONumber(v.c2) + " is not above 0";
        default:
            return where + "invalid";
    }
}

const KroOptionSpec kKroTargetWhiteOption = {
    "target-white", "X,Y", "target white chromaticity (default 0.299,0.315)", false};

bool KROParseTargetWhite(const KroArgs& args, KroXyStruct* white, std::string* message) {
    *white = kKroDefaultTargetWhite;
    if (!args.Has("target-white")) {
        return true;
    }
    const std::string& text = args.Get("target-white");
    std::vector<double> xy;
    if (!KROParseDoubleList("target-white", text, 2, &xy, message)) {
        return false;
    }
    if (!(xy[0] > 0.0 && xy[1] > 0.0 && xy[0] + xy[1] < 1.0)) {
        *message = "--target-white: " + text + " is no chromaticity (x > 0, y > 0, x + y < 1)";
        return false;
    }
    *white = KroXyStruct{xy[0], xy[1]};
    return true;
}

namespace {

// The records of a file that reads as an xyY file of at most 4913
// records; -1 when it does not.
int32_t KROXyyRecordCount(const std::string& path) {
    std::vector<KroTripleStruct> values(static_cast<size_t>(kKroNodeCount));
    int32_t count = 0;
    return KROReadXyyFile(path.c_str(), values.data(), kKroNodeCount, &count, nullptr) == 1
               ? count
               : -1;
}

// The hint of a set whose file holds the other set's number of records.
std::string KROSwappedHint(const std::string& path, int32_t otherCount) {
    if (KROXyyRecordCount(path) != otherCount) {
        return "";
    }
    return " (" + KRORecords(otherCount) + ": --golden and --measure swapped?)";
}

// The hint of a set whose chromaticities are outside the real colours:
// x above 1 on more than a quarter of the lines looks like X, Y, Z.
std::string KROXyzHint(const KroTripleStruct* values, int32_t count) {
    int32_t above = 0;
    for (int32_t i = 0; i < count; ++i) {
        above += values[i].c0 > 1.0 ? 1 : 0;
    }
    if (4 * above <= count) {
        return "";
    }
    return " (x above 1 on " + std::to_string(above) + " lines: an XYZ file?)";
}

}  // namespace

bool KROCliReadGolden(const std::string& path, KroGoldenStruct* golden, std::string* message) {
    if (!KROCliReadXyy(path, golden->node, kKroNodeCount, message)) {
        *message += KROSwappedHint(path, kKroPatchCount);
        return false;
    }
    KroValidationStruct validation;
    if (!KROValidateGoldenSet(golden, &validation)) {
        *message = KROGoldenProblemText(path, *golden, validation);
        if (validation.rule == kKroRuleGoldenChromaOutside) {
            *message += KROXyzHint(golden->node, kKroNodeCount);
        }
        return false;
    }
    return true;
}

bool KROCliReadMeasure(const std::string& path, KroMeasureStruct* measure,
                       std::string* message) {
    if (!KROCliReadXyy(path, measure->patch, kKroPatchCount, message)) {
        *message += KROSwappedHint(path, kKroNodeCount);
        return false;
    }
    KroValidationStruct validation;
    if (!KROValidateMeasureSet(measure, &validation)) {
        *message = KROMeasureProblemText(path, *measure, validation);
        if (validation.rule == kKroRuleMeasureChromaOutside) {
            *message += KROXyzHint(measure->patch, kKroPatchCount);
        }
        return false;
    }
    return true;
}

void KROLutToRecord(const KroLutStruct& lut, KroPointParamStruct* record) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        record->krolut[i][0] = static_cast<uint32_t>(lut.node[i].c0);
        record->krolut[i][1] = static_cast<uint32_t>(lut.node[i].c1);
        record->krolut[i][2] = static_cast<uint32_t>(lut.node[i].c2);
    }
}

void KRORecordToLut(const KroPointParamStruct& record, bool codesSigned, const char* command,
                    KroLutStruct* lut) {
    constexpr size_t kListed = 8;
    int32_t clampedCodes = 0;
    std::vector<int32_t> nodes;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        int32_t* entry[3] = {&lut->node[i].c0, &lut->node[i].c1, &lut->node[i].c2};
        bool clamped = false;
        for (int32_t j = 0; j < 3; ++j) {
            const uint32_t code = record.krolut[i][j];
            // Same bits read as two's complement for the signed view.
            int32_t asSigned;
            std::memcpy(&asSigned, &code, sizeof asSigned);
            const int64_t value = codesSigned ? asSigned : static_cast<int64_t>(code);
            const int64_t kept = value < 0 ? 0 : (value > kKroCodeMax ? kKroCodeMax : value);
            *entry[j] = static_cast<int32_t>(kept);
            if (kept != value) {
                ++clampedCodes;
                clamped = true;
            }
        }
        if (clamped) {
            nodes.push_back(i);
        }
    }
    if (clampedCodes == 0) {
        return;
    }
    std::string list;
    for (size_t k = 0; k < nodes.size() && k < kListed; ++k) {
        list += (k > 0 ? ", " : "") + std::to_string(nodes[k]);
    }
    if (nodes.size() > kListed) {
        list += ", ...";
    }
    std::fprintf(stderr,
                 "kro %s: warning: %d code(s) outside 0..4095 clamped into the range, in %zu "
                 "node(s): %s\n",
                 command, static_cast<int>(clampedCodes), nodes.size(), list.c_str());
}
