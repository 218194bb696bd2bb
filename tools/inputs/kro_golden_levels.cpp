// The absolute levels of an HDR golden set, written and read.
#include "inputs/kro_golden_levels.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/kro_layout.h"
#include "inputs/kro_text_file.h"
#include "io/kro_csv.h"

namespace {

// Describes, writes and reads the luminance levels of a golden set as a short text of "KEY VALUE"
// lines under a fixed header, closed by a 64-bit hash of the set's node values.
// KROGoldenLevelsText and KROReadGoldenLevels must keep the same keys in the same order, since the
// reader takes the lines strictly one after another. The levels read reach the caller only once
// the whole text has passed. The reader stores the hash without comparing it; a caller can hold it
// against KROGoldenSetHash to see whether the levels belong to a given set.
constexpr size_t kKroLevelsMaxBytes = 4096;
constexpr const char* kKroLevelsHeader = "kro golden levels 1";

// Seventeen significant digits bring any finite double back to the same value when read: 0.1 is
// written as 0.10000000000000001.
std::string KROLevelsNumber(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Six significant digits, for the description people read: 1234.567 becomes 1234.57. The file
// needs KROLevelsNumber, as digits are lost here.
std::string KROLevelsShort(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One FNV-1a step for each of the eight bytes of the double's bit pattern. Since bits and not
// values are hashed, 0.0 and -0.0 give different hashes.
void KROHashDouble(double value, uint64_t* hash) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting takes the lowest byte first whatever the machine's byte order, so a stored hash
    // stays comparable between machines.
    for (int k = 0; k < 8; ++k) {
        *hash ^= (bits >> (8 * k)) & 0xffu;
        *hash *= 1099511628211ull;
    }
}

// The lines of the text, without their ends (LF or CR LF).
std::vector<std::string> KROLevelsLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A line end closes a line and opens none at the end of the text: "a\n" gives one line,
    // "a\n\n" gives two, the second empty.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A strict number of a value text, finite and at least 0.
bool KROLevelsValue(const std::string& text, double* value) {
    return KROParseDecimalField(text.c_str(), value) == kKroFileOk && *value >= 0.0;
}

}  // namespace

std::string KROGoldenLevelsPath(const std::string& goldenPath) { return goldenPath + ".levels"; }

uint64_t KROGoldenSetHash(const KroGoldenStruct& golden) {
    // The start value is FNV-1a's 64-bit offset basis. The order of the nodes and of c0, c1, c2 is
    // part of the result, so changing it would no longer match hashes already written.
    uint64_t hash = 14695981039346656037ull;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        KROHashDouble(golden.node[i].c0, &hash);
        KROHashDouble(golden.node[i].c1, &hash);
        KROHashDouble(golden.node[i].c2, &hash);
    }
    return hash;
}

const char* KROGoldenLevelsTransferName(const KroGoldenLevelsStruct& levels) {
    // KROReadGoldenLevels accepts exactly these two words, so a new spelling has to be added there
    // as well.
    return levels.transfer == kKroLevelsHlg ? "hlg" : "pq";
}

std::string KROGoldenLevelsDescription(const KroGoldenLevelsStruct& levels) {
    std::string text = levels.transfer == kKroLevelsHlg ? "HLG" : "PQ";
    text += ", peak " + KROLevelsShort(levels.peak) + " cd/m2, black " +
            KROLevelsShort(levels.black) + " cd/m2";
    // Only PQ says what happens above the peak, for example "PQ, peak 1000 cd/m2, black 0.005
    // cd/m2, clipped at the peak, white shown 203 cd/m2".
    if (levels.transfer == kKroLevelsPq) {
        text += levels.rollOff ? ", BT.2390 roll-off of content up to " +
                                     KROLevelsShort(levels.masteringPeak) + " cd/m2"
                               : ", clipped at the peak";
    }
    text += ", white shown " + KROLevelsShort(levels.white) + " cd/m2";
    return text;
}

std::string KROGoldenLevelsText(const KroGoldenLevelsStruct& levels) {
    std::string text = std::string(kKroLevelsHeader) + "\n";
    text += std::string("transfer ") + KROGoldenLevelsTransferName(levels) + "\n";
    text += "peak-luminance " + KROLevelsNumber(levels.peak) + "\n";
    text += "black-luminance " + KROLevelsNumber(levels.black) + "\n";
    // The optional lines make the text six lines long for HLG, seven for PQ without roll-off and
    // eight with it.
    if (levels.transfer == kKroLevelsPq) {
        text += std::string("roll-off ") + (levels.rollOff ? "bt2390" : "none") + "\n";
        if (levels.rollOff) {
            text += "mastering-peak " + KROLevelsNumber(levels.masteringPeak) + "\n";
        }
    }
    text += "white-luminance " + KROLevelsNumber(levels.white) + "\n";
    char hash[40];
    // Zero-padded, lower-case digits are required: the reader wants exactly 16 and refuses A to F.
    std::snprintf(hash, sizeof hash, "%016" PRIx64, levels.goldenHash);
    text += std::string("golden-set fnv1a64:") + hash + "\n";
    return text;
}

bool KROReadGoldenLevels(const std::string& path, KroGoldenLevelsStruct* levels,
                         KroInputErrorStruct* error) {
    std::string text;
    if (!KROReadTextFile(path, kKroLevelsMaxBytes, &text, error)) {
        return false;
    }
    std::vector<std::string> lines = KROLevelsLines(text);
    KroGoldenLevelsStruct read;
    size_t at = 0;
    // The next line, which must be "KEY VALUE"; false with the error.
    auto next = [&](const char* key, std::string* value) {
        if (at >= lines.size()) {
            *error = KROInputError(path, static_cast<int32_t>(at + 1), 0,
                                   std::string("'") + key + "' expected, the file ends");
            return false;
        }
        // After the increment `at` is the 1-based number of the line just taken, so later errors
        // about that line use `at`, while the one for a missing line uses at + 1.
        const std::string& line = lines[at++];
        // The space belongs to the prefix, so a bare key is refused. What follows is kept
        // untrimmed: "transfer  pq" with two spaces yields " pq", which is neither known name.
        const std::string prefix = std::string(key) + " ";
        if (line.compare(0, prefix.size(), prefix) != 0) {
            *error = KROInputError(path, static_cast<int32_t>(at), 0,
                                   std::string("'") + key + " VALUE' expected");
            return false;
        }
        *value = line.substr(prefix.size());
        return true;
    };
    auto number = [&](const char* key, double* value) {
        std::string field;
        if (!next(key, &field)) {
            return false;
        }
        if (!KROLevelsValue(field, value)) {
            *error = KROInputError(path, static_cast<int32_t>(at), 0,
                                   std::string(key) + ": '" + field +
                                       "' is no luminance (a number of cd/m2, at least 0)");
            return false;
        }
        return true;
    };
    if (lines.empty() || lines[0] != kKroLevelsHeader) {
        *error = KROInputError(path, 1, 0,
                               std::string("'") + kKroLevelsHeader +
                                   "' expected: not the levels file of a golden set");
        return false;
    }
    at = 1;
    std::string field;
    if (!next("transfer", &field)) {
        return false;
    }
    if (field == "pq") {
        read.transfer = kKroLevelsPq;
    } else if (field == "hlg") {
        read.transfer = kKroLevelsHlg;
    } else {
        *error = KROInputError(path, static_cast<int32_t>(at), 0,
                               "transfer: '" + field + "' is neither pq nor hlg");
        return false;
    }
    if (!number("peak-luminance", &read.peak) || !number("black-luminance", &read.black)) {
        return false;
    }
    if (read.transfer == kKroLevelsPq) {
        if (!next("roll-off", &field)) {
            return false;
        }
        if (field != "bt2390" && field != "none") {
            *error = KROInputError(path, static_cast<int32_t>(at), 0,
                                   "roll-off: '" + field + "' is neither bt2390 nor none");
            return false;
        }
        // A mastering-peak line is expected after bt2390 only; following "none" it would be
        // refused, as white-luminance must come next.
        read.rollOff = field == "bt2390";
        if (read.rollOff && !number("mastering-peak", &read.masteringPeak)) {
            return false;
        }
    }
    if (!number("white-luminance", &read.white)) {
        return false;
    }
    if (!(read.peak > read.black) || !(read.white > 0.0)) {
        *error = KROInputError(path, 0, 0,
                               "the peak must be above the black and the white above 0");
        return false;
    }
    if (!next("golden-set", &field)) {
        return false;
    }
    const std::string tag = "fnv1a64:";
    // The length test fixes the digits at 16, which fill the 64 bits of the hash exactly, so the
    // shifts below drop nothing.
    bool hex = field.size() == tag.size() + 16 && field.compare(0, tag.size(), tag) == 0;
    uint64_t hash = 0;
    for (size_t k = tag.size(); hex && k < field.size(); ++k) {
        const char c = field[k];
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                   : -1;
        hex = digit >= 0;
        // Each digit moves the earlier ones up four bits: "1f" gives 1, then 16 + 15 = 31. A bad
        // character adds 0 and ends the loop through `hex`.
        hash = (hash << 4) | static_cast<uint64_t>(digit < 0 ? 0 : digit);
    }
    if (!hex) {
        *error = KROInputError(path, static_cast<int32_t>(at), 0,
                               "golden-set: 'fnv1a64:' and 16 hexadecimal digits expected");
        return false;
    }
    read.goldenHash = hash;
    // A single empty line at the very end is tolerated; two of them, or any text, fail the test
    // below.
    while (at < lines.size() && lines[at].empty() && at + 1 == lines.size()) {
        ++at;
    }
    if (at != lines.size()) {
        *error = KROInputError(path, static_cast<int32_t>(at + 1), 0,
                               "nothing expected after the golden-set line");
        return false;
    }
    *levels = read;
    return true;
}
