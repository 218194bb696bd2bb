// File errors and the atomic writer.
#include "io/kro_file.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr int32_t kKroTempAttempts = 100;

}  // namespace

void KROSetFileError(KroFileErrorStruct* error, int32_t kind, int32_t line, int32_t systemError) {
    if (error != nullptr) {
        error->kind = kind;
        error->line = line;
        error->systemError = systemError;
    }
}

int32_t KROAtomicOpen(const char* path, KroAtomicFileStruct* atomic, KroFileErrorStruct* error) {
    KROSetFileError(error, kKroFileOk, 0, 0);
    atomic->file = nullptr;
    const size_t length = std::strlen(path);
    if (length >= sizeof atomic->path) {
        KROSetFileError(error, kKroFilePathTooLong, 0, 0);
        return 0;
    }
    std::memcpy(atomic->path, path, length + 1);
    // A name of our own beside the old file, created exclusively.
    for (int32_t attempt = 0; attempt < kKroTempAttempts && atomic->file == nullptr; ++attempt) {
        const int written = std::snprintf(atomic->temp, sizeof atomic->temp, "%s.%ld-%d.tmp", path,
                                          static_cast<long>(getpid()), attempt);
        if (written < 0 || written >= kKroPathBufferSize) {
            KROSetFileError(error, kKroFilePathTooLong, 0, 0);
            return 0;
        }
        atomic->file = std::fopen(atomic->temp, "wbx");
        if (atomic->file == nullptr && errno != EEXIST) {
            break;
        }
    }
    if (atomic->file == nullptr) {
        KROSetFileError(error, kKroFileOpenFailed, 0, errno);
        return 0;
    }
    return 1;
}

int32_t KROAtomicCommit(KroAtomicFileStruct* atomic, int32_t failedLine, int32_t systemError,
                        KroFileErrorStruct* error) {
    int32_t kind = failedLine != 0 ? kKroFileWriteFailed : kKroFileOk;
    std::FILE* file = atomic->file;
    atomic->file = nullptr;
    if (kind == kKroFileOk && (std::fflush(file) != 0 || std::ferror(file) != 0 ||
                               fsync(fileno(file)) != 0)) {
        kind = kKroFileWriteFailed;
        systemError = errno;
    }
    if (std::fclose(file) != 0 && kind == kKroFileOk) {
        kind = kKroFileCloseFailed;
        systemError = errno;
    }
    if (kind == kKroFileOk && std::rename(atomic->temp, atomic->path) != 0) {
        kind = kKroFileRenameFailed;
        systemError = errno;
    }
    if (kind != kKroFileOk) {
        std::remove(atomic->temp);
        KROSetFileError(error, kind, failedLine, systemError);
        return 0;
    }
    KROSetFileError(error, kKroFileOk, 0, 0);
    return 1;
}
