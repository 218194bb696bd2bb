// Whole text files, read with a bound.
#include "inputs/kro_text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool KROReadTextFile(const std::string& path, size_t maxBytes, std::string* text,
                     KroInputErrorStruct* error) {
    KroFileErrorStruct opening;
    std::FILE* file = KROOpenInputFile(path.c_str(), &opening);
    if (file == nullptr) {
        *error = KROInputErrorOfFile(path, opening);
        return false;
    }
    text->clear();
    char buffer[65536];
    size_t got = 0;
    bool tooLong = false;
    // One byte beyond the limit tells a file of exactly maxBytes from a longer one.
    while (!tooLong && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // `text` never grows past `maxBytes`, so the subtraction cannot wrap. With a bound of
        // 100000 and 65536 bytes held, a second full chunk is cut to 34464 and marks the file too
        // long.
        if (got > maxBytes - text->size()) {
            got = maxBytes - text->size();
            tooLong = true;
        }
        text->append(buffer, got);
    }
    const bool failed = !tooLong && std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int readError = failed ? errno : 0;
    std::fclose(file);
    if (tooLong) {
        // Counts the line breaks in the bytes kept, so `text` must not be cleared before this
        // loop.
        int32_t line = 1;
        for (char c : *text) {
            line += c == '\n' ? 1 : 0;
        }
        *error = KROInputError(path, line, 0,
                               "more than " + std::to_string(maxBytes) +
                                   " bytes, the most this file may hold");
        text->clear();
        return false;
    }
    if (failed) {
        *error = KROInputError(
            path, 0, 0,
            "read error" + (readError != 0 ? std::string(": ") + std::strerror(readError) : ""));
        return false;
    }
    return true;
}

// Passing a bound selects the overload above, so this does not call itself.
bool KROReadTextFile(const std::string& path, std::string* text, KroInputErrorStruct* error) {
    return KROReadTextFile(path, kKroTextMaxBytes, text, error);
}
