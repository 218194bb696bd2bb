// Hostile and broken input files as a user of another machine could hand
// them over: each gets a clear refusal naming the file (and the line where
// there is one), never a crash, a hang, a file read that was not named or
// a file written that was not meant.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include "colour/kro_lcms.h"
#include "engine/kro_layout.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

// The tool is built with AddressSanitizer when the tests are.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

class KroHostileFiles : public KroToolTest {
protected:
    KroHostileFiles() : KroToolTest("kro_hostile_files") {}

    void SetUp() override {
        std::vector<KroCodeStruct> identity;
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            identity.push_back(KRONodeCodes(i));
        }
        KROTestWriteFile(File("identity.csv"), KROTestTableText(identity.data(), kKroNodeCount));
    }
};

// `pattern` with every "{F}" replaced by `file` and "{E}" by `examples`.
std::string Filled(std::string pattern, const std::string& file, const std::string& examples) {
    for (const auto& key : {std::make_pair(std::string("{F}"), file),
                            std::make_pair(std::string("{E}"), examples)}) {
        for (size_t at = pattern.find(key.first); at != std::string::npos;
             at = pattern.find(key.first, at + key.second.size())) {
            pattern.replace(at, key.first.size(), key.second);
        }
    }
    return pattern;
}

// A CGATS header and data section of one set around `middle` (keywords).
std::string Ti3(const std::string& middle) {
    return "CTI3\n" + middle +
           "NUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y "
           "XYZ_Z\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 100 100 100 95 100 "
           "108\nEND_DATA\n";
}

// `count` lines made by `line` of their number.
template <typename Line>
std::string Lines(int32_t count, Line line) {
    std::string text;
    for (int32_t n = 0; n < count; ++n) {
        text += line(n);
    }
    return text;
}

std::string Keyword(int32_t n) {
    return "KEYWORD \"K" + std::to_string(n) + "\"\nK" + std::to_string(n) + " \"v\"\n";
}

std::string DataLine(int32_t n) {
    return std::to_string(n + 1) + " 0 0 0 1 1 1\n";
}

std::string CsvRow(int32_t) {
    return "0,0,0,0.3,0.3,1\n";
}

// The commands that read an instrument file, with {F} for it.
const char* const kReaders[] = {
    "generate --golden {E}/goldendata.csv --measure {F} --out out.csv",
    "verify --golden {E}/goldendata.csv --measured {F} --out out.html",
    "report --golden {E}/goldendata.csv --measure {F} --lut identity.csv --out "
    "out.html",
    "refine --golden {E}/goldendata.csv --measure {E}/copydata.csv --lut identity.csv "
    "--measured {F} --out out.csv",
};

// Broken instrument files: every reading command refuses each with the
// file's name and the reason, exit status 1, and writes nothing.
TEST_F(KroHostileFiles, BrokenInstrumentFilesAreRefusedByEveryReader) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;  // in the message after the file's name
    };
    const std::vector<Case> cases = {
        {"fields_without_format.ti3",
         "CTI3\nNUMBER_OF_FIELDS 7\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 0 0 0 1 1 1\nEND_DATA\n",
         "a CGATS file without fields (no BEGIN_DATA_FORMAT)"},
        {"fields_unnamed.ti3",
         "CTI3\nNUMBER_OF_FIELDS 9\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y "
         "XYZ_Z\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 100 100 100 95 100 "
         "108\nEND_DATA\n",
         "line 6: Count mismatch"},
        {"sets_mismatch.ti3",
         "CTI3\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y "
         "XYZ_Z\nEND_DATA_FORMAT\nNUMBER_OF_SETS 6\nBEGIN_DATA\n1 100 100 100 95 100 "
         "108\nEND_DATA\n",
         "NUMBER_OF_SETS is 6, the data section holds 1 data set(s)\n"},
        // The reader would open any file an include names: refused on its line.
        {"include_dot.ti3", Ti3("DESCRIPTOR \"x\"\n.INCLUDE \"/etc/passwd\"\n"),
         "line 3: an include directive"},
        // Bounded work: keywords, fields and data sets counted before the
        // reader sees the file, CSV rows before any is split.
        {"keywords.ti3", Ti3(Lines(20000, Keyword)),
         "line 2049: more than 2048 keywords, the most a CGATS file may hold"},
        {"sets_count.ti3", Ti3("NUMBER_OF_SETS 1e9\n"),
         "line 2: NUMBER_OF_SETS '1e9' is more than 100000"},
        {"fields_count.ti3", Ti3("NUMBER_OF_FIELDS \"30000\"\n"),
         "line 2: NUMBER_OF_FIELDS '\"30000\"' is more than 100"},
        {"fields.ti3",
         "CTI3\nBEGIN_DATA_FORMAT\n" + Lines(101, [](int32_t n) {
             return "F" + std::to_string(n) + "\n";
         }) + "END_DATA_FORMAT\n",
         "line 103: more than 100 fields, the most a measured chart may hold"},
        {"sets.ti3",
         "CTI3\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y "
         "XYZ_Z\nEND_DATA_FORMAT\nBEGIN_DATA\n" + Lines(100001, DataLine) + "END_DATA\n",
         "line 100007: more than 100000 data sets, the most a measured chart may hold"},
        {"rows.csv", "r,g,b,x,y,Y\n" + Lines(100001, CsvRow),
         "line 100002: more than 100000 rows, the most a measured chart may hold"},
        // Duplicate names and luminances no step can carry.
        {"duplicate_fields.ti3",
         "CTI3\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y "
         "xyz_x\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 100 100 100 95 100 "
         "108\nEND_DATA\n",
         "field 7 (xyz_x) named twice (also field 5)"},
        {"luminance.ti3", Ti3("LUMINANCE_XYZ_CDM2 \"1 1e308 1\"\n"),
         "LUMINANCE_XYZ_CDM2 '1 1e308 1' is no display's white: X and Z are 0 to 1000000 "
         "cd/m2, Y (its luminance) above 0.5 up to 1000000"},
        {"dim_luminance.ti3", Ti3("LUMINANCE_XYZ_CDM2 \"1 1e-300 1\"\n"),
         "LUMINANCE_XYZ_CDM2 '1 1e-300 1' is no display's white: X and Z are 0 to 1000000 "
         "cd/m2, Y (its luminance) above 0.5 up to 1000000"},
        {"overflow.ti3",
         "CTI3\nLUMINANCE_XYZ_CDM2 \"95 100000 108\"\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
         "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\nNUMBER_OF_SETS "
         "1\nBEGIN_DATA\n1 100 100 100 95.0e300 100.0e300 108.0e300\nEND_DATA\n",
         "line 9: Y not a number or beyond 10000000 cd/m2"},
        {"include_dollar.ti3", Ti3("$include \"/dev/stdin\"\n"), "line 2: an include directive"},
        {"include_quoted.ti3", Ti3("KEYWORD \"A\"\nA \".Include\"\n"),
         "line 3: an include directive"},
    };
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS: no CGATS files, no colour differences";
    }
    for (const Case& c : cases) {
        KROTestWriteFile(File(c.name), c.text);
        for (const char* reader : kReaders) {
            const std::string command = Filled(reader, File(c.name), examples_);
            const KroRun run = RunInFolder(command);
            EXPECT_EQ(run.status, 1) << c.name << ": " << command << "\n" << run.err;
            EXPECT_NE(run.err.find(File(c.name) + ": "), std::string::npos) << c.name << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << run.err;
            EXPECT_FALSE(Exists(File("out.csv")) || Exists(File("out.html")))
                << c.name << ": " << command;
        }
    }
}

// A byte-order mark and any line end read as the CSV readers read them:
// the same chart in every form gives the same verdict, line numbers those
// of the file's own lines.
TEST_F(KroHostileFiles, CgatsTakesAByteOrderMarkAndAnyLineEnd) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS: no CGATS files";
    }
    const std::string lf = Ti3("");
    auto ends = [&lf](const std::string& end) {
        std::string text;
        for (char c : lf) {
            text += c == '\n' ? end : std::string(1, c);
        }
        return text;
    };
    const std::string verify = "verify --golden " + examples_ + "/goldendata.csv --measured ";
    KROTestWriteFile(File("lf.ti3"), lf);
    const KroRun want = RunInFolder(verify + File("lf.ti3") + " --out out.html");
    EXPECT_EQ(want.status, 3) << want.err;  // a white far from the golden white
    for (const auto& form : {std::make_pair("bom.ti3", "\xEF\xBB\xBF" + lf),
                             std::make_pair("crlf.ti3", ends("\r\n")),
                             std::make_pair("cr.ti3", "\xEF\xBB\xBF" + ends("\r"))}) {
        KROTestWriteFile(File(form.first), form.second);
        const KroRun run = RunInFolder(verify + File(form.first) + " --out out.html");
        EXPECT_EQ(run.status, want.status) << form.first << ": " << run.err;
        EXPECT_EQ(run.out, want.out) << form.first;
    }
    // A fault is named on its own line in a file of CR line ends.
    KROTestWriteFile(File("cr_bad.ti3"),
                     "CTI3\r.INCLUDE \"x\"\r" + ends("\r").substr(5));
    const KroRun run = RunInFolder(verify + File("cr_bad.ti3") + " --out out.html");
    EXPECT_EQ(run.err, "kro verify: " + File("cr_bad.ti3") +
                           ": line 2: an include directive (.INCLUDE or $INCLUDE): a CGATS file is "
                           "read alone, no other file is opened\n");
}

// File names are echoed escaped, as field text is: a name cannot forge a
// second line of output.
TEST_F(KroHostileFiles, FileNamesAreEchoedEscaped) {
    const std::string name = "a\ntable written to b\x1B[31m.csv";
    const KroRun written = RunInFolder("golden --out '" + File(name) + "'");
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "golden set written to " + File("a\\ntable written to b\\x1B[31m.csv") +
                               ": white (0.2990, 0.3150), Y 1.0000\n");
    const KroRun missing = RunInFolder("generate --golden '" + File(name + "x") + "' --measure " +
                                       examples_ + "/copydata.csv --out out.csv");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kro generate: " + File("a\\ntable written to b\\x1B[31m.csvx") +
                               ": cannot open: No such file or directory\n");
}

// A chart of a million rows is refused without holding them: the tool's
// peak memory stays near the file's own size.
TEST_F(KroHostileFiles, AHugeChartIsRefusedInLittleMemory) {
    KROTestWriteFile(File("huge.csv"), "r,g,b,x,y,Y\n" + Lines(1000000, CsvRow));
    const KroRun run = RunInFolder("generate --golden " + examples_ + "/goldendata.csv --measure " +
                                   File("huge.csv") + " --out out.csv");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kro generate: " + File("huge.csv") +
                           ": line 100002: more than 100000 rows, the most a measured chart may "
                           "hold\n");
    if (kUnderAddressSanitizer) {
        return;  // its shadow memory and quarantine are no measure of the reader's
    }
    rusage usage;
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // The file is 16 MB; read whole as rows it took 168 MB.
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "KiB";
}

#if defined(KRO_HAVE_LCMS2)
// A display profile of sRGB primaries and white with the curve `gamma`,
// changed by `change`, saved as `path`.
template <typename Change>
void SaveProfile(const std::string& path, double gamma, Change change) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    ASSERT_NE(curve, nullptr);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    ASSERT_NE(profile, nullptr);
    change(profile);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
}

// Profiles whose golden set is no display's are refused; profiles of
// other devices than displays are named in a warning.
TEST_F(KroHostileFiles, GoldenSetsOfProfilesArePlausibleOrRefused) {
    const auto keep = [](cmsHPROFILE) {};
    const auto darkWhitePoint = [](cmsHPROFILE profile) {
        const cmsCIEXYZ tag = {0.9505, 1e-5, 1.089};
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, &tag);
    };
    const auto inputClass = [](cmsHPROFILE profile) { cmsSetDeviceClass(profile, cmsSigInputClass); };
    const auto outputClass = [](cmsHPROFILE profile) {
        cmsSetDeviceClass(profile, cmsSigOutputClass);
    };
    struct Case {
        const char* name;
        double gamma;
        std::function<void(cmsHPROFILE)> change;
        int status;
        const char* message;  // in standard error
    };
    const Case cases[] = {
        {"negative_gamma.icc", -2.2, keep, 1, "not a display profile: node "},
        {"nan_gamma.icc", std::nan(""), keep, 1, "not a display profile"},
        {"dark_white_point.icc", 2.2, darkWhitePoint, 1, "not a display profile"},
        {"input.icc", 2.2, inputClass, 0,
         "warning: {F}: an input-class profile (a scanner's or a camera's), not a display's"},
        {"output.icc", 2.2, outputClass, 0,
         "warning: {F}: an output-class profile (a printer's), not a display's"},
    };
    for (const Case& c : cases) {
        SaveProfile(File(c.name), c.gamma, c.change);
        const KroRun run =
            RunInFolder("golden --icc " + File(c.name) + " --out " + File("out.csv"));
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(Filled(c.message, File(c.name), examples_)), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_EQ(Exists(File("out.csv")), c.status == 0) << c.name;
        std::remove(File("out.csv").c_str());
    }
}
#endif

// A golden set with a node brighter than its white is no display's: the
// commands that take one refuse it on the node's line.
TEST_F(KroHostileFiles, AGoldenSetBrighterThanItsWhiteIsRefused) {
    std::string golden = KROTestReadFile(examples_ + "/goldendata.csv");
    size_t start = 0;
    for (int32_t line = 1; line < 18; ++line) {
        start = golden.find('\n', start) + 1;
    }
    golden.replace(start, golden.find('\n', start) - start, "0.3,0.3,9.3e21");
    KROTestWriteFile(File("bright.csv"), golden);
    const KroRun run = RunInFolder("generate --golden " + File("bright.csv") + " --measure " +
                                   examples_ + "/copydata.csv --out out.csv");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kro generate: " + File("bright.csv") +
                           ": line 18: field 3: Y 9.3e+21 is above the white's Y 1 (line 4913) by "
                           "more than 1 %: not a display's golden set\n");
    EXPECT_FALSE(Exists(File("out.csv")));
}

// Inputs that are no regular file are refused before they are read: a FIFO
// without a writer would hold the tool forever, a device feed it without
// end. Standard input named as a file stays readable.
TEST_F(KroHostileFiles, InputsThatAreNoRegularFileAreRefusedUnread) {
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
    struct Case {
        const char* command;  // {F} the input
        const char* input;    // in the temporary folder, or an absolute path
        const char* type;
    };
    const Case cases[] = {
        {"generate --golden {F} --measure {E}/copydata.csv --out out.csv", "fifo", "a FIFO"},
        {"generate --golden {E}/goldendata.csv --measure {F} --out out.csv", "fifo", "a FIFO"},
        {"verify --golden {E}/goldendata.csv --measured {F} --out out.html", "fifo", "a FIFO"},
        {"golden --icc {F} --out out.csv", "fifo", "a FIFO"},
        {"golden --icc {F} --out out.csv", "/dev/zero", "a character device"},
        {"apply --lut {F} --in identity.csv --out out.csv", "/dev/zero", "a character device"},
        {"generate --golden {E}/goldendata.csv --measure {F} --out out.csv", ".", "a directory"},
    };
    for (const Case& c : cases) {
        if (!KROColourAvailable() && (std::string(c.command).rfind("verify", 0) == 0 ||
                                      std::string(c.command).rfind("golden", 0) == 0)) {
            continue;  // neither reports nor profiles without LittleCMS
        }
        const std::string input = c.input[0] == '/' ? c.input : File(c.input);
        const std::string command = Filled(c.command, input, examples_);
        const KroRun run = RunInFolder(command);
        EXPECT_EQ(run.status, 1) << command << "\n" << run.err;
        EXPECT_NE(run.err.find(input + ": not a regular file (" + c.type + "): give a file"),
                  std::string::npos)
            << command << "\n" << run.err;
        EXPECT_FALSE(Exists(File("out.csv")) || Exists(File("out.html"))) << command;
    }
    // Standard input named as a file is read as before.
    const KroRun run = RunInFolder("generate --golden /dev/stdin --measure " + examples_ +
                                   "/copydata.csv --out out.csv < " + examples_ +
                                   "/goldendata.csv");
    EXPECT_EQ(run.status, 0) << run.err;
}

// A second account of the machine, for links made as another user would
// make them; -1 when the test cannot act for one (not root, no account).
uid_t SecondUser(gid_t* group) {
    const passwd* user = getpwnam("nobody");
    if (geteuid() != 0 || user == nullptr || user->pw_uid == 0) {
        return static_cast<uid_t>(-1);
    }
    *group = user->pw_gid;
    return user->pw_uid;
}

// Outputs go where the kernel's own link rules let them, never onto a disk
// device, and the names of standard output are standard output.
TEST_F(KroHostileFiles, OutputsFollowLinksAsTheKernelWould) {
    KROTestWriteFile(File("roots.csv"), "root's file\n");
    // Names of standard output, whatever it is: here a pipe.
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        const KroRun run = RunInFolder(std::string("golden --out ") + name + " 2>/dev/null | cat");
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out.size(), 299203u) << name << ": " << run.err;
    }
    gid_t group = 0;
    const uid_t other = SecondUser(&group);
    if (other == static_cast<uid_t>(-1)) {
        GTEST_SKIP() << "needs root and a second account (nobody) for another user's links";
    }
    // Another user's link in a sticky world-writable folder to root's file:
    // refused as fs.protected_symlinks refuses it, the file untouched.
    ASSERT_EQ(mkdir(File("sticky").c_str(), 01777), 0);
    ASSERT_EQ(chmod(File("sticky").c_str(), 01777), 0);
    ASSERT_EQ(symlink(File("roots.csv").c_str(), File("sticky/out.csv").c_str()), 0);
    ASSERT_EQ(lchown(File("sticky/out.csv").c_str(), other, group), 0);
    // A block device (one no driver serves), and another user's links to
    // a device and to a FIFO in a folder that is not sticky.
    ASSERT_EQ(mknod(File("disk").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
    for (const char* target : {"/dev/null", "fifo"}) {
        const std::string link = File(std::string("to_") + (target[0] == '/' ? "null" : target));
        ASSERT_EQ(symlink(target, link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), other, group), 0);
    }
    const struct {
        const char* out;
        const char* message;  // after "kro golden: <out>: "
    } cases[] = {
        {"sticky/out.csv", "cannot open: Permission denied"},
        {"disk", "not written: a block device"},
        {"to_null", "not written: a device or FIFO through another user's link"},
        {"to_fifo", "not written: a device or FIFO through another user's link"},
    };
    for (const auto& c : cases) {
        const KroRun run = RunInFolder("golden --out " + File(c.out));
        EXPECT_EQ(run.status, 1) << c.out;
        EXPECT_EQ(run.err, "kro golden: " + File(c.out) + ": " + c.message + "\n") << c.out;
    }
    EXPECT_EQ(KROTestReadFile(File("roots.csv")), "root's file\n");
}

// A batch whose output folder holds a link to another input of the batch
// is refused before any table is written.
TEST_F(KroHostileFiles, ABatchNeverWritesOverItsInputs) {
    ASSERT_EQ(mkdir(File("in").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(File("out").c_str(), 0755), 0);
    const std::string measure = KROTestReadFile(examples_ + "/copydata.csv");
    KROTestWriteFile(File("in/a.csv"), measure);
    KROTestWriteFile(File("in/b.csv"), measure);
    ASSERT_EQ(symlink("../in/b.csv", File("out/a.csv").c_str()), 0);
    const KroRun run = RunInFolder("generate --batch " + File("in") + " --golden " + examples_ +
                                   "/goldendata.csv --out-dir " + File("out"));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "kro generate: --out-dir " + File("out/a.csv") +
                           " is the same file as --batch " + File("in/b.csv") +
                           "; nothing written\n");
    EXPECT_EQ(KROTestReadFile(File("in/b.csv")), measure);
    EXPECT_FALSE(Exists(File("out/b.csv")));
}

// The names in `dir` that start with ".kro-": the writer's temporary files.
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* handle = opendir(dir.c_str());
    while (const dirent* entry = handle != nullptr ? readdir(handle) : nullptr) {
        if (std::string(entry->d_name).rfind(".kro-", 0) == 0) {
            names.push_back(entry->d_name);
        }
    }
    if (handle != nullptr) {
        closedir(handle);
    }
    return names;
}

// A signal that ends the tool while it writes removes the temporary file,
// and the tool ends as the signal ends a process.
TEST_F(KroHostileFiles, EndingSignalsRemoveTheTemporaryFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string fifo = File("in.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // kro apply reads its input as it comes: one line, then nothing
        // until the signal.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGHUP, SIG_DFL);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // Through the shell: the tool's command may name an emulator too.
            const std::string command =
                "exec " + KROTestKroCommand("apply --lut '" + File("identity.csv") + "' --in '" +
                                            fifo + "' --out '" + File("out.csv") + "'");
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Both ends, so that this open never waits for the tool.
        const int writer = open(fifo.c_str(), O_RDWR);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, "0,0,0\n", 6), 6);
        // Wait (boundedly) for the temporary file to appear.
        for (int32_t k = 0; k < 2000 && Temporaries(dir_).empty(); ++k) {
            usleep(5000);
        }
        EXPECT_EQ(Temporaries(dir_).size(), 1u);
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
        EXPECT_FALSE(Exists(File("out.csv")));
        std::remove(fifo.c_str());
    }
}

}  // namespace

#endif  // KRO_TOOL_COMMAND
