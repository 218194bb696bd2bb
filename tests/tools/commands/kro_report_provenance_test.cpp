// kro report of a refined table: --refined-from names the table it was
// refined from (green when that one is the generation of the inputs, red
// when not), --measured gives the page the measured verdict; without them
// the page and lines stay those of a table that differs.
#include <gtest/gtest.h>

#include <string>

#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND) && defined(KRO_HAVE_LCMS2)

namespace {

class KroReportProvenance : public KroToolTest {
protected:
    KroReportProvenance() : KroToolTest("kro_report_provenance") {}
};

TEST_F(KroReportProvenance, RefinedTableIsNamedAndMeasured) {
    const std::string golden = examples_ + "/goldendata.csv";
    const std::string measure = examples_ + "/copydata.csv";
    const std::string inputs = "--golden " + golden + " --measure " + measure;
    ASSERT_EQ(Run("generate " + inputs + " --out " + File("lut.csv")).status, 0);
    ASSERT_EQ(Run("simulate --chart refine --panel example --lut " + File("lut.csv") + " --out " +
                  File("r.ti3"))
                  .status,
              0);
    ASSERT_EQ(Run("refine " + inputs + " --lut " + File("lut.csv") + " --measured " +
                  File("r.ti3") + " --out " + File("refined.csv"))
                  .status,
              0);
    ASSERT_EQ(Run("simulate --chart verify --panel example --lut " + File("refined.csv") +
                  " --out " + File("v.ti3"))
                  .status,
              0);
    const KroRun verify = Run("verify --golden " + golden + " --measured " + File("v.ti3") +
                              " --out " + File("v.html"));

    // Without provenance: red, and the warning.
    const KroRun bare =
        Run("report " + inputs + " --lut " + File("refined.csv") + " --out " + File("bare.html"));
    ASSERT_EQ(bare.status, 0);
    EXPECT_NE(bare.err.find("warning"), std::string::npos);
    EXPECT_NE(KROTestReadFile(File("bare.html")).find("<p class=\"fail\">The table differs"),
              std::string::npos);

    const KroRun run =
        Run("report " + inputs + " --lut " + File("refined.csv") + " --out " + File("r.html") +
            " --refined-from " + File("lut.csv") + " --measured " + File("v.ti3"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string page = KROTestReadFile(File("r.html"));
    EXPECT_NE(page.find("<p class=\"pass\">The table is refined from " + File("lut.csv") +
                        ", the generation of these inputs: the refinement changed "),
              std::string::npos);
    EXPECT_EQ(page.find("<p class=\"fail\">The table differs"), std::string::npos);
    // The verdict is the measured one, as kro verify gives it.
    EXPECT_NE(page.find("(measured through the table)"), std::string::npos);
    EXPECT_NE(run.out.find("measured through the table: " + verify.out), std::string::npos)
        << run.out << verify.out;
    EXPECT_NE(page.find(verify.out.substr(0, verify.out.size() - 1)), std::string::npos);
    EXPECT_NE(run.out.find("refined from " + File("lut.csv") + ": "), std::string::npos);

    // Refined from a table that is no generation of these inputs: red.
    const KroRun other = Run("report " + inputs + " --lut " + File("refined.csv") + " --out " +
                             File("o.html") + " --refined-from " + File("refined.csv"));
    ASSERT_EQ(other.status, 0);
    EXPECT_NE(KROTestReadFile(File("o.html")).find("<p class=\"fail\">The table is refined from"),
              std::string::npos);
    EXPECT_NE(other.err.find("warning"), std::string::npos);
}

}  // namespace

#endif
