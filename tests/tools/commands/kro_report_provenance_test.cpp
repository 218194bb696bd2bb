// kro report of a refined table: --refined-from names the table it was
// refined from (green when that one is the generation of the inputs, red
// when not), --measured gives the page the measured verdict; without them
// the page and lines stay those of a table that differs.
#include <gtest/gtest.h>

#include <string>

#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND) && defined(KRO_HAVE_LCMS2)

namespace {

TEST(KroReportProvenance, RefinedTableIsNamedAndMeasured) {
    const KroTempDir tmp("kro_report_provenance");
    auto file = [&tmp](const std::string& name) { return tmp.path() + "/" + name; };
    const std::string golden = KROTestDataPath("../../examples/goldendata.csv");
    const std::string measure = KROTestDataPath("../../examples/copydata.csv");
    const std::string inputs = "--golden " + golden + " --measure " + measure;
    ASSERT_EQ(KRORunTool(tmp, "generate " + inputs + " --out " + file("lut.csv")).status, 0);
    ASSERT_EQ(KRORunTool(tmp, "simulate --chart refine --panel example --lut " + file("lut.csv") +
                                  " --out " + file("r.ti3")).status,
              0);
    ASSERT_EQ(KRORunTool(tmp, "refine " + inputs + " --lut " + file("lut.csv") + " --measured " +
                                  file("r.ti3") + " --out " + file("refined.csv")).status,
              0);
    ASSERT_EQ(KRORunTool(tmp, "simulate --chart verify --panel example --lut " + file("refined.csv") +
                                  " --out " + file("v.ti3")).status,
              0);
    const KroRun verify = KRORunTool(tmp, "verify --golden " + golden + " --measured " + file("v.ti3") +
                                              " --out " + file("v.html"));

    // Without provenance: red, and the warning.
    const KroRun bare = KRORunTool(tmp, "report " + inputs + " --lut " + file("refined.csv") +
                                            " --out " + file("bare.html"));
    ASSERT_EQ(bare.status, 0);
    EXPECT_NE(bare.err.find("warning"), std::string::npos);
    EXPECT_NE(KROTestReadFile(file("bare.html")).find("<p class=\"fail\">The table differs"),
              std::string::npos);

    const KroRun run = KRORunTool(tmp, "report " + inputs + " --lut " + file("refined.csv") +
                                           " --out " + file("r.html") + " --refined-from " +
                                           file("lut.csv") + " --measured " + file("v.ti3"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string page = KROTestReadFile(file("r.html"));
    EXPECT_NE(page.find("<p class=\"pass\">The table is refined from " + file("lut.csv") +
                        ", the generation of these inputs: the refinement changed "),
              std::string::npos);
    EXPECT_EQ(page.find("<p class=\"fail\">The table differs"), std::string::npos);
    // The verdict is the measured one, as kro verify gives it.
    EXPECT_NE(page.find("(measured through the table)"), std::string::npos);
    EXPECT_NE(run.out.find("measured through the table: " + verify.out), std::string::npos)
        << run.out << verify.out;
    EXPECT_NE(page.find(verify.out.substr(0, verify.out.size() - 1)), std::string::npos);
    EXPECT_NE(run.out.find("refined from " + file("lut.csv") + ": "), std::string::npos);

    // Refined from a table that is no generation of these inputs: red.
    const KroRun other = KRORunTool(tmp, "report " + inputs + " --lut " + file("refined.csv") +
                                             " --out " + file("o.html") + " --refined-from " +
                                             file("refined.csv"));
    ASSERT_EQ(other.status, 0);
    EXPECT_NE(KROTestReadFile(file("o.html")).find("<p class=\"fail\">The table is refined from"),
              std::string::npos);
    EXPECT_NE(other.err.find("warning"), std::string::npos);
}

}  // namespace

#endif
