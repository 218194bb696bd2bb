// Tests of the two exported operations: results, log lines and rejections.
//
// The reference vectors of tests/data/vectors/lut_interpolation.json and
// lut_setwhitepoint.json are turned into the line-based text fixtures
// tests/data/face/*.txt by tests/data/face/make_fixtures.py (its docstring
// describes the format); rows with a NaN position are rewritten there as the
// rejections the library makes of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/kro_device.h"
#include "kro_sw.h"
#include "log_capture.h"
#include "test_data.h"

namespace {

using KroTable = std::unique_ptr<KroPointParamStruct>;

// One parsed case. Keys without special handling land in fields as raw text, and the tests convert
// them on use. The table pointer makes the struct move-only.
struct KroFixtureCase {
    std::string name;
    std::map<std::string, std::string> fields;
    std::vector<KroLogLine> log;
    // Stays null when the case has no "expect table" line; the interpolation test then expects the
    // output to keep its initial contents.
    KroTable expect;                        // the whole expected output, if given
    // Keyed by node index, so a repeated index keeps the last codes. The codes are held as signed
    // values and cast back to unsigned before they are compared.
    std::map<int32_t, KroCodeStruct> entries;  // entries expected to change
};

// The tables are named and shared by the cases, which refer to them by name. They are looked up
// only when a test runs, so a table may stand before or after the cases that use it.
struct KroFixture {
    std::map<std::string, KroTable> tables;
    std::vector<KroFixtureCase> cases;
};

// The empty parentheses value-initialise the record, so every code starts at 0 instead of holding
// indeterminate memory.
KroTable KRONewTable() { return KroTable(new KroPointParamStruct()); }

// The operations write into the records they are given, while the fixture tables serve several
// cases, so each case works on its own deep copy.
KroTable KROCopyTable(const KroPointParamStruct& table) {
    KroTable copy = KRONewTable();
    *copy = table;
    return copy;
}

// Fills a table with unsigned decimals in node order, three per node. Extraction skips any white
// space, so line breaks between rows are not checked, and input that ends early leaves the
// remaining codes at 0.
KroTable KROReadTableRows(std::istream& in) {
    KroTable table = KRONewTable();
    for (auto& entry : table->krolut) {
        for (uint32_t& code : entry) {
            unsigned long value = 0;
            in >> value;
            code = static_cast<uint32_t>(value);
        }
    }
    std::string rest;
    // Extraction stops just before the last row's line end. Consuming it here lets the caller's
    // next getline start at a key line instead of reading an empty one.
    std::getline(in, rest);
    return table;
}

// Parses line by line: the first word selects the branch, the rest of the line is its value. A
// "case" line opens a case and the lines after it fill that case through back(), so "log", "expect
// table" and "entry" lines must come after a "case" line.
KroFixture KROReadFixture(const std::string& relative) {
    KroFixture fixture;
    std::istringstream in(KROTestReadFile(KROTestDataPath(relative)));
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // A line without a space is all key and gets an empty value; without this test, npos + 1
        // would wrap to 0 and the value would repeat the key.
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "table") {
            // The row reader takes its numbers from the same stream, so this loop resumes after
            // the table. A name given twice keeps the later table.
            fixture.tables[value] = KROReadTableRows(in);
        } else if (key == "case") {
            fixture.cases.emplace_back();
            fixture.cases.back().name = value;
        } else if (key == "log") {
            // The value is a one-digit priority, one separator and the text: "6 abc" gives
            // priority 6 and "abc". A longer priority would leak into the text, and a value of
            // fewer than two characters makes substr throw.
            fixture.cases.back().log.push_back({std::atoi(value.c_str()), "kro_sw", value.substr(2)});
        } else if (key == "expect" && value == "table") {
            // An "expect" line with any other value does not match here and is stored as an
            // ordinary field by the last branch.
            fixture.cases.back().expect = KROReadTableRows(in);
        } else if (key == "entry") {
            // The value holds the node index followed by the codes of channels 0, 1 and 2.
            std::istringstream fields(value);
            long n = 0;
            unsigned long c0 = 0, c1 = 0, c2 = 0;
            fields >> n >> c0 >> c1 >> c2;
            fixture.cases.back().entries[static_cast<int32_t>(n)] = {
                KROCodeAsSigned(static_cast<uint32_t>(c0)),
                KROCodeAsSigned(static_cast<uint32_t>(c1)),
                KROCodeAsSigned(static_cast<uint32_t>(c2))};
        } else if (!fixture.cases.empty()) {
            // Reached by every other key; lines before the first case are dropped, and a key
            // repeated within a case keeps its last value.
            fixture.cases.back().fields[key] = value;
        }
    }
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    EXPECT_FALSE(fixture.cases.empty()) << relative;
    return fixture;
}

// Positions are stored as hexadecimal bit patterns, so NaN, infinities and -0 arrive exactly, with
// no decimal rounding: "41700000" becomes 15.0f. Copying the bytes avoids reading an integer
// through a float pointer.
float KROFloatFromBits(const std::string& hex) {
    const uint32_t bits = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Addresses differ between runs, so the fixtures cannot contain them. The text is made at run time
// in the platform's own %p form, which also settles how a null pointer is spelled.
std::string KROPointerText(const void* pointer) {
    char text[64];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void KROReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

// Compares every log line with the expected one, the pointer placeholders of
// the expected texts standing for the given pointers.
void KROExpectLog(const std::vector<KroLogLine>& expected,
                  const std::map<std::string, const void*>& pointers) {
    const std::vector<KroLogLine>& lines = KROLogLines();
    // The loop indexes both lists with one counter, so unequal lengths must stop here. ASSERT
    // leaves only this helper; the calling test goes on with its table checks.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text = expected[i].text;
        for (const auto& [placeholder, pointer] : pointers) {
            KROReplaceAll(&text, placeholder, KROPointerText(pointer));
        }
        EXPECT_EQ(lines[i].priority, expected[i].priority) << "line " << i;
        EXPECT_EQ(lines[i].tag, "kro_sw") << "line " << i;
        EXPECT_EQ(lines[i].text, text) << "line " << i;
    }
}

// Whole-record comparison, naming the first entry that differs.
void KROExpectTable(const char* what, const KroPointParamStruct& actual,
                    const KroPointParamStruct& expected) {
    // The codes are integers, so equality is exact with no tolerance; the loop below runs only to
    // find an entry to report.
    if (std::memcmp(&actual, &expected, sizeof actual) == 0) {
        return;
    }
    for (int32_t n = 0; n < kKroNodeCount; ++n) {
        if (std::memcmp(actual.krolut[n], expected.krolut[n], sizeof actual.krolut[n]) != 0) {
            ADD_FAILURE() << what << ": entry " << n << " is (" << actual.krolut[n][0] << ", "
                          << actual.krolut[n][1] << ", " << actual.krolut[n][2] << "), expected ("
                          << expected.krolut[n][0] << ", " << expected.krolut[n][1] << ", "
                          << expected.krolut[n][2] << ")";
            return;
        }
    }
}

// Compares whole words separated by white space, so a name that is merely part of a longer word
// does not count. An empty list contains nothing.
bool KROHas(const std::string& list, const char* word) {
    std::istringstream words(list);
    std::string w;
    while (words >> w) {
        if (w == word) {
            return true;
        }
    }
    return false;
}

// Parsed on the first call and kept for the rest of the run. The reference is const, so tests copy
// a table before handing it to a call that writes.
const KroFixture& KROInterpolationFixture() {
    static const KroFixture fixture = KROReadFixture("face/lut_interpolation.txt");
    return fixture;
}

const KroFixture& KROWhitePointFixture() {
    static const KroFixture fixture = KROReadFixture("face/lut_setwhitepoint.txt");
    return fixture;
}

TEST(KroLutInterpolationTest, ReferenceVectors) {
    const KroFixture& fixture = KROInterpolationFixture();
    // Pins the number of cases, since the loop below would pass silently over a fixture that had
    // lost some.
    ASSERT_EQ(fixture.cases.size(), 25u);
    for (const KroFixtureCase& c : fixture.cases) {
        SCOPED_TRACE(c.name);
        // The at() lookups throw on an unknown name or missing field, so a damaged fixture fails
        // the test instead of quietly creating an empty entry.
        const KroPointParamStruct& startInitial = *fixture.tables.at(c.fields.at("start"));
        const KroPointParamStruct& endInitial = *fixture.tables.at(c.fields.at("end"));
        KroTable start = KROCopyTable(startInitial);
        KroTable end = KROCopyTable(endInitial);
        KroTable output = KROCopyTable(*fixture.tables.at(c.fields.at("output")));
        const KroTable outputInitial = KROCopyTable(*output);

        // An alias of "start" or "end" passes that input record as the output too, which exercises
        // blending in place.
        const std::string& alias = c.fields.at("alias");
        KroPointParamStruct* outputArg =
            alias == "start" ? start.get() : alias == "end" ? end.get() : output.get();
        const std::string& nulls = c.fields.at("null");
        // Applied after the alias, so a null output wins over an aliased one.
        if (KROHas(nulls, "output")) outputArg = nullptr;
        const KroPointParamStruct* startArg = KROHas(nulls, "start") ? nullptr : start.get();
        const KroPointParamStruct* endArg = KROHas(nulls, "end") ? nullptr : end.get();

        std::istringstream bits(c.fields.at("values"));
        std::string s, e, v;
        bits >> s >> e >> v;

        // Cleared right before the call, so that the comparison sees the lines of this call alone.
        KROLogClear();
        const int32_t result = KROLutInterpolation(outputArg, startArg, endArg, KROFloatFromBits(s),
                                                   KROFloatFromBits(e), KROFloatFromBits(v));
        EXPECT_EQ(result, std::atoi(c.fields.at("result").c_str()));
        // The placeholders stand for records, not for argument roles: when the output is aliased
        // to start, the pointer passed as output is the one <startKRO> stands for.
        KROExpectLog(c.log, {{"<outputKRO>", output.get()},
                             {"<startKRO>", start.get()},
                             {"<endKRO>", end.get()},
                             {"<null>", nullptr}});

        // Only the record written to may change, and only when accepted.
        const KroPointParamStruct& written = c.expect ? *c.expect : *outputInitial;
        KROExpectTable("output", *output, alias.empty() || alias == "-" ? written : *outputInitial);
        KROExpectTable("start", *start, alias == "start" ? written : startInitial);
        KROExpectTable("end", *end, alias == "end" ? written : endInitial);
    }
}

// Hand-made cases on uniform tables: the midpoint truncation, the wrapped
// difference, saturation at both ends and the rejections of the mended
// faults (non-finite positions; a null table wins over a bad position).
struct KroBlendCase {
    const char* name;
    uint32_t start;
    uint32_t end;
    float startValue;
    float endValue;
    float currentValue;
    // 0 for an accepted call and -1 for a rejected one; it also decides which of the two sets of
    // checks applies.
    int32_t result;
    uint32_t code;      // every output code, when accepted
    // Compared as a prefix, so the logged line may continue after it.
    const char* error;  // the error line, when rejected
    bool nullEnd;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// With t = (current - start) / (end - start), both midpoint cases reach 100.5 and truncate to 100.
// At t = -0.5, 100 - 0.5 * 3900 = -1850 gives 0. The signed difference -4001 at t = 0.5 gives 4000
// - 2000.5 = 1999.5, hence 1999. The saturating case adds 3 * 0x0fffffff to 0xf0000000, which
// passes 2^32 and yields the largest code.
const KroBlendCase kBlendCases[] = {
    {"midpoint_rising", 100, 101, 10.0f, 20.0f, 15.0f, 0, 100, nullptr, false},
    {"midpoint_falling", 101, 100, 10.0f, 20.0f, 15.0f, 0, 100, nullptr, false},
    {"t_one_is_end", 17, 4095, 3.0f, 7.0f, 7.0f, 0, 4095, nullptr, false},
    {"extrapolate_below_zero", 100, 4000, 1.0f, 2.0f, 0.5f, 0, 0, nullptr, false},
    // e - s wraps and is read as signed: -4001 here, not about 2^32.
    {"difference_read_signed", 4000, 0xffffffffu, 0.0f, 2.0f, 1.0f, 0, 1999, nullptr, false},
    {"wrapped_difference_negative", 0, 0x80000000u, 0.0f, 1.0f, 3.0f, 0, 0, nullptr, false},
    {"saturates_at_2_pow_32", 0xf0000000u, 0xffffffffu, 0.0f, 1.0f, 3.0f, 0, 0xffffffffu, nullptr,
     false},
    {"infinite_end", 1, 2, 0.0f, kInf, 1.0f, -1, 0,
     "KROLutInterpolation: Value error! startValue = 0.000000, endValue = inf, currentValue = "
     "1.000000.",
     false},
    {"infinite_current", 1, 2, 0.0f, 1.0f, kInf, -1, 0,
     "KROLutInterpolation: Value error! startValue = 0.000000, endValue = 1.000000, currentValue = "
     "inf.",
     false},
    {"nan_end", 1, 2, 0.0f, kNaN, 0.5f, -1, 0,
     "KROLutInterpolation: Value error! startValue = 0.000000, endValue = nan, currentValue = "
     "0.500000.",
     false},
    {"null_before_nan", 1, 2, kNaN, 1.0f, 0.5f, -1, 0, "KroPointParamStruct is null!", true},
};

KroTable KROUniformTable(uint32_t code) {
    KroTable table = KRONewTable();
    for (auto& entry : table->krolut) {
        entry[0] = entry[1] = entry[2] = code;
    }
    return table;
}

TEST(KroLutInterpolationTest, HandCases) {
    for (const KroBlendCase& c : kBlendCases) {
        SCOPED_TRACE(c.name);
        const KroTable start = KROUniformTable(c.start);
        const KroTable end = KROUniformTable(c.end);
        // No accepted case expects 12345, so an output left unwritten fails there, while a
        // rejected call must leave exactly this value.
        KroTable output = KROUniformTable(12345);
        KROLogClear();
        const int32_t result = KROLutInterpolation(output.get(), start.get(),
                                                   c.nullEnd ? nullptr : end.get(), c.startValue,
                                                   c.endValue, c.currentValue);
        // Must stop on a mismatch: the checks below choose their branch by the expected result,
        // and c.error is null for accepted cases.
        ASSERT_EQ(result, c.result);
        const std::vector<KroLogLine>& lines = KROLogLines();
        if (c.result == 0) {
            EXPECT_EQ(lines.size(), 13u);
            KROExpectTable("output", *output, *KROUniformTable(c.code));
            continue;
        }
        // The trace line of the call, then one error line; nothing written.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].priority, kKroLogVerbose);
        EXPECT_EQ(lines[1].priority, kKroLogError);
        EXPECT_EQ(lines[1].text.compare(0, std::strlen(c.error), c.error), 0) << lines[1].text;
        KROExpectTable("output", *output, *KROUniformTable(12345));
    }
}

// A plain C++ cast from a float outside the target range is undefined, so the conversion has
// defined results: NaN and everything below 1 give 0, fractions are cut off, and values from 2^32
// upwards give the largest code.
TEST(KroLutInterpolationTest, SaturatingConversion) {
    static const struct {
        float value;
        uint32_t code;
    } kCases[] = {
        {-1.0f, 0},
        {-0.0f, 0},
        {-kInf, 0},
        {kNaN, 0},
        {0.999f, 0},
        {4095.9f, 4095},
        {4294967040.0f, 4294967040u},  // the largest float below 2^32
        {4294967296.0f, 4294967295u},
        {kInf, 4294967295u},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(KROTruncateToUnsigned(c.value), c.code) << c.value;
    }
    // The same 32 bits are read as two's complement: codes below 2^31 keep their value and larger
    // ones drop by 2^32.
    EXPECT_EQ(KROCodeAsSigned(4294967295u), -1);
    EXPECT_EQ(KROCodeAsSigned(2147483648u), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(KROCodeAsSigned(4095u), 4095);
}

// The vectorised pass (the one the exported blend takes on this machine,
// and the portable one) against the straightforward per-code form: every
// pair of start and end codes from a set that covers the small codes, the
// float rounding steps, the sign boundary and the 32-bit ends, at weights
// that reach every outcome (negative, NaN, saturated, exact), and codes
// drawn at random over the whole 32-bit range. The pass runs separate, in
// place on either input, and over lengths that leave partial blocks and
// partial passes of the unrolled loop.
TEST(KroLutInterpolationTest, VectorisedPassMatchesThePerCodeForm) {
    // Floats carry 24 significant bits, so 16777217 and 33554433 (2^24 + 1 and 2^25 + 1) are not
    // representable and must round. 2147483520 and 4294967040 are the largest floats below 2^31
    // and 2^32.
    const uint32_t special[] = {0u,          1u,          2u,          4094u,       4095u,
                                4096u,       65535u,      65536u,      16777215u,   16777216u,
                                16777217u,   33554433u,   2147483520u, 2147483647u, 2147483648u,
                                2147483649u, 4294967040u, 4294967294u, 4294967295u};
    // An infinite weight also produces NaN where start and end are equal, because infinity times 0
    // is NaN; that code must come out as 0.
    const float weights[] = {0.0f,   -0.0f,    0.37f,       1.0f,    -1.0f,     0.5f,
                             1e-10f, 65536.0f, 2147483648.0f, 1e30f, -1e30f,    3.0f,
                             kNaN,   kInf,     -kInf};
    std::vector<uint32_t> start;
    std::vector<uint32_t> end;
    for (const uint32_t s : special) {
        for (const uint32_t e : special) {
            start.push_back(s);
            end.push_back(e);
        }
    }
    // The fixed seed makes the drawn codes the same on every run, and the unsigned arithmetic
    // wraps modulo 2^32 by definition.
    uint32_t state = 12345u;
    for (int32_t i = 0; i < 3 * kKroNodeCount; ++i) {
        state = state * 1664525u + 1013904223u;
        // Shifting by 20 keeps the top 12 bits, a code in 0..4095. Testing i against 2 here and 3
        // below mixes full-range and small codes in all four combinations.
        start.push_back((i % 2 == 0) ? state : state >> 20);
        state = state * 1664525u + 1013904223u;
        end.push_back((i % 3 == 0) ? state : state >> 20);
    }
    const int32_t total = static_cast<int32_t>(start.size());
    for (const float t : weights) {
        SCOPED_TRACE(testing::Message() << "t = " << t);
        std::vector<uint32_t> expected(start.size());
        for (size_t i = 0; i < start.size(); ++i) {
            // The subtraction wraps in 32 bits and is read as signed before it becomes a float:
            // start 4000 and end 4294967295 give -4001.
            const float d = static_cast<float>(KROCodeAsSigned(end[i] - start[i]));
            // The product is formed as a float before the addition. A single fused step would
            // round once instead of twice and could truncate to a different code.
            const float scaled = t * d;
            const float v = scaled + static_cast<float>(start[i]);
            expected[i] = KROTruncateToUnsigned(v);
        }
        for (const int32_t count : {total, 1000, 513, 95, 31, 7}) {
            // The fill value 77 marks codes that have not been written; the check after the loop
            // relies on it.
            std::vector<uint32_t> separate(start.size(), 77u);
            std::vector<uint32_t> portable(start.size(), 77u);
            std::vector<uint32_t> onStart = start;
            std::vector<uint32_t> onEnd = end;
            KROBlendCodes(start.data(), end.data(), t, separate.data(), count);
            KROBlendCodesPortable(start.data(), end.data(), t, portable.data(), count);
            // Here and in the next call the output is also an input, so a pass that stored a code
            // before reading it would show up. The copies are made anew for each count because
            // these calls overwrite them.
            KROBlendCodes(onStart.data(), end.data(), t, onStart.data(), count);
            KROBlendCodes(start.data(), onEnd.data(), t, onEnd.data(), count);
            int32_t mismatches = 0;
            for (int32_t i = 0; i < count; ++i) {
                const bool same = separate[i] == expected[i] && portable[i] == expected[i] &&
                                  onStart[i] == expected[i] && onEnd[i] == expected[i];
                // The increment runs only for a mismatch, so all of them are counted but just the
                // first is described.
                if (!same && mismatches++ == 0) {
                    ADD_FAILURE() << "count " << count << ", code " << i << ": s = " << start[i]
                                  << ", e = " << end[i] << ", expected " << expected[i];
                }
            }
            EXPECT_EQ(0, mismatches);
            // When count equals total there is no element behind the last one to inspect.
            if (count < total) {
                EXPECT_EQ(77u, separate[count]) << "written beyond the count";
            }
        }
    }
}

TEST(KroLutSetWhitePointTest, ReferenceVectors) {
    const KroFixture& fixture = KROWhitePointFixture();
    ASSERT_EQ(fixture.cases.size(), 9u);
    for (const KroFixtureCase& c : fixture.cases) {
        SCOPED_TRACE(c.name);
        int32_t matrix[9];
        std::istringstream entries(c.fields.at("matrix"));
        for (int32_t& m : matrix) {
            entries >> m;
        }
        const std::string& input = c.fields.at("input");
        // An input of "-" stands for a null table, which the call receives as a null pointer.
        KroTable table = input == "-" ? nullptr : KROCopyTable(*fixture.tables.at(input));
        KROLogClear();
        const int32_t result = KROLutSetWhitePoint(table.get(), matrix);
        EXPECT_EQ(result, std::atoi(c.fields.at("result").c_str()));
        // No placeholders are supplied, so the expected texts must match as they stand.
        KROExpectLog(c.log, {});
        if (!table) {
            continue;
        }
        // The expectation is the initial table with the listed entries laid over it, so the
        // comparison also proves that every unlisted entry kept its codes.
        KroTable expected = KROCopyTable(*fixture.tables.at(input));
        for (const auto& [n, code] : c.entries) {
            expected->krolut[n][0] = static_cast<uint32_t>(code.c0);
            expected->krolut[n][1] = static_cast<uint32_t>(code.c1);
            expected->krolut[n][2] = static_cast<uint32_t>(code.c2);
        }
        KROExpectTable("table", *table, *expected);
    }
}

// The off-diagonal entries are nonzero on purpose of the check: if one entered the result, the
// exact comparisons below would fail.
TEST(KroLutSetWhitePointTest, DiagonalScalesTheGrayAxis) {
    KroTable table = KROUniformTable(7);
    const int32_t matrix[9] = {4000, 1, 2, 3, 3900, 5, 6, 7, 3800};
    KROLogClear();
    ASSERT_EQ(KROLutSetWhitePoint(table.get(), matrix), 0);
    EXPECT_EQ(KROLogLines().size(), 6u + 1u + 32u);
    // 4000/4095*256 = 250.06, 3900/4095*256 = 243.81, 3800/4095*256 = 237.56.
    const uint32_t node307[3] = {250, 244, 238};
    // The last gray node has level 4095, which cancels the divisor, so its codes are the diagonal
    // entries themselves.
    const uint32_t white[3] = {4000, 3900, 3800};
    // The scaled values are rounded to nearest: 243.81 becomes 244 and 237.56 becomes 238, where
    // truncation would give 243 and 237.
    EXPECT_EQ(std::memcmp(table->krolut[307], node307, sizeof node307), 0);
    EXPECT_EQ(std::memcmp(table->krolut[4912], white, sizeof white), 0);
    for (int32_t n = 0; n < kKroNodeCount; ++n) {
        // Node 0 is a multiple of the stride yet must keep its codes, so it needs its own
        // condition.
        if (n % kKroGrayStride != 0 || n == 0) {
            ASSERT_EQ(table->krolut[n][0], 7u) << n;
        }
    }
}

// The case with both arguments null fixes the order of the checks: the table is reported first,
// and in a single line.
TEST(KroLutSetWhitePointTest, NullArgumentsAreRejected) {
    static const struct {
        const char* name;
        bool nullTable;
        bool nullMatrix;
        const char* line;
    } kCases[] = {
        {"null_table", true, false, "inputKROPoint is null!"},
        {"null_matrix", false, true, "whiteCorrectMatrix is null!"},
        {"both_null", true, true, "inputKROPoint is null!"},
    };
    const int32_t matrix[9] = {4095, 0, 0, 0, 4095, 0, 0, 0, 4095};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KroTable table = KROUniformTable(77);
        KROLogClear();
        EXPECT_EQ(KROLutSetWhitePoint(c.nullTable ? nullptr : table.get(),
                                      c.nullMatrix ? nullptr : matrix),
                  -1);
        KROExpectLog({{kKroLogError, "kro_sw", c.line}}, {});
        // This matters for the null matrix, where the table really was passed and must come back
        // unchanged.
        KROExpectTable("table", *table, *KROUniformTable(77));
    }
}

}  // namespace
