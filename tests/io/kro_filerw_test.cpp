// Tests of the CSV readers and writer, the set validation and the
// file-driven entry. Every test that touches the build's fixed data
// directory lives in this executable, whose tests run one after another.
// The reader cases come from tests/data/filerw/csv_readers.txt (made by
// tests/data/filerw/make_fixtures.py, whose docstring gives the format).
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"
#include "io/kro_filerw.h"
#include "io/kro_validate.h"
#include "kro_same_bits.h"
#include "kro_temp_dir.h"
#include "test_data.h"

namespace {

// Returns the names in the order readdir gives them, which is unspecified, so a caller that
// compares whole lists must sort first. A directory that cannot be opened yields an empty list,
// the same answer as an empty directory.
std::vector<std::string> KRODirEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    return names;
}

// Turns two hex digits at a time into one byte, so "0d0a" becomes CR LF and control bytes or
// invalid UTF-8 can stand in a text fixture. The token "-" means no bytes at all: the loader
// splits lines on blanks and could not see an empty token.
std::string KROHexDecode(const std::string& hex) {
    if (hex == "-") {
        return "";
    }
    std::string bytes;
    // Testing i + 1 rather than size() - 1 keeps the unsigned arithmetic from wrapping on an empty
    // string. An odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The report with the source path and line replaced by the placeholders;
// the path must name kro_filerw.cpp and the line be a number.
std::string KRONormaliseReport(const std::string& out) {
    // The result is rebuilt line by line with a newline after each one, so text that lacks its
    // final newline normalises to the same string as text that has it. Empty output stays empty,
    // which is how the tests recognise that nothing was reported.
    std::string result;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string fileTag = "  >File name: ";
        const std::string lineTag = "  >Line No. : ";
        // rfind with position 0 can match at the very start of the line and nowhere else, which
        // makes it a prefix test.
        if (line.rfind(fileTag, 0) == 0) {
            const std::string file = line.substr(fileTag.size());
            // The directory part of the path depends on how the build names its sources, so a
            // substring match is enough here and the whole path is then replaced.
            EXPECT_NE(file.find("kro_filerw.cpp"), std::string::npos) << file;
            line = fileTag + "<__FILE__>";
        } else if (line.rfind(lineTag, 0) == 0) {
            const std::string number = line.substr(lineTag.size());
            EXPECT_FALSE(number.empty());
            EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
            line = lineTag + "<__LINE__>";
        }
        result += line + "\n";
    }
    return result;
}

// Builds the text expected after KRONormaliseReport has run, with both placeholders in place. The
// function name is the one part that varies between reports, so a comparison also proves which
// function spoke.
std::string KROReport(const std::string& function) {
    return "Failed to open input file!\n\n  >File name: <__FILE__>\n  >Function : " + function +
           "\n  >Line No. : <__LINE__>\n";
}

// The report's line number: which report site spoke.
int KROReportLine(const std::string& out) {
    // Finds the first line tag in the raw, not normalised, output. The tag is 12 characters long,
    // hence the offset, and atoi stops at the line's end. Without a report the result is -1, which
    // the callers' check for a positive number catches.
    const size_t at = out.find(">Line No. : ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 12);
}

// The marks preset into destinations before a read. An entry that still holds its mark counts as
// not written, so no test file may contain -7777 as a value that is expected to be stored.
const KroCodeStruct kUnwritten = {-7777, -7777, -7777};
const KroTripleStruct kUnwrittenXyy = {-7777.0, -7777.0, -7777.0};

// Writes codes without padding and with a bare LF, unlike the library's writer, which pads to four
// columns and ends lines with CR LF. The reader therefore gets a second valid layout to cope with.
std::string KROTableText(const std::vector<KroCodeStruct>& table) {
    std::string text;
    // Three codes of at most 11 characters, two commas, a newline and the terminator need 37
    // bytes, so no int32 value can be cut short.
    char line[64];
    for (const KroCodeStruct& e : table) {
        std::snprintf(line, sizeof line, "%d,%d,%d\n", e.c0, e.c1, e.c2);
        text += line;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Reader cases of the fixture, through the fixed-path functions (the file in
// the data directory, the report captured) and through the path-taking
// readers (the same parser, failures as data).
// ---------------------------------------------------------------------------

struct KroReaderCase {
    std::string name;
    std::string reader;
    int size = 0;
    int result = 0;
    // The raw bytes of the input file, already decoded from hex, so line ends and stray control
    // characters reach the reader exactly as the fixture gives them.
    std::string file;
    std::vector<std::vector<std::string>> entries;  // empty vector: not written
    // The expected output after normalisation, with the placeholders for path and line. It stays
    // empty for a case that must print nothing.
    std::string stdoutText;
    // The path-taking reader's failure (kKroFileOk for a case that passes).
    int32_t errorKind = kKroFileOk;
    // Lines and fields count from 1. Zero means that the failure has no such position, or that
    // there was no failure.
    int32_t errorLine = 0;
    int32_t errorField = 0;
    int32_t errorFieldCount = 0;
    std::string errorText;
};

// The failure kinds by the names the fixture gives them.
int32_t KROFileKindNamed(const std::string& name) {
    // Compares the name with each row in turn. A kind that the fixture uses but this table lacks
    // adds a test failure and returns -1, so a new kind in the fixture needs a row here.
    static const struct {
        const char* name;
        int32_t kind;
    } kKinds[] = {{"kKroFileNoFirstField", kKroFileNoFirstField},
                  {"kKroFileTooFewFields", kKroFileTooFewFields},
                  {"kKroFileTooManyFields", kKroFileTooManyFields},
                  {"kKroFileEmptyLine", kKroFileEmptyLine},
                  {"kKroFileEmptyField", kKroFileEmptyField},
                  {"kKroFileNotANumber", kKroFileNotANumber},
                  {"kKroFileNotAnInteger", kKroFileNotAnInteger},
                  {"kKroFileLineTooLong", kKroFileLineTooLong}};
    for (const auto& k : kKinds) {
        if (name == k.name) {
            return k.kind;
        }
    }
    ADD_FAILURE() << "unknown kind " << name;
    return -1;
}

// Reads the fixture as a small state machine: "case" starts a fresh record, the tags after it fill
// that record, and "end" appends it to the list. A case without its "end" is lost without a
// message, and lines with an unknown tag, blank ones included, are skipped.
std::vector<KroReaderCase> KROLoadReaderCases() {
    std::vector<KroReaderCase> cases;
    std::istringstream in(KROTestReadFile(KROTestDataPath("filerw/csv_readers.txt")));
    std::string line;
    KroReaderCase current;
    while (std::getline(in, line)) {
        // Each line gets a stream of its own, so a failed extraction on one line cannot leave a
        // fail state that would spoil the next.
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "case") {
            // The reset matters because a case may omit tags. Without it, a passing case that
            // follows a failing one would inherit its error kind, position and text.
            current = KroReaderCase();
            words >> current.name >> current.reader >> current.size >> current.result;
        } else if (tag == "file") {
            std::string hex;
            words >> hex;
            current.file = KROHexDecode(hex);
        } else if (tag == "entry") {
            std::vector<std::string> values;
            std::string value;
            while (words >> value) {
                // A lone "-" adds no value, so the vector stays empty and marks the entry as not
                // written.
                if (value != "-") {
                    values.push_back(value);
                }
            }
            // Pushed even when empty, because the position in this list is the entry's index in
            // the reader's destination. Skipping the empty ones would shift all later
            // expectations.
            current.entries.push_back(values);
        } else if (tag == "stdout") {
            std::string hex;
            words >> hex;
            current.stdoutText = KROHexDecode(hex);
        } else if (tag == "error") {
            std::string kind;
            std::string hex;
            words >> kind >> current.errorLine >> current.errorField >> current.errorFieldCount >>
                hex;
            current.errorKind = KROFileKindNamed(kind);
            current.errorText = KROHexDecode(hex);
        } else if (tag == "end") {
            cases.push_back(current);
        }
    }
    return cases;
}

// Maps a reader to the file name it has built in. A name that matches none of the first three is
// taken as the measurement reader, so a misspelt reader would silently run as that one.
std::string KROFixedFileOf(const std::string& reader) {
    if (reader == "KROInitialGoldenLutData") return "goldenlut.csv";
    if (reader == "KROInitialCopyLutData") return "copylut.csv";
    if (reader == "KROInitialGoldenTestData") return "goldendata.csv";
    return "copydata.csv";
}

// Decides which of the two destinations a test has to look at: codes for the table readers,
// triples for the xyY readers.
bool KROIsTableReader(const std::string& reader) {
    return reader == "KROInitialGoldenLutData" || reader == "KROInitialCopyLutData";
}

// The measurement reader has room for one set of patches, while the other three have room for a
// full set of nodes. Passing the node count for the measurement reader would hide a missing bound.
int32_t KROCapacityOf(const std::string& reader) {
    return reader == "KROInitialOrgTestData" ? kKroPatchCount : kKroNodeCount;
}

// Runs a fixed-path reader on a destination of its full capacity, every
// entry preset to a mark; returns the result and the captured output.
int32_t KRORunFixedReader(const std::string& reader, std::vector<KroCodeStruct>* codes,
                          std::vector<KroTripleStruct>* triples, std::string* out) {
    const int32_t capacity = KROCapacityOf(reader);
    // Both vectors are refilled on each call, so no entry from an earlier run can pass for one
    // stored by this run. Both get the reader's capacity, although a reader fills just one of
    // them, because KROExpectEntries takes its loop bound from the codes for either kind.
    codes->assign(static_cast<size_t>(capacity), kUnwritten);
    triples->assign(static_cast<size_t>(capacity), kUnwrittenXyy);
    testing::internal::CaptureStdout();
    // The readers return 0 or 1, so -1 could not be mistaken for an answer of theirs.
    int32_t result = -1;
    if (reader == "KROInitialGoldenLutData") {
        result = KROInitialGoldenLutData(codes->data());
    } else if (reader == "KROInitialCopyLutData") {
        result = KROInitialCopyLutData(codes->data());
    } else if (reader == "KROInitialGoldenTestData") {
        result = KROInitialGoldenTestData(triples->data());
    } else {
        result = KROInitialOrgTestData(triples->data());
    }
    // The report may still sit in stdio's buffer. Flushing sends it to the redirected descriptor
    // before the capture is read back.
    std::fflush(stdout);
    *out = testing::internal::GetCapturedStdout();
    return result;
}

// Walks the whole destination rather than just the expected entries, so a stray write far behind
// the last record is noticed as well. Entries that the fixture marks as unwritten, and those past
// the end of its list, must still hold their mark.
void KROExpectEntries(const KroReaderCase& c, const std::vector<KroCodeStruct>& codes,
                      const std::vector<KroTripleStruct>& triples) {
    const bool table = KROIsTableReader(c.reader);
    for (size_t n = 0; n < codes.size(); ++n) {
        SCOPED_TRACE("entry " + std::to_string(n));
        // The size test comes first, because the fixture usually lists far fewer entries than the
        // destination holds.
        const bool expectWritten = n < c.entries.size() && !c.entries[n].empty();
        if (table) {
            const KroCodeStruct& e = codes[n];
            if (!expectWritten) {
                EXPECT_TRUE(KROSameCodes(e, kUnwritten));
                continue;
            }
            // The expected text is parsed as a 64-bit number, so a fixture value outside the int32
            // range would show up as a mismatch instead of wrapping to a code that happens to
            // agree.
            EXPECT_EQ(e.c0, std::stoll(c.entries[n][0]));
            EXPECT_EQ(e.c1, std::stoll(c.entries[n][1]));
            EXPECT_EQ(e.c2, std::stoll(c.entries[n][2]));
        } else {
            const KroTripleStruct& e = triples[n];
            const double got[3] = {e.c0, e.c1, e.c2};
            for (int j = 0; j < 3; ++j) {
                if (!expectWritten) {
                    EXPECT_TRUE(KROSameBits(got[j], -7777.0));
                    continue;
                }
                const double want = std::strtod(c.entries[n][j].c_str(), nullptr);
                // NaN has many bit patterns and strtod need not pick the reader's, so for NaN the
                // class of the value is compared. All other values are compared bit for bit.
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(got[j]));
                } else {
                    EXPECT_TRUE(KROSameBits(got[j], want)) << got[j] << " vs " << want;
                }
            }
        }
    }
}

// Gives each test a data directory without the five fixed files. The directory is the one built
// into the library and is shared by all tests of this fixture, so two of them must not run at the
// same time.
class KroDataDirTest : public testing::Test {
protected:
    void SetUp() override {
        // The single quotes keep a path with blanks together as one shell word, and -p makes an
        // existing directory no error.
        const std::string command = std::string("mkdir -p '") + KRODataDirectory() + "'";
        // A fatal failure in SetUp keeps the test body from running, so a missing directory is
        // reported once here instead of as a string of read errors.
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const char* name : {"goldenlut.csv", "copylut.csv", "goldendata.csv", "copydata.csv",
                                 "outputlut.csv"}) {
            // The result is ignored because the file is usually absent. On POSIX, remove also
            // deletes a FIFO or an empty directory, so what a failed test left under one of these
            // names does not reach the next test.
            std::remove(Path(name).c_str());
        }
    }
    void TearDown() override {
        // No temporary file of the writer may stay behind.
        for (const std::string& name : KRODirEntries(KRODataDirectory())) {
            // The search finds the marker anywhere in the name. This runs after failed writes too,
            // so each test of the fixture also checks that the writer cleans up after itself.
            EXPECT_EQ(name.find(".kro-"), std::string::npos) << name;
        }
    }
    static std::string Path(const std::string& name) {
        return std::string(KRODataDirectory()) + "/" + name;
    }
};

// Runs each fixture case twice on the same file: first through the fixed-path reader, which prints
// its failures, then through the path-taking reader, which returns them. Both must give the same
// result and the same entries, so a change to one entry point alone shows up here.
TEST_F(KroDataDirTest, ReaderCasesOfTheFixture) {
    const std::vector<KroReaderCase> cases = KROLoadReaderCases();
    // Guards against a fixture that is empty or was not parsed, since the loop below would then
    // pass without testing anything.
    ASSERT_GE(cases.size(), 15u);
    for (const KroReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        KROTestWriteFile(Path(KROFixedFileOf(c.reader)), c.file);
        std::vector<KroCodeStruct> codes;
        std::vector<KroTripleStruct> triples;
        std::string out;
        EXPECT_EQ(KRORunFixedReader(c.reader, &codes, &triples, &out), c.result);
        EXPECT_EQ(KRONormaliseReport(out), c.stdoutText);
        KROExpectEntries(c, codes, triples);

        // The path-taking reader: same entries, the count, no output.
        const std::string path = Path(KROFixedFileOf(c.reader));
        // New destinations with fresh marks: reusing the first pair would let entries stored by
        // the fixed-path reader pass as results of this one.
        std::vector<KroCodeStruct> codes2(codes.size(), kUnwritten);
        std::vector<KroTripleStruct> triples2(triples.size(), kUnwrittenXyy);
        // Starts at a value that no read can produce, so a reader that forgets to set the count
        // fails the comparison even when the expected count is 0.
        int32_t count = -1;
        KroFileErrorStruct error;
        testing::internal::CaptureStdout();
        const int32_t result =
            KROIsTableReader(c.reader)
                ? KROReadTableFile(path.c_str(), codes2.data(), KROCapacityOf(c.reader), &count,
                                   &error)
                : KROReadXyyFile(path.c_str(), triples2.data(), KROCapacityOf(c.reader), &count,
                                 &error);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error.kind, c.errorKind);
        EXPECT_EQ(error.line, c.errorLine);
        EXPECT_EQ(error.field, c.errorField);
        EXPECT_EQ(error.fieldCount, c.errorFieldCount);
        // Converting to std::string compares the characters; comparing error.text with another
        // pointer would compare addresses.
        EXPECT_EQ(std::string(error.text), c.errorText);
        int32_t written = 0;
        for (const auto& entry : c.entries) {
            written += entry.empty() ? 0 : 1;
        }
        // The count covers stored entries alone. The list may also hold empty placeholders for
        // unwritten ones, so its size cannot be used as the expectation.
        EXPECT_EQ(count, written);
        KROExpectEntries(c, codes2, triples2);
    }
}

// Rejections beyond the fixture: each names its function, from a report
// site of its own; the entries read before stay stored.
struct KroRejectionCase {
    // Used for the trace, so a failure names its row.
    const char* name;
    const char* reader;
    const char* file;         // contents; nullptr: no file
    // Must stay below 4, because the test looks at the first four entries and needs at least one
    // unwritten entry among them to see where storing stopped.
    int32_t storedBefore;     // entries stored before the rejection
    int32_t errorKind;        // of the path-taking reader
    int32_t errorLine;
    // False for a rejection that returns 0 but prints nothing. A last line made of commas without
    // a line end does this in the copy table reader, while the golden xyY reader reports the same
    // kind of line.
    bool reported;
};

// Feeds each row to the fixed-path reader and then to the path-taking one. The first shows the
// printed report and which entries survive, the second the kind, line and count of the same
// failure.
TEST_F(KroDataDirTest, RejectionsReportAndKeepEarlierEntries) {
    static const KroRejectionCase kCases[] = {
        {"missing table", "KROInitialGoldenLutData", nullptr, 0, kKroFileOpenFailed, 0, true},
        {"missing copy table", "KROInitialCopyLutData", nullptr, 0, kKroFileOpenFailed, 0, true},
        {"missing golden", "KROInitialGoldenTestData", nullptr, 0, kKroFileOpenFailed, 0, true},
        {"missing measure", "KROInitialOrgTestData", nullptr, 0, kKroFileOpenFailed, 0, true},
        {"table line of two fields", "KROInitialCopyLutData", "1,2,3\n4,5\n6,7,8\n", 1,
         kKroFileTooFewFields, 2, true},
        {"table blank line", "KROInitialGoldenLutData", "1,2,3\n\n6,7,8\n", 1,
         kKroFileEmptyLine, 2, true},
        {"two empty lines at the end", "KROInitialGoldenTestData", "0.3,0.3,1\n\n\n", 1,
         kKroFileEmptyLine, 2, true},
        {"table line of four fields", "KROInitialGoldenLutData", "1,2,3\n4,5,6,7\n", 1,
         kKroFileTooManyFields, 2, true},
        {"table code 12.7", "KROInitialCopyLutData", "1,2,3\n12.7,0,0\n", 1,
         kKroFileNotAnInteger, 2, true},
        {"table code beyond int32", "KROInitialCopyLutData", "2147483648,0,0\n", 0,
         kKroFileNotAnInteger, 1, true},
        {"xyY empty field", "KROInitialGoldenTestData", "0.3,,1\n", 0, kKroFileEmptyField, 1,
         true},
        {"xyY word as Y", "KROInitialOrgTestData", "0.3,0.3,1\n0.3,0.3,oops\n", 1,
         kKroFileNotANumber, 2, true},
        {"xyY decimal commas and semicolons", "KROInitialOrgTestData", "0,3;0,3;1\n", 0,
         kKroFileNotANumber, 1, true},
        {"xyY beyond the doubles", "KROInitialOrgTestData", "0.3,0.3,1e999\n", 0,
         kKroFileNotANumber, 1, true},
        {"xyY line of one field", "KROInitialGoldenTestData", "0.3,0.3,1\n0.2,0.2,1\n0.5\r\n", 2,
         kKroFileTooFewFields, 3, true},
        {"golden commas only, no line end", "KROInitialGoldenTestData", "0.3,0.3,1\n,,,", 1,
         kKroFileNoFirstField, 2, true},
        {"copy table commas only, silent", "KROInitialCopyLutData", "1,2,3\n,", 1,
         kKroFileNoFirstField, 2, false},
    };
    for (const KroRejectionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(KROFixedFileOf(c.reader));
        if (c.file != nullptr) {
            KROTestWriteFile(path, c.file);
        } else {
            // An earlier row may have left a file under the same name, which would turn the
            // missing-file case into a successful read.
            std::remove(path.c_str());
        }
        std::vector<KroCodeStruct> codes;
        std::vector<KroTripleStruct> triples;
        std::string out;
        EXPECT_EQ(KRORunFixedReader(c.reader, &codes, &triples, &out), 0);
        EXPECT_EQ(KRONormaliseReport(out), c.reported ? KROReport(c.reader) : "");
        const bool table = KROIsTableReader(c.reader);
        // Checks both sides of the boundary: entries before storedBefore must be replaced and
        // those from there up to index 3 must keep their mark. With storedBefore 1, entry 0 is
        // stored and entries 1 to 3 are not.
        for (int32_t n = 0; n < 4; ++n) {
            const bool stored = table ? codes[n].c0 != kUnwritten.c0 : triples[n].c0 != -7777.0;
            EXPECT_EQ(stored, n < c.storedBefore) << "entry " << n;
        }
        int32_t count = -1;
        KroFileErrorStruct error;
        // The patch count serves both xyY readers here. The files hold a few lines at most, so the
        // capacity is never what stops the read.
        const int32_t result =
            table ? KROReadTableFile(path.c_str(), codes.data(), kKroNodeCount, &count, &error)
                  : KROReadXyyFile(path.c_str(), triples.data(), kKroPatchCount, &count, &error);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(count, c.storedBefore);
        EXPECT_EQ(error.kind, c.errorKind);
        EXPECT_EQ(error.line, c.errorLine);
    }
}

// Collects the line number printed for each kind of failure and requires the numbers to differ.
// Moving two kinds of failure onto a shared reporting line would make the report's line number
// ambiguous and fails this test.
TEST_F(KroDataDirTest, ReportSitesDifferByFailure) {
    // Every kind of failure is reported from a line of its own.
    std::string full;
    // The bound is inclusive, so the text holds one record more than the measurement reader can
    // store and triggers the overflow failure.
    for (int32_t n = 0; n <= kKroPatchCount; ++n) {
        full += "0.3,0.3,1\n";
    }
    static const struct {
        const char* reader;
        const char* file;  // nullptr: no file
    } kFailures[] = {
        {"KROInitialOrgTestData", nullptr},
        {"KROInitialOrgTestData", "0.1,0.2\n"},
        {"KROInitialOrgTestData", full.c_str()},
        {"KROInitialOrgTestData", "0.1,0.2,0.3,0.4\n"},
        {"KROInitialOrgTestData", "\n\n"},
        {"KROInitialOrgTestData", "0.1,\t,0.3\n"},
        {"KROInitialOrgTestData", "0.1,0.2,x\n"},
        {"KROInitialOrgTestData", ",,,"},
        {"KROInitialCopyLutData", "1,2,3.5\n"},
        {"KROInitialCopyLutData", nullptr},
    };
    std::vector<int> lines;
    for (const auto& f : kFailures) {
        SCOPED_TRACE(f.file != nullptr ? f.file : "(no file)");
        const std::string path = Path(KROFixedFileOf(f.reader));
        if (f.file != nullptr) {
            KROTestWriteFile(path, f.file);
        } else {
            std::remove(path.c_str());
        }
        std::vector<KroCodeStruct> codes;
        std::vector<KroTripleStruct> triples;
        std::string out;
        EXPECT_EQ(KRORunFixedReader(f.reader, &codes, &triples, &out), 0);
        // Rejects both -1, when there was no report, and 0, when no number followed the tag.
        // Without this, two silent failures would show up merely as equal lines.
        EXPECT_GT(KROReportLine(out), 0);
        lines.push_back(KROReportLine(out));
    }
    // A too long line, from the table reader.
    KROTestWriteFile(Path("copylut.csv"), std::string(5000, '1') + "\n");
    std::vector<KroCodeStruct> codes;
    std::vector<KroTripleStruct> triples;
    std::string out;
    EXPECT_EQ(KRORunFixedReader("KROInitialCopyLutData", &codes, &triples, &out), 0);
    lines.push_back(KROReportLine(out));
    // Both open failures come from one site; every other line is distinct.
    EXPECT_EQ(lines[0], lines[9]);
    // Dropping one of the two equal open failures leaves ten numbers that must all differ. The too
    // long line, pushed last, moves from index 10 to 9.
    lines.erase(lines.begin() + 9);
    // std::unique compares neighbours only, so duplicates must be brought together by sorting
    // first. If it returns the end, nothing was removed and the numbers are distinct.
    std::vector<int> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

// Checks both sides of the limit for each fixed-path reader: a file that fills the destination is
// accepted, and one with a single extra record is refused. The path-taking reader is then run on
// the longer file to see the failure as data.
TEST_F(KroDataDirTest, ReadersAreBoundedByTheirDestination) {
    struct Bound {
        const char* reader;
        int32_t capacity;
    };
    static const Bound kBounds[] = {{"KROInitialGoldenLutData", kKroNodeCount},
                                    {"KROInitialCopyLutData", kKroNodeCount},
                                    {"KROInitialGoldenTestData", kKroNodeCount},
                                    {"KROInitialOrgTestData", kKroPatchCount}};
    for (const Bound& b : kBounds) {
        SCOPED_TRACE(b.reader);
        std::string full;
        for (int32_t n = 0; n < b.capacity; ++n) {
            // Whole numbers are valid both as codes and as xyY values, so one text serves all four
            // readers. The CR LF also checks that the CR does not end up in the last field.
            full += "1,2,3\r\n";
        }
        std::vector<KroCodeStruct> codes;
        std::vector<KroTripleStruct> triples;
        std::string out;
        // Exactly full: accepted.
        KROTestWriteFile(Path(KROFixedFileOf(b.reader)), full);
        EXPECT_EQ(KRORunFixedReader(b.reader, &codes, &triples, &out), 1);
        EXPECT_EQ(out, "");
        // One record more: rejected with the report; the full destination is
        // stored and nothing beyond it is touched.
        KROTestWriteFile(Path(KROFixedFileOf(b.reader)), full + "4,5,6\r\n");
        EXPECT_EQ(KRORunFixedReader(b.reader, &codes, &triples, &out), 0);
        EXPECT_EQ(KRONormaliseReport(out), KROReport(b.reader));
        if (KROIsTableReader(b.reader)) {
            // The last slot must hold 3 from its own record. A 6 here would mean that the extra
            // record "4,5,6" had overwritten it.
            EXPECT_EQ(codes[b.capacity - 1].c2, 3);
        } else {
            EXPECT_EQ(triples[b.capacity - 1].c2, 3.0);
        }
        int32_t count = 0;
        KroFileErrorStruct error;
        std::vector<KroCodeStruct> bounded(b.capacity, kUnwritten);
        std::vector<KroTripleStruct> boundedXyy(b.capacity, kUnwrittenXyy);
        const std::string path = Path(KROFixedFileOf(b.reader));
        const int32_t result =
            KROIsTableReader(b.reader)
                ? KROReadTableFile(path.c_str(), bounded.data(), b.capacity, &count, &error)
                : KROReadXyyFile(path.c_str(), boundedXyy.data(), b.capacity, &count, &error);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(count, b.capacity);
        EXPECT_EQ(error.kind, kKroFileTooManyRecords);
        EXPECT_EQ(error.line, b.capacity + 1);
    }
}

TEST(KroFileRead, AnInputThatIsNoRegularFileIsRefusedUnread) {
    // A directory, a FIFO without a writer (which would hold a blocking
    // open) and a device are refused before anything is read (/dev/zero:
    // the test's own standard input may be /dev/null, which is read).
    KroTempDir dir;
    const std::string fifo = dir.path() + "/fifo.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* type;
    } kInputs[] = {
        {dir.path(), "a directory"}, {fifo, "a FIFO"}, {"/dev/zero", "a character device"}};
    for (const auto& input : kInputs) {
        SCOPED_TRACE(input.path);
        // Four entries are enough, because a refusal must come before anything is stored. The
        // first one is checked for its mark below.
        KroCodeStruct table[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
        KroTripleStruct xyy[4] = {};
        int32_t count = -1;
        KroFileErrorStruct error;
        EXPECT_EQ(KROReadTableFile(input.path.c_str(), table, 4, &count, &error), 0);
        // The count is set to 0 even though nothing was read, so a caller need not preset it. The
        // -1 above proves that the reader wrote it.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(error.kind, kKroFileNotRegular);
        // For this kind of failure the text says what the path turned out to be, not the contents
        // of a field.
        EXPECT_STREQ(error.text, input.type);
        EXPECT_TRUE(KROSameCodes(table[0], kUnwritten));
        EXPECT_EQ(KROReadXyyFile(input.path.c_str(), xyy, 4, &count, &error), 0);
        EXPECT_EQ(error.kind, kKroFileNotRegular);
    }
}

TEST_F(KroDataDirTest, EntryRefusesAFifoAsItsInput) {
    // The fixed-path entry neither blocks on a FIFO nor reads it: the
    // reader's report, nothing written.
    const std::string dir = "cases/b_oled_typical/";
    // The golden set is valid, so the FIFO is the single thing wrong and the report must name the
    // measurement reader.
    KROTestWriteFile(Path("goldendata.csv"),
                     KROTestReadFile(KROTestDataPath(dir + "goldendata.csv")));
    ASSERT_EQ(mkfifo(Path("copydata.csv").c_str(), 0600), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(KRORunCorrection(), 0);
    std::fflush(stdout);
    EXPECT_EQ(KRONormaliseReport(testing::internal::GetCapturedStdout()),
              KROReport("KROInitialOrgTestData"));
    // SetUp removed any earlier table, so content here could come only from this run.
    EXPECT_FALSE(KROTestReadIfAny(Path("outputlut.csv")).size() > 0);
    // Removed here so that nothing that opens this path later can block on it.
    std::remove(Path("copydata.csv").c_str());
}

TEST(KroFileRead, ConcurrentReadsDoNotDisturbEachOther) {
    // Two tables of different content read on two threads at once.
    KroTempDir dir;
    std::vector<KroCodeStruct> a(kKroNodeCount);
    std::vector<KroCodeStruct> b(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // The two tables differ in nearly all rows: codes of a rise with the index, while those of
        // b are negative, constant or falling. Entries that crossed over between the threads would
        // therefore show up as mismatches.
        a[i] = KroCodeStruct{i, 2 * i, 3 * i};
        b[i] = KroCodeStruct{-i, 7, 4095 - (i % 4096)};
    }
    // This file starts with a UTF-8 byte order mark, which the reader must skip at the start of a
    // file. The other has none, so the two threads take slightly different paths through the
    // parser.
    KROTestWriteFile(dir.File("a.csv"), "\xEF\xBB\xBF" + KROTableText(a));
    KROTestWriteFile(dir.File("b.csv"), KROTableText(b));
    // Each thread gets its own destination and its own counter, so the one thing the two share is
    // the reader's code. State kept in static buffers there would mix the tables.
    auto reader = [](const std::string& path, const std::vector<KroCodeStruct>& want,
                     int* mismatches) {
        std::vector<KroCodeStruct> got(kKroNodeCount);
        // Repeating the read gives the two threads many chances to overlap, since a single round
        // could finish before the other thread has started.
        for (int round = 0; round < 20; ++round) {
            int32_t count = 0;
            if (!KROReadTableFile(path.c_str(), got.data(), kKroNodeCount, &count, nullptr) ||
                count != kKroNodeCount) {
                ++*mismatches;
            }
            for (int32_t i = 0; i < kKroNodeCount; ++i) {
                if (!KROSameCodes(got[i], want[i])) {
                    ++*mismatches;
                }
            }
        }
    };
    int mismatchesA = 0;
    int mismatchesB = 0;
    // std::thread copies its arguments; std::cref passes the expected table by reference instead.
    // That is sound here because both tables outlive the joins below.
    std::thread first(reader, dir.File("a.csv"), std::cref(a), &mismatchesA);
    std::thread second(reader, dir.File("b.csv"), std::cref(b), &mismatchesB);
    // The counters are plain ints written by the threads, so they may be read only after both
    // joins.
    first.join();
    second.join();
    EXPECT_EQ(mismatchesA, 0);
    EXPECT_EQ(mismatchesB, 0);
}

// Every field form the parser meets: a decimal field reads the exact
// double strtod gives in the C locale, an integer field the exact integer;
// the rest is refused with its kind.
TEST(KroFileRead, FieldsAreWholeFiniteNumbers) {
    constexpr int32_t ok = kKroFileOk;
    constexpr int32_t empty = kKroFileEmptyField;
    constexpr int32_t nan = kKroFileNotANumber;
    constexpr int32_t frac = kKroFileNotAnInteger;
    // A field is judged first as a number and then as an integer: "1e999" is no number for either
    // parser, while "12.0" is a number but no code. Underflow is accepted ("1e-400") and overflow
    // is refused. A byte order mark is refused here, since skipping it is the file reader's work
    // and not the field's.
    static const struct {
        const char* text;
        int32_t decimal;  // as an xyY field
        int32_t integer;  // as a table code
    } kFields[] = {
        {"0.262", ok, frac},          {" \t-12 \t", ok, ok},          {"+7", ok, ok},
        {"-0", ok, ok},               {".5", ok, frac},               {"7.", ok, frac},
        {"1E+05", ok, frac},          {"12.7", ok, frac},             {"12.0", ok, frac},
        {"5e-324", ok, frac},         {"1e-400", ok, frac},           {"0.1000000000000000055511151231257827", ok, frac},
        {"2147483647", ok, ok},       {"-2147483648", ok, ok},        {"2147483648", ok, frac},
        {"-2147483649", ok, frac},    {"000000000000000000000042", ok, ok},
        {"99999999999999999999", ok, frac},
        {"", empty, empty},           {" \t ", empty, empty},
        {"oops", nan, nan},           {"0.262x", nan, nan},           {"0,262", nan, nan},
        {"nan", nan, nan},            {"-inf", nan, nan},             {"infinity", nan, nan},
        {"0x1F", nan, nan},           {"0x1.8p-3", nan, nan},         {"1e", nan, nan},
        {"e5", nan, nan},             {".", nan, nan},                {"+-1", nan, nan},
        {"1 2", nan, nan},            {"1e999", nan, nan},            {"-1e999", nan, nan},
        {"\xEF\xBB\xBF" "1", nan, nan}, {"1\r", nan, nan},            {"\v1", nan, nan},
    };
    for (const auto& f : kFields) {
        // The quotes make blank and empty fields visible in the trace.
        SCOPED_TRACE(std::string("'") + f.text + "'");
        double value = -7777.0;
        EXPECT_EQ(KROParseDecimalField(f.text, &value), f.decimal);
        if (f.decimal == kKroFileOk) {
            // Comparing bits rather than values also tells -0 from 0, which compare equal as
            // doubles. strtod skips the leading blanks and stops at the trailing ones, so it can
            // take the field as it stands.
            EXPECT_TRUE(KROSameBits(value, std::strtod(f.text, nullptr))) << value;
        } else {
            // A refused field must leave the caller's variable alone, and the same holds for the
            // integer parser below.
            EXPECT_TRUE(KROSameBits(value, -7777.0));
        }
        int32_t code = -7777;
        EXPECT_EQ(KROParseIntegerField(f.text, &code), f.integer);
        EXPECT_EQ(code, f.integer == kKroFileOk ? std::strtoll(f.text, nullptr, 10) : -7777);
    }
}

// The text a refused field is echoed with: less its blanks, control
// characters and the backslash escaped, cut with "..." on a character.
TEST(KroFileRead, RefusedFieldsAreEchoedEscaped) {
    KroTempDir dir;
    // One single-byte letter followed by 30 two-byte characters, 61 bytes in all. The leading
    // letter puts the character boundaries at odd offsets, so a cut after 44 bytes would split a
    // character and the echo has to stop at 43. The plain row of x characters keeps the full 44.
    const std::string accents = [] {
        std::string text = "a";
        for (int i = 0; i < 30; ++i) {
            text += "\xC3\xA9";
        }
        return text;
    }();
    static const struct {
        std::string line;
        int32_t field;
        std::string text;
    } kCases[] = {
        {"0.3,0.3,o\x01ps", 3, "o\\x01ps"},
        {"0.3, a\tb\t,1", 2, "a\\tb"},
        {"0.3,0.3,1\r\r", 3, "1\\r"},
        {"back\\slash,0.3,1", 1, "back\\\\slash"},
        {std::string("0.3,0\0" "1,1", 9), 2, "0\\x001"},
        {"0.3,0.3," + std::string(100, 'x'), 3, std::string(44, 'x') + "..."},
        {"0.3,0.3," + accents, 3, accents.substr(0, 43) + "..."},
        {"0.3,0.3,\x7F", 3, "\\x7F"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // The LF added here turns a CR at the end of the text into part of the line end. In the
        // row with two CRs one goes with the line end, and the other stays in the field and is
        // echoed as "\r".
        KROTestWriteFile(dir.File("x.csv"), c.line + "\n");
        // Room for one record is enough, as each file has a single line.
        KroTripleStruct values[1];
        KroFileErrorStruct error;
        // The count may be left out with a null pointer.
        EXPECT_EQ(KROReadXyyFile(dir.File("x.csv").c_str(), values, 1, nullptr, &error), 0);
        EXPECT_EQ(error.kind, kKroFileNotANumber);
        EXPECT_EQ(error.line, 1);
        EXPECT_EQ(error.field, c.field);
        EXPECT_EQ(std::string(error.text), c.text);
    }
    // The streaming parse of a table line reports the same, its line 0.
    char line[] = "1, 2 ,3.5";
    KroCodeStruct record = kUnwritten;
    KroFileErrorStruct error;
    EXPECT_EQ(KROParseTableRecord(line, &record, &error), kKroFileNotAnInteger);
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.field, 3);
    EXPECT_EQ(std::string(error.text), "3.5");
    // Whatever the parser does to the buffer while it works, the caller must find the text
    // unchanged afterwards.
    EXPECT_EQ(std::string(line), "1, 2 ,3.5");
    // The first two fields were valid, but the third was refused. A record is stored as a whole or
    // not at all, so not even c0 may change.
    EXPECT_EQ(record.c0, kUnwritten.c0);
    char good[] = "1, 2 ,\t-3";
    EXPECT_EQ(KROParseTableRecord(good, &record, nullptr), kKroFileOk);
    EXPECT_TRUE(KROSameCodes(record, KroCodeStruct{1, 2, -3}));
    char commas[] = ",,";
    EXPECT_EQ(KROParseTableRecord(commas, &record, &error), kKroFileNoFirstField);
}

// A process locale with a decimal comma changes nothing: the fields are
// read in the C locale. Skipped where no such locale is installed.
TEST(KroFileRead, ProcessLocaleChangesNothing) {
    const std::string path = KROTestDataPath("cases/b_oled_typical/copydata.csv");
    std::vector<KroTripleStruct> before(kKroPatchCount);
    // The baseline is read before any locale is changed. It is an ASSERT because the later
    // comparison would mean nothing without it.
    ASSERT_EQ(KROReadXyyFile(path.c_str(), before.data(), kKroPatchCount, nullptr, nullptr), 1);
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE",
                             "fr_FR", "ru_RU.UTF-8"}) {
        // Having the locale installed is not enough: its decimal point must really be a comma, or
        // the test would pass without showing anything.
        if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',') {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) {
        // Needed even when no candidate fitted, because a locale that was installed but had no
        // decimal comma has already been switched on by the loop.
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    std::vector<KroTripleStruct> after(kKroPatchCount);
    int32_t count = 0;
    const int32_t result =
        KROReadXyyFile(path.c_str(), after.data(), kKroPatchCount, &count, nullptr);
    double value = 0.0;
    // In a locale with a decimal comma, a plain strtod would read "0,5" as one half, so a refusal
    // shows that the parser does not follow the process locale.
    const int32_t comma = KROParseDecimalField("0,5", &value);
    // Restored before the checks, so that failure messages and later tests run in the original
    // locale whatever the outcome.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(result, 1) << chosen;
    EXPECT_EQ(count, kKroPatchCount);
    EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof(KroTripleStruct) * kKroPatchCount),
              0);
    EXPECT_EQ(comma, kKroFileNotANumber);
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

TEST_F(KroDataDirTest, AllZeroTableIs4913LinesOf16Bytes) {
    auto lut = std::make_unique<KroLutStruct>();
    for (KroCodeStruct& e : lut->node) {
        e = KroCodeStruct{0, 0, 0};
    }
    // The writer replaces a longer old file entirely.
    KROTestWriteFile(Path("outputlut.csv"), std::string(100000, 'x'));
    testing::internal::CaptureStdout();
    EXPECT_EQ(KROWriteOutputLut(lut.get()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string expected;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        expected += "   0,   0,   0\r\n";
    }
    // Each code is padded to four columns, so a line takes 3 * 4 digits and blanks, 2 commas and
    // CR LF, 16 bytes in all, and 4913 lines make 78608.
    EXPECT_EQ(expected.size(), 78608u);
    EXPECT_EQ(KROTestReadFile(Path("outputlut.csv")), expected);
}

TEST(KroFileWrite, WideCodesAndRoundTrip) {
    KroTempDir dir;
    std::vector<KroCodeStruct> table(kKroNodeCount);
    // A fixed seed gives the same table on each run, so a failing entry can be reproduced. The
    // arithmetic is unsigned because its overflow is meant to wrap.
    uint32_t state = 12345u;
    for (KroCodeStruct& e : table) {
        int32_t v[3];
        for (int32_t& c : v) {
            state = state * 1103515245u + 12345u;
            c = static_cast<int32_t>(state);  // the whole signed range
        }
        e = KroCodeStruct{v[0], v[1], v[2]};
    }
    // Overwrites the first two random entries with codes whose text is checked by hand below: some
    // wider than four columns, a negative one, and both ends of the int32 range.
    table[0] = KroCodeStruct{12345, -1, 99999};
    table[1] = KroCodeStruct{INT32_MIN, INT32_MAX, 7};
    const std::string path = dir.File("t.csv");
    ASSERT_EQ(KROWriteTableFile(path.c_str(), table.data(), kKroNodeCount, nullptr), 1);
    const std::string bytes = KROTestReadFile(path);
    // Four columns are a minimum and not a limit. The first line takes 5 + 1 + 4 + 1 + 5 + 2 = 18
    // bytes, so the second starts at offset 18, and with its codes of 11, 10 and 4 columns it is
    // 29 bytes long.
    EXPECT_EQ(bytes.substr(0, 18), "12345,  -1,99999\r\n");
    EXPECT_EQ(bytes.substr(18, 29), "-2147483648,2147483647,   7\r\n");
    std::vector<KroCodeStruct> back(kKroNodeCount, kUnwritten);
    int32_t count = 0;
    ASSERT_EQ(KROReadTableFile(path.c_str(), back.data(), kKroNodeCount, &count, nullptr), 1);
    EXPECT_EQ(count, kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        ASSERT_TRUE(KROSameCodes(back[i], table[i])) << "entry " << i;
    }
}

TEST(KroFileWrite, XyyRoundTripIsExact) {
    KroTempDir dir;
    // Values that a short decimal form would damage: the smallest subnormal, the largest double, a
    // negative zero and fractions that need 17 significant digits. Most are no real colours, which
    // is fine because the reader checks numbers and leaves colour rules to the validation.
    const std::vector<KroTripleStruct> values = {
        {0.1, 0.2, 0.3}, {5e-324, 1.7976931348623157e308, -0.0}, {1.0 / 3.0, 2.0 / 3.0, 1e-17}};
    const std::string path = dir.File("x.csv");
    ASSERT_EQ(KROWriteXyyFile(path.c_str(), values.data(), 3, nullptr), 1);
    std::vector<KroTripleStruct> back(3, kUnwrittenXyy);
    ASSERT_EQ(KROReadXyyFile(path.c_str(), back.data(), 3, nullptr, nullptr), 1);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(KROSameBits(back[i].c0, values[i].c0));
        EXPECT_TRUE(KROSameBits(back[i].c1, values[i].c1));
        EXPECT_TRUE(KROSameBits(back[i].c2, values[i].c2));
    }
}

// A file-size limit makes the writes fail part-way, as a full disk would.
class KroFileSizeLimit {
public:
    // Acts on the whole process, including the file behind a stdout capture, so an instance should
    // live just for the write under test.
    explicit KroFileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit
        // returns an error instead, which is what the writer has to handle.
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Lowers the soft limit alone. The hard limit stays as it was, because an unprivileged
        // process could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~KroFileSizeLimit() {
        // The limit goes back before the signal handler does. In the other order, a write in
        // between could still hit the limit and end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_;
    void (*previousHandler_)(int);
};

TEST_F(KroDataDirTest, FailedWritesKeepTheOldTable) {
    auto lut = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(lut.get());
    const std::string old = "old table\r\n";
    const std::string path = Path("outputlut.csv");
    KROTestWriteFile(path, old);
    std::string out;
    {
        // Far below the size of a table, whose 4913 lines take at least 16 bytes each, yet large
        // enough for the report, which goes to the capture file under the same limit.
        KroFileSizeLimit limit(4096);
        testing::internal::CaptureStdout();
        EXPECT_EQ(KROWriteOutputLut(lut.get()), 0);
        std::fflush(stdout);
        out = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(KRONormaliseReport(out), KROReport("KROWriteOutputLut"));
    EXPECT_EQ(KROTestReadFile(path), old);

    // The path-taking writer: a missing directory, a directory in the way,
    // a full disk; the old file (where there is one) is untouched.
    KroTempDir dir;
    const std::string kept = dir.File("kept.csv");
    KROTestWriteFile(kept, old);
    // The directory stands where the finished table should go. The failure is of the rename kind,
    // so the contents had been written elsewhere first and it was the final step that failed.
    ASSERT_EQ(mkdir(dir.File("busy").c_str(), 0755), 0);
    KroFileErrorStruct error;
    EXPECT_EQ(KROWriteTableFile(dir.File("none/t.csv").c_str(), lut->node, kKroNodeCount, &error),
              0);
    EXPECT_EQ(error.kind, kKroFileOpenFailed);
    EXPECT_EQ(KROWriteTableFile(dir.File("busy").c_str(), lut->node, kKroNodeCount, &error), 0);
    EXPECT_EQ(error.kind, kKroFileRenameFailed);
    {
        // Small enough to fail early in the table. The old file must survive because the new
        // contents do not go into it directly.
        KroFileSizeLimit limit(1000);
        EXPECT_EQ(KROWriteTableFile(kept.c_str(), lut->node, kKroNodeCount, &error), 0);
    }
    EXPECT_EQ(error.kind, kKroFileWriteFailed);
    EXPECT_EQ(KROTestReadFile(kept), old);
    std::vector<std::string> names = KRODirEntries(dir.path());
    std::sort(names.begin(), names.end());
    // Shows that none of the three failures left a temporary file behind. The list is sorted
    // because directory order is unspecified.
    EXPECT_EQ(names, (std::vector<std::string>{"busy", "kept.csv"}));
}

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------

std::unique_ptr<KroMeasureStruct> KROCaseMeasure(const std::string& name) {
    // Loads a case's patches into a zeroed set. ASSERT macros cannot be used in a function that
    // returns a value, so a wrong count is recorded as a failure, and the loop stops at the
    // shorter of the two sizes to stay within both arrays.
    auto measure = std::make_unique<KroMeasureStruct>();
    const std::vector<KroTripleStruct> patches =
        KROTestReadXyyFile(KROTestDataPath("cases/" + name + "/copydata.csv"));
    EXPECT_EQ(patches.size(), static_cast<size_t>(kKroPatchCount));
    for (int32_t p = 0; p < kKroPatchCount && p < static_cast<int32_t>(patches.size()); ++p) {
        measure->patch[p] = patches[p];
    }
    return measure;
}

// The golden counterpart of KROCaseMeasure, with the same handling of a file of the wrong length:
// the failure is recorded, and nodes without a line stay zero.
std::unique_ptr<KroGoldenStruct> KROCaseGolden(const std::string& name) {
    auto golden = std::make_unique<KroGoldenStruct>();
    const std::vector<KroTripleStruct> nodes =
        KROTestReadXyyFile(KROTestDataPath("cases/" + name + "/goldendata.csv"));
    EXPECT_EQ(nodes.size(), static_cast<size_t>(kKroNodeCount));
    for (int32_t i = 0; i < kKroNodeCount && i < static_cast<int32_t>(nodes.size()); ++i) {
        golden->node[i] = nodes[i];
    }
    return golden;
}

struct KroMeasureRuleCase {
    const char* name;
    // The patch whose value is replaced, which need not be the one reported.
    int32_t patch;
    int32_t component;  // 0 x, 1 y, 2 Y
    double value;
    int32_t rule;
    // The patch that the validation must name. Raising primary 48 above white, for instance,
    // reports patch 63, the white that is no longer the brightest.
    int32_t index;
};

TEST(KroValidation, MeasureSetRules) {
    const double inf = HUGE_VAL;
    // Each row changes one value of a valid set. Some changes break two rules at once, so the rows
    // also fix which rule is reported: patch 8 at Y = -1 is below ramp level 1 too but counts as
    // negative, while Y = 0 there counts as not rising. White exactly at kKroMinWhiteLuminance is
    // still too dark.
    static const KroMeasureRuleCase kCases[] = {
        {"NaN in a corner set", 90, 0, std::nan(""), kKroRuleMeasureNotFinite, 90},
        {"infinite step-group Y", 65, 2, inf, kKroRuleMeasureNotFinite, 65},
        {"ramp level 1 at zero", 16, 2, 0.0, kKroRuleRampNotPositive, 16},
        {"ramp level 2 not above level 1", 8, 2, 0.0, kKroRuleRampNotRising, 8},
        {"negative Y", 8, 2, -1.0, kKroRuleMeasureYNegative, 8},
        {"negative x of black", 0, 0, -0.2, kKroRuleMeasureChromaOutside, 0},
        {"x = 1.5", 30, 0, 1.5, kKroRuleMeasureChromaOutside, 30},
        {"x + y above 1", 48, 1, 0.5, kKroRuleMeasureChromaOutside, 48},
        {"negative y", 70, 1, -1e-9, kKroRuleMeasureChromaOutside, 70},
        {"ramp level 3 not above level 2", 3, 2, 0.5, kKroRuleRampNotRising, 3},
        {"white at the dimmest luminance", 63, 2, kKroMinWhiteLuminance, kKroRuleWhiteTooDark, 63},
        {"white dimmer than the gray below it", 63, 2, 1.0, kKroRuleWhiteNotBrightest, 63},
        {"a primary brighter than white", 48, 2, 1e5, kKroRuleWhiteNotBrightest, 63},
        {"grid patch with x = 0", 21, 0, 0.0, kKroRuleGridChromaZero, 21},
        {"grid patch with y = 0", 62, 1, 0.0, kKroRuleGridChromaZero, 62},
    };
    for (const KroMeasureRuleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto measure = KROCaseMeasure("b_oled_typical");
        // The index starts at -2 because a passing set must report -1, which shows that the field
        // is written on success as well.
        KroValidationStruct result = {-1, -2};
        // Proves that the untouched set is valid, so the rejection below can come from nothing but
        // the changed value. The set is loaded anew for each row, so changes do not add up.
        ASSERT_EQ(KROValidateMeasureSet(measure.get(), &result), 1);
        EXPECT_EQ(result.rule, kKroRuleNone);
        EXPECT_EQ(result.index, -1);
        KroTripleStruct& patch = measure->patch[c.patch];
        if (c.component == 0) {
            patch.c0 = c.value;
        } else if (c.component == 1) {
            patch.c1 = c.value;
        } else {
            patch.c2 = c.value;
        }
        EXPECT_EQ(KROValidateMeasureSet(measure.get(), &result), 0);
        EXPECT_EQ(result.rule, c.rule);
        EXPECT_EQ(result.index, c.index);
    }
    // The primaries' triangle: patch 12 exactly halfway between patches 3
    // and 48, then off that line by d; its doubled area in xy is 0.2 d,
    // either way round.
    for (const double d : {0.0, 0.0045, -0.0045, 0.0055, -0.0055}) {
        SCOPED_TRACE(d);
        auto measure = KROCaseMeasure("b_oled_typical");
        measure->patch[3].c0 = 0.2;
        measure->patch[3].c1 = 0.2;
        measure->patch[12].c0 = 0.3;
        measure->patch[12].c1 = 0.3 + d;
        measure->patch[48].c0 = 0.4;
        measure->patch[48].c1 = 0.4;
        KroValidationStruct result;
        // The limit on the doubled area lies at 0.001. With d = 0.0045 the area is 0.0009 and the
        // set is refused; with 0.0055 it is 0.0011 and the set passes. The negative values turn
        // the triangle round, so a check without an absolute value would fail here.
        const bool display = std::fabs(d) > 0.005;
        EXPECT_EQ(KROValidateMeasureSet(measure.get(), &result), display ? 1 : 0);
        EXPECT_EQ(result.rule, display ? kKroRuleNone : kKroRulePrimariesCollinear);
        // The three primaries are at fault together, and the report names patch 3, the lowest of
        // them.
        EXPECT_EQ(result.index, display ? -1 : 3);
    }
    // The black patch may have chromaticity 0.
    auto measure = KROCaseMeasure("b_oled_typical");
    measure->patch[0] = KroTripleStruct{0.0, 0.0, 0.0};
    // Also shows that the result structure is optional.
    EXPECT_EQ(KROValidateMeasureSet(measure.get(), nullptr), 1);
}

TEST(KroValidation, GoldenSetRules) {
    struct Case {
        const char* name;
        int32_t node;
        int32_t component;
        double value;
        int32_t rule;
    };
    // As with the measurement set, the order of the rules matters: a negative y is reported as
    // outside the chromaticity range, and y = 0 has a rule of its own. Node 4912 is white, whose Y
    // must be above 0, and node 0 is black.
    static const Case kCases[] = {
        {"NaN x", 100, 0, std::nan(""), kKroRuleGoldenNotFinite},
        {"infinite Y of black", 0, 2, HUGE_VAL, kKroRuleGoldenNotFinite},
        {"y = 0", 1, 1, 0.0, kKroRuleGoldenYNotPositive},
        {"negative y of white", 4912, 1, -0.3, kKroRuleGoldenChromaOutside},
        {"x = 1.5", 2000, 0, 1.5, kKroRuleGoldenChromaOutside},
        {"negative x of black", 0, 0, -0.2, kKroRuleGoldenChromaOutside},
        {"x + y above 1", 17, 1, 0.9, kKroRuleGoldenChromaOutside},
        {"negative Y", 300, 2, -0.5, kKroRuleGoldenYNegative},
        {"white Y = 0", 4912, 2, 0.0, kKroRuleGoldenWhiteNotPositive},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto golden = KROCaseGolden("a_near_ideal");
        ASSERT_EQ(KROValidateGoldenSet(golden.get(), nullptr), 1);
        // Picks the member to overwrite through a pointer, so one assignment serves all three
        // components.
        double* field = c.component == 0   ? &golden->node[c.node].c0
                        : c.component == 1 ? &golden->node[c.node].c1
                                           : &golden->node[c.node].c2;
        *field = c.value;
        KroValidationStruct result;
        EXPECT_EQ(KROValidateGoldenSet(golden.get(), &result), 0);
        EXPECT_EQ(result.rule, c.rule);
        // Here the node reported is the one that was changed, as each golden rule in the table
        // looks at a single node.
        EXPECT_EQ(result.index, c.node);
    }
    // Node 0's y is never divided by: y = 0 there is fine.
    auto golden = KROCaseGolden("a_near_ideal");
    golden->node[0].c1 = 0.0;
    EXPECT_EQ(KROValidateGoldenSet(golden.get(), nullptr), 1);
}

// A chromaticity on x + y = 1 (a primary on the locus' straight edge, as
// BT.2020's red) is real when x and y come out of X / (X + Y) and
// Y / (X + Y) a few units of the last place above it; a colour beyond the
// edge by more than that is not.
TEST(KroValidation, TheEdgeXPlusYIsOneWithinRounding) {
    struct Case {
        const char* name;
        double x;
        double y;
        bool real;
    };
    // This is 2^-52, the spacing of doubles just above 1, so the rows count their units at the
    // size of the sum x + y. The largest accepted sum is 1 + 4 units, and the smallest refused
    // one, 1 + 1e-12, is about 4500 units above 1, so the tolerance must lie between them.
    const double ulp = 2.220446049250313e-16;
    const Case cases[] = {
        {"BT.2020 red as computed", 0.70800000000000007, 0.29200000000000009, true},
        {"BT.2020 red as written", 0.708, 0.292, true},
        {"two units above", 0.5 + 2.0 * ulp, 0.5, true},
        {"four units above", 0.5 + 2.0 * ulp, 0.5 + 2.0 * ulp, true},
        {"1e-12 above", 0.5 + 1e-12, 0.5, false},
        {"1e-6 above", 0.7, 0.300001, false},
    };
    // Puts the same colour into a golden node and into a measured primary, so both validations
    // must draw the edge in the same place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto golden = KROCaseGolden("a_near_ideal");
        golden->node[17].c0 = c.x;
        golden->node[17].c1 = c.y;
        KroValidationStruct result;
        EXPECT_EQ(KROValidateGoldenSet(golden.get(), &result), c.real ? 1 : 0);
        EXPECT_EQ(result.rule, c.real ? kKroRuleNone : kKroRuleGoldenChromaOutside);
        auto measure = KROCaseMeasure("b_oled_typical");
        measure->patch[48].c0 = c.x;
        measure->patch[48].c1 = c.y;
        EXPECT_EQ(KROValidateMeasureSet(measure.get(), &result), c.real ? 1 : 0);
        EXPECT_EQ(result.rule, c.real ? kKroRuleNone : kKroRuleMeasureChromaOutside);
    }
}

// ---------------------------------------------------------------------------
// Generation over the identity table, and the file-driven entry
// ---------------------------------------------------------------------------

TEST(KroGeneration, IdentityTableHoldsNodeCodes) {
    auto lut = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(lut.get());
    // A node's index is 289 * c0 level + 17 * c1 level + c2 level, with 17 levels per channel.
    // Index 307 is 289 + 17 + 1, level 1 in all three, and gives 256 each; 308 raises c2 alone to
    // 512. Level 16 would be 4096 and is held at 4095, as nodes 16 and 4912 show.
    const struct {
        int32_t node;
        KroCodeStruct codes;
    } kNodes[] = {{0, {0, 0, 0}},          {16, {0, 0, 4095}},   {307, {256, 256, 256}},
                  {308, {256, 256, 512}}, {4605, {3840, 3840, 3840}}, {4912, {4095, 4095, 4095}}};
    for (const auto& n : kNodes) {
        const KroCodeStruct& e = lut->node[n.node];
        EXPECT_TRUE(KROSameCodes(e, n.codes)) << n.node;
    }
}

TEST_F(KroDataDirTest, EntryWritesTheReferenceTables) {
    for (const char* name : {"a_near_ideal", "b_oled_typical", "e_noisy"}) {
        SCOPED_TRACE(name);
        const std::string dir = std::string("cases/") + name + "/";
        KROTestWriteFile(Path("goldendata.csv"), KROTestReadFile(KROTestDataPath(dir + "goldendata.csv")));
        KROTestWriteFile(Path("copydata.csv"), KROTestReadFile(KROTestDataPath(dir + "copydata.csv")));
        // A value other than the expected one, so the check below proves that the run itself set
        // the target white rather than finding it in place.
        KROSetTargetWhite(0.25, 0.25);
        testing::internal::CaptureStdout();
        EXPECT_EQ(KRORunCorrection(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(KROSameBits(targetWhite.x, 0.299));
        EXPECT_TRUE(KROSameBits(targetWhite.y, 0.315));
        // Compares the files byte for byte. EXPECT_TRUE keeps a mismatch from printing both tables
        // in full.
        EXPECT_TRUE(KROTestReadFile(Path("outputlut.csv")) ==
                    KROTestReadFile(KROTestDataPath(dir + "outputlut.csv")));
    }
}

TEST_F(KroDataDirTest, EntryOnTheBundledExample) {
    // Leads from the test data directory up to the examples kept outside it.
    const std::string examples = KROTestDataPath("../../examples/");
    KROTestWriteFile(Path("goldendata.csv"), KROTestReadFile(examples + "goldendata.csv"));
    KROTestWriteFile(Path("copydata.csv"), KROTestReadFile(examples + "copydata.csv"));
    EXPECT_EQ(KRORunCorrection(), 1);
    const std::vector<KroCodeStruct> table = KROTestReadTableFile(Path("outputlut.csv"));
    ASSERT_EQ(table.size(), static_cast<size_t>(kKroNodeCount));
    EXPECT_EQ(KROTestReadFile(Path("outputlut.csv")).substr(0, 16), "   0,   0,   0\r\n");
    for (const KroCodeStruct& e : table) {
        // The codes are 12 bits wide, so a result outside 0 to 4095 would mean a missing clamp.
        // The ASSERT stops at the first bad entry instead of repeating the failure for thousands.
        ASSERT_TRUE(e.c0 >= 0 && e.c0 <= 4095 && e.c1 >= 0 && e.c1 <= 4095 && e.c2 >= 0 &&
                    e.c2 <= 4095);
    }
}

// Each case spoils one thing about a good pair of files. The entry must return 0, leave the
// previous table in place and leave the target white as the caller set it, whether the failure
// comes from a reader, from an incomplete set or from the validation.
TEST_F(KroDataDirTest, EntryStopsOnBadInputAndWritesNothing) {
    const std::string dir = "cases/b_oled_typical/";
    const std::string goldenText = KROTestReadFile(KROTestDataPath(dir + "goldendata.csv"));
    const std::string measureText = KROTestReadFile(KROTestDataPath(dir + "copydata.csv"));
    auto dropLastLine = [](const std::string& text) {
        // The text must end in a newline. Starting at size() - 2 steps over that one and finds the
        // newline before the last line: for "a\nb\n" the search starts at index 2, finds index 1
        // and keeps "a\n".
        return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
    };
    auto replaceLine = [](const std::string& text, int32_t line, const std::string& with) {
        size_t start = 0;
        for (int32_t n = 1; n < line; ++n) {
            start = text.find('\n', start) + 1;
        }
        const size_t end = text.find('\n', start);
        return text.substr(0, start) + with + text.substr(end);
    };
    struct Case {
        const char* name;
        std::string golden;   // empty: no file
        std::string measure;  // empty: no file
        // A reader that refuses its file prints a report. A set that reads well but is too short
        // or breaks a validation rule stops the run without one, which the null pointer stands
        // for.
        const char* reportOf; // function named in the report, or nullptr
    };
    const Case kCases[] = {
        {"no copydata.csv", goldenText, "", "KROInitialOrgTestData"},
        {"no goldendata.csv", "", measureText, "KROInitialGoldenTestData"},
        {"copydata.csv one patch short", goldenText, dropLastLine(measureText), nullptr},
        {"goldendata.csv one node short", dropLastLine(goldenText), measureText, nullptr},
        {"copydata.csv with a short line", goldenText, replaceLine(measureText, 50, "0.3,0.3"),
         "KROInitialOrgTestData"},
        {"white too dark", goldenText, replaceLine(measureText, 64, "0.3,0.316,0.4"), nullptr},
        {"golden y = 0", replaceLine(goldenText, 10, "0.3,0,1"), measureText, nullptr},
        {"golden white Y = 0", replaceLine(goldenText, 4913, "0.3,0.3,0"), measureText, nullptr},
    };
    const std::string old = "previous table\r\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both inputs go before each case, as a file left by the one before would hide that the
        // current case has none.
        std::remove(Path("goldendata.csv").c_str());
        std::remove(Path("copydata.csv").c_str());
        // An empty string means that the file is not created at all, which is different from
        // creating an empty file.
        if (!c.golden.empty()) {
            KROTestWriteFile(Path("goldendata.csv"), c.golden);
        }
        if (!c.measure.empty()) {
            KROTestWriteFile(Path("copydata.csv"), c.measure);
        }
        KROTestWriteFile(Path("outputlut.csv"), old);
        KROSetTargetWhite(0.25, 0.26);
        testing::internal::CaptureStdout();
        EXPECT_EQ(KRORunCorrection(), 0);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(KRONormaliseReport(out), c.reportOf != nullptr ? KROReport(c.reportOf) : "");
        EXPECT_EQ(KROTestReadFile(Path("outputlut.csv")), old);
        // A successful run would have left 0.299 here, so this shows that the target white is not
        // touched when the run stops early.
        EXPECT_EQ(targetWhite.x, 0.25);
    }
}

TEST_F(KroDataDirTest, EntryReportsAFailedWrite) {
    const std::string dir = "cases/a_near_ideal/";
    KROTestWriteFile(Path("goldendata.csv"), KROTestReadFile(KROTestDataPath(dir + "goldendata.csv")));
    KROTestWriteFile(Path("copydata.csv"), KROTestReadFile(KROTestDataPath(dir + "copydata.csv")));
    // A directory where the table should go cannot be replaced.
    ASSERT_EQ(mkdir(Path("outputlut.csv").c_str(), 0755), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(KRORunCorrection(), 0);
    std::fflush(stdout);
    EXPECT_EQ(KRONormaliseReport(testing::internal::GetCapturedStdout()),
              KROReport("KROWriteOutputLut"));
    // The directory must still be there and be empty, since rmdir fails otherwise, so the failed
    // write neither replaced it nor put anything inside.
    EXPECT_EQ(rmdir(Path("outputlut.csv").c_str()), 0);
}

}  // namespace
