// The instrument-file readers on any file: every entry the commands use
// (the kind of a measurement file, a measured chart as verify, report and
// refine read it, a measurement set as generate reads it, the CGATS table
// itself), with and without a white luminance.
//
// The input's first byte picks the luminance options; the rest is the file.
// Whatever the file, a reader ends (no crash, no hang, no file but this one
// opened), refuses with one line naming the file, or gives what it
// promises: codes of 12 bits, finite colours, at most the chart's bound of
// patches.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_text_file.h"
#include "kro_fuzz_support.h"

namespace {

// A refusal: the file named, one line with something said.
void KROFuzzCheckError(const KroInputErrorStruct& error, const std::string& path) {
    KRO_FUZZ_CHECK(error.path == path);
    KRO_FUZZ_CHECK(!error.text.empty());
    KRO_FUZZ_CHECK(error.line >= 0 && error.field >= 0);
    const std::string message = KROInputErrorText(error);
    bool oneLine = message.rfind(path + ": ", 0) == 0;
    for (char c : message) {
        oneLine = oneLine && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    }
    if (!oneLine) {
        std::fprintf(stderr, "message: %s\n", message.c_str());
    }
    KRO_FUZZ_CHECK(oneLine);
}

void KROFuzzChart(const std::string& path, const KroLuminanceOptionsStruct& options) {
    std::vector<KroMeasuredPatchStruct> patches;
    KroInputErrorStruct error;
    bool scaled = false;
    if (!KROReadMeasuredChart(path, options, &patches, &error, &scaled)) {
        KROFuzzCheckError(error, path);
        return;
    }
    KRO_FUZZ_CHECK(patches.size() <= static_cast<size_t>(kKroChartMaxPatches));
    for (size_t p = 0; p < patches.size(); ++p) {
        const KroMeasuredPatchStruct& patch = patches[p];
        KRO_FUZZ_CHECK(patch.codes.c0 >= 0 && patch.codes.c0 <= 4095);
        KRO_FUZZ_CHECK(patch.codes.c1 >= 0 && patch.codes.c1 <= 4095);
        KRO_FUZZ_CHECK(patch.codes.c2 >= 0 && patch.codes.c2 <= 4095);
        KRO_FUZZ_CHECK(std::isfinite(patch.xyy.c0) && std::isfinite(patch.xyy.c1) &&
                       std::isfinite(patch.xyy.c2));
        KRO_FUZZ_CHECK(patch.set == static_cast<int32_t>(p) && patch.line >= 0);
    }
}

// The file read once: the kind of KROMeasuredFileKind and, of a chart,
// the patches KROReadMeasuredChart gives.
void KROFuzzMeasuredFile(const std::string& path, const KroLuminanceOptionsStruct& options,
                         int32_t kind) {
    KroMeasuredFileStruct file;
    KroInputErrorStruct error;
    if (!KROReadMeasuredFile(path, options, &file, &error)) {
        KROFuzzCheckError(error, path);
        KRO_FUZZ_CHECK(kind != kKroMeasuredPlain);
        return;
    }
    KRO_FUZZ_CHECK(file.kind == kind);
    std::vector<KroMeasuredPatchStruct> patches;
    if (kind != kKroMeasuredPlain &&
        KROReadMeasuredChart(path, options, &patches, &error, nullptr)) {
        KRO_FUZZ_CHECK(patches.size() == file.patches.size());
    }
    KRO_FUZZ_CHECK(kind == kKroMeasuredCgats || file.keywords.empty());
}

void KROFuzzMeasurement(const std::string& path, const KroLuminanceOptionsStruct& options) {
    KroMeasureStruct measure;
    KroInputErrorStruct error;
    if (!KROReadMeasurementFile(path, options, &measure, &error)) {
        KROFuzzCheckError(error, path);
        return;
    }
    for (const KroTripleStruct& patch : measure.patch) {
        KRO_FUZZ_CHECK(std::isfinite(patch.c0) && std::isfinite(patch.c1) &&
                       std::isfinite(patch.c2));
    }
}

void KROFuzzCgatsTable(const std::string& path) {
    KroCgatsTableStruct table;
    KroInputErrorStruct error;
    if (!KROReadCgatsFile(path, &table, &error)) {
        KROFuzzCheckError(error, path);
        return;
    }
    KRO_FUZZ_CHECK(!table.fields.empty());
    KRO_FUZZ_CHECK(table.fields.size() <= static_cast<size_t>(kKroCgatsMaxFields));
    KRO_FUZZ_CHECK(table.keywords.size() <= static_cast<size_t>(kKroCgatsMaxKeywords));
    KRO_FUZZ_CHECK(table.values.size() <= static_cast<size_t>(kKroChartMaxPatches));
    KRO_FUZZ_CHECK(table.present.size() == table.values.size());
    KRO_FUZZ_CHECK(table.lines.size() == table.values.size());
    KRO_FUZZ_CHECK(table.words.size() == table.values.size());
    for (size_t s = 0; s < table.values.size(); ++s) {
        KRO_FUZZ_CHECK(table.values[s].size() == table.fields.size());
        KRO_FUZZ_CHECK(table.words[s].size() == table.fields.size());
        KRO_FUZZ_CHECK(table.lines[s] > 0 && (s == 0 || table.lines[s] >= table.lines[s - 1]));
        for (int32_t f = 0; f < static_cast<int32_t>(table.fields.size()); ++f) {
            double value = 0.0;
            std::string problem;
            if (KROCgatsFieldNumber(table, static_cast<int32_t>(s), f, &value, &problem)) {
                KRO_FUZZ_CHECK(std::isfinite(value));
            } else {
                KRO_FUZZ_CHECK(!problem.empty());
            }
        }
    }
    for (size_t f = 0; f < table.fields.size(); ++f) {
        KRO_FUZZ_CHECK(KROCgatsFieldIndex(table, table.fields[f]) == static_cast<int32_t>(f));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = KROFuzzScratchPath("instrument_files");
    if (size == 0) {
        return 0;
    }
    KROFuzzWriteFile(path, data + 1, size - 1);
    // Byte 0: a white luminance given or not (and which), absolute needed.
    KroLuminanceOptionsStruct options;
    const double luminances[] = {100.0, 0.5, 1e6, 1e300};
    options.hasWhiteLuminance = (data[0] & 4) != 0;
    options.whiteLuminance = luminances[data[0] & 3];
    options.needAbsolute = (data[0] & 8) != 0;
    const int32_t kind = KROMeasuredFileKind(path);
    KRO_FUZZ_CHECK(kind == kKroMeasuredPlain || kind == kKroMeasuredCsv ||
                   kind == kKroMeasuredCgats);
    KROFuzzChart(path, options);
    KROFuzzMeasuredFile(path, options, kind);
    KROFuzzMeasurement(path, options);
    if (kind == kKroMeasuredCgats) {
        KROFuzzCgatsTable(path);
    }
    return 0;
}
