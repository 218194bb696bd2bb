// Option values as the commands read them: the library's strict number
// reader and the rules of the layers that own each value, with the messages
// the tool prints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/kro_options.h"
#include "colour/kro_chromaticity.h"
#include "inputs/kro_luminance.h"
#include "interchange/kro_chart_names.h"

namespace {

// Fills both views of the parsed options: `values` keeps one text per name, `all` keeps each text
// in the order given. Were a name given twice, as {"bits", "8"} then {"bits", "10"}, `values`
// would hold "10" and `all` would hold both.
KroArgsStruct KROArgsOf(const std::vector<std::pair<std::string, std::string>>& given) {
    KroArgsStruct args;
    for (const auto& option : given) {
        args.values[option.first] = option.second;
        args.all[option.first].push_back(option.second);
    }
    return args;
}

// One option text and what must come of it. `message` is compared whole, so a changed wording in
// the library shows up here; for rows with `ok` true the test expects an empty message and does
// not look at this field.
struct KroValueCaseStruct {
    const char* option;  // the option given
    const char* text;    // its value
    bool ok;
    const char* message;  // the message when not ok
};

// Each option read alone by the helper that reads it for the commands.
bool KROReadOption(const KroValueCaseStruct& c, std::string* message) {
    const KroArgsStruct args = KROArgsOf({{c.option, c.text}});
    // A std::string, so that the comparisons below are of text and not of two pointers.
    const std::string option = c.option;
    if (option == "number") {
        double value = 0.0;
        return KROParseDouble("number", c.text, &value, message);
    }
    if (option == "float") {
        float value = 0.0f;
        return KROParseFloat("float", c.text, &value, message);
    }
    if (option == "matrix") {
        std::vector<int32_t> values;
        // The 3 is the exact count of integers asked for; it comes back in the message, "must be 3
        // comma-separated integers".
        return KROParseIntList("matrix", c.text, 3, &values, message);
    }
    if (option == "chart") {
        int32_t kind = kKroChartMeasure;
        return KROParseChartKind(c.text, &kind, message);
    }
    if (option == "panel") {
        KroPanelChoiceStruct panel;
        return KROParsePanelOption(c.text, &panel, message);
    }
    // What is left (target-white, white-luminance, bits) goes through the one parser that looks
    // its options up by name in `args`. A new option with a helper of its own needs a branch
    // above, or it ends up here.
    KroXyStruct white;
    KroLuminanceOptionsStruct luminance;
    return KROParseMeasurementOptions(args, &white, &luminance, message);
}

// The rows sit at the limits. 1e400 is too large for a double; 1e39 fits a double but not a float,
// whose largest value is about 3.4028235e38; 4294967296 is 2^32, one more than 32 bits hold.
// Blanks around a number pass, trailing letters do not, and "08" is refused although its value is
// 8. A text that is no number is quoted in the message, while a number out of range is shown bare.
TEST(KroOptions, ValuesAndTheirMessages) {
    const KroValueCaseStruct cases[] = {
        {"number", "1.5", true, ""},
        {"number", " 2\t", true, ""},
        {"number", "-0.25e-3", true, ""},
        {"number", "", false, "--number: '' is not a finite number"},
        {"number", "0x10", false, "--number: '0x10' is not a finite number"},
        {"number", "inf", false, "--number: 'inf' is not a finite number"},
        {"number", "nan", false, "--number: 'nan' is not a finite number"},
        {"number", "1e400", false, "--number: '1e400' is not a finite number"},
        {"number", "1.5x", false, "--number: '1.5x' is not a finite number"},
        {"float", "37", true, ""},
        {"float", "3.4028234e38", true, ""},
        {"float", "1e39", false, "--float: '1e39' is not a finite number"},
        {"matrix", "1,-2,3", true, ""},
        {"matrix", "1,2", false, "--matrix: '1,2' must be 3 comma-separated integers"},
        {"matrix", "1,2.5,3", false, "--matrix: '2.5' is not a 32-bit integer"},
        {"matrix", "1,2,4294967296", false, "--matrix: '4294967296' is not a 32-bit integer"},
        {"target-white", "0.3127,0.329", true, ""},
        {"target-white", "0.7,0.4", false,
         "--target-white: 0.7,0.4 is no chromaticity (x > 0, y > 0, x + y < 1)"},
        {"target-white", "0.3", false, "--target-white: '0.3' must be 2 comma-separated numbers"},
        {"white-luminance", "436", true, ""},
        {"white-luminance", "0", false, "--white-luminance: 0"
         " is no display's white luminance (cd/m2 above 0.5, up to 1000000)"},
        {"white-luminance", "-3", false, "--white-luminance: -3"
         " is no display's white luminance (cd/m2 above 0.5, up to 1000000)"},
        {"white-luminance", "1e-300", false, "--white-luminance: 1e-300"
         " is no display's white luminance (cd/m2 above 0.5, up to 1000000)"},
        {"white-luminance", "0.5", false, "--white-luminance: 0.5"
         " is no display's white luminance (cd/m2 above 0.5, up to 1000000)"},
        {"white-luminance", "0.5000001", true, ""},
        {"white-luminance", "1e6", true, ""},
        {"white-luminance", "1000000.0001", false, "--white-luminance: 1000000.0001"
         " is no display's white luminance (cd/m2 above 0.5, up to 1000000)"},
        {"white-luminance", "0x10", false, "--white-luminance: '0x10' is not a finite number"},
        {"white-luminance", "abc", false, "--white-luminance: 'abc' is not a finite number"},
        {"bits", "8", true, ""},
        {"bits", "10", true, ""},
        {"bits", "12", true, ""},
        {"bits", "08", false, "--bits: '08' is none of 8, 10 and 12"},
        {"bits", "16", false, "--bits: '16' is none of 8, 10 and 12"},
        {"chart", "refine", true, ""},
        {"chart", "Measure", false, "--chart: 'Measure' is no chart (measure, verify or refine)"},
        {"panel", "low-gamma", true, ""},
        {"panel", "ideal", true, ""},
        {"panel", "flat", false,
         "--panel: 'flat' is no built-in panel (example, interacting, low-gamma, drive-chroma, tone-bump, knee, power-limit, crosstalk, wide-gamut, narrow-gamut, ideal)"},
    };
    for (const KroValueCaseStruct& c : cases) {
        // Fresh for each row, so an accepted value must leave it empty and no text of an earlier
        // row can leak in.
        std::string message;
        EXPECT_EQ(KROReadOption(c, &message), c.ok) << c.option << " " << c.text;
        EXPECT_EQ(message, c.ok ? "" : c.message) << c.option << " " << c.text;
    }
}

TEST(KroOptions, MeasurementOptionsIntoTheirValuesInOrder) {
    KroXyStruct white;
    KroLuminanceOptionsStruct luminance;
    std::string message;
    ASSERT_TRUE(KROParseMeasurementOptions(
        KROArgsOf({{"target-white", "0.3127,0.329"}, {"white-luminance", "80"}, {"bits", "10"}}),
        &white, &luminance, &message));
    // Exact equality holds because the literal and the option text are both the double nearest to
    // 0.3127.
    EXPECT_EQ(white.x, 0.3127);
    EXPECT_EQ(white.y, 0.329);
    EXPECT_TRUE(luminance.hasWhiteLuminance);
    EXPECT_EQ(luminance.whiteLuminance, 80.0);
    EXPECT_EQ(luminance.bits, 10);
    // Without them: the default target white, no luminance, 12 bits.
    KroLuminanceOptionsStruct none;
    // `white` still holds the values of the first call; `none` is a new struct, so nothing of the
    // first luminance can carry over.
    ASSERT_TRUE(KROParseMeasurementOptions(KroArgsStruct(), &white, &none, &message));
    EXPECT_EQ(white.x, kKroDefaultTargetWhite.x);
    EXPECT_FALSE(none.hasWhiteLuminance);
    EXPECT_EQ(none.bits, 12);
    // The first wrong one is named.
    EXPECT_FALSE(KROParseMeasurementOptions(
        KROArgsOf({{"target-white", "1,1"}, {"white-luminance", "0"}}), &white, &none, &message));
    // rfind with position 0 tests for a prefix. Both options given are wrong (1 + 1 is not below
    // 1, and 0 is not above 0.5), so the prefix shows which one is reported.
    EXPECT_EQ(message.rfind("--target-white:", 0), 0u);
}

TEST(KroValueRules, LuminanceDepthAndChromaticity) {
    // Above 0.5 (the dimmest white a measurement set may have), up to 1e6.
    for (double value : {std::nextafter(kKroMinWhiteLuminance, 1.0), 0.75, 436.0, 1e6}) {
        EXPECT_TRUE(KROIsWhiteLuminance(value)) << value;
    }
    // The values just outside the range: 0.5 itself is excluded, and nextafter gives the first
    // double above 1e6, which is included. NaN needs its own row because every ordered comparison
    // with it is false, so a rule written as "not too low and not too high" would accept it.
    for (double value : {0.0, -1.0, 1e-300, 1e-9, 0.5, std::nextafter(1e6, 2e6),
                         std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(KROIsWhiteLuminance(value)) << value;
    }
    KroTripleStruct xyy[2] = {{0.3, 0.3, 100.0}, {0.2, 0.4, 50.0}};
    KROApplyWhiteLuminance(436.0, xyy, 2);
    // Both luminances grow by one factor, 436 / 100 = 4.36, where 100 is the first triple's: 100
    // becomes 436 and 50 becomes 218. The expected values keep this order of operations, since the
    // comparison is exact and another order could round differently in the last bit.
    EXPECT_EQ(xyy[0].c2, 100.0 * (436.0 / 100.0));
    EXPECT_EQ(xyy[1].c2, 50.0 * (436.0 / 100.0));
    // Only the third component is scaled; the chromaticity stays as it was.
    EXPECT_EQ(xyy[1].c0, 0.2);
    for (int32_t bits : {8, 10, 12}) {
        EXPECT_TRUE(KROIsChartDepth(bits));
    }
    for (int32_t bits : {0, 9, 16}) {
        EXPECT_FALSE(KROIsChartDepth(bits));
    }
    EXPECT_TRUE(KROIsWhiteChromaticity({0.3127, 0.329}));
    EXPECT_FALSE(KROIsWhiteChromaticity({0.708, 0.292}));  // on the edge
    // x + y is 1 here: a primary may lie on that edge, a white may not.
    EXPECT_TRUE(KROIsPrimaryChromaticity({0.708, 0.292}));
    // The edge at x = 0 is closed to primaries too.
    EXPECT_FALSE(KROIsPrimaryChromaticity({0.0, 0.5}));
    EXPECT_FALSE(KROIsWhiteChromaticity({std::numeric_limits<double>::quiet_NaN(), 0.3}));
}

}  // namespace

namespace {

TEST(KroOptions, AFloatIsRoundedOnceFromItsText) {
    // Just above the halfway point between 1 and the next float: the nearest
    // float is the upper one, but the nearest double is the halfway point
    // itself, which rounds to even (1) as a float.
    float value = 0.0f;
    std::string message;
    ASSERT_TRUE(KROParseFloat("current", "1.0000000596046447753906250001", &value, &message));
    // 0x1p-23f is the step from 1 to the next float. A reader that went through a double would
    // return 1.0f and fail here.
    EXPECT_EQ(value, 1.0f + 0x1p-23f);
    ASSERT_TRUE(KROParseFloat("current", " 37 ", &value, &message));
    EXPECT_EQ(value, 37.0f);
}

}  // namespace
