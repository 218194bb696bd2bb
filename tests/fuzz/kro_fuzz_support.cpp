/*
 * Support for the fuzz targets: a failed check prints its condition and aborts, a start-up hook
 * prepares the data directory and silences standard output, and the path and write helpers put
 * each input on disk for the readers, with a file lock keeping parallel workers apart.
 */
#include "kro_fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/kro_filerw.h"

void KROFuzzFail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // EEXIST is accepted because an earlier run or a parallel worker may have made the directory;
    // mkdir makes one level only, so the parent must exist.
    if (mkdir(KRODataDirectory(), 0755) != 0 && errno != EEXIST) {
        std::perror(KRODataDirectory());
        std::abort();
    }
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    return 0;
}

std::string KROFuzzDataPath(const char* name) {
    return std::string(KRODataDirectory()) + "/" + name;
}

std::string KROFuzzScratchPath(const char* target) {
    return KROFuzzDataPath(target) + "." + std::to_string(getpid()) + ".csv";
}

void KROFuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    KRO_FUZZ_CHECK(file != nullptr);
    KRO_FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    KRO_FUZZ_CHECK(std::fclose(file) == 0);
}

KroFuzzFileLock::KroFuzzFileLock(const std::string& path)
    : fd_(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    KRO_FUZZ_CHECK(fd_ >= 0);
    // libFuzzer's once-a-second timer interrupts a wait for the lock.
    int result;
    do {
        result = flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    KRO_FUZZ_CHECK(result == 0);
}

// Closing the descriptor drops the lock; the .lock file stays on disk for the next holder.
KroFuzzFileLock::~KroFuzzFileLock() { close(fd_); }
