// Patch charts (kro patches) and instrument files as kro generate reads
// them: CGATS through LittleCMS's reader, CSV with a header row, and the
// plain x,y,Y file; through the tool itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "colour/kro_lcms.h"
#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_measured_chart.h"
#include "engine/kro_layout.h"
#include "interchange/kro_charts.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

// Drives the tool through its command line and checks exit status, printed text and written files.
// The files a test names with File() go into the directory of its own fixture object, so the tests
// can reuse names such as t.csv.
class KroCharts : public ::testing::Test {
protected:
    // Gives the exit status: 0 for success, 1 for a refused input file, 2 for a bad option value
    // in the tests below. Leave out or err null where a test does not check that stream.
    int Kro(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
        return KROTestRunKro(dir_, args, out, err);
    }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }

    // Must stay declared before dir_: members are initialised in declaration order, and dir_ takes
    // its path from this one.
    const KroTempDir tmp_{"kro_charts"};
    const std::string dir_ = tmp_.path();
    const std::string examples_ = std::string(KRO_TEST_DATA_DIR) + "/../../examples";
};

// Splits at each newline and drops one carriage return at the end of a line, so LF and CRLF files
// compare alike. A final newline adds no empty last line: "a\r\nb\n" gives "a" and "b". Blank
// lines in between are kept, so an index still matches the place in the file.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Nine significant digits: 0.3127123456 becomes "0.312712346". The tests build their different
// file forms from these same texts, so a difference between two tables cannot come from the
// formatting.
std::string Num(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Six decimals are far finer than one code, which is about 0.0244 %. Code 1365 becomes "33.333333"
// and 4095 becomes "100.000000". A code above 4095 is not held back: 4100 gives "100.122100",
// which the refusal test needs.
std::string Percent(int32_t code) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", KROCodePercent(code));
    return text;
}

// One measured row: codes and three colour texts.
struct Row {
    KroCodeStruct codes;
    // Kept as text, not as numbers, so that a test can put in something malformed such as "12abc"
    // and know exactly which characters reach the file.
    std::string v[3];
};

// A CGATS file of rows with the given colour fields and keyword lines.
std::string Cgats(const std::vector<Row>& rows, const std::string& colourFields,
                  const std::string& keywords) {
    std::string text = "CTI3\n\n" + keywords + "\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n" +
                       "SAMPLE_ID RGB_R RGB_G RGB_B " + colourFields +
                       "\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " + std::to_string(rows.size()) +
                       "\nBEGIN_DATA\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // The sample number counts rows of the file, not patches. After shuffling it no longer
        // agrees with the patch, so a patch can be recognised by its codes only.
        text += std::to_string(i + 1) + " " + Percent(r.codes.c0) + " " + Percent(r.codes.c1) + " " +
                Percent(r.codes.c2) + " " + r.v[0] + " " + r.v[1] + " " + r.v[2] + "\n";
    }
    return text + "END_DATA\n";
}

// A CSV file of rows under a header naming r,g,b and the colour columns.
std::string Csv(const std::vector<Row>& rows, const std::string& colourColumns) {
    std::string text = "r,g,b," + colourColumns + ",note\r\n";
    for (const Row& r : rows) {
        text += std::to_string(r.codes.c0) + "," + std::to_string(r.codes.c1) + "," +
                std::to_string(r.codes.c2) + "," + r.v[0] + "," + r.v[1] + "," + r.v[2] + ",-\r\n";
    }
    return text;
}

// The example's measurement set at nine significant digits (the CGATS
// reader keeps ten), as xyY and as XYZ texts, in patch order.
void ExampleRows(const std::string& examples, std::vector<Row>* xyy, std::vector<Row>* xyz) {
    const std::vector<KroTripleStruct> measured = KROTestReadXyyFile(examples + "/copydata.csv");
    ASSERT_EQ(measured.size(), 104u);
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroTripleStruct& m = measured[static_cast<size_t>(p)];
        // The file holds no codes, only values in patch order, so the codes are looked up from the
        // patch number.
        const KroCodeStruct codes = KROPatchShownCodes(p);
        xyy->push_back({codes, {Num(m.c0), Num(m.c1), Num(m.c2)}});
        // The usual step from xyY to XYZ: X = x / y * Y and Z = (1 - x - y) / y * Y, with Y
        // unchanged. For x = 0.3, y = 0.3, Y = 50 this gives X = 50 and Z = 66.67.
        const double X = m.c0 / m.c1 * m.c2;
        const double Z = (1.0 - m.c0 - m.c1) / m.c1 * m.c2;
        xyz->push_back({codes, {Num(X), Num(m.c2), Num(Z)}});
    }
}

TEST_F(KroCharts, PatchesWritesTheMeasurementAndVerificationCharts) {
    std::string out;
    ASSERT_EQ(Kro("patches --out " + File("m.csv"), &out), 0);
    EXPECT_EQ(out, "measure chart of 104 patches written to " + File("m.csv") + "\n");
    const std::vector<std::string> lines = Lines(KROTestReadFile(File("m.csv")));
    // One header line and 104 patches, so patch p is at lines[p + 1].
    ASSERT_EQ(lines.size(), 105u);
    EXPECT_EQ(lines[0], "index,r,g,b,role");
    // Indexed by the role number in the patch layout, so the order of these names has to follow
    // the order of those numbers.
    static const char* const kRoles[] = {"grid", "ramp", "step-group", "corner-set"};
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroCodeStruct c = KROPatchShownCodes(p);
        EXPECT_EQ(lines[static_cast<size_t>(p) + 1],
                  std::to_string(p) + "," + std::to_string(c.c0) + "," + std::to_string(c.c1) +
                      "," + std::to_string(c.c2) + "," + kRoles[kKroPatchLayout.patch[p].role]);
    }
    // Literal rows, besides the loop above, whose expected text comes from the layout itself: a
    // wrong layout would agree with itself there but not here.
    EXPECT_EQ(lines[64], "63,4095,4095,4095,grid");
    EXPECT_EQ(lines[104], "103,3840,3968,4095,corner-set");  // the nominal 4096 shown as 4095

    // Here the format is given by option, with a file name that ends in neither csv nor ti1.
    ASSERT_EQ(Kro("patches --chart verify --format csv --out " + File("v.txt")), 0);
    const std::vector<std::string> verify = Lines(KROTestReadFile(File("v.txt")));
    ASSERT_EQ(verify.size(), 102u);
    std::set<std::tuple<int, int, int>> nodes;
    int gray = 0;
    for (size_t i = 1; i < verify.size(); ++i) {
        int index = 0, r = 0, g = 0, b = 0;
        // Room for the 15 characters that %15s may store and the closing zero.
        char role[16] = {};
        ASSERT_EQ(std::sscanf(verify[i].c_str(), "%d,%d,%d,%d,%15s", &index, &r, &g, &b, role), 5);
        for (int code : {r, g, b}) {
            // The codes lie on the 17 levels 0, 256, ..., 3840 and 4095. The last would be 16 *
            // 256 = 4096, one more than 12 bits hold, so it has to appear as 4095, which is no
            // multiple of 256.
            EXPECT_TRUE(code == 4095 || (code % 256 == 0 && code < 4096)) << verify[i];
        }
        nodes.insert(std::make_tuple(r, g, b));
        gray += std::string(role) == "gray" ? 1 : 0;
    }
    EXPECT_EQ(nodes.size(), 101u);  // no node twice
    // One gray for each of the 17 levels.
    EXPECT_EQ(gray, 17);
    EXPECT_EQ(verify[17], "16,4095,4095,4095,gray");

    // The skip ends the test at this point, so checks that need no CGATS reader have to stand
    // above it.
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS 2: no CGATS reader";
    }
    // The .ti1 file (the format taken from the name): RGB in percent that
    // reads back as each patch's codes.
    ASSERT_EQ(Kro("patches --out " + File("m.ti1")), 0);
    KroCgatsTableStruct table;
    KroInputErrorStruct error;
    ASSERT_TRUE(KROReadCgatsFile(File("m.ti1"), &table, &error)) << KROInputErrorText(error);
    EXPECT_EQ(table.sheetType, "CTI1");
    ASSERT_EQ(table.values.size(), 104u);
    ASSERT_EQ(table.fields, (std::vector<std::string>{"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B"}));
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroCodeStruct c = KROPatchShownCodes(p);
        const int32_t want[3] = {c.c0, c.c1, c.c2};
        for (int32_t k = 0; k < 3; ++k) {
            double percent = 0.0;
            // Starts at a value that is no code, so a conversion that reported success without
            // storing a result would be noticed.
            int32_t code = -1;
            // Column 0 is SAMPLE_ID, so channel k is in column k + 1.
            ASSERT_TRUE(KROCgatsNumber(table.values[static_cast<size_t>(p)][static_cast<size_t>(k) + 1],
                                       &percent));
            ASSERT_TRUE(KROPercentToCode(percent, &code));
            EXPECT_EQ(code, want[k]) << "patch " << p;
        }
    }
    // Depends on the length of the header that the tool writes into a .ti1 file; a line added
    // there changes this number.
    EXPECT_EQ(table.lines[0], 14);  // the first data line
}

// The new commands and forms say what they do and how to measure.
TEST_F(KroCharts, HelpTexts) {
    // One run of the tool: its arguments, the text its output must begin with, and a phrase that
    // must occur somewhere in it.
    struct Case {
        const char* arguments;
        const char* usage;
        const char* mentions;
    };
    // simulate stands here twice because adding --chart before --help selects a different help
    // text.
    const std::vector<Case> cases = {
        {"patches --help", "usage: kro patches --out F [--format csv|ti1] [--chart measure|verify|refine]",
         "Luminance is absolute, in cd/m2"},
        {"golden --help", "usage: kro golden --out G [--primaries P]", "--icc PROFILE"},
        {"simulate --chart measure --help", "usage: kro simulate --chart measure|verify|refine --panel P "
                                            "[--lut L] --out V",
         "LUMINANCE_XYZ_CDM2"},
        {"simulate --help", "usage: kro simulate --panel P --lut L --out V", "kro simulate --chart"},
        {"verify --help", "usage: kro verify --golden G --measured V --out R [--criteria "
                          "AVG,MAX,WHITE]",
         "tetrahedral interpolation"},
        {"generate --help", "usage: kro generate --golden G --measure M --out O", "--white-luminance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string out;
        std::string err;
        EXPECT_EQ(Kro(c.arguments, &out, &err), 0);
        // rfind with position 0 can match only at the very start, so this asks whether the output
        // begins with the usage line.
        EXPECT_EQ(out.rfind(c.usage, 0), 0u) << out;
        EXPECT_NE(out.find(c.mentions), std::string::npos) << out;
        EXPECT_EQ(err, "");
    }
    std::string list;
    ASSERT_EQ(Kro("--help", &list), 0);
    // The spaces around the name match an entry of the command list rather than the word inside a
    // sentence.
    EXPECT_NE(list.find("  patches "), std::string::npos) << list;
    EXPECT_NE(list.find("  golden "), std::string::npos) << list;
}

TEST_F(KroCharts, RefusesUnknownChartsAndFormats) {
    std::string err;
    EXPECT_EQ(Kro("patches --chart all --out " + File("x"), nullptr, &err), 2);
    EXPECT_EQ(err, "kro patches: --chart: 'all' is no chart (measure, verify or refine)\n");
    EXPECT_EQ(Kro("patches --format ti3 --out " + File("x"), nullptr, &err), 2);
    EXPECT_EQ(err, "kro patches: --format: 'ti3' is no chart format (csv or ti1)\n");
    // test -e succeeds if the file exists, so a nonzero status shows that neither refused run left
    // an output file behind.
    EXPECT_NE(std::system(("test -e " + File("x")).c_str()), 0);
}

// The same decimal values in every form give the same table, byte for byte:
// the patches in any order, other patches ignored.
TEST_F(KroCharts, EveryFormOfTheSameValuesGivesTheSameTable) {
    std::vector<Row> xyy;
    std::vector<Row> xyz;
    ExampleRows(examples_, &xyy, &xyz);
    // This form has no codes: the position of a line alone says which patch it measures, so the
    // rows must stay in patch order.
    std::string plain;
    for (const Row& r : xyy) {
        plain += r.v[0] + "," + r.v[1] + "," + r.v[2] + "\r\n";
    }
    KROTestWriteFile(File("plain.csv"), plain);
    const std::string golden = " --golden " + examples_ + "/goldendata.csv";
    ASSERT_EQ(Kro("generate" + golden + " --measure " + File("plain.csv") + " --out " +
                  File("t_plain.csv")),
              0);
    const std::string want = KROTestReadFile(File("t_plain.csv"));

    // Shuffled, with a patch that is none of the 104.
    auto shuffled = [](std::vector<Row> rows) {
        std::reverse(rows.begin(), rows.end());
        std::rotate(rows.begin(), rows.begin() + 37, rows.end());
        rows.insert(rows.begin() + 10, Row{{100, 200, 300}, {"0.3", "0.3", "50"}});
        return rows;
    };
    // The normalised form: XYZ of white Y = 100, the white's luminance given.
    const double whiteY = KROTestReadXyyFile(examples_ + "/copydata.csv")[63].c2;
    std::vector<Row> normalised = xyz;
    for (Row& r : normalised) {
        for (std::string& v : r.v) {
            // Scales X, Y and Z alike, which keeps the chromaticity. With a white of 436.58, that
            // value becomes 100 and 218.29 becomes 50.
            v = Num(std::stod(v) * 100.0 / whiteY);
        }
    }
    // Only the middle number, Y, is meant to count. The 1s for X and Z are no real values, and the
    // table must still equal the one made with --white-luminance, which gives Y alone.
    const std::string luminance = "LUMINANCE_XYZ_CDM2 \"1 " + Num(whiteY) + " 1\"\n";
    struct Case {
        const char* name;
        std::string text;
        std::string options;
        const char* sameAs;  // "plain", or the case whose table it must equal
    };
    // A case must come after the one it names in sameAs, since that one's table is read back from
    // disk. A null sameAs means no comparison inside the loop. The normalised values were rounded
    // a second time, so they are compared with each other and not with the absolute forms.
    const std::vector<Case> cases = {
        {"xyy.ti3", Cgats(shuffled(xyy), "XYY_X XYY_Y XYY_CAPY", ""), "", "plain"},
        {"xyy.csv", Csv(shuffled(xyy), "x,y,Y"), "", "plain"},
        {"xyz.csv", Csv(xyz, "X,Y,Z"), "", nullptr},
        {"xyz.ti3", Cgats(shuffled(xyz), "XYZ_X XYZ_Y XYZ_Z", "DEVICE_CLASS \"DISPLAY\"\n"
                                                              "NORMALIZED_TO_Y_100 \"NO\"\n"),
         "", "xyz.csv"},
        {"norm_keyword.ti3", Cgats(normalised, "XYZ_X XYZ_Y XYZ_Z", luminance), "", nullptr},
        {"norm_option.ti3", Cgats(normalised, "XYZ_X XYZ_Y XYZ_Z", "DEVICE_CLASS \"DISPLAY\"\n"),
         " --white-luminance " + Num(whiteY), "norm_keyword.ti3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes over this case only, so the CSV cases still run in a build without the CGATS
        // reader.
        if (std::string(c.name).find(".ti3") != std::string::npos && !KROColourAvailable()) {
            continue;
        }
        KROTestWriteFile(File(c.name), c.text);
        std::string out;
        std::string err;
        // ASSERT, not EXPECT: later cases and the check after the loop read the tables written
        // here.
        ASSERT_EQ(Kro("generate" + golden + " --measure " + File(c.name) + c.options + " --out " +
                          File(std::string("t_") + c.name),
                      &out, &err),
                  0)
            << err;
        EXPECT_EQ(err, "");
        if (c.sameAs != nullptr) {
            const std::string other = std::string(c.sameAs) == "plain" ? "plain.csv" : c.sameAs;
            EXPECT_EQ(KROTestReadFile(File(std::string("t_") + c.name)),
                      KROTestReadFile(File("t_" + other)));
        }
    }
    // XYZ gives nearly the table of xyY (the conversion rounds).
    const std::string fromXyz = KROTestReadFile(File("t_xyz.csv"));
    // Equal length is required first, because the loop below indexes both texts by the position in
    // want.
    ASSERT_EQ(fromXyz.size(), want.size());
    size_t differing = 0;
    for (size_t k = 0; k < want.size(); ++k) {
        // Counts characters, not table entries: 1999 against 2000 counts as four. The limit leaves
        // room for some codes that round the other way.
        differing += fromXyz[k] != want[k] ? 1 : 0;
    }
    EXPECT_LT(differing, 40u);
}

// Refused instrument files: status 1, one line naming the file, the line
// and the problem, no table written.
TEST_F(KroCharts, RefusedInstrumentFilesSayWhereAndWhy) {
    std::vector<Row> xyy;
    std::vector<Row> xyz;
    ExampleRows(examples_, &xyy, &xyz);
    std::vector<Row> missing = xyz;
    // Rows are still in patch order here, so index 17 is patch 17.
    missing.erase(missing.begin() + 17);
    std::vector<Row> twice = xyz;
    twice.push_back(xyz[5]);
    std::vector<Row> wide = xyz;
    // The limit is 4095.5 / 4095, about 100.0122 %.
    wide[2].codes.c2 = 4100;  // 100.12 %: beyond half a code above 4095
    std::vector<Row> word = xyz;
    word[2].v[1] = "12abc";
    std::vector<Row> exponent = xyz;
    exponent[1].v[0] = "1e2";
    std::vector<Row> hex = xyz;
    hex[1].v[2] = "0x10";
    std::vector<Row> dark = xyz;
    // A tenth of each value takes the white from 436.58 to 43.658, below the 100 that generate
    // requires, and keeps the chromaticities.
    for (Row& r : dark) {
        for (std::string& v : r.v) {
            v = Num(std::stod(v) / 10.0);
        }
    }
    const std::string xyzFields = "XYZ_X XYZ_Y XYZ_Z";
    std::string badCode = Csv(xyz, "X,Y,Z");
    badCode.replace(badCode.find("1365,"), 5, "4096,");
    std::string shortRow = Csv(xyz, "X,Y,Z");
    shortRow.replace(shortRow.find(",-\r\n"), 2, "");
    struct Case {
        const char* name;
        std::string text;
        std::string options;
        std::string error;  // after "kro generate: <file>"
    };
    const std::vector<Case> cases = {
        {"missing.ti3", Cgats(missing, xyzFields, ""), "",
         ": patch 17 (codes 1365, 0, 1365) is not measured (kro patches lists the 104)"},
        {"twice.ti3", Cgats(twice, xyzFields, ""), "",
         ": line 115: patch 5 (codes 0, 1365, 1365) measured a second time (first at " +
             File("twice.ti3") + ": line 16); keep one measurement of each patch"},
        {"wide.ti3", Cgats(wide, xyzFields, ""), "",
         ": line 13: field 4 (RGB_B): '100.122100' % is not within half a code of 0..100 % of "
         "4095"},
        {"word.ti3", Cgats(word, xyzFields, ""), "",
         ": line 13: field 6 (XYZ_Y): '12abc' is not a number"},
        // The reader's misreadings of a number are caught, not taken.
        {"exponent.ti3", Cgats(exponent, xyzFields, ""), "",
         ": line 12: field 5 (XYZ_X): '1e2' comes out of the CGATS reader as '"},
        {"hex.ti3", Cgats(hex, xyzFields, ""), "", ": line 12: field 7 (XYZ_Z): '0x10' is not a number"},
        {"nocolour.ti3", Cgats(xyz, "LAB_L LAB_A LAB_B", ""), "",
         ": no colour fields: XYZ_X XYZ_Y XYZ_Z or XYY_X XYY_Y XYY_CAPY"},
        {"normalised.ti3", Cgats(xyz, xyzFields, "DEVICE_CLASS \"DISPLAY\"\n"), "",
         ": XYZ normalised to white Y = 100 (a DISPLAY file without NORMALIZED_TO_Y_100) and no "
         "LUMINANCE_XYZ_CDM2: give the white's luminance with --white-luminance CDM2"},
        {"both.ti3", Cgats(xyz, xyzFields, "LUMINANCE_XYZ_CDM2 \"1 200 1\"\n"),
         " --white-luminance 200",
         ": the file gives the white's luminance (LUMINANCE_XYZ_CDM2); --white-luminance is for "
         "files without it"},
        {"dark.ti3", Cgats(dark, xyzFields, ""), "",
         ": line 74: patch 63: white luminance Y 43.658000000000001 is not above 100 "
         "(luminances are absolute, in cd/m2: for values normalised to white Y = 100 give "
         "--white-luminance CDM2)"},
        {"code.csv", badCode, "", ": line 3: field 3: '4096' is not a 12-bit code (0..4095)"},
        {"short.csv", shortRow, "", ": line 2: 6 fields; the header names 7"},
        {"header.csv", "r,g,b,x,y,Y,X,Z\r\n", "",
         ": line 1: the header must name the columns r,g,b and either x,y,Y or X,Y,Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As in the test above, only the cases that need the CGATS reader are left out.
        if (std::string(c.name).find(".ti3") != std::string::npos && !KROColourAvailable()) {
            continue;
        }
        KROTestWriteFile(File(c.name), c.text);
        std::string err;
        EXPECT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                          File(c.name) + c.options + " --out " + File("t.csv"),
                      nullptr, &err),
                  1);
        // This message goes on with the number the reader made of the text, so only its beginning
        // and the hint are compared. The other messages are compared whole.
        if (std::string(c.name) == "exponent.ti3") {
            EXPECT_EQ(err.rfind("kro generate: " + File(c.name) + c.error, 0), 0u) << err;
            EXPECT_NE(err.find("(it reads no exponent after a whole number: write 1.0e2, not 1e2)"),
                      std::string::npos)
                << err;
        } else {
            EXPECT_EQ(err, "kro generate: " + File(c.name) + c.error + "\n");
        }
        // The cases share one output name, so a table left by any of them shows up here.
        EXPECT_NE(std::system(("test -e " + File("t.csv")).c_str()), 0);
    }
    // The plain file read as before, the unit named when white is too dark.
    std::string plain;
    for (const Row& r : dark) {
        const double Y = std::stod(r.v[1]);
        const double sum = std::stod(r.v[0]) + Y + std::stod(r.v[2]);
        plain += Num(std::stod(r.v[0]) / sum) + "," + Num(Y / sum) + "," + r.v[1] + "\n";
    }
    KROTestWriteFile(File("dark.csv"), plain);
    std::string err;
    EXPECT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                      File("dark.csv") + " --out " + File("t.csv"),
                  nullptr, &err),
              1);
    EXPECT_NE(err.find("dark.csv: line 64: patch 63: white luminance Y 43.658000000000001 is not "
                       "above 100 (luminances are absolute, in cd/m2"),
              std::string::npos)
        << err;
    // The same file is accepted once the white's luminance is given. This run writes t.csv, so it
    // has to stay below the loop that requires t.csv to be absent.
    EXPECT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                      File("dark.csv") + " --white-luminance 436.58 --out " + File("t.csv"),
                  nullptr, &err),
              0)
        << err;
    // A bad option value is a command-line error, hence status 2 and not the 1 of a refused file.
    EXPECT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                      File("dark.csv") + " --white-luminance -1 --out " + File("t2.csv"),
                  nullptr, &err),
              2);
    EXPECT_EQ(err, "kro generate: --white-luminance: -1 is no luminance (cd/m2 above 0)\n");
}

}  // namespace

#endif  // KRO_TOOL_COMMAND
