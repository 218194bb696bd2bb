// What a real bench hands the tool: standard input for a file read once,
// file names in any case, and inputs of the wrong kind or swapped, each
// refused with a hint that says what the file is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

// Runs the kro tool as a separate command on the kinds of file a bench delivers, and judges it by
// exit status, the notes it prints and the bytes of what it writes. SetUp first makes a golden
// file, a simulated measurement and the table generated from them; the tests derive altered copies
// with the text helpers between them and compare results with that table. In the refusals tested,
// status 2 answers options or output names that cannot work and status 1 an input whose content is
// not accepted. Exists tells whether a refusal left an output behind, and whether a system profile
// is installed.
bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The files made in SetUp go by fixed names under File(): g.csv is the golden input, m.ti3 the
// measurement and t.csv the table the two give. The tests write their own files beside these under
// other names, so the three stay valid as references for a whole test.
class KroRealInstrument : public KroToolTest {
protected:
    KroRealInstrument() : KroToolTest("kro_real_instrument") {}

    void SetUp() override {
        // The skip has to come before the first command, because m.ti3 is CGATS and the third
        // command reads it. A skip or a failed ASSERT in SetUp keeps the test body from running,
        // so no test starts with one of the three files missing.
        if (!KROColourAvailable()) {
            GTEST_SKIP() << "built without LittleCMS 2: no CGATS reader";
        }
        ASSERT_EQ(Kro("golden --out " + File("g.csv")), 0);
        ASSERT_EQ(Kro("simulate --chart measure --panel example --out " + File("m.ti3")), 0);
        // This needs the outputs of both commands above. Several tests expect t.csv again byte for
        // byte from the same readings arriving by another route, so generate has to give the same
        // text for the same input on each run.
        ASSERT_EQ(Kro("generate --golden " + File("g.csv") + " --measure " + File("m.ti3") +
                      " --out " + File("t.csv")),
                  0);
    }
};

TEST_F(KroRealInstrument, DashReadsStandardInputOnce) {
    const std::string table = KROTestReadIfAny(File("t.csv"));
    // Through a pipe: the CGATS reader looks at the file twice, standard
    // input is read once.
    ASSERT_EQ(KroFromPipe("cat " + File("m.ti3"), "generate --golden " + File("g.csv") +
                                                      " --measure - --out " + File("piped.csv")),
              0);
    EXPECT_EQ(KROTestReadIfAny(File("piped.csv")), table);
    std::string out;
    // The doubled backslashes leave \n for the shell's printf, which turns it into two line ends.
    // Two code triples go in, so exactly two lines must come out: a header or a note on standard
    // output would raise the count.
    ASSERT_EQ(KroFromPipe("printf '1,2,3\\n4095,0,0\\n'",
                          "apply --lut " + File("t.csv") + " --in - --out -", &out),
              0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    std::string err;
    // Standard input does hold a valid golden file here, so what is refused is naming it twice:
    // the first reader would leave nothing for the second. That follows from the options alone,
    // hence status 2.
    EXPECT_EQ(Kro("generate --golden - --measure - --out " + File("x.csv") + " < " +
                      File("g.csv"),
                  nullptr, &err),
              2);
    EXPECT_NE(err.find("--golden and --measure both read standard input (-)"), std::string::npos)
        << err;
    // With one dash the command line is in order and the empty stream is what fails, hence status
    // 1. The message must say "standard input: " in the place where a file's name would otherwise
    // stand.
    EXPECT_EQ(Kro("generate --golden " + File("g.csv") + " --measure - --out " + File("x.csv") +
                      " < /dev/null",
                  nullptr, &err),
              1);
    EXPECT_NE(err.find("standard input: "), std::string::npos) << err;
}

TEST_F(KroRealInstrument, FormatFromTheNameInAnyCase) {
    ASSERT_EQ(Kro("patches --out " + File("chart.TI1")), 0);
    EXPECT_EQ(KROTestReadIfAny(File("chart.TI1")).compare(0, 4, "CTI1"), 0);
    ASSERT_EQ(Kro("export --format cube --lut " + File("t.csv") + " --out " + File("a.cube")), 0);
    // No --format here: the mixed-case ending alone has to select the writer. Comparing with
    // a.cube, whose format was given outright, proves it was the same writer and not merely that
    // some file was written.
    ASSERT_EQ(Kro("export --lut " + File("t.csv") + " --out " + File("b.Cube")), 0);
    EXPECT_EQ(KROTestReadIfAny(File("b.Cube")), KROTestReadIfAny(File("a.cube")));
    ASSERT_EQ(Kro("export --format 3dl --lut " + File("t.csv") + " --out " + File("a.3dl")), 0);
    ASSERT_EQ(Kro("export --lut " + File("t.csv") + " --out " + File("b.3DL")), 0);
    EXPECT_EQ(KROTestReadIfAny(File("b.3DL")), KROTestReadIfAny(File("a.3dl")));
    // Reading b.Cube back must restore t.csv to the byte, so this checks two things at once:
    // import knows the ending in mixed case too, and the cube text carries enough digits to lose
    // no code of the table.
    ASSERT_EQ(Kro("import --in " + File("b.Cube") + " --out " + File("back.csv")), 0);
    EXPECT_EQ(KROTestReadIfAny(File("back.csv")), KROTestReadIfAny(File("t.csv")));
    std::string err;
    // An ending that names no format is refused with status 2 and the list of choices. The check
    // on a.txt makes sure the refusal comes before the output file is created.
    EXPECT_EQ(Kro("export --lut " + File("t.csv") + " --out " + File("a.txt"), nullptr, &err), 2);
    EXPECT_NE(err.find("give --format cube|3dl|icc"), std::string::npos) << err;
    EXPECT_FALSE(Exists(File("a.txt")));
}

TEST_F(KroRealInstrument, SwappedOrWrongKindInputsSayWhatTheyAre) {
    // An ICC profile of any kind starts with its header: "acsp" at byte 36.
    std::string icc(128, '\0');
    icc.replace(36, 4, "acsp");
    KROTestWriteFile(File("p.icc"), icc);
    // The args use bare file names, which keeps the table readable; the loop below turns them into
    // full paths. The says text can keep the bare name at its start, since it is searched for as a
    // substring and a full path ends in that name.
    struct Case {
        std::string args;
        std::string says;
    };
    // The first two rows expect the same words although only the first is a true swap: a
    // measurement file given as --golden is enough for the hint. In the third row both files are
    // plain CSV, so the record count gives it away: 4913 is 17 x 17 x 17, the size of a full grid.
    // The row with --white-luminance shows that the option does not hide what p.icc is.
    const std::vector<Case> cases = {
        {"generate --golden m.ti3 --measure g.csv",
         "m.ti3: this is a CGATS measurement file: --golden and --measure swapped?"},
        {"generate --golden m.ti3 --measure m.ti3",
         "m.ti3: this is a CGATS measurement file: --golden and --measure swapped?"},
        {"generate --golden g.csv --measure g.csv", "(4913 records: --golden and --measure swapped?)"},
        {"generate --golden g.csv --measure p.icc",
         "p.icc: this is an ICC profile: give it to `kro golden --icc`"},
        {"generate --golden g.csv --measure p.icc --white-luminance 100",
         "p.icc: this is an ICC profile: give it to `kro golden --icc`"},
        {"generate --golden p.icc --measure m.ti3",
         "p.icc: this is an ICC profile: give it to `kro golden --icc`"},
        {"export --format cube --lut p.icc", "p.icc: this is an ICC profile"},
        {"export --format cube --lut m.ti3", "m.ti3: this is a CGATS measurement file, not a table"},
    };
    for (const Case& c : cases) {
        std::string args = c.args;
        for (const char* name : {"m.ti3", "g.csv", "p.icc"}) {
            // The search goes on behind the inserted path, not behind the bare name. The path
            // itself contains the name, so starting any earlier would find it again inside the
            // path and the loop would never end. The second case needs the loop, as it names m.ti3
            // twice.
            for (size_t at = args.find(name); at != std::string::npos;
                 at = args.find(name, at + File(name).size())) {
                args.replace(at, std::string(name).size(), File(name));
            }
        }
        std::string err;
        // The ending .out names no format, which is why the export cases carry --format cube:
        // without it they would stop with status 2 over the name, before the input's kind came
        // into question.
        EXPECT_EQ(Kro(args + " --out " + File("x.out"), nullptr, &err), 1) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << "\n" << err;
        EXPECT_FALSE(Exists(File("x.out"))) << c.args;
    }
}

// The white's Y of a CGATS file's LUMINANCE_XYZ_CDM2 line, and the file
// without that line.
std::string WithoutLuminance(const std::string& text, std::string* whiteY) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The line keeps its newline, so the lines kept join up to the original text with nothing
        // but the luminance line gone.
        const std::string line = text.substr(start, end - start + 1);
        if (line.compare(0, 18, "LUMINANCE_XYZ_CDM2") == 0) {
            // The first space after the opening quote ends X, and Y runs from there to the next
            // space: "190.1 200.0 217.8" gives 200.0. Y stays text, so --white-luminance later
            // gets the very digits of the file and no rounding can change the table. Without such
            // a line whiteY is left as it was.
            const size_t second = line.find(' ', line.find('"'));
            *whiteY = line.substr(second + 1, line.find(' ', second + 1) - second - 1);
        } else {
            out += line;
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Each chart exists twice, as simulated and without its luminance line. The whole file's result is
// the reference, and the stripped file with the option must reach it. This holds only because the
// removed Y is handed back digit for digit.
TEST_F(KroRealInstrument, OneWhiteLuminanceServesEveryFileWithoutOne) {
    const std::string m = File("m.ti3");
    std::string whiteM;
    KROTestWriteFile(File("m_rel.ti3"), WithoutLuminance(KROTestReadIfAny(m), &whiteM));
    ASSERT_EQ(Kro("simulate --chart refine --panel example --lut " + File("t.csv") + " --out " +
                  File("r.ti3")),
              0);
    std::string whiteR;
    KROTestWriteFile(File("r_rel.ti3"), WithoutLuminance(KROTestReadIfAny(File("r.ti3")), &whiteR));
    ASSERT_EQ(Kro("simulate --chart verify --panel example --lut " + File("t.csv") + " --out " +
                  File("v.ti3")),
              0);
    std::string whiteV;
    KROTestWriteFile(File("v_rel.ti3"), WithoutLuminance(KROTestReadIfAny(File("v.ti3")), &whiteV));
    // WithoutLuminance leaves its output empty if the keyword is not found. The stripped file
    // would then equal the whole one, and the comparisons below would prove nothing.
    ASSERT_FALSE(whiteR.empty());

    // refine: the keyword in one file only, the option for the other.
    const std::string common = "refine --golden " + File("g.csv") + " --lut " + File("t.csv");
    ASSERT_EQ(Kro(common + " --measure " + m + " --measured " + File("r.ti3") + " --out " +
                  File("r0.csv")),
              0);
    std::string err;
    // Only the --measured file lacks its luminance, and the one stated in m.ti3 must not be
    // borrowed for it: the command is refused and names the option that would supply it.
    EXPECT_EQ(Kro(common + " --measure " + m + " --measured " + File("r_rel.ti3") + " --out " +
                      File("r1.csv"),
                  nullptr, &err),
              1);
    EXPECT_NE(err.find("give the white's luminance with --white-luminance"), std::string::npos);
    ASSERT_EQ(Kro(common + " --measure " + m + " --measured " + File("r_rel.ti3") +
                  " --white-luminance " + whiteR + " --out " + File("r2.csv")),
              0);
    EXPECT_EQ(KROTestReadIfAny(File("r2.csv")), KROTestReadIfAny(File("r0.csv")));
    // The same with the roles exchanged: now --measure lacks the line and --measured has it.
    // Together with the run before, this shows that the option fills the gap on either side and
    // still leads to r0.csv.
    ASSERT_EQ(Kro(common + " --measure " + File("m_rel.ti3") + " --measured " + File("r.ti3") +
                  " --white-luminance " + whiteM + " --out " + File("r3.csv")),
              0);
    EXPECT_EQ(KROTestReadIfAny(File("r3.csv")), KROTestReadIfAny(File("r0.csv")));

    // verify: a relative chart says so; --white-luminance makes it absolute.
    const std::string verify = "verify --golden " + File("g.csv") + " --measured ";
    ASSERT_EQ(Kro(verify + File("v.ti3") + " --out " + File("v0.html") + " --json " +
                  File("v0.json")),
              0);
    std::string out;
    // Unlike refine, verify goes on without a luminance and ends with 0, as long as it says that
    // the luminances shown are relative. That makes the note the only sign of the difference, so
    // its text is checked.
    ASSERT_EQ(Kro(verify + File("v_rel.ti3") + " --out " + File("v1.html"), &out, &err), 0);
    EXPECT_NE(err.find("the luminances shown are relative (white 100), not cd/m2"),
              std::string::npos)
        << err;
    ASSERT_EQ(Kro(verify + File("v_rel.ti3") + " --white-luminance " + whiteV + " --out " +
                      File("v2.html") + " --json " + File("v2.json"),
                  &out, &err),
              0);
    // Only the notes on the white read four times (no drift on a still
    // bench), no warning.
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    EXPECT_NE(err.find("white read 4 times, drift +0.00 %"), std::string::npos) << err;
    const std::string j0 = KROTestReadIfAny(File("v0.json"));
    const std::string j2 = KROTestReadIfAny(File("v2.json"));
    const size_t w0 = j0.find("\"white_Y\"");
    // This guards the substr below, which throws for a start of npos. Only the 40 characters from
    // the key on are compared, enough for the key and the start of what follows it, so the two
    // reports may differ elsewhere.
    ASSERT_NE(w0, std::string::npos);
    EXPECT_EQ(j2.substr(j2.find("\"white_Y\""), 40), j0.substr(w0, 40));

    // --batch: .ti3 and headered CSV beside plain CSV, one option for all.
    const std::string in = File("batch");
    // File() only builds a path, so the directory has to be made before files can be written into
    // it. The quotes keep a path with spaces in one piece for the shell.
    ASSERT_EQ(system(("mkdir -p '" + in + "'").c_str()), 0);
    KROTestWriteFile(in + "/A.TI3", KROTestReadIfAny(m));
    KROTestWriteFile(in + "/b.ti3", KROTestReadIfAny(File("m_rel.ti3")));
    // A.TI3 states its own luminance and b.ti3 has none, yet one option serves the whole batch and
    // both tables must equal t.csv. The capital ending must be picked up as well, and each table
    // takes its input's name with .csv as the ending.
    ASSERT_EQ(Kro("generate --batch " + in + " --golden " + File("g.csv") + " --out-dir " +
                      File("tables") + " --white-luminance " + whiteM,
                  &out, &err),
              0)
        << err;
    EXPECT_EQ(KROTestReadIfAny(File("tables/A.csv")), KROTestReadIfAny(File("t.csv")));
    EXPECT_EQ(KROTestReadIfAny(File("tables/b.csv")), KROTestReadIfAny(File("t.csv")));
    // b.csv and b.ti3 would both become tables2/b.csv. The clash is refused with status 2, ahead
    // of any complaint that b.csv is empty or that b.ti3 has no luminance in this run, so neither
    // input silently replaces the other's table.
    KROTestWriteFile(in + "/b.csv", "");
    EXPECT_EQ(Kro("generate --batch " + in + " --golden " + File("g.csv") + " --out-dir " +
                      File("tables2"),
                  &out, &err),
              2);
    EXPECT_NE(err.find("would both be written to"), std::string::npos) << err;
}

// A CGATS file's data lines with extra readings: each of `extra` is a copy
// of the line of its SAMPLE_ID with its Y (field 6) times the factor.
std::string WithRepeats(const std::string& text, const std::vector<std::pair<int, double>>& extra) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    std::string out;
    // Counts the copies as they are added and takes in the file's own number when that line is
    // passed, so the order of the two does not matter: 104 sets and two extras end as 106.
    int sets = 0;
    for (const std::string& line : lines) {
        if (line == "END_DATA") {
            for (const auto& e : extra) {
                for (const std::string& row : lines) {
                    // The space is part of the comparison so that an ID matches as a whole: "6 "
                    // does not match the row of sample 64, while "6" alone would.
                    if (row.compare(0, std::to_string(e.first).size() + 1,
                                    std::to_string(e.first) + " ") != 0) {
                        continue;
                    }
                    std::vector<std::string> f;
                    size_t a = 0;
                    while (a < row.size()) {
                        const size_t b = row.find(' ', a);
                        f.push_back(row.substr(a, b - a));
                        a = b == std::string::npos ? row.size() : b + 1;
                    }
                    char y[40];
                    // Index 5 is the sixth field, Y. X and Z are copied unchanged, so a factor
                    // other than 1 also moves the chromaticity of the copy. The new Y is written
                    // with six decimals.
                    std::snprintf(y, sizeof y, "%.6f", std::stod(f[5]) * e.second);
                    f[5] = y;
                    std::string copy;
                    for (const std::string& w : f) {
                        copy += (copy.empty() ? "" : " ") + w;
                    }
                    out += copy + "\n";
                    ++sets;
                    break;
                }
            }
        }
        if (line.compare(0, 15, "NUMBER_OF_SETS ") == 0) {
            sets += std::stoi(line.substr(15));
            // The total is not known until the data has been passed, so a mark holds its place and
            // is filled in at the end. The last step replaces the first '@' in the text, so
            // nothing ahead of this line may contain one, and the line itself must be present.
            out += "NUMBER_OF_SETS @\n";
            continue;
        }
        out += line + "\n";
    }
    out.replace(out.find('@'), 1, std::to_string(sets));
    return out;
}

TEST_F(KroRealInstrument, RepeatedReadingsAreAveragedEverywhere) {
    const std::string chart = KROTestReadIfAny(File("m.ti3"));
    // White read twice alike: the same table, a note of the repeat.
    KROTestWriteFile(File("same.ti3"), WithRepeats(chart, {{64, 1.0}}));
    std::string out;
    std::string err;
    ASSERT_EQ(Kro("generate --golden " + File("g.csv") + " --measure " + File("same.ti3") +
                      " --out " + File("same.csv"),
                  &out, &err),
              0)
        << err;
    EXPECT_EQ(KROTestReadIfAny(File("same.csv")), KROTestReadIfAny(File("t.csv")));
    EXPECT_NE(err.find("1 patch measured more than once (2 readings), averaged in XYZ; largest "
                       "spread 0.00 dE2000"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    // A red read 20 % brighter once: averaged, and named as moved.
    KROTestWriteFile(File("moved.ti3"), WithRepeats(chart, {{64, 1.001}, {17, 1.2}}));
    // The three commands read the same file and must all report the repeats alike. The counts are
    // for two patches with two readings each; only sample 17, with its 20 % step, is looked for by
    // name, while the white moved by just 0.1 %.
    for (const std::string& command :
         {"generate --golden " + File("g.csv") + " --measure " + File("moved.ti3") + " --out " +
              File("moved.csv"),
          "report --golden " + File("g.csv") + " --measure " + File("moved.ti3") + " --lut " +
              File("t.csv") + " --out " + File("moved.html"),
          "verify --golden " + File("g.csv") + " --measured " + File("moved.ti3") + " --out " +
              File("movedv.html")}) {
        // Status 3 passes as well as 0, because the notes on the readings are the subject here.
        // They have to be printed with either ending.
        const int status = Kro(command, &out, &err);
        EXPECT_TRUE(status == 0 || status == 3) << command << "\n" << err;
        EXPECT_NE(err.find("2 patches measured more than once (4 readings), averaged in XYZ"),
                  std::string::npos)
            << command << "\n" << err;
        EXPECT_NE(err.find("warning: " + File("moved.ti3") +
                           ": line 33, codes 1365, 0, 0: its readings spread"),
                  std::string::npos)
            << command << "\n" << err;
    }
    // Had the second reading been dropped, the table would still equal t.csv. The difference shows
    // that the average, with Y of the red at 1.1 times the first reading, really went into it.
    EXPECT_NE(KROTestReadIfAny(File("moved.csv")), KROTestReadIfAny(File("t.csv")));
}

// A CGATS file with one field of one SAMPLE_ID's line replaced.
std::string WithField(const std::string& text, int sample, int field, const std::string& value) {
    // The leading newline ties the match to the start of a line and the space closes the number,
    // so 17 finds neither 117 nor 170. The sample has to be in the text.
    const std::string lead = "\n" + std::to_string(sample) + " ";
    const size_t at = text.find(lead) + 1;
    const size_t end = text.find('\n', at);
    std::vector<std::string> f;
    const std::string row = text.substr(at, end - at);
    size_t a = 0;
    while (a < row.size()) {
        const size_t b = row.find(' ', a);
        f.push_back(row.substr(a, b - a));
        a = b == std::string::npos ? row.size() : b + 1;
    }
    // The index counts from 0 with SAMPLE_ID as field 0, so 4, 5 and 6 are X, Y and Z. The rest of
    // the text is put back unchanged around the new row, which keeps its line number for the
    // messages.
    f[static_cast<size_t>(field)] = value;
    std::string line;
    for (const std::string& w : f) {
        line += (line.empty() ? "" : " ") + w;
    }
    return text.substr(0, at) + line + text.substr(end);
}

TEST_F(KroRealInstrument, ReadingsAtTheEdgeOfTheRealColours) {
    const std::string chart = KROTestReadIfAny(File("m.ti3"));
    // SAMPLE_ID 17 is the red of codes 1365, 0, 0 on line 33 (patch 16).
    struct Case {
        const char* name;
        int field;  // 4..6: XYZ_X, XYZ_Y, XYZ_Z
        const char* value;
        int status;
        const char* says;
    };
    // The messages give scaled values. Their limit of 0.0437 is 0.0001 of the white's Y, so that
    // is about 437, and a file value is multiplied by about 4.37: -0.000037 becomes -0.000162,
    // inside the limit, and -0.5 becomes about -2.18, far outside. The X of zero_x.ti3 is inside
    // too, but once it is set to 0 the patch's x is 0, which generate refuses for a colour that is
    // not black.
    const std::vector<Case> cases = {
        {"noise_z.ti3", 6, "-0.000037", 0,
         "warning: @: 1 reading just outside the real colours set onto their edge (X, Y, Z down to "
         "-0.0437, 0.0001 of the white's Y; x, y within 0.0001): SAMPLE_ID 17 (line 33, codes "
         "1365, 0, 0) Z -0.000162"},
        {"zero_x.ti3", 4, "-0.000001", 1,
         "@: line 33: SAMPLE_ID 17, codes 1365, 0, 0: x or y of a non-black grid patch "
         "is 0"},
        {"far_z.ti3", 6, "-0.5", 1,
         "@: line 33: SAMPLE_ID 17, codes 1365, 0, 0: Z -2.18 is below 0 by more than 0.0437"},
        {"far_y.ti3", 5, "-0.5", 1,
         "@: line 33: SAMPLE_ID 17, codes 1365, 0, 0: Y -2.18 is below 0 by more than 0.0437"},
    };
    for (const Case& c : cases) {
        KROTestWriteFile(File(c.name), WithField(chart, 17, c.field, c.value));
        std::string says = c.says;
        // The mark stands for the full path, which is known only at run time. Each text holds one,
        // so a single replacement is enough.
        if (says.find('@') != std::string::npos) {
            says.replace(says.find('@'), 1, File(c.name));
        }
        std::string err;
        EXPECT_EQ(Kro("generate --golden " + File("g.csv") + " --measure " + File(c.name) +
                          " --out " + File("edge.csv"),
                      nullptr, &err),
                  c.status)
            << c.name << "\n" << err;
        EXPECT_NE(err.find(says), std::string::npos) << c.name << "\n" << err;
        if (std::string(c.name) == "zero_x.ti3") {
            continue;  // the measurement set's own check; verify takes x = 0
        }
        // verify takes the same reading alike.
        EXPECT_NE(Kro("verify --golden " + File("g.csv") + " --measured " + File(c.name) +
                          " --out " + File("edge.html"),
                      nullptr, &err),
                  1 - c.status)
            << c.name;
        // Only the part from the sample on is compared, so the two commands may word the beginning
        // differently but must name the same reading and the same value.
        EXPECT_NE(err.find(says.substr(says.find("SAMPLE_ID 17"))), std::string::npos)
            << c.name << "\n" << err;
    }
    // The reading set onto the edge is the reading of Z = 0.
    KROTestWriteFile(File("zero_z.ti3"), WithField(chart, 17, 6, "0"));
    ASSERT_EQ(Kro("generate --golden " + File("g.csv") + " --measure " + File("zero_z.ti3") +
                  " --out " + File("zero.csv")),
              0);
    ASSERT_EQ(Kro("generate --golden " + File("g.csv") + " --measure " + File("noise_z.ti3") +
                  " --out " + File("noise.csv")),
              0);
    EXPECT_EQ(KROTestReadIfAny(File("noise.csv")), KROTestReadIfAny(File("zero.csv")));
}

TEST_F(KroRealInstrument, ChartsShownAtEightOrTenBits) {
    const std::string srgb = "/usr/share/color/argyll/ref/sRGB.icm";
    if (!KROTestHaveProgram("fakeread") || !Exists(srgb)) {
        GTEST_SKIP() << "ArgyllCMS (fakeread, " << srgb << ") not installed";
    }
    ASSERT_EQ(Kro("golden --icc " + srgb + " --out " + File("gs.csv")), 0);
    struct Case {
        int bits;
        const char* moved;  // the reader's note
        const char* missing;  // the refusal without --bits
    };
    // The numbers of a pair belong together: one patch named and 39 others make the 40 shown off
    // their codes, and 1 + 27 make 28. The largest shift is half a step of the depth: 4095 / 255
    // is about 16, so up to 8 codes at 8 bits, and 4095 / 1023 is about 4, so up to 2 at 10 bits.
    const std::vector<Case> cases = {
        {8, "read at 8 bits: 40 of the 104 patches shown off their 12-bit codes, by up to 8 "
            "code(s) of 4095",
         "is not measured, nor 39 other patch(es)"},
        {10, "read at 10 bits: 28 of the 104 patches shown off their 12-bit codes, by up to 2 "
             "code(s) of 4095",
         "is not measured, nor 27 other patch(es)"},
    };
    for (const Case& c : cases) {
        const std::string bits = std::to_string(c.bits);
        const std::string base = File("m" + bits);
        // The chart is written without --bits, as its codes are fixed; the -Z given to fakeread
        // does the rounding to the depth. fakeread takes the name without an ending, reads the
        // .ti1 and writes the .ti3 beside it.
        ASSERT_EQ(Kro("patches --out " + base + ".ti1"), 0);
        ASSERT_EQ(KROTestRunCommand(dir_, "fakeread -Z " + bits + " " + srgb + " " + base, nullptr,
                                    nullptr),
                  0);
        const std::string generate = "generate --golden " + File("gs.csv") + " --measure " + base +
                                     ".ti3 --white-luminance 200 --out " + base + ".csv";
        std::string err;
        // The same command is run twice. Without --bits the rounded codes do not match the chart
        // and patches count as missing; with it they are matched to the codes they stand for, and
        // the note tells how far they were off.
        EXPECT_EQ(Kro(generate, nullptr, &err), 1) << bits;
        EXPECT_NE(err.find(c.missing), std::string::npos) << err;
        EXPECT_EQ(Kro(generate + " --bits " + bits, nullptr, &err), 0) << err;
        EXPECT_NE(err.find(c.moved), std::string::npos) << err;
        // The verification chart at the depth: fakeread shows it unchanged.
        const std::string chart = File("v" + bits);
        ASSERT_EQ(Kro("patches --chart verify --bits " + bits + " --out " + chart + ".ti1"), 0);
        ASSERT_EQ(Kro("patches --chart verify --bits " + bits + " --out " + chart + ".csv"), 0);
        const std::string csv = KROTestReadIfAny(chart + ".csv");
        const int top = (1 << c.bits) - 1;
        size_t at = csv.find('\n') + 1;
        int patches = 0;
        while (at < csv.size()) {
            const size_t end = csv.find('\n', at);
            int index = 0;
            int code[3] = {0, 0, 0};
            ASSERT_EQ(std::sscanf(csv.c_str() + at, "%d,%d,%d,%d", &index, &code[0], &code[1],
                                  &code[2]),
                      4);
            for (int k : code) {
                // A code the depth shows exactly: q of `top`, half up both ways.
                const int q = (k * top * 2 + 4095) / (2 * 4095);
                // At 8 bits 2056 passes: it gives q = 128, and 128 gives 2056 again. 2048 would
                // fail, since it also gives 128 and so comes back as 2056. Integer division with
                // half the divisor added does the rounding without any floating point.
                EXPECT_EQ((q * 4095 * 2 + top) / (2 * top), k) << bits << ": " << k;
            }
            ++patches;
            at = end + 1;
        }
        EXPECT_EQ(patches, 104);  // 101 nodes and white read three times more
        ASSERT_EQ(KROTestRunCommand(dir_, "fakeread -Z " + bits + " " + srgb + " " + chart,
                                    nullptr, nullptr),
                  0);
        std::string out;
        EXPECT_EQ(Kro("verify --golden " + File("gs.csv") + " --measured " + chart +
                          ".ti3 --white-luminance 100 --out " + chart + ".html",
                      &out, &err),
                  0)
            << err;
        // The file has 104 rows, but the three further readings of white belong to a patch already
        // counted, so 101 are reported.
        EXPECT_NE(out.find("verify: 101 patches"), std::string::npos) << out;
    }
    std::string err;
    // Two refusals that need no measurement: the measurement chart takes no depth at all, and the
    // verification chart takes only the three listed in the message. Both end with status 2.
    EXPECT_EQ(Kro("patches --bits 8 --out " + File("x.ti1"), nullptr, &err), 2);
    EXPECT_NE(err.find("the measurement chart's codes are fixed"), std::string::npos) << err;
    EXPECT_EQ(Kro("patches --chart verify --bits 9 --out " + File("x.ti1"), nullptr, &err), 2);
    EXPECT_NE(err.find("--bits: '9' is none of 8, 10 and 12"), std::string::npos) << err;
}

TEST_F(KroRealInstrument, ChartsThroughATableForAGeneratorWithoutOne) {
    const std::string srgb = "/usr/share/color/argyll/ref/sRGB.icm";
    if (!KROTestHaveProgram("fakeread") || !Exists(srgb)) {
        GTEST_SKIP() << "ArgyllCMS (fakeread, " << srgb << ") not installed";
    }
    ASSERT_EQ(Kro("golden --icc " + srgb + " --out " + File("gs.csv")), 0);
    ASSERT_EQ(Kro("patches --out " + File("m.ti1")), 0);
    ASSERT_EQ(KROTestRunCommand(dir_, "fakeread " + srgb + " " + File("m"), nullptr, nullptr), 0);
    ASSERT_EQ(Kro("generate --golden " + File("gs.csv") + " --measure " + File("m.ti3") +
                  " --white-luminance 200 --target-white 0.3127,0.329 --out " + File("ts.csv")),
              0);
    // The lines are kept in file order because the row number is the only link to a node: the
    // table has no header and line n belongs to grid point n, as worked out below.
    const std::vector<std::string> table = [&] {
        std::vector<std::string> lines;
        const std::string text = KROTestReadIfAny(File("ts.csv"));
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }();
    // The CSV form: each patch the table's entry at the node it names.
    ASSERT_EQ(Kro("patches --chart verify --lut " + File("ts.csv") + " --out " + File("vt.csv")), 0);
    const std::string csv = KROTestReadIfAny(File("vt.csv"));
    // The 22 characters include the carriage return, so this fixes the columns and the line ending
    // together. The sscanf below depends on this order of columns.
    ASSERT_EQ(csv.compare(0, 22, "index,r,g,b,role,node\r"), 0);
    int rows = 0;
    for (size_t at = csv.find('\n') + 1; at < csv.size(); at = csv.find('\n', at) + 1) {
        int index = 0;
        int shown[3] = {0, 0, 0};
        int node[3] = {0, 0, 0};
        char role[16] = {};
        ASSERT_EQ(std::sscanf(csv.c_str() + at, "%d,%d,%d,%d,%15[a-z],node-%d-%d-%d", &index,
                              &shown[0], &shown[1], &shown[2], role, &node[0], &node[1], &node[2]),
                  8);
        auto axis = [](int code) { return code == 4095 ? 16 : code / 256; };
        const int n = axis(node[0]) * 289 + axis(node[1]) * 17 + axis(node[2]);
        int entry[3] = {0, 0, 0};
        ASSERT_EQ(std::sscanf(table[static_cast<size_t>(n)].c_str(), "%d,%d,%d", &entry[0],
                              &entry[1], &entry[2]),
                  3);
        EXPECT_EQ(shown[0], entry[0]);
        EXPECT_EQ(shown[1], entry[1]);
        EXPECT_EQ(shown[2], entry[2]);
        ++rows;
    }
    EXPECT_EQ(rows, 104);
    // Measured as shown (no table loaded), read back at its nodes.
    ASSERT_EQ(Kro("patches --chart verify --lut " + File("ts.csv") + " --out " + File("vt.ti1")), 0);
    // The patch's name carries the node, while its colour columns hold the codes shown. verify
    // gets no table below, so these names are how a reading finds its way back to its node.
    EXPECT_NE(KROTestReadIfAny(File("vt.ti1")).find("\nnode-4095-4095-4095 "), std::string::npos);
    ASSERT_EQ(KROTestRunCommand(dir_, "fakeread " + srgb + " " + File("vt"), nullptr, nullptr), 0);
    std::string out;
    std::string err;
    EXPECT_EQ(Kro("verify --golden " + File("gs.csv") + " --measured " + File("vt.ti3") +
                      " --white-luminance 200 --out " + File("vt.html"),
                  &out, &err),
              0)
        << out << err;
    EXPECT_NE(out.find("verify: 101 patches"), std::string::npos) << out;
    EXPECT_NE(out.find("white 0.00"), std::string::npos) << out;
    // The measurement chart records the panel as it is, and codes already passed through a table
    // would no longer do that. The combination is therefore refused with status 2.
    EXPECT_EQ(Kro("patches --lut " + File("ts.csv") + " --out " + File("x.ti1"), nullptr, &err), 2);
    EXPECT_NE(err.find("the measurement chart is shown without a table"), std::string::npos);
}

// The example panel's measurement chart as a panel of another white: the
// file's LUMINANCE_XYZ_CDM2 scaled so that white reads `white` cd/m2.
std::string AtWhite(const std::string& text, double white) {
    const size_t at = text.find("LUMINANCE_XYZ_CDM2 \"");
    const size_t end = text.find('"', at + 20);
    double xyz[3] = {0.0, 0.0, 0.0};
    std::sscanf(text.c_str() + at + 20, "%lf %lf %lf", &xyz[0], &xyz[1], &xyz[2]);
    char line[128];
    // X and Z are scaled by the same factor as Y, so the white keeps its chromaticity: 190, 200,
    // 216 at a white of 100 become 95, 100, 108. The patch rows are relative to the white and stay
    // untouched; this one line dims the whole chart.
    std::snprintf(line, sizeof line, "LUMINANCE_XYZ_CDM2 \"%.6f %.6f %.6f\"", xyz[0] * white / xyz[1],
                  white, xyz[2] * white / xyz[1]);
    return text.substr(0, at) + line + text.substr(end + 1);
}

TEST_F(KroRealInstrument, DimWhitesAreGeneratedAndVerified) {
    const std::string chart = KROTestReadIfAny(File("m.ti3"));
    struct Case {
        double white;
        int status;
        const char* says;  // on standard output (generated) or error (refused)
    };
    // The white level is the same share of each measured white, 0.987: 60 gives 59.22 and 5 gives
    // 4.935. The last row sits right on the bound, which is itself excluded, as the message says
    // "above 0.5".
    const std::vector<Case> cases = {
        {100.0, 0, "measured white 100.0000"},
        {60.0, 0, "white level 59.2200 at (0.2990, 0.3150), measured white 60.0000"},
        {5.0, 0, "white level 4.9350 at (0.2990, 0.3150), measured white 5.0000"},
        // A white of 0.5 cd/m2 is none: refused where the file states it.
        {0.5, 1, "is no display's white: X and Z are 0 to 1000000 cd/m2, Y (its luminance) "
                 "above 0.5 up to 1000000"},
    };
    for (const Case& c : cases) {
        // Tenths keep the point out of the file name and the cases apart: 0.5 gives dim5 and 5.0
        // gives dim50.
        const std::string name = File("dim" + std::to_string(static_cast<int>(c.white * 10)));
        KROTestWriteFile(name + ".ti3", AtWhite(chart, c.white));
        std::string out;
        std::string err;
        ASSERT_EQ(Kro("generate --golden " + File("g.csv") + " --measure " + name + ".ti3 --out " +
                          name + ".csv",
                      &out, &err),
                  c.status)
            << c.white << "\n" << out << err;
        EXPECT_NE((c.status == 0 ? out : err).find(c.says), std::string::npos)
            << c.white << "\n" << out << err;
        // A refused chart has no table to show the panel through, so the round trip below is only
        // for the accepted whites.
        if (c.status != 0) {
            continue;
        }
        // The example panel shown through the table, verified.
        ASSERT_EQ(Kro("simulate --chart verify --panel example --lut " + name + ".csv --out " +
                      name + "_v.ti3"),
                  0);
        EXPECT_EQ(Kro("verify --golden " + File("g.csv") + " --measured " + name +
                          "_v.ti3 --out " + name + ".html",
                      &out, &err),
                  0)
            << c.white << "\n" << out << err;
        EXPECT_NE(out.find(": pass (limits 1, 3, 1)"), std::string::npos) << out;
    }
    // A plain file whose white reads exactly 100 is taken, with a word on
    // the unit it was taken in.
    const std::string plain =
        KROTestReadIfAny(std::string(KRO_TEST_DATA_DIR) + "/../../examples/copydata.csv");
    std::vector<std::string> rows;
    for (size_t at = 0; at < plain.size();) {
        const size_t end = plain.find('\n', at);
        rows.push_back(plain.substr(at, end - at));
        at = end == std::string::npos ? plain.size() : end + 1;
    }
    // The white is taken from row index 63, the same patch as SAMPLE_ID 64 in the CGATS charts, so
    // the list must be known to reach that far before it is read.
    ASSERT_GE(rows.size(), 104u);
    double x = 0.0;
    double y = 0.0;
    double Y = 0.0;
    ASSERT_EQ(std::sscanf(rows[63].c_str(), "%lf,%lf,%lf", &x, &y, &Y), 3);
    std::string relative;
    for (const std::string& row : rows) {
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf", &a, &b, &c), 3);
        char line[96];
        // The white's row is recognised by its address, which works because the loop runs over
        // references into rows. It gets 100.0 outright, since Y * 100 / Y may miss 100 in the last
        // bit and the note is given only for exactly 100. Writing 17 digits brings each double
        // back unchanged when it is read.
        const double scaled = &row == &rows[63] ? 100.0 : c * 100.0 / Y;
        std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", a, b, scaled);
        relative += line;
    }
    KROTestWriteFile(File("relative.csv"), relative);
    std::string out;
    std::string err;
    EXPECT_EQ(Kro("generate --golden " + File("g.csv") + " --measure " + File("relative.csv") +
                      " --out " + File("relative_t.csv"),
                  &out, &err),
              0)
        << err;
    EXPECT_NE(err.find("white Y is exactly 100, taken as 100 cd/m2; for values normalised to "
                       "white Y = 100 give --white-luminance CDM2"),
              std::string::npos)
        << err;
}

}  // namespace

#endif  // KRO_TOOL_COMMAND
