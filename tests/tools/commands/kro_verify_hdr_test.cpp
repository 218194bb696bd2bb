// The verification of HDR golden sets (kro verify --metric itp): the
// metric known from the golden set's levels file, ΔE_ITP per patch, its
// limits stated and overridable, the CIEDE2000 figures beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "colour/kro_ictcp.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND) && defined(KRO_HAVE_LCMS2)

namespace {

class KroVerifyHdr : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Kro("golden --transfer pq --peak-luminance 500 --black-luminance 0.05 "
                      "--primaries p3 --out " +
                      File("pq.csv")),
                  0);
        golden_ = KROTestReadXyyFile(File("pq.csv"));
        ASSERT_EQ(golden_.size(), 4913u);
    }
    int Kro(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
        return KROTestRunKro(dir_, args, out, err);
    }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    // The golden set shown at `white` cd/m2, node `node`'s luminance times
    // `factor`.
    std::string Shown(double white, int32_t node, double factor) {
        std::string text;
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            const KroTripleStruct& g = golden_[static_cast<size_t>(i)];
            char line[96];
            std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", g.c0, g.c1,
                          g.c2 * white * (i == node ? factor : 1.0));
            text += line;
        }
        const std::string path = File("shown.csv");
        KROTestWriteFile(path, text);
        return path;
    }

    const KroTempDir tmp_{"kro_verify_hdr"};
    const std::string dir_ = tmp_.path();
    std::vector<KroTripleStruct> golden_;
};

// The metric of the verdict: itp for the golden set with its levels, unless
// asked otherwise; de2000 without the levels file or with the levels of
// another set (with a warning).
TEST_F(KroVerifyHdr, MetricFromTheLevelsFile) {
    const std::string shown = Shown(500.0, KRONodeIndex(8, 8, 8), 1.05);
    struct Case {
        const char* name;
        std::string options;
        std::function<void()> before;
        const char* line;     // the start of the summary line
        const char* warning;  // a part of standard error, or ""
    };
    const std::vector<Case> cases = {
        {"levels", "", [] {}, "verify: mean dE_ITP ", ""},
        {"asked de2000", "--metric de2000", [] {}, "verify: mean dE2000 ", ""},
        {"other set's levels", "",
         [this] {
             ASSERT_EQ(Kro("golden --transfer pq --peak-luminance 600 --primaries p3 --out " +
                           File("other.csv")),
                       0);
             std::rename(File("other.csv.levels").c_str(), File("pq.csv.levels").c_str());
         },
         "verify: mean dE2000 ", "the levels of another golden set"},
        {"no levels", "", [this] { std::remove(File("pq.csv.levels").c_str()); },
         "verify: mean dE2000 ", ""},
        {"asked itp", "--metric itp", [] {}, "verify: mean dE_ITP ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        std::string out, err;
        const int status = Kro("verify --golden " + File("pq.csv") + " --measured " + shown +
                                   " --out " + File("v.html") + " " + c.options,
                               &out, &err);
        EXPECT_TRUE(status == 0 || status == 3) << err;
        EXPECT_EQ(out.compare(0, std::string(c.line).size(), c.line), 0) << out;
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }
    std::string err;
    EXPECT_EQ(Kro("verify --golden " + File("pq.csv") + " --measured " + shown + " --out " +
                      File("v.html") + " --metric jnd",
                  nullptr, &err),
              2);
    EXPECT_EQ(err, "kro verify: --metric: 'jnd' is neither de2000 nor itp\n");
}

// ΔE_ITP per patch from the absolute colours (golden luminances scaled to
// the measured white), its summary against the default limits and those
// of --criteria, in the line, the JSON, the CSV and the page.
TEST_F(KroVerifyHdr, ItpFiguresAndLimits) {
    const int32_t node = KRONodeIndex(8, 8, 8);
    struct Case {
        double factor;
        const char* criteria;
        int status;
        const char* limits;
    };
    const std::vector<Case> cases = {
        {1.0, "", 0, "(limits 5, 15, 1)"},
        {1.01, "", 0, "(limits 5, 15, 1)"},
        {1.3, "", 3, "(limits 5, 15, 1)"},
        {1.3, "--criteria 5,40,1", 0, "(limits 5, 40, 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        const std::string shown = Shown(500.0, node, c.factor);
        std::string out, err;
        EXPECT_EQ(Kro("verify --golden " + File("pq.csv") + " --measured " + shown + " --out " +
                          File("v.html") + " --json " + File("v.json") + " --csv " +
                          File("v.csv") + " " + c.criteria,
                      &out, &err),
                  c.status)
            << err;
        const KroTripleStruct& g = golden_[static_cast<size_t>(node)];
        const KroTripleStruct target = KROXyzOfXyy({g.c0, g.c1, g.c2 * 500.0});
        const KroTripleStruct shownXyz = KROXyzOfXyy({g.c0, g.c1, g.c2 * 500.0 * c.factor});
        const double expected = KRODeltaItpOfXyz(target, shownXyz);
        char max[32];
        std::snprintf(max, sizeof max, "max %.3f (node %d)", expected, node);
        if (c.factor != 1.0) {
            EXPECT_NE(out.find(max), std::string::npos) << out;
        }
        EXPECT_NE(out.find(c.limits), std::string::npos) << out;
        EXPECT_NE(out.find("; dE2000 mean "), std::string::npos) << out;
        const std::string json = KROTestReadFile(File("v.json"));
        EXPECT_NE(json.find("\"metric\": {\"name\": \"itp\""), std::string::npos);
        EXPECT_NE(json.find("\"golden_levels\": \"PQ, peak 500 cd/m2, black 0.05 cd/m2, BT.2390 "
                            "roll-off of content up to 10000 cd/m2"),
                  std::string::npos);
        const std::string csv = KROTestReadFile(File("v.csv"));
        EXPECT_NE(csv.find(",outside_gamut,dE_ITP\n"), std::string::npos);
        const std::string page = KROTestReadFile(File("v.html"));
        EXPECT_NE(page.find("HDR metric: &Delta;E<sub>ITP</sub>"), std::string::npos);
        EXPECT_NE(page.find("&Delta;E<sub>ITP</sub> of 4913 nodes"), std::string::npos);
    }
}

}  // namespace

#endif
