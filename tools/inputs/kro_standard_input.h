// For inputs/ and the layers above it (every reader's messages, the front
// door): "-" as an input file, standard input, read once.
#ifndef KRO_TOOLS_INPUTS_KRO_STANDARD_INPUT_H
#define KRO_TOOLS_INPUTS_KRO_STANDARD_INPUT_H

#include <cstddef>
#include <string>

// Copies standard input, at most `maxBytes` of it, into a private file
// (under TMPDIR, or /tmp) removed when the tool ends, and gives its path:
// the readers may then open the input as often as they need (a first look
// at the format, then the reading) while standard input itself is read
// once. False with `message` when it cannot be kept or is longer than the
// bound.
bool KROKeepStandardInput(size_t maxBytes, std::string* path, std::string* message);

// The name a message gives an input: "standard input" for the file
// KROKeepStandardInput made (and for /dev/stdin), the path otherwise.
std::string KROInputShownName(const std::string& path);

#endif  // KRO_TOOLS_INPUTS_KRO_STANDARD_INPUT_H
