// File errors and the atomic writer.
#include "io/kro_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kKroTempAttempts = 100;
constexpr int32_t kKroLinkHops = 40;  // as the kernel's own limit before ELOOP

// The temporary file's name within the target's folder; the X's are
// replaced. Short, so that any legal final name leaves room for it.
constexpr char kKroTempName[] = ".kro-XXXXXX";
constexpr size_t kKroTempNameLength = sizeof kKroTempName - 1;
constexpr size_t kKroTempRandom = 6;

// Distinct names for the temporary files of one process, also when several
// threads write at once.
std::atomic<uint64_t> gKroTempSerial(0);

uint64_t KROMix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Fills the last kKroTempRandom characters of `name` with letters and
// digits that differ from call to call.
void KROFillTempLetters(char* name, size_t length, const void* salt) {
    static const char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    timespec now = {0, 0};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t bits = KROMix64(static_cast<uint64_t>(getpid()) ^
                             (gKroTempSerial.fetch_add(1, std::memory_order_relaxed) << 20) ^
                             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(salt)) ^
                             (static_cast<uint64_t>(now.tv_sec) << 32) ^
                             static_cast<uint64_t>(now.tv_nsec));
    for (size_t i = length - kKroTempRandom; i < length; ++i) {
        name[i] = kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
}

// Follows `atomic->path` through symbolic links to the final target, in
// place (`atomic->temp` holds each link's text meanwhile). 1 with *exists
// and *info (lstat of the target, when it exists); 0 with *error set.
int32_t KROResolveTarget(KroAtomicFileStruct* atomic, int32_t* exists, struct stat* info,
                         KroFileErrorStruct* error) {
    for (int32_t hop = 0; hop <= kKroLinkHops; ++hop) {
        if (lstat(atomic->path, info) != 0) {
            if (errno == ENOENT) {
                // Not there yet: it is created (its folder must exist).
                *exists = 0;
                return 1;
            }
            KROSetFileError(error, kKroFileOpenFailed, 0, errno);
            return 0;
        }
        if (!S_ISLNK(info->st_mode)) {
            *exists = 1;
            return 1;
        }
        const ssize_t length = readlink(atomic->path, atomic->temp, sizeof atomic->temp);
        if (length < 0) {
            KROSetFileError(error, kKroFileOpenFailed, 0, errno);
            return 0;
        }
        if (static_cast<size_t>(length) >= sizeof atomic->temp) {
            KROSetFileError(error, kKroFilePathTooLong, 0, 0);
            return 0;
        }
        atomic->temp[length] = '\0';
        // An absolute link replaces the path; a relative one is read from
        // the folder of the link.
        size_t keep = 0;
        if (atomic->temp[0] != '/') {
            const char* slash = std::strrchr(atomic->path, '/');
            keep = slash != nullptr ? static_cast<size_t>(slash - atomic->path) + 1 : 0;
        }
        if (keep + static_cast<size_t>(length) >= sizeof atomic->path) {
            KROSetFileError(error, kKroFilePathTooLong, 0, 0);
            return 0;
        }
        std::memcpy(atomic->path + keep, atomic->temp, static_cast<size_t>(length) + 1);
    }
    KROSetFileError(error, kKroFileOpenFailed, 0, ELOOP);
    return 0;
}

// Opens an existing file that is not a regular one for writing where it
// is. 1 on success; 0 with *error set; -1 when it turned out to be a
// regular file after all (replaced meanwhile), *info then its status.
int32_t KROOpenInPlace(KroAtomicFileStruct* atomic, struct stat* info, KroFileErrorStruct* error) {
    const int fd = open(atomic->path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        KROSetFileError(error, kKroFileOpenFailed, 0, errno);
        return 0;
    }
    if (fstat(fd, info) != 0) {
        const int saved = errno;
        close(fd);
        KROSetFileError(error, kKroFileOpenFailed, 0, saved);
        return 0;
    }
    if (S_ISREG(info->st_mode)) {
        close(fd);
        return -1;
    }
    atomic->file = fdopen(fd, "wb");
    if (atomic->file == nullptr) {
        const int saved = errno;
        close(fd);
        KROSetFileError(error, kKroFileOpenFailed, 0, saved);
        return 0;
    }
    atomic->inPlace = 1;
    return 1;
}

// Creates the temporary file in the target's folder, exclusively, with the
// old file's permission bits (and, where allowed, its owner) when it
// replaces one, else 0666 less the umask. 1 on success; 0 with *error set.
int32_t KROOpenTemporary(KroAtomicFileStruct* atomic, int32_t replacing, const struct stat* old,
                         KroFileErrorStruct* error) {
    const char* slash = std::strrchr(atomic->path, '/');
    const size_t folder = slash != nullptr ? static_cast<size_t>(slash - atomic->path) + 1 : 0;
    if (folder + kKroTempNameLength >= sizeof atomic->temp) {
        KROSetFileError(error, kKroFilePathTooLong, 0, 0);
        return 0;
    }
    std::memcpy(atomic->temp, atomic->path, folder);
    std::memcpy(atomic->temp + folder, kKroTempName, kKroTempNameLength + 1);
    const size_t length = folder + kKroTempNameLength;
    int fd = -1;
    for (int32_t attempt = 0; attempt < kKroTempAttempts && fd < 0; ++attempt) {
        KROFillTempLetters(atomic->temp, length, atomic);
        fd = open(atomic->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        KROSetFileError(error, kKroFileOpenFailed, 0, errno);
        return 0;
    }
    if (replacing) {
        // Best effort: a folder or file system that does not allow it
        // leaves the new file with its own owner or mode.
        if ((old->st_uid != geteuid() || old->st_gid != getegid()) &&
            fchown(fd, old->st_uid, old->st_gid) != 0) {
            // The new file keeps this process's owner.
        }
        if (fchmod(fd, old->st_mode & 07777) != 0) {
            // The new file keeps 0666 less the umask.
        }
    }
    atomic->file = fdopen(fd, "wb");
    if (atomic->file == nullptr) {
        const int saved = errno;
        close(fd);
        unlink(atomic->temp);
        KROSetFileError(error, kKroFileOpenFailed, 0, saved);
        return 0;
    }
    return 1;
}

// What kind of file a status describes, for the refusal of an input.
const char* KROFileTypeText(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    return "not a regular file";
}

}  // namespace

std::FILE* KROOpenInputFile(const char* path, KroFileErrorStruct* error) {
    KROSetFileError(error, kKroFileOk, 0, 0);
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        KROSetFileError(error, kKroFileOpenFailed, 0, errno);
        return nullptr;
    }
    struct stat info;
    struct stat input;
    if (fstat(fd, &info) != 0) {
        const int saved = errno;
        close(fd);
        KROSetFileError(error, kKroFileOpenFailed, 0, saved);
        return nullptr;
    }
    const bool standardInput = fstat(STDIN_FILENO, &input) == 0 &&
                               input.st_dev == info.st_dev && input.st_ino == info.st_ino;
    if (!S_ISREG(info.st_mode) && !standardInput) {
        close(fd);
        KROSetFileError(error, kKroFileNotRegular, 0, 0);
        if (error != nullptr) {
            std::snprintf(error->text, sizeof error->text, "%s", KROFileTypeText(info.st_mode));
        }
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        close(fd);
        KROSetFileError(error, kKroFileOpenFailed, 0, saved);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int saved = errno;
        close(fd);
        KROSetFileError(error, kKroFileOpenFailed, 0, saved);
    }
    return file;
}

void KROSetFileError(KroFileErrorStruct* error, int32_t kind, int32_t line, int32_t systemError) {
    if (error != nullptr) {
        error->kind = kind;
        error->line = line;
        error->systemError = systemError;
        error->field = 0;
        error->fieldCount = 0;
        error->text[0] = '\0';
    }
}

int32_t KROAtomicOpen(const char* path, KroAtomicFileStruct* atomic, KroFileErrorStruct* error) {
    KROSetFileError(error, kKroFileOk, 0, 0);
    atomic->file = nullptr;
    atomic->inPlace = 0;
    atomic->temp[0] = '\0';
    const size_t length = std::strlen(path);
    if (length >= sizeof atomic->path) {
        atomic->path[0] = '\0';
        KROSetFileError(error, kKroFilePathTooLong, 0, 0);
        return 0;
    }
    if (length == 0) {
        atomic->path[0] = '\0';
        KROSetFileError(error, kKroFileOpenFailed, 0, ENOENT);
        return 0;
    }
    std::memcpy(atomic->path, path, length + 1);
    struct stat info;
    int32_t exists = 0;
    if (!KROResolveTarget(atomic, &exists, &info, error)) {
        return 0;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        KROSetFileError(error, kKroFileRenameFailed, 0, EISDIR);
        return 0;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        const int32_t opened = KROOpenInPlace(atomic, &info, error);
        if (opened >= 0) {
            return opened;
        }
    }
    return KROOpenTemporary(atomic, exists, &info, error);
}

int32_t KROAtomicCommit(KroAtomicFileStruct* atomic, int32_t failedLine, int32_t systemError,
                        KroFileErrorStruct* error) {
    int32_t kind = failedLine != 0 ? kKroFileWriteFailed : kKroFileOk;
    std::FILE* file = atomic->file;
    atomic->file = nullptr;
    if (kind == kKroFileOk && (std::fflush(file) != 0 || std::ferror(file) != 0)) {
        kind = kKroFileWriteFailed;
        systemError = errno;
    }
    // Devices and FIFOs have no disk to flush to (and may refuse fsync).
    if (kind == kKroFileOk && atomic->inPlace == 0 && fsync(fileno(file)) != 0) {
        kind = kKroFileWriteFailed;
        systemError = errno;
    }
    if (std::fclose(file) != 0 && kind == kKroFileOk) {
        kind = kKroFileCloseFailed;
        systemError = errno;
    }
    if (kind == kKroFileOk && atomic->inPlace == 0 &&
        std::rename(atomic->temp, atomic->path) != 0) {
        kind = kKroFileRenameFailed;
        systemError = errno;
    }
    if (kind != kKroFileOk) {
        if (atomic->inPlace == 0) {
            unlink(atomic->temp);
        }
        KROSetFileError(error, kind, failedLine, systemError);
        return 0;
    }
    KROSetFileError(error, kKroFileOk, 0, 0);
    return 1;
}

void KROAtomicAbandon(KroAtomicFileStruct* atomic) {
    if (atomic->file == nullptr) {
        return;
    }
    std::fclose(atomic->file);
    atomic->file = nullptr;
    if (atomic->inPlace == 0) {
        unlink(atomic->temp);
    }
}
