// Instrument files as kro generate reads them: CGATS through LittleCMS's
// reader, CSV with a header row, and the plain x,y,Y file; every form of the
// same values gives the same table, and a refused file says where and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_measured_chart.h"
#include "interchange/kro_charts.h"
#include "engine/kro_layout.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

// Runs kro generate on the example measurement written out in several file forms, then compares
// the resulting tables byte for byte or the error text exactly. ExampleRows builds the 104 patches
// twice, as xyY and as XYZ. Cgats and Csv turn either set into file text, and the tests damage or
// rescale copies of the rows first where a case needs it. The texts go into the fixture's
// directory, Kro runs the command on them, and each test reads back the status, stderr or table.
// Later cases may compare with tables that earlier ones wrote, so the order of runs matters.
class KroInstrumentFiles : public KroToolTest {
protected:
    KroInstrumentFiles() : KroToolTest("kro_instrument_files") {}
};

// The rounding happens once, here, and the same text then goes into each file form, so the forms
// can only differ in how they are read.
std::string Num(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Six decimals keep the code recoverable: 1365 becomes 33.333333, while one code step is about
// 0.0244 %.
std::string Percent(int32_t code) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", KROCodePercent(code));
    return text;
}

// One measured row: codes and three colour texts.
struct Row {
    KroCodeStruct codes;
    // x, y, Y or X, Y, Z in column order, kept as text so that a test can plant something that is
    // no number.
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
        // SAMPLE_ID is only the position in this file. In a shuffled or shortened chart it no
        // longer agrees with the patch's own number, so a patch can be recognised only by its
        // codes.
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
    // A fatal gtest assertion can only stand in a function returning void, so the rows go out
    // through the pointers.
    ASSERT_EQ(measured.size(), 104u);
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroTripleStruct& m = measured[static_cast<size_t>(p)];
        // The example file holds colours only. A row's position is what ties it to its codes.
        const KroCodeStruct codes = KROPatchShownCodes(p);
        xyy->push_back({codes, {Num(m.c0), Num(m.c1), Num(m.c2)}});
        // X = x / y * Y and Z = (1 - x - y) / y * Y, which needs y above zero. For x 0.3127, y
        // 0.329, Y 100 this gives X 95.05 and Z 108.91. Y itself passes through with the same text
        // in both sets.
        const double X = m.c0 / m.c1 * m.c2;
        const double Z = (1.0 - m.c0 - m.c1) / m.c1 * m.c2;
        xyz->push_back({codes, {Num(X), Num(m.c2), Num(Z)}});
    }
}


// The same decimal values in every form give the same table, byte for byte:
// the patches in any order, other patches ignored.
TEST_F(KroInstrumentFiles, EveryFormOfTheSameValuesGivesTheSameTable) {
    std::vector<Row> xyy;
    std::vector<Row> xyz;
    ExampleRows(examples_, &xyy, &xyz);
    std::string plain;
    for (const Row& r : xyy) {
        // The plain form has neither header nor codes, so these rows have to stay in patch order.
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
        // Works on its own copy, so xyy and xyz keep patch order. Reversing and then rotating by
        // 37 puts the patch with index 66 first, which a reader going by position would take for
        // patch 0.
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
            v = Num(std::stod(v) * 100.0 / whiteY);
        }
    }
    // Only the middle number matters to the table: norm_option.ti3 gives nothing but Y on the
    // command line and has to match. The 1s just fill the places of X and Z.
    const std::string luminance = "LUMINANCE_XYZ_CDM2 \"1 " + Num(whiteY) + " 1\"\n";
    struct Case {
        const char* name;
        std::string text;
        std::string options;
        const char* sameAs;  // "plain", or the case whose table it must equal
    };
    // A case named in sameAs has to come before the one naming it, because its table is read from
    // disk. The normalised rows were rounded again after scaling, so they are compared with each
    // other and not with xyz.csv.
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
        // Skips the case and not the whole test, so the CSV forms are still checked in a build
        // without LittleCMS.
        if (std::string(c.name).find(".ti3") != std::string::npos && !KROColourAvailable()) {
            continue;
        }
        KROTestWriteFile(File(c.name), c.text);
        std::string out;
        std::string err;
        ASSERT_EQ(Kro("generate" + golden + " --measure " + File(c.name) + c.options + " --out " +
                          File(std::string("t_") + c.name),
                      &out, &err),
                  0)
            << err;
        // The extra patch in the shuffled files must not even cause a warning.
        EXPECT_EQ(err, "");
        if (c.sameAs != nullptr) {
            const std::string other = std::string(c.sameAs) == "plain" ? "plain.csv" : c.sameAs;
            EXPECT_EQ(KROTestReadFile(File(std::string("t_") + c.name)),
                      KROTestReadFile(File("t_" + other)));
        }
    }
    // XYZ gives nearly the table of xyY (the conversion rounds).
    const std::string fromXyz = KROTestReadFile(File("t_xyz.csv"));
    // Equal sizes are required before the loop below may index both texts with one k.
    ASSERT_EQ(fromXyz.size(), want.size());
    size_t differing = 0;
    for (size_t k = 0; k < want.size(); ++k) {
        differing += fromXyz[k] != want[k] ? 1 : 0;
    }
    // The count is of bytes, not values: 1999 against 2000 alone counts four.
    EXPECT_LT(differing, 40u);
}

// Refused instrument files: status 1, one line naming the file, the line
// and the problem, no table written.
TEST_F(KroInstrumentFiles, RefusedInstrumentFilesSayWhereAndWhy) {
    std::vector<Row> xyy;
    std::vector<Row> xyz;
    ExampleRows(examples_, &xyy, &xyz);
    std::vector<Row> missing = xyz;
    // Index 17 is SAMPLE_ID 18 of the measurement chart. Cgats renumbers the remaining rows, so
    // the file still has an 18, and the message can only name the right patch by going from its
    // codes.
    missing.erase(missing.begin() + 17);
    std::vector<Row> wide = xyz;
    wide[2].codes.c2 = 4100;  // 100.12 %: beyond half a code above 4095
    std::vector<Row> word = xyz;
    // Starts with a valid number, so a parser that stops at the first odd character would read 12.
    word[2].v[1] = "12abc";
    std::vector<Row> hex = xyz;
    // strtod accepts this as hexadecimal 16, so the refusal shows that only decimal notation is
    // taken.
    hex[1].v[2] = "0x10";
    std::vector<Row> dark = xyz;
    for (Row& r : dark) {
        for (std::string& v : r.v) {
            char fixed[40];
            // Fixed notation keeps exponents out of the file. White's Y falls from 436.58 to
            // 0.43658, just under the 0.5 limit.
            std::snprintf(fixed, sizeof fixed, "%.9f", std::stod(v) / 1000.0);
            v = fixed;
        }
    }
    const std::string xyzFields = "XYZ_X XYZ_Y XYZ_Z";
    std::string badCode = Csv(xyz, "X,Y,Z");
    badCode.replace(badCode.find("1365,"), 5, "4096,");
    std::string shortRow = Csv(xyz, "X,Y,Z");
    // Cuts the note field from the first data row, leaving six fields under a header of seven.
    shortRow.replace(shortRow.find(",-\r\n"), 2, "");
    struct Case {
        const char* name;
        std::string text;
        std::string options;
        std::string error;  // after "kro generate: <file>"
    };
    // In both.ti3 the keyword and the option even agree on 200, and giving both is still refused.
    // header.csv names x,y,Y and X,Y,Z at once, so neither set can be chosen.
    const std::vector<Case> cases = {
        {"missing.ti3", Cgats(missing, xyzFields, ""), "",
         ": the measurement chart's SAMPLE_ID 18 (codes 1365, 0, 1365) is not measured (kro patches lists the 104)"},
        {"wide.ti3", Cgats(wide, xyzFields, ""), "",
         ": line 13: field 4 (RGB_B): '100.122100' % is not within half a code of 0..100 % of "
         "4095"},
        {"word.ti3", Cgats(word, xyzFields, ""), "",
         ": line 13: field 6 (XYZ_Y): '12abc' is not a number"},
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
         ": line 74: SAMPLE_ID 64, codes 4095, 4095, 4095: white luminance Y "
         "0.43658000000000002 is not above 0.5 cd/m2 (no instrument reads so dim a white "
         "meaningfully) "
         "(luminances are absolute, in cd/m2: for values normalised to white Y = 100 give "
         "--white-luminance CDM2)"},
        {"code.csv", badCode, "", ": line 3: field 3: '4096' is not a 12-bit code (0..4095)"},
        {"short.csv", shortRow, "", ": line 2: 6 fields; the header names 7"},
        {"header.csv", "r,g,b,x,y,Y,X,Z\r\n", "",
         ": line 1: the header must name the columns r,g,b and either x,y,Y or X,Y,Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).find(".ti3") != std::string::npos && !KROColourAvailable()) {
            continue;
        }
        KROTestWriteFile(File(c.name), c.text);
        std::string err;
        EXPECT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                          File(c.name) + c.options + " --out " + File("t.csv"),
                      nullptr, &err),
                  1);
        // Compares all of stderr, so a second line or an added warning fails too.
        EXPECT_EQ(err, "kro generate: " + File(c.name) + c.error + "\n");
        // All refused runs share t.csv, so a table written by one of them would also fail the
        // cases after it.
        EXPECT_NE(std::system(("test -e " + File("t.csv")).c_str()), 0);
    }
    // The plain file read as before, the unit named when white is too dark.
    std::string plain;
    for (const Row& r : dark) {
        const double Y = std::stod(r.v[1]);
        const double sum = std::stod(r.v[0]) + Y + std::stod(r.v[2]);
        // Y keeps the text used in dark.ti3, so both readers have to report the same
        // 0.43658000000000002.
        plain += Num(std::stod(r.v[0]) / sum) + "," + Num(Y / sum) + "," + r.v[1] + "\n";
    }
    KROTestWriteFile(File("dark.csv"), plain);
    std::string err;
    EXPECT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                      File("dark.csv") + " --out " + File("t.csv"),
                  nullptr, &err),
              1);
    EXPECT_NE(err.find("dark.csv: line 64: white luminance Y 0.43658000000000002 is not "
                       "above 0.5 cd/m2 (no instrument reads so dim a white meaningfully) "
                       "(luminances are absolute, in cd/m2"),
              std::string::npos)
        << err;
    // The file just refused is accepted once the option says its values are relative. This run is
    // the first to write t.csv.
    EXPECT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                      File("dark.csv") + " --white-luminance 436.58 --out " + File("t.csv"),
                  nullptr, &err),
              0)
        << err;
    // A bad option value ends with status 2, where a refused file gives 1. It is given t2.csv
    // because t.csv exists by now.
    EXPECT_EQ(Kro("generate --golden " + examples_ + "/goldendata.csv --measure " +
                      File("dark.csv") + " --white-luminance -1 --out " + File("t2.csv"),
                  nullptr, &err),
              2);
    EXPECT_EQ(err,
              "kro generate: --white-luminance: -1 is no display's white luminance (cd/m2 above "
              "0.5, up to 1000000)\n");
}

}  // namespace

#endif  // KRO_TOOL_COMMAND
