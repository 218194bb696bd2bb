// A measured file read once: its kind, a chart's patches and a CGATS file's
// keywords from one read, the same as the kind, the chart reader and the
// CGATS reader each give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "engine/kro_layout.h"
#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_measured_chart.h"
#include "kro_temp_dir.h"
#include "test_data.h"

namespace {

// Checks the combined reader, KROReadMeasuredFile, against KROMeasuredFileKind and
// KROReadMeasuredChart run on the same path. The first test writes one file of each kind, checks
// kind and counts, then compares the charts patch by patch, and afterwards rereads the CGATS file
// for its keywords. The second covers the two ways a read can yield no chart: a file that is not
// there still counts as a success, of the plain kind, while a chart with a bad code fails with an
// error.
const char kCgats[] =
    "CTI3\n"
    "ORIGINATOR \"a meter\"\n"
    "DEVICE_CLASS \"DISPLAY\"\n"
    "LUMINANCE_XYZ_CDM2 \"95.0 100.0 108.0\"\n"
    "NUMBER_OF_FIELDS 7\n"
    "BEGIN_DATA_FORMAT\n"
    "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\n"
    "END_DATA_FORMAT\n"
    "NUMBER_OF_SETS 2\n"
    "BEGIN_DATA\n"
    "1 100 100 100 95.0 100.0 108.0\n"
    "2 0 0 0 0.1 0.1 0.1\n"
    "END_DATA\n";

TEST(KroMeasuredFile, OneReadGivesKindPatchesAndKeywords) {
    const KroTempDir dir("kro_measured_file");
    struct Case {
        const char* name;
        std::string text;
        int32_t kind;
        size_t patches;
        // Keywords kept, without the counts: kCgats has five keyword lines, of which
        // NUMBER_OF_FIELDS and NUMBER_OF_SETS are left out, giving 3.
        size_t keywords;
    };
    // nodes.csv has numbers where a header would be, which makes it plain. Its row is not returned
    // as a patch.
    const Case cases[] = {
        {"chart.ti3", kCgats, kKroMeasuredCgats, 2, 3},
        {"chart.csv", "r,g,b,X,Y,Z\r\n4095,4095,4095,95,100,108\r\n0,0,0,1,1,1\r\n",
         kKroMeasuredCsv, 2, 0},
        {"nodes.csv", "0.3127,0.329,0\n", kKroMeasuredPlain, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.kind == kKroMeasuredCgats && !KROColourAvailable()) {
            continue;  // no CGATS reader without LittleCMS
        }
        const std::string path = dir.File(c.name);
        KROTestWriteFile(path, c.text);
        KroMeasuredFileStruct file;
        KroInputErrorStruct error;
        ASSERT_TRUE(KROReadMeasuredFile(path, KroLuminanceOptionsStruct(), &file, &error))
            << c.name << ": " << KROInputErrorText(error);
        EXPECT_EQ(file.kind, KROMeasuredFileKind(path)) << c.name;
        // Checked against a fixed value as well, since the two functions could agree on a wrong
        // kind.
        EXPECT_EQ(file.kind, c.kind) << c.name;
        // Fatal, because the loop below indexes file.patches.
        ASSERT_EQ(file.patches.size(), c.patches) << c.name;
        EXPECT_EQ(file.keywords.size(), c.keywords) << c.name;
        if (c.kind == kKroMeasuredPlain) {
            continue;
        }
        std::vector<KroMeasuredPatchStruct> chart;
        bool scaled = false;
        ASSERT_TRUE(KROReadMeasuredChart(path, KroLuminanceOptionsStruct(), &chart, &error,
                                         &scaled));
        EXPECT_EQ(file.scaled, scaled) << c.name;
        for (size_t i = 0; i < chart.size(); ++i) {
            EXPECT_TRUE(KROSameCodes(file.patches[i].codes, chart[i].codes)) << c.name;
            // Exact equality of doubles is right here, as both readers start from the same text
            // and must do the same arithmetic.
            EXPECT_EQ(file.patches[i].xyz.c1, chart[i].xyz.c1) << c.name;
            EXPECT_EQ(file.patches[i].xyy.c0, chart[i].xyy.c0) << c.name;
            EXPECT_EQ(file.patches[i].line, chart[i].line) << c.name;
        }
    }
    // Has to follow the loop, which writes chart.ti3 under this same condition.
    if (KROColourAvailable()) {
        // The keywords the pages show: the file's, but the counts.
        KroMeasuredFileStruct file;
        KroInputErrorStruct error;
        ASSERT_TRUE(KROReadMeasuredFile(dir.File("chart.ti3"), KroLuminanceOptionsStruct(), &file,
                                        &error));
        std::vector<std::string> names;
        for (const auto& keyword : file.keywords) {
            names.push_back(keyword.first);
        }
        // The names come back in alphabetical order: ORIGINATOR is first in the file but last
        // here.
        EXPECT_EQ(names, (std::vector<std::string>{"DEVICE_CLASS", "LUMINANCE_XYZ_CDM2",
                                                   "ORIGINATOR"}));
        // With white at 100 and a luminance of 100, scaling leaves the numbers as they were, so
        // only this flag shows that it took place.
        EXPECT_TRUE(file.scaled);
        EXPECT_EQ(file.patches[0].xyz.c1, 100.0);  // 100 times 100 / 100
    }
}

// A file that cannot be read is left to the plain reader (which says why);
// a chart refused is refused with the chart reader's message.
TEST(KroMeasuredFile, UnreadableAndRefused) {
    const KroTempDir dir("kro_measured_file");
    KroMeasuredFileStruct file;
    KroInputErrorStruct error;
    // none.csv is never written, yet the call returns true and sets no chart kind.
    EXPECT_TRUE(KROReadMeasuredFile(dir.File("none.csv"), KroLuminanceOptionsStruct(), &file,
                                    &error));
    EXPECT_EQ(file.kind, kKroMeasuredPlain);
    KROTestWriteFile(dir.File("bad.csv"), "r,g,b,X,Y,Z\n4096,0,0,1,1,1\n");
    EXPECT_FALSE(KROReadMeasuredFile(dir.File("bad.csv"), KroLuminanceOptionsStruct(), &file,
                                     &error));
    EXPECT_NE(KROInputErrorText(error).find("line 2"), std::string::npos)
        << KROInputErrorText(error);
    EXPECT_NE(KROInputErrorText(error).find("not a 12-bit code"), std::string::npos);
}

}  // namespace
