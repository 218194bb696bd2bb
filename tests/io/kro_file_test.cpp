// The atomic writer's handling of output paths: symbolic links followed to
// their target, devices and FIFOs written in place, short temporary names
// in the target's folder, permission bits kept, and nothing left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/kro_correction.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"
#include "kro_temp_dir.h"
#include "test_data.h"

namespace {

// Sorted, since readdir promises no order, so that a test can compare a whole folder with a
// literal list and a stray temporary file shows up as an extra name. A folder that cannot be
// opened gives the same empty list as an empty folder.
std::vector<std::string> KROEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* handle = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(handle)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(handle);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string KROLinkText(const std::string& path) {
    char text[4096];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    // readlink writes no terminating NUL, so the string is built from the returned length; a
    // failure gives an empty string.
    return length < 0 ? std::string() : std::string(text, static_cast<size_t>(length));
}

bool KROIsLink(const std::string& path) {
    struct stat info;
    // lstat looks at the link itself, where stat would follow it and describe the target.
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

mode_t KROModeOf(const std::string& path) {
    struct stat info;
    // The mask drops the file type and keeps the permission, set-id and sticky bits. A missing
    // file gives 0, a mode no test here expects.
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Each test gets its own temporary folder and an identity table; text_ is the text that table must
// have on disk, so a written file can be compared byte for byte.
class KroFileWriterTest : public testing::Test {
protected:
    void SetUp() override {
        lut_ = std::make_unique<KroLutStruct>();
        KROFillIdentityTable(lut_.get());
        text_ = KROTestTableText(lut_->node, kKroNodeCount);
    }
    int32_t Write(const std::string& path, KroFileErrorStruct* error) {
        return KROWriteTableFile(path.c_str(), lut_->node, kKroNodeCount, error);
    }
    KroTempDir dir_{"kro_file_test"};
    std::unique_ptr<KroLutStruct> lut_;
    std::string text_;
};

const char kOld[] = "old contents\r\n";

TEST_F(KroFileWriterTest, ASymbolicLinkIsFollowedAndKept) {
    ASSERT_EQ(mkdir(dir_.File("data").c_str(), 0755), 0);
    KROTestWriteFile(dir_.File("data/table.csv"), kOld);
    // A relative link, read from the link's folder, and an absolute one to it.
    ASSERT_EQ(symlink("data/table.csv", dir_.File("link.csv").c_str()), 0);
    ASSERT_EQ(symlink(dir_.File("link.csv").c_str(), dir_.File("chain.csv").c_str()), 0);
    for (const char* name : {"link.csv", "chain.csv"}) {
        SCOPED_TRACE(name);
        // Reset for each name, so that the second write cannot pass on what the first one left.
        // chain.csv reaches the table through two links, link.csv through one.
        KROTestWriteFile(dir_.File("data/table.csv"), kOld);
        KroFileErrorStruct error;
        ASSERT_EQ(Write(dir_.File(name), &error), 1) << error.kind << " " << error.systemError;
        EXPECT_EQ(KROTestReadFile(dir_.File("data/table.csv")), text_);
        EXPECT_TRUE(KROIsLink(dir_.File("link.csv")));
        EXPECT_TRUE(KROIsLink(dir_.File("chain.csv")));
        EXPECT_EQ(KROLinkText(dir_.File("link.csv")), "data/table.csv");
        EXPECT_EQ(KROLinkText(dir_.File("chain.csv")), dir_.File("link.csv"));
        // Both folders are listed, because a temporary file could be left beside the link as well
        // as beside its target.
        EXPECT_EQ(KROEntries(dir_.path()), (std::vector<std::string>{"chain.csv", "data", "link.csv"}));
        EXPECT_EQ(KROEntries(dir_.File("data")), (std::vector<std::string>{"table.csv"}));
    }
}

TEST_F(KroFileWriterTest, ADanglingLinkCreatesItsTarget) {
    ASSERT_EQ(mkdir(dir_.File("data").c_str(), 0755), 0);
    ASSERT_EQ(symlink("data/new.csv", dir_.File("link.csv").c_str()), 0);
    KroFileErrorStruct error;
    ASSERT_EQ(Write(dir_.File("link.csv"), &error), 1);
    EXPECT_EQ(KROTestReadFile(dir_.File("data/new.csv")), text_);
    EXPECT_EQ(KROLinkText(dir_.File("link.csv")), "data/new.csv");
    // A target whose folder is missing cannot be created.
    ASSERT_EQ(symlink("none/new.csv", dir_.File("nowhere.csv").c_str()), 0);
    // This is an open failure and not a rename failure: the temporary file goes into the target's
    // folder, and that folder does not exist.
    EXPECT_EQ(Write(dir_.File("nowhere.csv"), &error), 0);
    EXPECT_EQ(error.kind, kKroFileOpenFailed);
    EXPECT_EQ(error.systemError, ENOENT);
}

// The two links name each other, so following them never ends. The writer must give up with ELOOP
// and add nothing to the folder.
TEST_F(KroFileWriterTest, ACycleOfLinksIsRefused) {
    ASSERT_EQ(symlink("b.csv", dir_.File("a.csv").c_str()), 0);
    ASSERT_EQ(symlink("a.csv", dir_.File("b.csv").c_str()), 0);
    KroFileErrorStruct error;
    EXPECT_EQ(Write(dir_.File("a.csv"), &error), 0);
    EXPECT_EQ(error.kind, kKroFileOpenFailed);
    EXPECT_EQ(error.systemError, ELOOP);
    EXPECT_EQ(KROEntries(dir_.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
}

// The long name rules out a temporary name made by extending the target's: ".tmp" added to 254
// characters gives 258, past the limit of 255. The first write creates the file and the second
// replaces an old one.
TEST_F(KroFileWriterTest, AnyLegalNameWorks) {
    const std::string name = std::string(250, 'n') + ".csv";  // 254 of the 255 allowed
    KroFileErrorStruct error;
    ASSERT_EQ(Write(dir_.File(name), &error), 1) << error.kind;
    EXPECT_EQ(KROTestReadFile(dir_.File(name)), text_);
    KROTestWriteFile(dir_.File(name), kOld);
    ASSERT_EQ(Write(dir_.File(name), &error), 1) << error.kind;
    EXPECT_EQ(KROTestReadFile(dir_.File(name)), text_);
    EXPECT_EQ(KROEntries(dir_.path()), (std::vector<std::string>{name}));
}

TEST_F(KroFileWriterTest, AReplacedFileKeepsItsPermissionBits) {
    const std::string path = dir_.File("t.csv");
    // A read-only file (0444) can be replaced because a rename needs write permission on the
    // folder, not on the file. It comes last, since a plain write to it in a further round would
    // fail for anyone but root.
    for (mode_t mode : {0640, 0600, 0755, 0444}) {
        SCOPED_TRACE(mode);
        KROTestWriteFile(path, kOld);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        KroFileErrorStruct error;
        ASSERT_EQ(Write(path, &error), 1);
        EXPECT_EQ(KROModeOf(path), mode);
        EXPECT_EQ(KROTestReadFile(path), text_);
    }
    // A new file: 0666 less the umask.
    const mode_t previous = umask(027);
    KroFileErrorStruct error;
    EXPECT_EQ(Write(dir_.File("new.csv"), &error), 1);
    // The umask belongs to the whole process, so it is put back before the mode is checked; 0666
    // without the bits of 027 leaves 0640.
    umask(previous);
    EXPECT_EQ(KROModeOf(dir_.File("new.csv")), 0640u);
}

TEST_F(KroFileWriterTest, TheTemporaryFileIsShortAndBesideTheTarget) {
    ASSERT_EQ(mkdir(dir_.File("data").c_str(), 0755), 0);
    ASSERT_EQ(symlink("data/t.csv", dir_.File("link.csv").c_str()), 0);
    KroAtomicFileStruct atomic;
    KroFileErrorStruct error;
    ASSERT_EQ(KROAtomicOpen(dir_.File("link.csv").c_str(), &atomic, &error), 1);
    EXPECT_EQ(atomic.inPlace, 0);
    EXPECT_EQ(std::string(atomic.path), dir_.path() + "/data/t.csv");
    const std::string temp = atomic.temp;
    EXPECT_EQ(temp.rfind(dir_.path() + "/data/.kro-", 0), 0u) << temp;
    // Only the length is compared here, as the last six characters vary: ".kro-" and six more make
    // 11, however long the target's name is.
    EXPECT_EQ(temp.size(), (dir_.path() + "/data/.kro-XXXXXX").size()) << temp;
    const std::vector<std::string> during = KROEntries(dir_.File("data"));
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".kro-", 0), 0u);
    // Given up: nothing stays behind, no target appears.
    KROAtomicAbandon(&atomic);
    EXPECT_EQ(KROEntries(dir_.File("data")), std::vector<std::string>{});
}

// Reached directly or through a link, a directory gives a rename failure with EISDIR, and no
// temporary file is left beside it or inside it.
TEST_F(KroFileWriterTest, ADirectoryIsNeverReplaced) {
    ASSERT_EQ(mkdir(dir_.File("busy").c_str(), 0755), 0);
    ASSERT_EQ(symlink("busy", dir_.File("link").c_str()), 0);
    for (const char* name : {"busy", "link"}) {
        SCOPED_TRACE(name);
        KroFileErrorStruct error;
        EXPECT_EQ(Write(dir_.File(name), &error), 0);
        EXPECT_EQ(error.kind, kKroFileRenameFailed);
        EXPECT_EQ(error.systemError, EISDIR);
    }
    EXPECT_EQ(KROEntries(dir_.path()), (std::vector<std::string>{"busy", "link"}));
    EXPECT_EQ(KROEntries(dir_.File("busy")), std::vector<std::string>{});
}

TEST_F(KroFileWriterTest, AFifoIsWrittenInPlace) {
    const std::string fifo = dir_.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", dir_.File("link").c_str()), 0);
    for (const char* name : {"pipe", "link"}) {
        SCOPED_TRACE(name);
        std::string received;
        // Opening a FIFO for writing blocks until a reader has it open, so the reader needs a
        // thread of its own. It reads until the writer closes its end, when read returns 0.
        std::thread reader([&]() {
            const int fd = open(fifo.c_str(), O_RDONLY);
            char buffer[65536];
            ssize_t got = 0;
            while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0) {
                received.append(buffer, static_cast<size_t>(got));
            }
            if (fd >= 0) {
                close(fd);
            }
        });
        KroFileErrorStruct error;
        const int32_t written = Write(dir_.File(name), &error);
        // The thread appends to received, so it must be joined before that string is looked at.
        reader.join();
        EXPECT_EQ(written, 1) << error.kind << " " << error.systemError;
        EXPECT_TRUE(received == text_);
        struct stat info;
        ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(KROEntries(dir_.path()), (std::vector<std::string>{"link", "pipe"}));
    }
}

TEST_F(KroFileWriterTest, TheNullDeviceIsWrittenInPlace) {
    // Only root could replace /dev/null; anyone else may write it.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: only root could replace /dev/null";
    }
    KroFileErrorStruct error;
    EXPECT_EQ(Write("/dev/null", &error), 1) << error.kind << " " << error.systemError;
    struct stat info;
    ASSERT_EQ(lstat("/dev/null", &info), 0);
    // Still a character device: a rename over the path would have left a regular file here.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// /dev/full fails each write with ENOSPC, so this shows that an error on a target written in place
// reaches the caller as a write failure, and that the device is still there afterwards.
TEST_F(KroFileWriterTest, AFailedWriteToADeviceIsReported) {
    struct stat info;
    if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) {
        GTEST_SKIP() << "no /dev/full";
    }
    KroFileErrorStruct error;
    EXPECT_EQ(Write("/dev/full", &error), 0);
    EXPECT_EQ(error.kind, kKroFileWriteFailed);
    EXPECT_EQ(error.systemError, ENOSPC);
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
