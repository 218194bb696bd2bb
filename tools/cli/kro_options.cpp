// Option values: numbers, lists, and the options commands share.
#include "cli/kro_options.h"

#include <cmath>
#include <cstdlib>

#include "colour/kro_chromaticity.h"
#include "inputs/kro_fields.h"
#include "inputs/kro_luminance.h"
#include "interchange/kro_chart_names.h"
#include "io/kro_csv.h"

// The text goes in as it stands, so a quote inside it is not marked. Control characters are
// escaped later, when KROCliFail prints the message.
std::string KROQuoted(const std::string& text) {
    return "'" + text + "'";
}

bool KROParseDouble(const std::string& option, const std::string& text, double* value,
                    std::string* message) {
    // Parsed into a local first, so a refused text never reaches the caller's value.
    double parsed = 0.0;
    if (KROParseDecimalField(text.c_str(), &parsed) != kKroFileOk) {
        *message = "--" + option + ": " + KROQuoted(text) + " is not a finite number";
        return false;
    }
    *value = parsed;
    return true;
}

bool KROParseFloat(const std::string& option, const std::string& text, float* value,
                   std::string* message) {
    // The strict reader must accept the text before strtof sees it: strtof alone would take the
    // leading number of "1.5x" and give 0 for a text with no number. The double itself is then
    // dropped.
    double parsed = 0.0;
    if (!KROParseDouble(option, text, &parsed, message)) {
        return false;
    }
    // The number rounded to a float once, from its text: through the
    // double it would be rounded twice, which can differ in the last bit.
    const float rounded = std::strtof(text.c_str(), nullptr);
    // A number finite as a double can still overflow a float: "1e39" passes the first check, but
    // strtof turns it into infinity. It is refused with the same message.
    if (!std::isfinite(rounded)) {
        *message = "--" + option + ": " + KROQuoted(text) + " is not a finite number";
        return false;
    }
    *value = rounded;
    return true;
}

bool KROParseDoubleList(const std::string& option, const std::string& text, size_t count,
                        std::vector<double>* values, std::string* message) {
    const std::vector<std::string> parts = KROSplitCommas(text);
    // The count is checked before any number is read, so "1,2" where three are wanted is reported
    // as a wrong count even if a part is also malformed.
    if (parts.size() != count) {
        *message = "--" + option + ": " + KROQuoted(text) + " must be " +
                   std::to_string(count) + " comma-separated numbers";
        return false;
    }
    // Gathered aside and handed over only when every part has parsed; a bad last part leaves the
    // caller's list as it was. The message then quotes that part, not the whole list.
    std::vector<double> parsed;
    for (const std::string& part : parts) {
        double value = 0.0;
        if (!KROParseDouble(option, part, &value, message)) {
            return false;
        }
        parsed.push_back(value);
    }
    *values = parsed;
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
    std::vector<int32_t> parsed;
    for (const std::string& part : parts) {
        int32_t value = 0;
        if (KROParseIntegerField(part.c_str(), &value) != kKroFileOk) {
            *message = "--" + option + ": " + KROQuoted(part) + " is not a 32-bit integer";
            return false;
        }
        parsed.push_back(value);
    }
    *values = parsed;
    return true;
}

// The figures in this help are words only. The values come from KRONamedWhite and
// kKroDefaultTargetWhite, so a change there needs one here too.
const KroOptionSpecStruct kKroTargetWhiteOption = {
    "target-white", "X,Y|d65|d50",
    "target white chromaticity: x,y, d65 (0.3127,0.3290) or d50 (0.3457,0.3585); default "
    "0.299,0.315",
    false};

bool KROParseTargetWhite(const KroArgsStruct& args, KroXyStruct* white, std::string* message) {
    *white = kKroDefaultTargetWhite;
    // The default is already stored at this point, so whatever the caller had in `white` is lost,
    // even when the option later proves wrong.
    if (!args.Has("target-white")) {
        return true;
    }
    const std::string& text = args.Get("target-white");
    // Names are tried before numbers. A misspelt name therefore falls through to the list reader
    // and is reported as not being 2 comma-separated numbers.
    if (KRONamedWhite(text, white)) {
        return true;
    }
    std::vector<double> xy;
    if (!KROParseDoubleList("target-white", text, 2, &xy, message)) {
        return false;
    }
    // Two finite numbers are not yet a chromaticity, so the pair has its own check before it
    // replaces the default.
    if (!KROIsWhiteChromaticity(KroXyStruct{xy[0], xy[1]})) {
        *message = "--target-white: " + text + " " + kKroNoChromaticityText;
        return false;
    }
    *white = KroXyStruct{xy[0], xy[1]};
    return true;
}

const KroOptionSpecStruct kKroWhiteLuminanceOption =
    KROWhiteLuminanceOptionSaying(
        "white's luminance (above 0.5, up to 1000000 cd/m2) of values normalised to white "
        "Y = 100");

namespace {

// The value of --white-luminance: a luminance (KROIsWhiteLuminance), set
// into `options`. False with `message` when not.
bool KROParseWhiteLuminance(const std::string& text, KroLuminanceOptionsStruct* options,
                            std::string* message) {
    double value = 0.0;
    if (!KROParseDouble("white-luminance", text, &value, message)) {
        return false;
    }
    if (!KROIsWhiteLuminance(value)) {
        *message = "--white-luminance: " + text + " " + kKroNoLuminanceText;
        return false;
    }
    // Flag and value are set together, after both checks, so a set flag means a usable luminance.
    // A refused text changes neither.
    options->hasWhiteLuminance = true;
    options->whiteLuminance = value;
    return true;
}

}  // namespace

const KroOptionSpecStruct kKroBitsOption = {
    "bits", "8|10|12",
    "depth the measurement chart was shown at: each patch read at its codes' nearest code of "
    "that depth (default 12)",
    false};

bool KROParseBits(const KroArgsStruct& args, KroLuminanceOptionsStruct* options,
                  std::string* message) {
    // Without the option, `bits` keeps what the caller's struct holds; the default named in the
    // help is not set here.
    if (!args.Has("bits")) {
        return true;
    }
    // The depth as written, digits only: "08" or " 8" is none.
    const std::string& text = args.Get("bits");
    // Comparing text rather than numbers also refuses "+10" and "10.0". The depths in the message
    // below are written out by hand and must follow kKroChartDepths.
    for (int32_t depth : kKroChartDepths) {
        if (text == std::to_string(depth)) {
            options->bits = depth;
            return true;
        }
    }
    *message = "--bits: '" + text + "' is none of 8, 10 and 12";
    return false;
}

bool KROParseMeasurementOptions(const KroArgsStruct& args, KroXyStruct* white,
                                KroLuminanceOptionsStruct* luminance, std::string* message) {
    // A null `white` skips --target-white altogether, even if it was given. Values are stored as
    // each option passes, so after a false return `white` and `luminance` may be partly updated
    // and should not be used.
    if (white != nullptr && !KROParseTargetWhite(args, white, message)) {
        return false;
    }
    if (args.Has("white-luminance") &&
        !KROParseWhiteLuminance(args.Get("white-luminance"), luminance, message)) {
        return false;
    }
    return KROParseBits(args, luminance, message);
}

bool KROParseChartKind(const std::string& text, int32_t* kind, std::string* message) {
    std::string problem;
    // The lookup gives only the reason; the option's name is put in front here, as
    // KROParsePanelOption does for panels.
    if (!KROChartKindByName(text, kind, &problem)) {
        *message = "--chart: " + problem;
        return false;
    }
    return true;
}

bool KROParsePanelOption(const std::string& text, KroPanelChoiceStruct* choice,
                         std::string* message) {
    std::string problem;
    if (!KROPanelChoiceByName(text, choice, &problem)) {
        *message = "--panel: " + problem;
        return false;
    }
    return true;
}

// --label KEY=VALUE, once or more: a key of letters, digits and _ (upper
// case by custom, as the instrument files' keywords), then '=', then any
// text on one line.
bool KROParseLabels(const std::vector<std::string>& given,
                    std::vector<std::pair<std::string, std::string>>* labels, std::string* message) {
    // Pairs are appended to what `labels` already holds, and a repeated key is kept each time. On
    // failure the pairs before the bad one stay in the list.
    for (const std::string& label : given) {
        // The first '=' divides the label: "A=1=2" gives key "A" and value "1=2". With no '=' the
        // key becomes the whole text, which may look valid, hence the separate test for npos.
        const size_t equals = label.find('=');
        const std::string key = label.substr(0, equals);
        if (equals == std::string::npos || key.empty() ||
            key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                std::string::npos) {
            *message = "--label: " + KROQuoted(label) +
                       " is not KEY=VALUE (a key of letters, digits and _)";
            return false;
        }
        if (label.find_first_of("\r\n") != std::string::npos) {
            *message = "--label: a value holds no line break";
            return false;
        }
        // "KEY=" is accepted and gives an empty value, since a start at the very end of the string
        // is allowed for substr.
        labels->emplace_back(key, label.substr(equals + 1));
    }
    return true;
}

// --criteria AVG,MAX,WHITE: three limits, none negative.
bool KROParseCriteria(const std::string& text, KroLimitsStruct* limits, std::string* message) {
    std::vector<double> values;
    if (!KROParseDoubleList("criteria", text, 3, &values, message)) {
        return false;
    }
    // The list reader lets only finite numbers through, so no NaN can slip past these comparisons.
    // Zero is allowed. The three values fill KroLimitsStruct by position, so its field order must
    // stay that of AVG,MAX,WHITE.
    if (values[0] < 0.0 || values[1] < 0.0 || values[2] < 0.0) {
        *message = "--criteria: " + text + ": the limits must not be negative";
        return false;
    }
    *limits = KroLimitsStruct{values[0], values[1], values[2]};
    return true;
}

