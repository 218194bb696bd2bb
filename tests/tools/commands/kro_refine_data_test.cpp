// kro refine's summary as JSON and CSV: the JSON parses and holds the
// printed line's figures, the CSV has the documented header and one row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/kro_layout.h"
#include "refine/kro_refine_chart.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND) && defined(KRO_HAVE_LCMS2)

namespace {

// Runs the tool's generate, simulate and refine commands in turn, each reading files the earlier
// ones wrote, then compares refine's JSON and CSV summaries with the text it prints. One command
// line, held in base, serves a plain run, a run with both data outputs and a run that must be
// refused. The order is fixed: refine needs the table from generate and the readings from
// simulate.
class KroRefineData : public KroToolTest {
protected:
    KroRefineData() : KroToolTest("kro_refine_data") {}
};

TEST_F(KroRefineData, SummaryAsJsonAndCsv) {
    const std::string golden = examples_ + "/goldendata.csv";
    const std::string measure = examples_ + "/copydata.csv";
    ASSERT_EQ(
        Run("generate --golden " + golden + " --measure " + measure + " --out " + File("lut.csv"))
            .status,
        0);
    ASSERT_EQ(Run("simulate --chart refine --panel example --lut " + File("lut.csv") + " --out " +
                  File("r.ti3"))
                  .status,
              0);
    const std::string base = "refine --golden " + golden + " --measure " + measure + " --lut " +
                             File("lut.csv") + " --measured " + File("r.ti3") + " --out " +
                             File("ref.csv");
    const KroRun plain = Run(base);
    ASSERT_EQ(plain.status, 0);
    const KroRun run = Run(base + " --json " + File("r.json") + " --csv " + File("r.csv"));
    ASSERT_EQ(run.status, 0) << run.err;
    // Asking for data files must leave standard output as it was, so the figures checked below in
    // run.out hold for a plain run too.
    EXPECT_EQ(run.out, plain.out);
    // Without python3 only the JSON checks are skipped. With it, a file that json.load cannot
    // parse makes the script exit non-zero, which fails the assertion on the command's status.
    if (KROTestHaveProgram("python3")) {
        KROTestWriteFile(File("p.py"),
                         "import json,sys; d=json.load(open(sys.argv[1])); s=d['summary']\n"
                         "print('%.3f %.3f %d %s' % (s['before_mean'], s['after_mean'], "
                         "s['moved_nodes'], s['line'] + '\\n' == open(sys.argv[2]).read()))\n");
        KROTestWriteFile(File("out.txt"), run.out);
        std::string out;
        ASSERT_EQ(
            KROTestRunCommand(
                dir_, "python3 " + File("p.py") + " " + File("r.json") + " " + File("out.txt"),
                &out, nullptr),
            0);
        double before = 0.0;
        double after = 0.0;
        int moved = 0;
        // The width in %7s leaves room for the terminating null in these 8 bytes.
        char same[8] = {};
        ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %d %7s", &before, &after, &moved, same), 4)
            << out;
        EXPECT_STREQ(same, "True");
        char want[64];
        // The script has already rounded to three decimals, so formatting the parsed value again
        // gives the same digits: 1.2346 is printed as 1.235 and read back as 1.235.
        std::snprintf(want, sizeof want, "mean dE2000 %.3f", before);
        EXPECT_NE(run.out.find(want), std::string::npos) << run.out;
        std::snprintf(want, sizeof want, "predicted after: mean %.3f", after);
        EXPECT_NE(run.out.find(want), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::to_string(moved) + " entries changed"), std::string::npos);
    }
    const std::string csv = KROTestReadFile(File("r.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "readings,code_triples,measured_nodes,earlier_charts,deviation_relative,"
              "deviation_floor,deviation_source,before_count,before_mean,before_max,"
              "before_max_node,before_gray_mean,before_white,after_count,after_mean,after_max,"
              "after_max_node,after_gray_mean,after_white,given_count,given_mean,given_max,"
              "given_max_node,given_gray_mean,given_white,refined_count,refined_mean,"
              "refined_max,refined_max_node,refined_gray_mean,refined_white,uncertainty,"
              "white_Y_before,white_Y_after,moved_nodes,damped_nodes,kept_nodes");
    // One newline ends the header and one the row. The split below needs that last newline to
    // close the final field.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
    // Every reading pooled: the 104 patches and each row of the chart, whose
    // 137 nodes were measured.
    std::vector<std::string> row;
    size_t start = csv.find('\n') + 1;
    while (start < csv.size()) {
        const size_t end = csv.find_first_of(",\n", start);
        row.push_back(csv.substr(start, end - start));
        start = end + 1;
    }
    // Asserted, since the lines after it index up to row[2], the measured_nodes column.
    ASSERT_GE(row.size(), 3u);
    EXPECT_EQ(row[0], std::to_string(kKroPatchCount + KRORefineChartRowNodes().size()));
    EXPECT_EQ(row[2], "137");
    // An output of its own.
    const KroRun same = Run(base + " --json " + File("ref.csv"));
    // base already carries --out ref.csv, so --json names that same path.
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("is the same file as --out"), std::string::npos) << same.err;
}

}  // namespace

#endif
