// Option values: numbers, lists, and the options commands share.
#include "cli/kro_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "inputs/kro_fields.h"
#include "refine/kro_refine_chart.h"

// Turns the text of options into checked values; on bad input the parsers fill in a message that
// names the option and return false, leaving the printing and the exit status to the caller. The
// number parsers are the base: the lists split at commas and check each part, and the target white
// and white luminance add their own range to a parsed number. Results are stored once the checks
// have passed, with two exceptions: the target white is first set to its default, and the panel
// choice is written before its name is known to be good.
std::string KROQuoted(const std::string& text) {
    return "'" + text + "'";
}

bool KROParseDouble(const std::string& option, const std::string& text, double* value,
                    std::string* message) {
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "0.3x" is refused. Empty text needs its own test, because
    // there the end pointer equals the start and would pass. The finite test refuses "nan" and
    // "inf", and also "1e999", which overflows to infinity.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(parsed)) {
        *message = "--" + option + ": " + KROQuoted(text) + " is not a finite number";
        return false;
    }
    *value = parsed;
    return true;
}

// Parses straight to float instead of narrowing a double, so the range is that of float: "1e39"
// overflows to infinity and is refused here, while KROParseDouble accepts it.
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

// Needs exactly `count` numbers, and leaves `values` untouched unless all of them parse.
bool KROParseDoubleList(const std::string& option, const std::string& text, size_t count,
                        std::vector<double>* values, std::string* message) {
    const std::vector<std::string> parts = KROSplitCommas(text);
    if (parts.size() != count) {
        *message = "--" + option + ": " + KROQuoted(text) + " must be " +
                   std::to_string(count) + " comma-separated numbers";
        return false;
    }
    std::vector<double> parsed;
    for (const std::string& part : parts) {
        double value = 0.0;
        // KROParseDouble has already written the message, which quotes just the part that failed.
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
        // Cleared for each part, because strtoll sets errno on overflow but never resets it; a
        // leftover ERANGE would refuse a good number.
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(part.c_str(), &end, 10);
        // The range is tested on the wider type before the cast: 2147483648 is read exactly and
        // then refused, where a cast alone would change its value. Base 10 makes "0x10" stop at
        // the x, and "1.5" stops at the point.
        if (part.empty() || end != part.c_str() + part.size() || errno == ERANGE ||
            value < INT32_MIN || value > INT32_MAX) {
            *message = "--" + option + ": " + KROQuoted(part) + " is not a 32-bit integer";
            return false;
        }
        parsed.push_back(static_cast<int32_t>(value));
    }
    *values = parsed;
    return true;
}

// The help text states the default by hand, while the parser takes it from kKroDefaultTargetWhite;
// change the two together.
const KroOptionSpecStruct kKroTargetWhiteOption = {
    "target-white", "X,Y", "target white chromaticity (default 0.299,0.315)", false};

bool KROParseTargetWhite(const KroArgsStruct& args, KroXyStruct* white, std::string* message) {
    *white = kKroDefaultTargetWhite;
    if (!args.Has("target-white")) {
        return true;
    }
    const std::string& text = args.Get("target-white");
    std::vector<double> xy;
    if (!KROParseDoubleList("target-white", text, 2, &xy, message)) {
        return false;
    }
    // All three of x, y and 1 - x - y must be above 0. The default 0.299,0.315 sums to 0.614 and
    // passes; "0.6,0.4" leaves nothing for the third and is refused.
    if (!(xy[0] > 0.0 && xy[1] > 0.0 && xy[0] + xy[1] < 1.0)) {
        *message = "--target-white: " + text + " is no chromaticity (x > 0, y > 0, x + y < 1)";
        return false;
    }
    *white = KroXyStruct{xy[0], xy[1]};
    return true;
}

// Takes the value's text, not the parsed arguments, so the caller must first see that the option
// was given.
bool KROParseWhiteLuminance(const std::string& text, KroLuminanceOptionsStruct* options,
                            std::string* message) {
    double value = 0.0;
    if (!KROParseDouble("white-luminance", text, &value, message)) {
        return false;
    }
    if (!(value > 0.0)) {
        *message = "--white-luminance: " + text + " is no luminance (cd/m2 above 0)";
        return false;
    }
    // The flag and the value are set together, after the checks, so a refused value leaves the
    // options as they were.
    options->hasWhiteLuminance = true;
    options->whiteLuminance = value;
    return true;
}

const KroOptionSpecStruct kKroBitsOption = {
    "bits", "8|10|12",
    "depth the measurement chart was shown at: each patch read at its codes' nearest code of "
    "that depth (default 12)",
    false};

// Without --bits the options keep the depth they came with; the default isn't set here.
bool KROParseBits(const KroArgsStruct& args, KroLuminanceOptionsStruct* options,
                  std::string* message) {
    if (!args.Has("bits")) {
        return true;
    }
    const std::string& text = args.Get("bits");
    // Compared as text, so "08" and "+8" are refused too, and the std::stoi below can't throw.
    if (text != "8" && text != "10" && text != "12") {
        *message = "--bits: '" + text + "' is none of 8, 10 and 12";
        return false;
    }
    options->bits = std::stoi(text);
    return true;
}

bool KROParseChartOption(const std::string& text, std::vector<KroChartPatchStruct>* chart,
                         std::string* message) {
    if (text == "measure") {
        *chart = KROMeasureChart();
    } else if (text == "verify") {
        *chart = KROVerifyChart();
    } else if (text == "refine") {
        // Two parallel lists: entry i of each describes the same chart row, so they must be filled
        // in step.
        std::vector<int32_t> rows;
        std::vector<bool> repeated;
        for (const KroRefineChartRowStruct& row : KRORefineChartRows()) {
            rows.push_back(row.node);
            repeated.push_back(row.repeat);
        }
        *chart = KRORefineChart(rows, repeated);
    } else {
        *message = "--chart: " + KROQuoted(text) + " is no chart (measure, verify or refine)";
        return false;
    }
    return true;
}

bool KROParsePanelOption(const std::string& text, KroPanelChoiceStruct* choice,
                         std::string* message) {
    choice->ideal = text == "ideal";
    // Set for "ideal" as well, so that `panel` holds a built-in panel whichever choice is made; a
    // name that is found replaces it.
    choice->panel = KROVirtualPanelExample();
    if (!choice->ideal && !KROVirtualPanelByName(text.c_str(), &choice->panel)) {
        // Each name brings its own ", ", which leads on to the "ideal" that closes the list in the
        // message.
        std::string names;
        for (const char* name : kKroVirtualPanelNames) {
            names += std::string(name) + ", ";
        }
        *message = "--panel: " + KROQuoted(text) + " is no built-in panel (" + names + "ideal)";
        return false;
    }
    return true;
}
