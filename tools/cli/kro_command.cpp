// The failure line of a command (cli/kro_command.h).
#include "cli/kro_command.h"

#include <cstdio>
#include <string>

#include "inputs/kro_input_error.h"

int KROCliFail(const std::string& command, const std::string& message, int status) {
    // One line whatever the message quotes: control characters escaped
    // (names and fields the readers quote are escaped already).
    std::string line;
    for (char ch : message) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            line += KROEscapedText(std::string(1, ch));
        } else {
            line += ch;
        }
    }
    std::fprintf(stderr, "kro %s: %s\n", command.c_str(), line.c_str());
    return status;
}
