// Standard input kept in a private file, so that a reader that looks at a
// file twice reads it once.
#include "inputs/kro_standard_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The kept copy, removed at exit; empty while there is none.
std::string gKroKeptPath;

// Registered with atexit after the path string was constructed, so it runs before that string is
// destroyed.
void KRORemoveKept() {
    if (!gKroKeptPath.empty()) {
        unlink(gKroKeptPath.c_str());
    }
}

}  // namespace

bool KROKeepStandardInput(size_t maxBytes, std::string* path, std::string* message) {
    if (!gKroKeptPath.empty()) {
        *path = gKroKeptPath;
        return true;
    }
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the file would land in the root folder.
    std::string name = std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") +
                       "/kro-stdin-XXXXXX";
    // mkstemp writes the chosen name over the six X's, so it needs the string's own writable
    // buffer.
    const int fd = mkstemp(&name[0]);
    if (fd < 0) {
        *message = std::string("standard input: cannot keep a copy: ") + std::strerror(errno);
        return false;
    }
    // Recorded and registered before any copying, so a copy that fails midway is still removed at
    // exit.
    gKroKeptPath = name;
    std::atexit(KRORemoveKept);
    char buffer[65536];
    size_t total = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *message = std::string("standard input: read error: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
        // Tested before the chunk is written, so the copy never exceeds the bound; exactly
        // `maxBytes` bytes pass.
        if (total > maxBytes) {
            *message = "standard input: more than " + std::to_string(maxBytes) +
                       " bytes, the most an input may hold";
            close(fd);
            return false;
        }
        // write may take less than it was given: if 40000 of 65536 bytes go out, the next turn
        // writes the remaining 25536.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(fd, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                *message =
                    std::string("standard input: cannot keep a copy: ") + std::strerror(errno);
                close(fd);
                return false;
            }
            done += put;
        }
    }
    // Some write errors surface only at close, so the path is handed out after it succeeds.
    if (close(fd) != 0) {
        *message = std::string("standard input: cannot keep a copy: ") + std::strerror(errno);
        return false;
    }
    *path = gKroKeptPath;
    return true;
}

std::string KROInputShownName(const std::string& path) {
    // The kept copy has a generated name that would mean nothing to the user.
    if ((!gKroKeptPath.empty() && path == gKroKeptPath) || path == "/dev/stdin") {
        return "standard input";
    }
    return path;
}
