// The ICC device link of a table: a LittleCMS transform built from the
// written profile maps the nodes and random codes as kro apply does, and
// ArgyllCMS's iccdump and xicclu read it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "colour/kro_icc.h"
#include "engine/kro_layout.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

namespace {

TEST(KroIcc, EntriesSpanTheSixteenBitScale) {
    EXPECT_EQ(KROIccEntryOfCode(0), 0);
    EXPECT_EQ(KROIccEntryOfCode(4095), 65535);
    EXPECT_EQ(KROIccEntryOfCode(2048), 32776);  // 2048 x 65535 / 4095 = 32776.0
    EXPECT_EQ(KROIccEntryOfCode(1), 16);
}

#if defined(KRO_HAVE_LCMS2) && defined(KRO_TOOL_COMMAND)

class KroIccTool : public KroToolTest {
protected:
    KroIccTool() : KroToolTest("kro_icc") {}

    const std::string lutPath_ = KROTestDataPath("cases/b_oled_typical/outputlut.csv");
};

// The nodes (every one) and 2000 pseudo-random codes through a LittleCMS
// transform of the device link (input code q as 16 q, as the grid spans
// the 17 nodes) against kro apply, with and without LittleCMS's own
// optimisation of the transform. An optimised transform of LittleCMS moves
// the input white onto the output white unless told not to
// (cmsFLAGS_NOWHITEONWHITEFIXUP); a table that corrects the white needs
// that flag, and the case without it shows the white moved.
TEST_F(KroIccTool, LittleCmsTransformMatchesApply) {
    std::string out;
    ASSERT_EQ(Kro("export --format icc --title 'panel A' --lut " + lutPath_ +
                                      " --out " + dir_ + "/t.icc",
                            &out),
              0);
    EXPECT_EQ(out, "device link written to " + dir_ +
                       "/t.icc: 17 x 17 x 17 CLUT of 16-bit entries, \"panel A\"\n");
    std::vector<KroCodeStruct> probes;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        probes.push_back(KRONodeCodes(i));
    }
    uint32_t state = 99u;
    for (int32_t k = 0; k < 2000; ++k) {
        KroCodeStruct t = {0, 0, 0};
        for (int32_t j = 0; j < 3; ++j) {
            state = state * 1103515245u + 12345u;
            KROSetCodeAt(&t, j, static_cast<int32_t>((state >> 8) % 4096u));
        }
        probes.push_back(t);
    }
    KROTestWriteFile(dir_ + "/probes.csv",
                     KROTestTableText(probes.data(), static_cast<int32_t>(probes.size())));
    ASSERT_EQ(Kro("apply --lut " + lutPath_ + " --in " + dir_ +
                                      "/probes.csv --out " + dir_ + "/applied.csv"),
              0);
    const std::vector<KroCodeStruct> applied = KROTestReadTableFile(dir_ + "/applied.csv");
    ASSERT_EQ(applied.size(), probes.size());

    cmsHPROFILE link = cmsOpenProfileFromFile((dir_ + "/t.icc").c_str(), "r");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(link), cmsSigLinkClass);
    char text[64] = {};
    cmsGetProfileInfoASCII(link, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "panel A");
    cmsGetProfileInfoASCII(link, cmsInfoCopyright, "en", "US", text, sizeof text);
    EXPECT_EQ(std::string(text), std::string("Written by kro ") + KRO_TOOL_VERSION);
    std::vector<cmsUInt16Number> in;
    for (const KroCodeStruct& t : probes) {
        for (int32_t j = 0; j < 3; ++j) {
            in.push_back(static_cast<cmsUInt16Number>(16 * KROCodeAt(t, j)));
        }
    }
    static const struct {
        const char* name;
        cmsUInt32Number flags;
        double allowed;
    } kCases[] = {{"not optimised", cmsFLAGS_NOOPTIMIZE, 1.0},
                  {"optimised, white kept", cmsFLAGS_NOWHITEONWHITEFIXUP, 1.0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        cmsHTRANSFORM transform =
            cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL, c.flags);
        ASSERT_NE(transform, nullptr);
        std::vector<cmsUInt16Number> got(in.size());
        cmsDoTransform(transform, in.data(), got.data(), static_cast<cmsUInt32Number>(probes.size()));
        cmsDeleteTransform(transform);
        double largest = 0.0;
        for (size_t k = 0; k < probes.size(); ++k) {
            for (int32_t j = 0; j < 3; ++j) {
                const double d = std::fabs(got[3 * k + static_cast<size_t>(j)] / 65535.0 * 4095.0 -
                                           KROCodeAt(applied[k], j));
                largest = d > largest ? d : largest;
            }
        }
        EXPECT_LE(largest, c.allowed);
    }
    // The fix-up: white in gives white out, not the table's white.
    cmsHTRANSFORM fixed = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16,
                                             INTENT_PERCEPTUAL, 0);
    ASSERT_NE(fixed, nullptr);
    const cmsUInt16Number white[3] = {65535, 65535, 65535};
    cmsUInt16Number whiteOut[3] = {0, 0, 0};
    cmsDoTransform(fixed, white, whiteOut, 1);
    cmsDeleteTransform(fixed);
    const KroCodeStruct& tableWhite = applied[kKroWhiteNode];
    EXPECT_FALSE(KROSameCodes(tableWhite, KroCodeStruct{4095, 4095, 4095}));
    EXPECT_EQ(whiteOut[1], 65535);
    cmsCloseProfile(link);
}

TEST_F(KroIccTool, ArgyllReadsTheDeviceLink) {
    if (!KROTestHaveProgram("iccdump") || !KROTestHaveProgram("xicclu")) {
        GTEST_SKIP() << "ArgyllCMS (argyll) not installed";
    }
    ASSERT_EQ(Kro("export --format icc --lut " + lutPath_ + " --out " + dir_ +
                                      "/t.icc"),
              0);
    std::string out;
    ASSERT_EQ(KROTestRunCommand(dir_, "iccdump -v3 " + dir_ + "/t.icc", &out, nullptr), 0);
    for (const char* want : {"Device Class = Link", "Color Space  = RGB", "Conn. Space  = RGB",
                             "CLUT resolution = 17", "outputlut.csv", "Written by kro"}) {
        EXPECT_NE(out.find(want), std::string::npos) << want;
    }
    // Node (4, 8, 12): its input 1024 / 4096, 2048 / 4096, 3072 / 4096.
    KROTestWriteFile(dir_ + "/in.txt", "0.25 0.5 0.75\n");
    ASSERT_EQ(KROTestRunCommand(dir_, "xicclu -v0 -s1 " + dir_ + "/t.icc < " + dir_ + "/in.txt",
                                &out, nullptr),
              0);
    const std::vector<KroCodeStruct> table = KROTestReadTableFile(lutPath_);
    const KroCodeStruct& want = table[static_cast<size_t>(KRONodeIndex(4, 8, 12))];
    double v[3] = {-1.0, -1.0, -1.0};
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]), 3) << out;
    for (int32_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(v[j] * 4095.0, KROCodeAt(want, j), 1.0) << j;
    }
}

#endif

}  // namespace
