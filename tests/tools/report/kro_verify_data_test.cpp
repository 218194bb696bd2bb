// kro verify's machine-readable outputs and the page's new figures: the
// JSON parses (Python's json module) and holds the page's figures, the CSV
// has the documented header and one row a patch, labels and the measured
// file's keywords reach both, and the outputs are checked like --out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND) && defined(KRO_HAVE_LCMS2)

namespace {

// Sets up a table and checks verify's outputs against each other. SetUp generates lut.csv from the
// golden and copy example files, a test then simulates measurements through that table, and verify
// compares them with the same golden file. The JSON is read through Pick, so its figures come from
// a parser other than the tool's own code.
class KroVerifyData : public KroToolTest {
protected:
    KroVerifyData() : KroToolTest("kro_verify_data") {}

    void SetUp() override {
        golden_ = KROTestDataPath("../../examples/goldendata.csv");
        const std::string measure = KROTestDataPath("../../examples/copydata.csv");
        // A fatal failure here keeps the test body from running, so no test starts without
        // lut.csv.
        ASSERT_EQ(Run("generate --golden " + golden_ + " --measure " + measure + " --out " +
                      File("lut.csv")).status,
                  0);
    }

    // Values of the JSON file picked by Python expressions of `d`, one a line.
    std::vector<std::string> Pick(const std::string& json, const std::vector<std::string>& exprs) {
        // The script is one line of statements joined by semicolons, so each entry must be a plain
        // expression whose printed value holds no newline, or later values would shift.
        std::string script = "import json,sys; d=json.load(open(sys.argv[1]))";
        for (const std::string& e : exprs) {
            script += "; print(" + e + ")";
        }
        KROTestWriteFile(File("pick.py"), script + "\n");
        std::string out;
        // An expression that raises, such as a missing key, ends the script early and leaves fewer
        // lines. This check doesn't stop the caller, which must test the size before indexing.
        EXPECT_EQ(KROTestRunCommand(tmp_.path(), "python3 " + File("pick.py") + " " + json, &out,
                                    nullptr),
                  0);
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::string golden_;
};

// Rounds a figure from the JSON as the page prints it: Fixed("0.12345", 3) gives "0.123". Text
// that isn't a number makes std::stod throw, which fails the test.
std::string Fixed(const std::string& number, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::stod(number));
    return buffer;
}

TEST_F(KroVerifyData, JsonHoldsThePagesFiguresForBothForms) {
    if (!KROTestHaveProgram("python3")) {
        GTEST_SKIP() << "python3 not installed";
    }
    struct Case {
        const char* name;
        std::string simulate;
        std::string measured;
        // Rows expected in the outputs; 4913 also selects the node form's wording and black row
        // below.
        int count;
    };
    // The chart must stay last: each pass overwrites v.json, and the ORIGINATOR check after the
    // loop needs the chart's.
    const std::vector<Case> cases = {
        {"nodes", "simulate --panel interacting --lut " + File("lut.csv") + " --out " + File("n.csv"),
         File("n.csv"), 4913},
        {"chart", "simulate --chart verify --panel interacting --lut " + File("lut.csv") +
                      " --out " + File("c.ti3"),
         File("c.ti3"), 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(c.simulate).status, 0);
        const KroRun run = Run("verify --golden " + golden_ + " --measured " + c.measured +
                               " --out " + File("v.html") + " --json " + File("v.json") +
                               " --csv " + File("v.csv") + " --label LINE=3 --label 'SERIAL=A 7'");
        // Only status 1 ends the test here; any other status goes on to the comparison of the
        // figures.
        ASSERT_NE(run.status, 1) << run.err;
        const std::string page = KROTestReadFile(File("v.html"));
        // The order of the expressions fixes the indices v[0] to v[15] used below, so a new one
        // belongs at the end.
        const std::vector<std::string> v =
            Pick(File("v.json"),
                 {"d['summary']['count']", "d['summary']['mean']", "d['summary']['max']",
                  "d['summary']['white']", "d['summary']['line']", "d['black_white']['white_Y']",
                  "d['black_white']['black_Y']", "d['black_white']['contrast']",
                  "d['gray_balance']['max_delta_uv']", "d['gray_balance']['max_dE2000']",
                  "d['labels']['LINE'] + '|' + d['labels']['SERIAL']", "d['version']",
                  "len(d['patches'])", "d['form']",
                  "sum(1 for p in d['patches'] if p['dE2000'] == max(q['dE2000'] for q in d['patches']))",
                  "max(abs(p['dL']**2 + p['dC']**2 + p['dH']**2 - p['dE2000']**2) for p in d['patches'] if abs(p['dC'] * p['dH']) < 1e-9)"});
        ASSERT_EQ(v.size(), 16u);
        EXPECT_EQ(v[0], std::to_string(c.count));
        EXPECT_NE(page.find("CIEDE2000 of " + v[0] + " " + (c.count == 4913 ? "nodes" : "patches") +
                            ": average " + Fixed(v[1], 3) + ", maximum " + Fixed(v[2], 3) +
                            ", white " + Fixed(v[3], 3)),
                  std::string::npos);
        // Standard output must be exactly the JSON's summary line and one newline, with nothing
        // before or after it.
        EXPECT_EQ(v[4] + "\n", run.out);
        EXPECT_NE(page.find("<td>" + Fixed(v[5], 3) + "</td><td>" + Fixed(v[6], 4) + "</td><td>" +
                            Fixed(v[7], 0) + ":1</td>"),
                  std::string::npos);
        EXPECT_NE(page.find("largest &Delta;u&prime;v&prime; " + Fixed(v[8], 4) +
                            ", largest CIEDE2000 " + Fixed(v[9], 3)),
                  std::string::npos);
        // Joining with + in Python works only on strings, so this also requires LINE to be stored
        // as "3" and not as a number. The space in "A 7" must survive.
        EXPECT_EQ(v[10], "3|A 7");
        EXPECT_NE(page.find("<th class=\"l\">SERIAL</th><td class=\"l\">A 7</td>"), std::string::npos);
        EXPECT_EQ(v[11], KRO_TOOL_VERSION);
        EXPECT_NE(page.find("kro " + v[11]), std::string::npos);
        EXPECT_EQ(v[12], std::to_string(c.count));
        EXPECT_EQ(v[13], c.count == 4913 ? "nodes" : "chart");
        EXPECT_GE(std::stoi(v[14]), 1);
        // CIEDE2000 squared is the sum of the squared weighted differences plus a rotation term
        // proportional to dC times dH. Where that product is almost zero the squares alone must
        // give dE2000, which holds only if dL, dC and dH already include their weights.
        EXPECT_LT(std::stod(v[15]), 1e-9);
        // The CSV: the documented header, one row a patch.
        const std::string csv = KROTestReadFile(File("v.csv"));
        EXPECT_EQ(csv.substr(0, csv.find('\n')),
                  "patch,node,r,g,b,target_x,target_y,target_Y,measured_x,measured_y,measured_Y,"
                  "target_L,target_a,target_b,measured_L,measured_a,measured_b,dE2000,dL,dC,dH,"
                  "delta_uv,outside_gamut");
        // The header adds one newline and the last row must end in one too: 101 patches give 102.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), c.count + 1);
        // A target black of Y 0 has no chromaticity: empty in CSV, a dash on the page.
        // (The verification chart reads white first: black is its second patch.)
        const std::string blackRow = c.count == 4913 ? "1,0,0,0,0,,,0,0." : "2,0,0,0,0,,,0,0.";
        // The leading newline ties the match to a row's start; without it patch 11 could pass for
        // patch 1.
        EXPECT_NE(csv.find("\n" + blackRow), std::string::npos);
        EXPECT_NE(page.find("<td>&mdash;</td><td>&mdash;</td><td>0.000</td>"), std::string::npos);
    }
    // The CGATS keywords of the chart reach the JSON.
    const std::vector<std::string> k = Pick(File("v.json"), {"d['instrument']['ORIGINATOR']"});
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0], "kro simulate");
}

TEST_F(KroVerifyData, OutputsAreCheckedLikeOut) {
    ASSERT_EQ(Run("simulate --panel example --lut " + File("lut.csv") + " --out " + File("n.csv")).status, 0);
    const std::string base = "verify --golden " + golden_ + " --measured " + File("n.csv") +
                             " --out " + File("v.html");
    // Upper-case file names are placeholders, replaced below by paths in the test's own directory.
    // Clashing files expect status 1, malformed labels 2.
    static const struct {
        const char* options;
        int status;
        const char* message;
    } kCases[] = {
        {" --json V.HTML", 1, "is the same file as --out"},
        {" --csv J.JSON --json J.JSON", 1, "is the same file as --json"},
        {" --json N.CSV", 1, "is the same file as --measured"},
        {" --label NOEQUALS", 2, "--label: 'NOEQUALS' is not KEY=VALUE"},
        {" --label 'BAD KEY=1'", 2, "is not KEY=VALUE"},
    };
    for (const auto& c : kCases) {
        std::string options = c.options;
        for (const char* name : {"V.HTML", "J.JSON", "N.CSV"}) {
            std::string lower = name;
            for (char& ch : lower) {
                // The cast matters because std::tolower is undefined for negative char values.
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
            // Repeats because J.JSON occurs twice in one case. It ends since the inserted name is
            // lower case and find is case-sensitive: V.HTML becomes the path of v.html, the very
            // file --out names.
            for (size_t at; (at = options.find(name)) != std::string::npos;) {
                options.replace(at, std::string(name).size(), File(lower));
            }
        }
        const KroRun run = Run(base + options);
        EXPECT_EQ(run.status, c.status) << c.options;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace

#endif
