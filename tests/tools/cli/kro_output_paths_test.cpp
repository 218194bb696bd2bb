// The kro tool's output paths and streaming reads, run as a separate
// process: "-" is standard output, a symbolic link is followed and kept, a
// device or FIFO is written in place, an output that is one of the inputs
// is refused, any legal name works, a replaced file keeps its mode, every
// write to standard output is checked; kro apply reads any line ending in
// constant memory, kro import reads a bounded amount.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_lookup.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#ifndef KRO_TOOL_COMMAND
#error "the kro tool is needed for these tests"
#endif

namespace {


// Quotes a path for the shell that runs the tool, so blanks and most special characters pass
// unchanged. The path itself must hold no single quote, which would end the quoting early.
std::string KROQuote(const std::string& path) {
    return "'" + path + "'";
}

// Counts line feeds, so a last line without one is not counted: "a\nb" gives 1. CR LF counts once
// and a lone CR not at all.
int KROLineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// lstat looks at the link itself; stat would follow it and report the target's type.
bool KROIsLink(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// With lstat a dangling link exists too, so a stray link cannot pass for an absent file.
bool KROExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Everything a FIFO's writer sends, read on a thread of its own.
class KroFifoReader {
public:
    // Starts reading at once. The open blocks until a writer opens the FIFO, which is why it needs
    // its own thread: the test's thread is busy waiting for the tool. The path is captured by
    // value, so the caller's string need not outlive the constructor.
    explicit KroFifoReader(const std::string& path)
        : thread_([this, path]() {
              const int fd = open(path.c_str(), O_RDONLY);
              char buffer[65536];
              ssize_t got = 0;
              // read returns 0 once every writer has closed its end, and a negative value on
              // error; either one ends the loop.
              while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0) {
                  received_.append(buffer, static_cast<size_t>(got));
              }
              if (fd >= 0) {
                  close(fd);
              }
          }) {}
    // Waits for the writers to close, then returns what they sent. Call it exactly once, before
    // the object goes: destroying a thread that was not joined ends the whole process, and a
    // second join is an error. `received_` belongs to the thread until the join.
    std::string Finish() {
        thread_.join();
        return received_;
    }

private:
    // Declared before `thread_`, since members are built in this order: the thread may append as
    // soon as it starts, and the string must exist by then.
    std::string received_;
    std::thread thread_;
};

// The bundled case b: golden set, measurement set and its reference table.
class KroOutputPathTest : public KroToolTest {
protected:
    KroOutputPathTest() : KroToolTest("kro_output_paths") {}

    // Copies both inputs into the test's own folder, because some tests name an input as the
    // output; a tool that failed to refuse would then damage a copy and not the source tree.
    void SetUp() override {
        const std::string cases = KROTestDataPath("cases/b_oled_typical/");
        golden_ = File("golden.csv");
        measure_ = File("measure.csv");
        KROTestWriteFile(golden_, KROTestReadFile(cases + "goldendata.csv"));
        KROTestWriteFile(measure_, KROTestReadFile(cases + "copydata.csv"));
        table_ = KROTestReadFile(cases + "outputlut.csv");
    }
    // The inputs are quoted here, but `out` goes in as it stands: callers quote a path themselves
    // and pass "-" or /dev/null bare.
    std::string Generate(const std::string& out) const {
        return "generate --golden " + KROQuote(golden_) + " --measure " + KROQuote(measure_) +
               " --out " + out;
    }
    std::string golden_;
    std::string measure_;
    // The bytes of the reference table, not a path: what a correct run of Generate() must write.
    std::string table_;
};

TEST_F(KroOutputPathTest, ALinkIsFollowedAndKept) {
    ASSERT_EQ(mkdir(File("tables").c_str(), 0755), 0);
    KROTestWriteFile(File("tables/t.csv"), "old\r\n");
    // The link's text is relative to the folder that holds the link. The tool is not run from that
    // folder, so resolving the text against the working directory would miss the target.
    ASSERT_EQ(symlink("tables/t.csv", File("link.csv").c_str()), 0);
    const KroRun run = Run(Generate(KROQuote(File("link.csv"))));
    ASSERT_EQ(run.status, 0) << run.err;
    // Renaming a finished file over the link's name would leave a regular file here and the old
    // bytes in tables/t.csv.
    EXPECT_TRUE(KROIsLink(File("link.csv")));
    EXPECT_TRUE(KROTestReadFile(File("tables/t.csv")) == table_);
    // A dangling link gets its target.
    ASSERT_EQ(symlink("tables/new.csv", File("dangling.csv").c_str()), 0);
    ASSERT_EQ(Run(Generate(KROQuote(File("dangling.csv")))).status, 0);
    EXPECT_TRUE(KROIsLink(File("dangling.csv")));
    // KROTestReadIfAny gives "" for a missing file, so a target that was never created fails this
    // comparison.
    EXPECT_TRUE(KROTestReadIfAny(File("tables/new.csv")) == table_);
}

TEST_F(KroOutputPathTest, AFifoIsWrittenInPlace) {
    const std::string fifo = File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader must be there before the tool runs: opening a FIFO for writing normally blocks
    // until someone has it open for reading.
    KroFifoReader reader(fifo);
    const KroRun run = Run(Generate(KROQuote(fifo)));
    // Joined before any check that could leave the test early, which would destroy a running
    // thread.
    const std::string received = reader.Finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(received == table_);
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    // Had the tool put a new file in place of the FIFO, this would be a regular file.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(KroOutputPathTest, TheNullDeviceIsWrittenInPlace) {
    // An ordinary user normally cannot create or rename files in /dev, so there the test would
    // pass whatever the tool tried.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: only root could replace /dev/null";
    }
    const KroRun run = Run(Generate("/dev/null"));
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat info;
    ASSERT_EQ(lstat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// An output that is one of the inputs: refused before anything is written.
TEST_F(KroOutputPathTest, AnOutputThatIsAnInputIsRefused) {
    auto identity = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(identity.get());
    const std::string id = File("id.csv");
    KROTestWriteFile(id, KROTestTableText(identity->node, kKroNodeCount));
    // A symbolic link and a hard link: two names that differ from the input's as text yet lead to
    // the same file, so comparing the names alone would miss them.
    ASSERT_EQ(symlink("golden.csv", File("golden_link.csv").c_str()), 0);
    ASSERT_EQ(link(id.c_str(), File("id_hard.csv").c_str()), 0);
    // The contents before any run, to compare with after each case.
    const std::string measureText = KROTestReadFile(measure_);
    const std::string goldenText = KROTestReadFile(golden_);
    const std::string idText = KROTestReadFile(id);
    KROTestWriteFile(File("in.csv"), "1,2,3\n");
    // Messages are compared whole and show the paths as they were given, not resolved. Where two
    // inputs are the same file as the output, as --lut and --in of the first apply case or --start
    // and --end of blend, one is named: --lut and --start.
    const struct {
        std::string arguments;
        std::string message;
    } kCases[] = {
        {Generate(KROQuote(measure_)),
         "kro generate: --out " + measure_ + " is the same file as --measure " + measure_ +
             "; nothing written\n"},
        {Generate(KROQuote(File("golden_link.csv"))),
         "kro generate: --out " + File("golden_link.csv") + " is the same file as --golden " +
             golden_ + "; nothing written\n"},
        {"apply --lut " + id + " --in " + id + " --out " + File("id_hard.csv"),
         "kro apply: --out " + File("id_hard.csv") + " is the same file as --lut " + id +
             "; nothing written\n"},
        {"apply --lut " + id + " --in " + File("in.csv") + " --out " + File("in.csv"),
         "kro apply: --out " + File("in.csv") + " is the same file as --in " +
             File("in.csv") + "; nothing written\n"},
        {"blend --start " + id + " --end " + id +
             " --start-value 0 --end-value 1 --current 0.5 --out " + id,
         "kro blend: --out " + id + " is the same file as --start " + id + "; nothing written\n"},
        {"white-point --lut " + id + " --matrix 4095,0,0,0,4095,0,0,0,4095 --out " + id,
         "kro white-point: --out " + id + " is the same file as --lut " + id +
             "; nothing written\n"},
        {"export --format cube --lut " + id + " --out " + id,
         "kro export: --out " + id + " is the same file as --lut " + id + "; nothing written\n"},
        {"import --format cube --in " + id + " --out " + id,
         "kro import: --out " + id + " is the same file as --in " + id + "; nothing written\n"},
        {"simulate --panel ideal --lut " + id + " --out " + id,
         "kro simulate: --out " + id + " is the same file as --lut " + id + "; nothing written\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments);
        const KroRun run = Run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        // Checked inside the loop, so that a damaged input is reported under the command that
        // damaged it.
        EXPECT_TRUE(KROTestReadFile(measure_) == measureText);
        EXPECT_TRUE(KROTestReadFile(golden_) == goldenText);
        EXPECT_TRUE(KROTestReadFile(id) == idText);
        EXPECT_EQ(KROTestReadFile(File("in.csv")), "1,2,3\n");
        // The link given as --out must still be a link and not a file written over it.
        EXPECT_TRUE(KROIsLink(File("golden_link.csv")));
    }
}

// One chart given twice to kro refine (as the chart and an earlier chart,
// or as two earlier charts, by the same name or another path to the same
// file) is refused before any file is read: its readings would count twice.
TEST_F(KroOutputPathTest, AChartGivenTwiceIsRefused) {
    const std::string id = File("id.csv");
    const std::string chart = File("chart.ti3");
    const std::string other = File("other.ti3");
    KROTestWriteFile(id, table_);
    // No valid chart: if the tool parsed the files before comparing them, it would complain of
    // this text and not of the repeated chart.
    KROTestWriteFile(chart, "not read\n");
    KROTestWriteFile(other, "not read either\n");
    ASSERT_EQ(symlink("chart.ti3", File("chart_link.ti3").c_str()), 0);
    ASSERT_EQ(link(chart.c_str(), File("chart_hard.ti3").c_str()), 0);
    const std::string refine = "refine --golden " + golden_ + " --measure " + measure_ +
                               " --lut " + id + " --out " + File("out.csv");
    // One earlier chart is a pair of options, its table and its readings. Appending this string
    // with a chart's path several times gives several earlier charts; the table may be the same
    // each time, only the readings must differ.
    const std::string earlier = " --earlier-lut " + id + " --earlier-measured ";
    const std::string twice = ": a chart's readings given twice\n";
    // The first two cases repeat the chart of --measured, the last two repeat an earlier chart
    // while --measured is another file. In the last, three equal charts still give a single
    // message.
    const struct {
        std::string arguments;
        std::string message;
    } kCases[] = {
        {refine + " --measured " + chart + earlier + chart,
         "kro refine: --earlier-measured " + chart + " is the same file as --measured " + chart +
             twice},
        {refine + " --measured " + chart + earlier + File("chart_link.ti3"),
         "kro refine: --earlier-measured " + File("chart_link.ti3") +
             " is the same file as --measured " + chart + twice},
        {refine + " --measured " + other + earlier + chart + earlier +
             File("chart_hard.ti3"),
         "kro refine: --earlier-measured " + File("chart_hard.ti3") +
             " is the same file as --earlier-measured " + chart + twice},
        {refine + " --measured " + other + earlier + chart + earlier + chart + earlier + chart,
         "kro refine: --earlier-measured " + chart + " is the same file as --earlier-measured " +
             chart + twice},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments);
        const KroRun run = Run(c.arguments);
        // Refining needs LittleCMS, and a tool built without it says so in its error; the first
        // case is then enough to skip the test.
        if (run.err.find("without LittleCMS") != std::string::npos) {
            GTEST_SKIP() << "built without LittleCMS: no refine";
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(KROExists(File("out.csv")));
    }
}

TEST_F(KroOutputPathTest, AnyLegalNameWorks) {
    // 250 + 4 = 254 bytes, one below the usual limit of 255 for a file name. A temporary file
    // named by adding a suffix of two or more characters to this name could not be created.
    const std::string name = File(std::string(250, 'n') + ".csv");
    ASSERT_EQ(Run(Generate(KROQuote(name))).status, 0);
    EXPECT_TRUE(KROTestReadIfAny(name) == table_);
    // And once more over the file now there.
    const KroRun run = Run(Generate(KROQuote(name)));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(KROTestReadIfAny(name) == table_);
}

TEST_F(KroOutputPathTest, DashIsStandardOutput) {
    const KroRun run = Run(Generate("-"));
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard output holds the table alone; the summary goes to standard error.
    EXPECT_TRUE(run.out == table_);
    EXPECT_NE(run.err.find("table written to -\n"), std::string::npos) << run.err;
    EXPECT_FALSE(KROExists(File("-")));
    // The other writers: a table, an xyY file, a text file.
    const std::string lut = File("t.csv");
    KROTestWriteFile(lut, table_);
    const KroRun wp = Run("white-point --lut " + lut +
                                       " --matrix 4095,0,0,0,4095,0,0,0,4095 --out -");
    EXPECT_EQ(wp.status, 0) << wp.err;
    // One line for each node and no more: a summary on standard output would raise the count.
    EXPECT_EQ(KROLineCount(wp.out), kKroNodeCount);
    const KroRun simulate = Run("simulate --panel ideal --lut " + lut + " --out -");
    EXPECT_EQ(simulate.status, 0) << simulate.err;
    EXPECT_EQ(KROLineCount(simulate.out), kKroNodeCount);
    ASSERT_EQ(Run("simulate --panel ideal --lut " + lut + " --out " + File("v.csv")).status, 0);
    // Standard output and a file must receive the same bytes, so the run to the file serves as the
    // reference.
    EXPECT_TRUE(simulate.out == KROTestReadFile(File("v.csv")));
    const KroRun cube = Run("export --format cube --lut " + lut + " --out -");
    EXPECT_EQ(cube.status, 0) << cube.err;
    ASSERT_EQ(Run("export --format cube --lut " + lut + " --out " + File("t.cube")).status, 0);
    EXPECT_TRUE(cube.out == KROTestReadFile(File("t.cube")));
    EXPECT_FALSE(KROExists(File("-")));
}

TEST_F(KroOutputPathTest, AReplacedFileKeepsItsMode) {
    const std::string out = File("out.csv");
    KROTestWriteFile(out, "old\r\n");
    // 0640 is neither the 0600 of a file from mkstemp nor the 0644 of a new file under the common
    // umask of 022, so a replacement that did not copy the mode shows.
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    ASSERT_EQ(Run(Generate(KROQuote(out))).status, 0);
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(KROTestReadFile(out) == table_);
}

// A write to standard output that fails (a full device) fails the run.
TEST_F(KroOutputPathTest, AFailedWriteToStandardOutputFails) {
    struct stat info;
    // Each write to /dev/full fails as if the disk were full.
    if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::string errPath = File("err.txt");
    // Two ways to write to standard output: with "-" the table itself goes there, with a named
    // file the tool's own report does. Either failure must fail the run.
    for (const std::string& out : {std::string("-"), KROQuote(File("t.csv"))}) {
        SCOPED_TRACE(out);
        // Run() is no use here, since it sends standard output to a file of its own; the command
        // line is built by hand to send it to the full device.
        const int status =
            std::system((KROTestKroCommand(Generate(out)) + " >/dev/full 2>" + KROQuote(errPath))
                            .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = KROTestReadFile(errPath);
        // The error is the only line: with "-" no summary may follow it as if the table had been
        // written.
        EXPECT_EQ(KROLineCount(err), 1) << err;
        EXPECT_NE(err.find("standard output: write failed"), std::string::npos) << err;
    }
}

// kro apply: LF, CR LF and CR line endings give the same table.
TEST_F(KroOutputPathTest, ApplyReadsEveryLineEnding) {
    const std::string lut = File("t.csv");
    KROTestWriteFile(lut, table_);
    std::string lf;
    std::string cr;
    // The reference table ends its lines with CR LF, so leaving out one of the two characters
    // gives the LF and the CR form of the same table.
    for (char c : table_) {
        if (c != '\r') {
            lf += c;
        }
        if (c != '\n') {
            cr += c;
        }
    }
    KROTestWriteFile(File("lf.csv"), lf);
    KROTestWriteFile(File("cr.csv"), cr);
    std::string expected;
    for (const char* name : {"t.csv", "lf.csv", "cr.csv"}) {
        SCOPED_TRACE(name);
        const KroRun run =
            Run("apply --lut " + lut + " --in " + File(name) + " --out -");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(KROLineCount(run.out), kKroNodeCount);
        // The first run, on the CR LF file, sets the text that the other two must match.
        if (expected.empty()) {
            expected = run.out;
        }
        EXPECT_TRUE(run.out == expected);
    }
    // The table through itself, as the library maps it.
    std::vector<KroCodeStruct> codes = KROTestReadTableFile(lut);
    // Needed before the call below, which gets bare pointers and no size: a short table would be
    // read past its end.
    ASSERT_EQ(codes.size(), static_cast<size_t>(kKroNodeCount));
    KroLutStruct self;
    ASSERT_EQ(KROLutApply(codes.data(), codes.data(), self.node), 1);
    // Ties the three equal outputs to the library's own result; without it they could all be wrong
    // in the same way.
    EXPECT_TRUE(expected == KROTestTableText(self.node, kKroNodeCount));
}

// kro apply: a line beyond the bound is an error naming it, and reading
// stops there (a 10 MB line, an endless device).
TEST_F(KroOutputPathTest, ApplyRefusesAnOverLongLine) {
    const std::string lut = File("t.csv");
    KROTestWriteFile(lut, table_);
    KROTestWriteFile(File("long.csv"),
                     "1,2,3\n4,5,6\r\n" + std::string(10u << 20, '7') + ",8,9\n");
    const std::string out = File("out.csv");
    KROTestWriteFile(out, "old\r\n");
    KroRun run = Run("apply --lut " + lut + " --in " + File("long.csv") +
                                  " --out " + out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(KROLineCount(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("kro apply: " + File("long.csv") + ": line 3: ", 0), 0u)
        << run.err;
    // Two good lines came before the bad one, yet the old output must be whole: nothing of a
    // failed run may reach it.
    EXPECT_EQ(KROTestReadFile(out), "old\r\n");
    const auto start = std::chrono::steady_clock::now();
    run = Run("apply --lut " + lut + " --in /dev/zero --out " + out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kro apply: /dev/zero: line 1: ", 0), 0u) << run.err;
    // A generous limit that only tells a bounded read from a very long one. The steady clock is
    // used because changes of the system time do not move it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(KROTestReadFile(out), "old\r\n");
}

// kro import reads no device: an endless one is refused before reading.
TEST_F(KroOutputPathTest, ImportOfAnEndlessDeviceFails) {
    const std::string out = File("out.csv");
    const auto start = std::chrono::steady_clock::now();
    const KroRun run = Run("import --format cube --in /dev/zero --out " + out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(KROLineCount(run.err), 1) << run.err;
    // The message names the kind of file, so the refusal rests on what the path is and not on
    // bytes read from it.
    EXPECT_EQ(run.err, "kro import: /dev/zero: not a regular file (a character device): give a "
                       "file\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The output did not exist before, so even an empty file here would mean it was opened too
    // early.
    EXPECT_FALSE(KROExists(out));
}

}  // namespace
