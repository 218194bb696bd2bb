// File errors and the atomic writer.
#include "io/kro_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// The last name of a path (after its last slash).
const char* KROBaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Opens the folder of `path` as the kernel resolves it (every link on the
// way under the kernel's own rules); `scratch` takes the folder's text.
int KROOpenFolderOf(const char* path, char* scratch) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(scratch, path, length);
    scratch[length] = '\0';
    return open(scratch, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// True when the kernel's protected_symlinks rule would refuse to follow
// the link `link` found in the folder `folder`: a sticky world-writable
// folder, a link owned by neither the folder's owner nor the caller.
bool KROProtectedLink(const struct stat& folder, const struct stat& link) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 &&
           link.st_uid != folder.st_uid && link.st_uid != geteuid();
}

// What the resolution of an output path found.
struct KroTargetStruct {
    int32_t exists;       // the final target exists (`info` is its lstat)
    int32_t foreignLink;  // a link of another user than the caller or root was followed
    int32_t magic;        // a link of /proc that names no path (a pipe, a socket)
    struct stat info;
};

// Follows `atomic->path` through symbolic links to the final target, in
// place, with the target's folder open in atomic->folder. 1 with *target;
// 0 with *error set and no folder open.
int32_t KROResolveTarget(KroAtomicFileStruct* atomic, KroTargetStruct* target,
                         KroFileErrorStruct* error) {
    char link[kKroPathBufferSize];
    target->exists = 0;
    target->foreignLink = 0;
    target->magic = 0;
    for (int32_t hop = 0; hop <= kKroLinkHops; ++hop) {
        atomic->folder = KROOpenFolderOf(atomic->path, atomic->temp);
        if (atomic->folder < 0) {
            KROSetFileError(error, kKroFileOpenFailed, 0, errno);
            return 0;
        }
        const char* name = KROBaseName(atomic->path);
        if (*name == '\0') {
            // "folder/": the folder itself.
            target->exists = 1;
            target->info.st_mode = S_IFDIR;
            return 1;
        }
        if (fstatat(atomic->folder, name, &target->info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int saved = errno;
            if (saved == ENOENT) {
                // Not there yet: it is created in its folder.
                return 1;
            }
            close(atomic->folder);
            atomic->folder = -1;
            KROSetFileError(error, kKroFileOpenFailed, 0, saved);
            return 0;
        }
        if (!S_ISLNK(target->info.st_mode)) {
            target->exists = 1;
            return 1;
        }
        struct stat folder;
        int saved = 0;
        ssize_t length = -1;
        if (fstat(atomic->folder, &folder) != 0) {
            saved = errno;
        } else if (KROProtectedLink(folder, target->info)) {
            saved = EACCES;
        } else if ((length = readlinkat(atomic->folder, name, link, sizeof link)) < 0) {
            saved = errno;
        }
        if (saved != 0) {
            close(atomic->folder);
            atomic->folder = -1;
            KROSetFileError(error, kKroFileOpenFailed, 0, saved);
            return 0;
        }
        if (static_cast<size_t>(length) >= sizeof link) {
            close(atomic->folder);
            atomic->folder = -1;
            KROSetFileError(error, kKroFilePathTooLong, 0, 0);
            return 0;
        }
        link[length] = '\0';
        if (target->info.st_uid != 0 && target->info.st_uid != geteuid()) {
            target->foreignLink = 1;
        }
        struct statfs system;
        if (link[0] != '/' && fstatfs(atomic->folder, &system) == 0 &&
            system.f_type == PROC_SUPER_MAGIC) {
            // A descriptor's link naming a pipe or a socket ("pipe:[N]"):
            // only the kernel can open it.
            target->magic = 1;
            target->exists = 1;
            return 1;
        }
        close(atomic->folder);
        atomic->folder = -1;
        // An absolute link replaces the path; a relative one is read from
        // the folder of the link.
        size_t keep = 0;
        if (link[0] != '/') {
            keep = static_cast<size_t>(name - atomic->path);
        }
        if (keep + static_cast<size_t>(length) >= sizeof atomic->path) {
            KROSetFileError(error, kKroFilePathTooLong, 0, 0);
            return 0;
        }
        std::memcpy(atomic->path + keep, link, static_cast<size_t>(length) + 1);
    }
    KROSetFileError(error, kKroFileOpenFailed, 0, ELOOP);
    return 0;
}

// Opens the existing target that is not a regular file for writing where
// it is, in its folder (a link of /proc followed by the kernel, any other
// not followed). 1 on success; 0 with *error set; -1 when it turned out to
// be a regular file after all (replaced meanwhile), *info then its status.
int32_t KROOpenInPlace(KroAtomicFileStruct* atomic, int32_t magic, struct stat* info,
                       KroFileErrorStruct* error) {
    const int fd = openat(atomic->folder, KROBaseName(atomic->path),
                          O_WRONLY | O_NOCTTY | O_CLOEXEC | (magic ? 0 : O_NOFOLLOW));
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
    if (S_ISBLK(info->st_mode) || (magic && S_ISREG(info->st_mode))) {
        close(fd);
        KROSetFileError(error, kKroFileRefusedTarget, 0, 0);
        if (error != nullptr) {
            std::snprintf(error->text, sizeof error->text, "%s",
                          S_ISBLK(info->st_mode) ? "a block device" : "a file named by a descriptor");
        }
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

// Creates the temporary file in the target's folder, exclusively and not
// through a link: 0600 with the old file's permission bits (and, where
// allowed, its owner) given only then when it replaces one, else 0666 less
// the umask, the new file's own mode. 1 on success; 0 with *error set.
int32_t KROOpenTemporary(KroAtomicFileStruct* atomic, int32_t replacing, const struct stat* old,
                         KroFileErrorStruct* error) {
    const size_t folder = static_cast<size_t>(KROBaseName(atomic->path) - atomic->path);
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
        fd = openat(atomic->folder, atomic->temp + folder,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    replacing ? 0600 : 0666);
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
            // The new file keeps 0600.
        }
    }
    atomic->file = fdopen(fd, "wb");
    if (atomic->file == nullptr) {
        const int saved = errno;
        close(fd);
        unlinkat(atomic->folder, atomic->temp + folder, 0);
        KROSetFileError(error, kKroFileOpenFailed, 0, saved);
        return 0;
    }
    return 1;
}

// Closes the target's folder.
void KROCloseFolder(KroAtomicFileStruct* atomic) {
    if (atomic->folder >= 0) {
        close(atomic->folder);
        atomic->folder = -1;
    }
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
    atomic->folder = -1;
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
    KroTargetStruct target;
    if (!KROResolveTarget(atomic, &target, error)) {
        return 0;
    }
    int32_t opened = -1;
    const mode_t mode = target.info.st_mode;
    if (target.exists && !target.magic && S_ISDIR(mode)) {
        KROSetFileError(error, kKroFileRenameFailed, 0, EISDIR);
        opened = 0;
    } else if (target.exists && !target.magic && (S_ISBLK(mode) || (!S_ISREG(mode) &&
                                                                     target.foreignLink))) {
        // Never a disk; a device or FIFO only where the caller meant it.
        KROSetFileError(error, kKroFileRefusedTarget, 0, 0);
        if (error != nullptr) {
            std::snprintf(error->text, sizeof error->text, "%s",
                          S_ISBLK(mode) ? "a block device"
                                        : "a device or FIFO through another user's link");
        }
        opened = 0;
    } else if (target.exists && (target.magic || !S_ISREG(mode))) {
        opened = KROOpenInPlace(atomic, target.magic, &target.info, error);
    }
    if (opened < 0) {
        opened = KROOpenTemporary(atomic, target.exists, &target.info, error);
    }
    if (!opened || atomic->inPlace) {
        KROCloseFolder(atomic);
    }
    return opened;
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
        renameat(atomic->folder, KROBaseName(atomic->temp), atomic->folder,
                 KROBaseName(atomic->path)) != 0) {
        kind = kKroFileRenameFailed;
        systemError = errno;
    }
    if (kind != kKroFileOk) {
        if (atomic->inPlace == 0) {
            unlinkat(atomic->folder, KROBaseName(atomic->temp), 0);
        }
        KROCloseFolder(atomic);
        KROSetFileError(error, kind, failedLine, systemError);
        return 0;
    }
    KROCloseFolder(atomic);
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
        unlinkat(atomic->folder, KROBaseName(atomic->temp), 0);
    }
    KROCloseFolder(atomic);
}
