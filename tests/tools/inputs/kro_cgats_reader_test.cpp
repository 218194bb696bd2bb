// The CGATS reader: keywords and data sets exactly as the file writes them
// (an empty value empty, never another keyword's), a refusal on the line at
// fault, and the chart bound of 100000 data sets whatever the format.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_measured_chart.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

namespace {

// Writes small chart files as text, reads them back through KROReadCgatsFile or
// KROReadMeasuredChart, and compares the keywords, values, line numbers and error texts that come
// out. The charts share this seven-field header, which takes up four lines, so adding or removing
// a line here shifts the line numbers the tests expect. One test, built only with
// KRO_TOOL_COMMAND, sends such charts through the commands instead. The fixture skips the tests
// when colour support is not available.
const char kFormat[] =
    "NUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y "
    "XYZ_Z\nEND_DATA_FORMAT\n";

// Maps a code of 0 to 4095 onto 0 to 100 percent. One code step is about 0.0244 percent, so the
// six decimals printed for the large chart are enough to recover the code.
double KROTestCodePercent(int32_t code) {
    return static_cast<double>(code) * 100.0 / 4095.0;
}

// A chart of one white patch with the keywords `middle` before its fields.
std::string Chart(const std::string& middle) {
    return "CTI3\n" + middle + kFormat +
           "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 100 100 100 95 100 108\nEND_DATA\n";
}

// Gives each test its own temporary directory object, since GoogleTest constructs a new fixture
// for every test.
class KroCgatsReader : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies need no check of
    // their own.
    void SetUp() override {
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS: no CGATS files";
        }
    }
    // Returns the full path because the reader's error texts begin with it and the tests compare
    // them in full.
    std::string Write(const std::string& name, const std::string& text) {
        KROTestWriteFile(tmp_.File(name), text);
        return tmp_.File(name);
    }
    const KroTempDir tmp_{"kro_cgats_reader"};
};

// Every keyword of one file through the one reader: empty, quoted (in
// either quote), unquoted, numbers as written, a name alone, a repeat of
// the same value; KEYWORD declares a name and is none.
TEST_F(KroCgatsReader, KeywordsAreReadAsWritten) {
    const std::string path = Write(
        "k.ti3", Chart("FOO \"4000 40000 5000\"\nLUMINANCE_XYZ_CDM2 \"\"\nINSTRUMENT \"meter 'one'\"\n"
                       "DISPLAY \"\"\nORIGINATOR unquoted\nNUM 1.50\nBIG 0123\nALONE\n"
                       "SAME \"x\"\nKEYWORD \"MINE\"\nMINE 'single quoted'\nSAME \"x\"\n"
                       "# a comment \"quoted\"\nLAST \"\" # after a comment\n"));
    KroCgatsTableStruct table;
    KroInputErrorStruct error;
    ASSERT_TRUE(KROReadCgatsFile(path, &table, &error)) << KROInputErrorText(error);
    // The whole map is compared, so a keyword too many fails as well as one missing. The two
    // NUMBER_OF_ entries come from kFormat and Chart. Values stay text: 1.50 keeps its last zero
    // and 0123 its first.
    const std::map<std::string, std::string> want = {
        {"FOO", "4000 40000 5000"}, {"LUMINANCE_XYZ_CDM2", ""},
        {"INSTRUMENT", "meter 'one'"}, {"DISPLAY", ""},
        {"ORIGINATOR", "unquoted"},   {"NUM", "1.50"},
        {"BIG", "0123"},              {"ALONE", ""},
        {"SAME", "x"},                {"MINE", "single quoted"},
        {"LAST", ""},                 {"NUMBER_OF_FIELDS", "7"},
        {"NUMBER_OF_SETS", "1"},
    };
    EXPECT_EQ(table.keywords, want);
    // Starts as a non-empty text, so that the empty result shows the lookup wrote the value and
    // did not leave it alone.
    std::string value = "unset";
    // Asked in lower case for a name the file writes in capitals: the lookup ignores case.
    EXPECT_TRUE(KROCgatsKeyword(table, "luminance_xyz_cdm2", &value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(KROCgatsKeyword(table, "KEYWORD", &value));
    EXPECT_EQ(table.sheetType, "CTI3");
}

// Data sets as written: a set over two lines, an empty quoted value, a
// quoted id, an exponent after a whole number, more than ten digits.
TEST_F(KroCgatsReader, DataSetsAreReadAsWritten) {
    const std::string path =
        Write("d.ti3", "CTI3\n" + std::string(kFormat) +
                           "NUMBER_OF_SETS 4\nBEGIN_DATA\n"
                           "\"A 1\" 100 100 100 95 100 108\n"
                           "\"\" 0 0\n  0 1e2 0.12345678901234567 1.0e-3\n"
                           "'q' 50 50 50 20 21.5 23 # comment\n"
                           "4 0 0 0 0 0 0\nEND_DATA\n");
    KroCgatsTableStruct table;
    KroInputErrorStruct error;
    ASSERT_TRUE(KROReadCgatsFile(path, &table, &error)) << KROInputErrorText(error);
    ASSERT_EQ(table.values.size(), 4u);
    EXPECT_EQ(table.values[0][0], "A 1");
    EXPECT_EQ(table.values[1][0], "");
    EXPECT_EQ(table.values[2][0], "q");
    // words keeps the quotes as written, while values holds the text without them.
    EXPECT_EQ(table.words[1][0], "\"\"");
    EXPECT_EQ(table.lines, (std::vector<int32_t>{8, 9, 11, 12}));
    double value = 0.0;
    std::string problem;
    // Sets and fields count from 0: field 4 of set 1 is XYZ_X, written 1e2 on the set's second
    // line.
    ASSERT_TRUE(KROCgatsFieldNumber(table, 1, 4, &value, &problem)) << problem;
    EXPECT_EQ(value, 100.0);
    ASSERT_TRUE(KROCgatsFieldNumber(table, 1, 5, &value, &problem)) << problem;
    EXPECT_EQ(value, 0.12345678901234567);
    // The message quotes the raw word, so the file's double quotes appear inside the single ones.
    EXPECT_FALSE(KROCgatsFieldNumber(table, 0, 0, &value, &problem));
    EXPECT_EQ(problem, "'\"A 1\"' is not a number");
}

// Headers and data sections refused on the line at fault.
TEST_F(KroCgatsReader, BrokenKeywordsAndDataSetsAreRefusedOnTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // after "<path>: "
    };
    const std::vector<Case> cases = {
        {"repeat", Chart("DISPLAY \"a\"\nINSTRUMENT \"b\"\ndisplay \"c\"\n"),
         "line 4: display 'c' given a second time (first 'a' on line 2): which of the two is "
         "meant is not known"},
        {"sets_empty", "CTI3\n" + std::string(kFormat) + "NUMBER_OF_SETS \"\"\nBEGIN_DATA\nEND_DATA\n",
         "line 6: NUMBER_OF_SETS '' is not a count of data sets (0 to 100000)"},
        {"sets_more", "CTI3\n" + std::string(kFormat) +
                          "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 100 100 100 95 100 108\nEND_DATA\n",
         "NUMBER_OF_SETS is 2, the data section holds 1 data set(s)"},
        {"short", "CTI3\n" + std::string(kFormat) +
                      "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 100 100 100 95 100 108\n2 0 0\nEND_DATA\n",
         "line 9: data set 2 holds 3 of the 7 fields the header names"},
        {"unended", "CTI3\n" + std::string(kFormat) +
                        "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 100 100 100 95 100 108\n",
         "line 9: the data section has no END_DATA"},
        {"no_sets", "CTI3\n" + std::string(kFormat) + "BEGIN_DATA\nEND_DATA\n",
         "a CGATS file without data sets (no NUMBER_OF_SETS)"},
        {"no_format", "CTI3\nNUMBER_OF_SETS 0\nBEGIN_DATA\nEND_DATA\n",
         "a CGATS file without fields (no BEGIN_DATA_FORMAT)"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(std::string(c.name) + ".ti3", c.text);
        KroCgatsTableStruct table;
        KroInputErrorStruct error;
        EXPECT_FALSE(KROReadCgatsFile(path, &table, &error)) << c.name;
        EXPECT_EQ(KROInputErrorText(error), path + ": " + c.message) << c.name;
        // Holds also for "short" and "sets_more", where a complete set comes before the fault: a
        // failed read hands over no partial data.
        EXPECT_TRUE(table.values.empty()) << c.name;
    }
}

// Where a keyword's value is needed, an empty one is no value: an empty
// LUMINANCE_XYZ_CDM2 after another keyword is no luminance (the other
// keyword's value never taken), an empty NORMALIZED_TO_Y_100 says nothing.
TEST_F(KroCgatsReader, AnEmptyValueWhereOneIsNeededIsRefused) {
    struct Case {
        const char* name;
        std::string keywords;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"luminance", "FOO \"4000 40000 5000\"\nLUMINANCE_XYZ_CDM2 \"\"\n",
         "LUMINANCE_XYZ_CDM2 is empty: no luminance given (write the white's X Y Z in cd/m2, or "
         "leave the keyword out and give --white-luminance CDM2)"},
        {"luminance_blank", "FOO \"4000 40000 5000\"\nLUMINANCE_XYZ_CDM2 \"  \"\n",
         "LUMINANCE_XYZ_CDM2 is empty: no luminance given"},
        {"normalised", "LUMINANCE_XYZ_CDM2 \"95 100 108\"\nNORMALIZED_TO_Y_100 \"\"\n",
         "NORMALIZED_TO_Y_100 is empty: whether XYZ is normalised to white Y = 100 is not given "
         "(YES or NO)"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(std::string(c.name) + ".ti3", Chart(c.keywords));
        // A white luminance given as an option does not make up for an empty keyword: the refusal
        // is the same with and without it.
        for (const bool option : {false, true}) {
            KroLuminanceOptionsStruct options;
            options.hasWhiteLuminance = option;
            options.whiteLuminance = 200.0;
            std::vector<KroMeasuredPatchStruct> patches;
            KroInputErrorStruct error;
            EXPECT_FALSE(KROReadMeasuredChart(path, options, &patches, &error)) << c.name;
            // rfind from position 0 tests for a prefix, since "luminance_blank" lists only the
            // start of its message.
            EXPECT_EQ(KROInputErrorText(error).rfind(path + ": " + c.message, 0), 0u)
                << c.name << ": " << KROInputErrorText(error);
        }
    }
}

#if defined(KRO_TOOL_COMMAND)
// The commands see the same: generate refuses the empty luminance rather
// than taking FOO's; verify shows an empty DISPLAY empty on its page.
TEST_F(KroCgatsReader, CommandsTakeNoOtherKeywordsValue) {
    const std::string examples = std::string(KRO_TEST_DATA_DIR) + "/../../examples";
    ASSERT_EQ(KROTestRunKro(tmp_.path(), "simulate --chart measure --panel example --out " +
                                             tmp_.File("m.ti3")),
              0);
    std::string chart = KROTestReadFile(tmp_.File("m.ti3"));
    const size_t at = chart.find("LUMINANCE_XYZ_CDM2");
    chart.insert(at, "FOO \"4000 40000 5000\"\n");
    // Positions are searched again because the insertion moved the keyword. The cut runs from the
    // first quote after it up to the end of the line, turning a value such as "95 100 108" into ""
    // and leaving FOO's quotes, which come earlier, alone.
    chart.replace(chart.find('"', chart.find("LUMINANCE_XYZ_CDM2")),
                  chart.find('\n', chart.find("LUMINANCE_XYZ_CDM2")) -
                      chart.find('"', chart.find("LUMINANCE_XYZ_CDM2")),
                  "\"\"");
    KROTestWriteFile(tmp_.File("e.ti3"), chart);
    std::string out;
    std::string err;
    EXPECT_EQ(KROTestRunKro(tmp_.path(), "generate --golden " + examples + "/goldendata.csv --measure " +
                                             tmp_.File("e.ti3") + " --out " + tmp_.File("t.csv"),
                            &out, &err),
              1);
    EXPECT_EQ(err, "kro generate: " + tmp_.File("e.ti3") +
                       ": LUMINANCE_XYZ_CDM2 is empty: no luminance given (write the white's X Y Z "
                       "in cd/m2, or leave the keyword out and give --white-luminance CDM2)\n");
    // A refused run must leave no table content at the --out path.
    EXPECT_EQ(KROTestReadIfAny(tmp_.File("t.csv")), "");

    KROTestWriteFile(tmp_.File("v.ti3"),
                     Chart("INSTRUMENT \"meter-of-a-kind\"\nDISPLAY \"\"\n"
                           "LUMINANCE_XYZ_CDM2 \"95 100 108\"\n"));
    // Status 3, unlike the 1 of the refusal above, still comes with the page and the JSON that are
    // read below.
    EXPECT_EQ(KROTestRunKro(tmp_.path(), "verify --golden " + examples + "/goldendata.csv --measured " +
                                             tmp_.File("v.ti3") + " --out " + tmp_.File("v.html") +
                                             " --json " + tmp_.File("v.json"),
                            &out, &err),
              3)
        << err;
    for (const char* written : {"v.html", "v.json"}) {
        const std::string page = KROTestReadFile(tmp_.File(written));
        size_t count = 0;
        for (size_t k = page.find("meter-of-a-kind"); k != std::string::npos;
             k = page.find("meter-of-a-kind", k + 1)) {
            ++count;
        }
        // A second occurrence would mean that the empty DISPLAY had taken the value of INSTRUMENT,
        // the keyword just before it.
        EXPECT_EQ(count, 1u) << written;
        EXPECT_NE(page.find("DISPLAY"), std::string::npos) << written;
    }
}
#endif

// One bound for a chart whatever its format: 100000 data sets are read
// from CGATS as from CSV (the CGATS reader's own allocation stops far
// below), one more is refused.
TEST_F(KroCgatsReader, AChartOfTheMostPatchesIsRead) {
    std::string cgats = "CTI3\nLUMINANCE_XYZ_CDM2 \"95 100 108\"\n" + std::string(kFormat) +
                        "NUMBER_OF_SETS 100000\nBEGIN_DATA\n";
    std::string csv = "r,g,b,X,Y,Z\n";
    for (int32_t n = 0; n < 100000; ++n) {
        // Codes wrap after 4095, so the same triples come back many times; the reader must keep
        // every repeat as a patch of its own.
        const int32_t code = n % 4096;
        char line[96];
        std::snprintf(line, sizeof line, "%d %.6f %.6f %.6f 9.5 10 10.8\n", n + 1,
                      KROTestCodePercent(code), KROTestCodePercent(code), KROTestCodePercent(code));
        cgats += line;
        std::snprintf(line, sizeof line, "%d,%d,%d,9.5,10,10.8\n", code, code, code);
        csv += line;
    }
    cgats += "END_DATA\n";
    for (const auto& file : {std::make_pair("big.ti3", cgats), std::make_pair("big.csv", csv)}) {
        const std::string path = Write(file.first, file.second);
        KroLuminanceOptionsStruct options;
        // The CGATS text carries its luminance as a keyword. The CSV has only the six colour
        // columns, so the option supplies it.
        options.hasWhiteLuminance = file.first == std::string("big.csv");
        options.whiteLuminance = 100.0;
        std::vector<KroMeasuredPatchStruct> patches;
        KroInputErrorStruct error;
        ASSERT_TRUE(KROReadMeasuredChart(path, options, &patches, &error))
            << KROInputErrorText(error);
        ASSERT_EQ(patches.size(), 100000u) << file.first;
        // The last n is 99999, which gives code 1695 in both formats, from a percentage in one and
        // an integer in the other.
        EXPECT_EQ(patches.back().codes.c0, 99999 % 4096) << file.first;
        EXPECT_EQ(patches.back().line, 100000 + (file.first == std::string("big.ti3") ? 8 : 1));
    }
    // The count keyword says one more: refused before the data are read.
    std::string more = cgats;
    // 21 is the length of the text replaced: 14 characters of keyword, a space and six digits. The
    // data still hold 100000 sets, so a reader that counted them first would report a mismatch
    // instead of the bound.
    more.replace(more.find("NUMBER_OF_SETS 100000"), 21, "NUMBER_OF_SETS 100001");
    const std::string path = Write("more.ti3", more);
    KroCgatsTableStruct table;
    KroInputErrorStruct error;
    EXPECT_FALSE(KROReadCgatsFile(path, &table, &error));
    EXPECT_EQ(KROInputErrorText(error),
              path + ": line 7: NUMBER_OF_SETS '100001' is more than 100000, the most a measured "
                     "chart may hold");
}

}  // namespace
