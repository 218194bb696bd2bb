// Helpers shared by the libFuzzer targets: scratch files for the readers,
// exactly sized destinations (so that AddressSanitizer sees any access past
// their end) and a check that stops the run with a report.
#ifndef KRO_FUZZ_SUPPORT_H
#define KRO_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Aborts with the message when `condition` is false: libFuzzer then saves
// the input as a crash.
#define KRO_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : KROFuzzFail(#condition, __FILE__, __LINE__))

[[noreturn]] void KROFuzzFail(const char* condition, const char* file, int line);

// LLVMFuzzerInitialize of every target (kro_fuzz_support.cpp) creates the
// library's data directory and sends standard output, where the CSV
// functions print their error reports, to /dev/null.

// The file `name` in the library's data directory, and a scratch file there
// of this process's own (the target's name and the process id).
std::string KROFuzzDataPath(const char* name);
std::string KROFuzzScratchPath(const char* target);

// Replaces the file at `path` with exactly `size` bytes of `data`.
void KROFuzzWriteFile(const std::string& path, const uint8_t* data, size_t size);

// Holds an exclusive lock on `path`.lock while it lives. The fixed-path
// readers all use the one data directory, so parallel workers of a target
// (-fork, -jobs) must not write and read its file at the same time.
class KroFuzzFileLock {
public:
    explicit KroFuzzFileLock(const std::string& path);
    ~KroFuzzFileLock();
    KroFuzzFileLock(const KroFuzzFileLock&) = delete;
    KroFuzzFileLock& operator=(const KroFuzzFileLock&) = delete;

private:
    int fd_;
};

#endif  // KRO_FUZZ_SUPPORT_H
