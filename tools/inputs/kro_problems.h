// For inputs/ and the layers above it (the readers of sets, kro golden):
// what a rejected set means, and the hints that name a common mistake (a
// header row, a decimal comma, an XYZ file, the two sets swapped,
// luminances normalised to white Y = 100).
#ifndef KRO_TOOLS_INPUTS_KRO_PROBLEMS_H
#define KRO_TOOLS_INPUTS_KRO_PROBLEMS_H

#include <cstdint>
#include <functional>
#include <string>

#include "engine/kro_types.h"
#include "inputs/kro_input_error.h"
#include "io/kro_file.h"
#include "io/kro_validate.h"

// What a failed validation of a measurement set or a golden set read from
// `path` means: the line of the patch or node concerned (its index + 1)
// and what is wrong, any other patch compared with named by its line too
// (a plain set's patches are its records); "node N: ..." for a golden
// set's node; the values concerned at 17 digits.
KroInputErrorStruct KROMeasureProblem(const std::string& path, const KroMeasureStruct& measure,
                                      const KroValidationStruct& result);
// What is wrong with the patch of a failed validation of a measurement set
// (result.index) alone, without naming it, any other patch q it is
// compared with named by name(q): for a chart read back, the other patch's
// own SAMPLE_ID and line.
std::string KROMeasureRuleProblem(const KroMeasureStruct& measure,
                                  const KroValidationStruct& result,
                                  const std::function<std::string(int32_t)>& name);
KroInputErrorStruct KROGoldenProblem(const std::string& path, const KroGoldenStruct& golden,
                                     const KroValidationStruct& result);

// The hint of a line that a table reader (`xyy` false) or an xyY reader
// rejected with `error`, from line error.line of `path` (read again): " (looks
// like a header row)", " (decimal comma? ...)", " (tabs are not field
// separators)", ...; empty when the kind of error has no hints or the line
// shows no recognised mistake.
std::string KROLineHint(const std::string& path, const KroFileErrorStruct& error, bool xyy);

// The hint of a set whose file `path` reads as an xyY file of exactly
// `otherCount` records, the other set's count: " (N records: --golden and
// --measure swapped?)"; else empty.
std::string KROSwappedHint(const std::string& path, int32_t otherCount);

// The hint of a set whose chromaticities are outside the real colours: x
// above 1 on more than a quarter of the `count` values looks like X, Y, Z
// (" (x above 1 on N lines: an XYZ file?)"); else empty.
std::string KROXyzHint(const KroTripleStruct* values, int32_t count);

// "1 record", "5 records": a count of a file's records in messages.
std::string KRORecordCountText(int32_t count);

// The hint of a measurement set whose white is too dark: the usual cause is
// a file normalised to white Y = 100 read as absolute luminance.
extern const char kKroUnitHint[];

// The hint for a file of another kind than the option wants, from its
// first bytes, said instead of the reader's complaint: an ICC profile
// ("this is an ICC profile: give it to `kro golden --icc`") or, where a
// golden set or a table is wanted, a CGATS file ("this is a CGATS
// measurement file: --golden and --measure swapped?"); empty otherwise.
// `wanted` is "golden", "measure" or "lut".
std::string KROKindHint(const std::string& path, const std::string& wanted);

#endif  // KRO_TOOLS_INPUTS_KRO_PROBLEMS_H
