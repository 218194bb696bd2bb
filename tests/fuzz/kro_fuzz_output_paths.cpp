// The writers on every kind of output path, in a private folder made for
// each input: a new file, a regular file, a symbolic link (to a file, to
// nothing yet, in a chain, in a cycle, into a missing folder), a directory,
// a FIFO, a 254-character name, a path through a file; and the tool's
// same-file check on a link to an input.
//
// Byte 0 picks the path, byte 1 the writer and how it ends (commit, a
// failed line, abandon), byte 2 the old file's permission bits; the rest is
// the new contents. Afterwards the target holds either exactly the new
// contents or exactly what it held before, links and the FIFO are what
// they were, a replaced file keeps its mode, and no temporary file remains.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/kro_output.h"
#include "commands/kro_cmd_run.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"
#include "kro_fuzz_support.h"

namespace {

enum KroFuzzPath {
    kNewFile,
    kRegularFile,
    kLinkToFile,
    kDanglingLink,
    kDirectory,
    kLinkChain,
    kLinkCycle,
    kLinkIntoMissingFolder,
    kLongName,
    kThroughAFile,
    kFifo,
    kLinkToAnInput,
    kPathCount
};

enum KroFuzzWriter {
    kTableFile,       // KROWriteTableFile
    kXyyFile,         // KROWriteXyyFile
    kAtomicCommit,    // KROAtomicOpen, the bytes, KROAtomicCommit
    kAtomicFailed,    // ... KROAtomicCommit with a failed line
    kAtomicAbandon,   // ... KROAtomicAbandon
    kToolTable,       // the tool's KROCliWriteTable
    kToolText,        // the tool's KROCliWriteText
    kWriterCount
};

// The FIFO's contents stay below its buffer, so the writer never waits.
constexpr size_t kMaxBytes = 24576;

const char kOld[] = "old contents\r\n";

int KROFuzzRemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

std::string KROFuzzReadIfAny(const std::string& path, bool* exists) {
    std::string text;
    *exists = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return text;
    }
    *exists = true;
    char buffer[8192];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

std::string KROFuzzLinkText(const std::string& path) {
    char text[4096];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    return length < 0 ? std::string() : std::string(text, static_cast<size_t>(length));
}

// No temporary file of the writer in `dir`.
void KROFuzzCheckNoTemporary(const std::string& dir) {
    if (DIR* handle = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(handle)) {
            KRO_FUZZ_CHECK(std::strncmp(entry->d_name, ".kro-", 5) != 0);
        }
        closedir(handle);
    }
}

void KROFuzzWriteOld(const std::string& path, mode_t mode) {
    KROFuzzWriteFile(path, reinterpret_cast<const uint8_t*>(kOld), sizeof kOld - 1);
    KRO_FUZZ_CHECK(chmod(path.c_str(), mode) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const int scenario = data[0] % kPathCount;
    const int writer = data[1] % kWriterCount;
    // The owner may always read and write: the check reads the file back.
    const mode_t mode = 0600 | (data[2] & 0077) | ((data[2] & 0x80) != 0 ? 0100 : 0);
    const uint8_t* bytes = data + 3;
    const size_t count = std::min(size - 3, kMaxBytes / 64);

    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kro_fuzz_out.XXXXXX";
    KRO_FUZZ_CHECK(mkdtemp(&pattern[0]) != nullptr);
    const std::string dir = pattern;
    const std::string sub = dir + "/sub";
    KRO_FUZZ_CHECK(mkdir(sub.c_str(), 0755) == 0);

    // The path written, the file that ends up written, and what it held.
    std::string path = dir + "/out.csv";
    std::string target = path;
    bool existed = false;
    bool mayWrite = true;  // the path allows a write
    std::string link;      // a link at `path` and its text, to be kept
    switch (scenario) {
        case kNewFile:
            break;
        case kRegularFile:
            KROFuzzWriteOld(path, mode);
            existed = true;
            break;
        case kLinkToFile:
            target = sub + "/t.csv";
            KROFuzzWriteOld(target, mode);
            existed = true;
            link = "sub/t.csv";
            break;
        case kDanglingLink:
            target = sub + "/t.csv";
            link = "sub/t.csv";
            break;
        case kDirectory:
            KRO_FUZZ_CHECK(mkdir(path.c_str(), 0755) == 0);
            mayWrite = false;
            break;
        case kLinkChain:
            target = sub + "/t.csv";
            KROFuzzWriteOld(target, mode);
            existed = true;
            KRO_FUZZ_CHECK(symlink(target.c_str(), (dir + "/middle").c_str()) == 0);
            link = "middle";
            break;
        case kLinkCycle:
            link = "out.csv";
            mayWrite = false;
            break;
        case kLinkIntoMissingFolder:
            link = "none/t.csv";
            mayWrite = false;
            break;
        case kLongName:
            path = dir + "/" + std::string(250, 'n') + ".csv";
            target = path;
            KROFuzzWriteOld(path, mode);
            existed = true;
            break;
        case kThroughAFile:
            KROFuzzWriteOld(dir + "/file", mode);
            path = dir + "/file/out.csv";
            target = dir + "/file";
            existed = true;
            mayWrite = false;
            break;
        case kFifo:
            KRO_FUZZ_CHECK(mkfifo(path.c_str(), 0600) == 0);
            existed = true;
            break;
        case kLinkToAnInput:
            target = sub + "/in.csv";
            KROFuzzWriteOld(target, mode);
            existed = true;
            link = "sub/in.csv";
            break;
        default:
            break;
    }
    if (!link.empty()) {
        KRO_FUZZ_CHECK(symlink(link.c_str(), path.c_str()) == 0);
    }
    // The FIFO's reading end, held open so that the writer neither waits nor
    // meets a closed pipe.
    int fifoReader = -1;
    if (scenario == kFifo) {
        fifoReader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        KRO_FUZZ_CHECK(fifoReader >= 0);
    }
    bool oldExists = false;
    const std::string old = scenario == kFifo ? std::string()
                                              : KROFuzzReadIfAny(target, &oldExists);

    // The tool refuses to write over one of the inputs.
    std::string message;
    const bool distinct =
        KROCheckCommandFiles({{"in", sub + "/in.csv"}}, {{"out", path}}, &message);
    KRO_FUZZ_CHECK(distinct == (scenario != kLinkToAnInput));
    if (!distinct) {
        KRO_FUZZ_CHECK(message.find("is the same file as --in") != std::string::npos);
    }

    // The new contents, and what the file must then hold.
    std::vector<KroCodeStruct> codes;
    std::vector<KroTripleStruct> triples;
    std::string expected;
    char line[128];
    for (size_t i = 0; i + 2 < count; i += 3) {
        const KroCodeStruct c = {static_cast<int8_t>(bytes[i]) * 37,
                                 static_cast<int32_t>(bytes[i + 1]) * 16,
                                 static_cast<int32_t>(bytes[i + 2]) - 128};
        codes.push_back(c);
        const KroTripleStruct t = {c.c0 / 7.0, c.c1 / 3.0, c.c2 * 1e-3};
        triples.push_back(t);
    }
    bool committed = true;  // the writer means the new contents to stand
    int32_t result = 0;
    KroFileErrorStruct error;
    switch (writer) {
        case kTableFile:
        case kToolTable:
            for (const KroCodeStruct& c : codes) {
                std::snprintf(line, sizeof line, "%4d,%4d,%4d\r\n", c.c0, c.c1, c.c2);
                expected += line;
            }
            result = writer == kTableFile
                         ? KROWriteTableFile(path.c_str(), codes.data(),
                                             static_cast<int32_t>(codes.size()), &error)
                         : KROCliWriteTable(path, codes.data(), static_cast<int32_t>(codes.size()),
                                            &message);
            break;
        case kXyyFile:
            for (const KroTripleStruct& t : triples) {
                std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\r\n", t.c0, t.c1, t.c2);
                expected += line;
            }
            result = KROWriteXyyFile(path.c_str(), triples.data(),
                                     static_cast<int32_t>(triples.size()), &error);
            break;
        case kToolText:
            expected.assign(reinterpret_cast<const char*>(bytes), count);
            result = KROCliWriteText(path, expected, &message);
            break;
        default: {
            expected.assign(reinterpret_cast<const char*>(bytes), count);
            KroAtomicFileStruct atomic;
            result = KROAtomicOpen(path.c_str(), &atomic, &error);
            KRO_FUZZ_CHECK(result == 0 || result == 1);
            if (result == 1) {
                KRO_FUZZ_CHECK(atomic.inPlace == (scenario == kFifo ? 1 : 0));
                KRO_FUZZ_CHECK(std::string(atomic.path) == target);
                KRO_FUZZ_CHECK(expected.empty() ||
                               std::fwrite(expected.data(), 1, expected.size(), atomic.file) ==
                                   expected.size());
                if (writer == kAtomicCommit) {
                    result = KROAtomicCommit(&atomic, 0, 0, &error);
                } else if (writer == kAtomicFailed) {
                    KRO_FUZZ_CHECK(KROAtomicCommit(&atomic, 1, EIO, &error) == 0);
                    KRO_FUZZ_CHECK(error.kind == kKroFileWriteFailed && error.line == 1);
                    committed = false;
                } else {
                    KROAtomicAbandon(&atomic);
                    committed = false;
                }
            } else {
                committed = false;
            }
            break;
        }
    }
    KRO_FUZZ_CHECK(result == 0 || result == 1);
    if (committed) {
        KRO_FUZZ_CHECK((result == 1) == mayWrite);
    }
    if (result == 0 && (writer == kTableFile || writer == kXyyFile)) {
        KRO_FUZZ_CHECK(error.kind >= kKroFileOpenFailed);
    }
    if (result == 0 && (writer == kToolTable || writer == kToolText)) {
        KRO_FUZZ_CHECK(message.compare(0, path.size(), path) == 0);
    }
    if (scenario == kLinkCycle && committed) {
        KRO_FUZZ_CHECK(writer == kToolTable || writer == kToolText || error.systemError == ELOOP);
    }

    // What the target holds now: the new contents after a commit, else the old.
    const bool written = committed && result == 1;
    if (scenario == kFifo) {
        std::string received;
        char buffer[8192];
        ssize_t got = 0;
        while ((got = read(fifoReader, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<size_t>(got));
        }
        close(fifoReader);
        // In place, what was written stays written, committed or not.
        KRO_FUZZ_CHECK(!written || received == expected);
        struct stat info;
        KRO_FUZZ_CHECK(lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    } else if (scenario != kDirectory && scenario != kLinkCycle) {
        bool nowExists = false;
        const std::string now = KROFuzzReadIfAny(target, &nowExists);
        if (written) {
            KRO_FUZZ_CHECK(nowExists && now == expected);
            struct stat info;
            KRO_FUZZ_CHECK(stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode));
            if (existed) {
                KRO_FUZZ_CHECK((info.st_mode & 07777) == mode);
            }
        } else {
            KRO_FUZZ_CHECK(nowExists == oldExists && now == old);
        }
    } else if (scenario == kDirectory) {
        struct stat info;
        KRO_FUZZ_CHECK(lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    }
    if (!link.empty()) {
        KRO_FUZZ_CHECK(KROFuzzLinkText(path) == link);
    }
    KROFuzzCheckNoTemporary(dir);
    KROFuzzCheckNoTemporary(sub);
    if (scenario == kDirectory) {
        KROFuzzCheckNoTemporary(path);
    }
    KRO_FUZZ_CHECK(nftw(dir.c_str(), KROFuzzRemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0);
    return 0;
}
