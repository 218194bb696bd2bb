// For kro golden (which writes them beside an HDR golden set), kro verify
// (which reads them to know the set is HDR) and their tests: the absolute
// levels of an HDR golden set.
//
// A golden set holds luminances relative to its white (the engine's
// format, which the library reads on the device too, so nothing else may
// go into it). An HDR set's absolute levels go into a small text file
// beside it, the set's name with ".levels" added (g.csv.levels), one
// "key value" a line:
//   kro golden levels 1
//   transfer pq|hlg
//   peak-luminance L        cd/m², the panel's peak
//   black-luminance L       cd/m², the panel's black
//   roll-off bt2390|none    PQ only
//   mastering-peak L        PQ with bt2390 only: the content's peak
//   white-luminance L       cd/m², the white the golden set's Y = 1 is
//   golden-set fnv1a64:H    the set it belongs to (KROGoldenSetHash)
// The last line ties the file to its set: a levels file whose hash is not
// the set's (the set was overwritten since) is not the set's.
#ifndef KRO_TOOLS_INPUTS_KRO_GOLDEN_LEVELS_H
#define KRO_TOOLS_INPUTS_KRO_GOLDEN_LEVELS_H

#include <cstdint>
#include <string>

#include "engine/kro_types.h"
#include "inputs/kro_input_error.h"

constexpr int32_t kKroLevelsPq = 1;
constexpr int32_t kKroLevelsHlg = 2;

struct KroGoldenLevelsStruct {
    int32_t transfer = 0;  // kKroLevelsPq or kKroLevelsHlg
    double peak = 0.0;
    double black = 0.0;
    bool rollOff = false;         // PQ: BT.2390 (true) or clipped
    double masteringPeak = 0.0;   // PQ with roll-off
    double white = 0.0;
    uint64_t goldenHash = 0;
};

// The name of the levels file of the golden set `goldenPath`.
std::string KROGoldenLevelsPath(const std::string& goldenPath);

// FNV-1a (64 bits) of the bit patterns of the set's 4913 × 3 doubles in
// node order, each as 8 bytes, least significant first: the same for the
// set as written (17 significant digits) and as read back.
uint64_t KROGoldenSetHash(const KroGoldenStruct& golden);

// "pq" or "hlg", and the one-line description of the levels as the
// summary line, the page and --help say them: "PQ, peak 500 cd/m2, black
// 0.05 cd/m2, BT.2390 roll-off of content up to 10000 cd/m2, white shown
// 502.3 cd/m2" (HLG: "HLG, peak 1000 cd/m2, black 0 cd/m2, white 1000
// cd/m2"; numbers with 6 significant digits).
const char* KROGoldenLevelsTransferName(const KroGoldenLevelsStruct& levels);
std::string KROGoldenLevelsDescription(const KroGoldenLevelsStruct& levels);

// The file's text (the lines above, LF ends, numbers with 17 significant
// digits).
std::string KROGoldenLevelsText(const KroGoldenLevelsStruct& levels);

// Reads a levels file (at most 4096 bytes; each line as above, numbers
// through the library's strict reader, keys in that order, nothing else).
// False with `error` (the file, the line, what is wrong).
bool KROReadGoldenLevels(const std::string& path, KroGoldenLevelsStruct* levels,
                         KroInputErrorStruct* error);

#endif  // KRO_TOOLS_INPUTS_KRO_GOLDEN_LEVELS_H
