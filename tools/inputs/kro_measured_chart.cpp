// Measured charts: CGATS through the CGATS reader, CSV with a header row.
#include "inputs/kro_measured_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_fields.h"
#include "inputs/kro_luminance.h"
#include "inputs/kro_text_file.h"
#include "io/kro_csv.h"

namespace {

// Reads measured colour charts into patches of 12-bit codes with their xyY and XYZ. The first line
// decides between CGATS, CSV with a header row and a plain file, and KROChartOfText hands the text
// to the matching reader. Both readers find their columns, settle one luminance factor for the
// whole file, then build a patch in the same steps: codes, colour, node id where there is one,
// range check. A map of nodes, fresh for each file, lets a row be compared with earlier ones. The
// first fault ends the reading with false and an error.
std::string KROTrimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The lines of a text: a UTF-8 byte-order mark skipped, CR LF, LF or CR
// line ends, the remainder after the last line end and one empty last line
// dropped.
std::vector<std::string> KROTextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        const bool last = end == std::string::npos;
        if (last) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // CR LF is one line end; without this step its LF would begin an empty line. On the last
        // line end is text.size(), so the test reads nothing past the text.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
            ++end;
        }
        lines.push_back(line);
        start = end + 1;
    }
    // One empty last line is a file that ends in two line ends.
    if (!lines.empty() && lines.back().empty()) {
        // Only one is dropped: "a" followed by three line ends keeps one empty line, which the CSV
        // reader then rejects.
        lines.pop_back();
    }
    return lines;
}

// A 12-bit code field of a CSV file: an integer 0..4095, read by the CSV
// readers' integer field parser.
bool KROCodeField(const std::string& text, int32_t* code) {
    int32_t value = 0;
    // c_str() ends at the first NUL, so "12" followed by a NUL and more text would be read as 12;
    // the search refuses it first.
    if (text.find('\0') != std::string::npos ||
        KROParseIntegerField(text.c_str(), &value) != kKroFileOk || !KROCodeInRange(value)) {
        return false;
    }
    *code = value;
    return true;
}

// Colour columns of a measured chart.
constexpr int32_t kKroColourXyz = 0;
// The values then come as x, y, Y, with the luminance last; in XYZ it is the middle one.
constexpr int32_t kKroColourXyy = 1;

// The xyY of a measured colour: XYZ (or xyY) times the luminance factor,
// XYZ through the engine's own conversion.
KroTripleStruct KROMeasuredXyy(int32_t colour, const double v[3], double factor) {
    KroTripleStruct xyy = {0.0, 0.0, 0.0};
    if (colour == kKroColourXyz) {
        // X, Y and Z are all scaled before the conversion, so x and y stay the same and Y comes
        // out absolute. At a white luminance of 250 cd/m2 the factor is 2.5, and a Y of 40 becomes
        // 100.
        const KroTripleStruct xyz = KROApplyWhiteLuminanceXyz({v[0], v[1], v[2]}, factor);
        KROXyzToXyy(&xyy, xyz.c0, xyz.c1, xyz.c2);
    } else {
        xyy = KROApplyWhiteLuminanceXyy({v[0], v[1], v[2]}, factor);
    }
    return xyy;
}

// The XYZ of a reading: the file's XYZ times `factor`, or that of its xyY.
KroTripleStruct KROMeasuredXyz(int32_t colour, const double v[3], double factor,
                               const KroTripleStruct& xyy) {
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    if (colour == kKroColourXyz) {
        xyz = KROApplyWhiteLuminanceXyz({v[0], v[1], v[2]}, factor);
    } else {
        // The Y of xyy already has the factor in it from KROMeasuredXyy; applying it here again
        // would scale twice.
        KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, xyy.c0, xyy.c1, xyy.c2);
    }
    return xyz;
}


// A measured colour whose xyY (luminance applied) is finite with Y within
// ten times the brightest white: one no later step overflows.
bool KROFiniteColour(const KroTripleStruct& xyy) {
    // The limit is 10 × 1000000 = 10000000 cd/m2 in size, of either sign. It is checked on the
    // xyY, which both kinds of colour columns lead to.
    return std::isfinite(xyy.c0) && std::isfinite(xyy.c1) && std::isfinite(xyy.c2) &&
           std::fabs(xyy.c2) <= 10.0 * kKroMaxWhiteLuminance;
}

// "line N" of a patch, or "data set S" where its line is not known.
std::string KROPatchPlaceText(const KroMeasuredPatchStruct& patch) {
    // `set` counts from 0 and is shown from 1, so set 0 reads "data set 1".
    return patch.line > 0 ? "line " + std::to_string(patch.line)
                          : "data set " + std::to_string(patch.set + 1);
}

// Given by both readers when KROFiniteColour refuses a patch. The number in the words is ten times
// kKroMaxWhiteLuminance and has to change with it.
const char kKroOverflowText[] =
    "Y not a number or beyond 10000000 cd/m2 (the white's luminance applied): no display's "
    "measurement";

// Settles the one factor for all colours of a CGATS table. The first that applies decides:
// NORMALIZED_TO_Y_100 NO, the file's LUMINANCE_XYZ_CDM2, the caller's white luminance, and last a
// factor of 1. `scaled` tells whether a luminance was applied, options.relative whether the values
// stay normalised to white Y = 100. False with `error` when a keyword is empty or out of range,
// when file and option contradict each other, or when a needed luminance is not given.
bool KROLuminanceFactor(const std::string& path, const KroCgatsTableStruct& table,
                     const KroLuminanceOptionsStruct& options, double* factor, bool* scaled,
                     KroInputErrorStruct* error) {
    *factor = 1.0;
    *scaled = false;
    // `relative` is optional. It is cleared first, so that the early returns below leave it false.
    if (options.relative != nullptr) {
        *options.relative = false;
    }
    std::string normalised;
    std::string luminance;
    std::string deviceClass;
    // Presence and content are kept apart: a keyword that is there but empty is refused, while a
    // missing one falls back to a default.
    const bool saysNormalised = KROCgatsKeyword(table, "NORMALIZED_TO_Y_100", &normalised);
    const bool hasLuminance = KROCgatsKeyword(table, "LUMINANCE_XYZ_CDM2", &luminance);
    KROCgatsKeyword(table, "DEVICE_CLASS", &deviceClass);
    if (saysNormalised && KROTrimmed(normalised).empty()) {
        *error = KROInputError(path, 0, 0,
                               "NORMALIZED_TO_Y_100 is empty: whether XYZ is normalised to white "
                               "Y = 100 is not given (YES or NO)");
        return false;
    }
    // The values are absolute already, so the factor stays 1 and LUMINANCE_XYZ_CDM2 is not looked
    // at.
    if (saysNormalised && KROTrimmed(normalised) == "NO") {
        // With forFilesWithout set, the given luminance is meant only for files that lack one, so
        // here and below it is passed over without an error and the file's own statement holds.
        if (options.hasWhiteLuminance && !options.forFilesWithout) {
            *error = KROInputError(path, 0, 0,
                                   "NORMALIZED_TO_Y_100 is NO (absolute values); "
                                   "--white-luminance is for normalised files");
            return false;
        }
        return true;
    }
    if (hasLuminance) {
        if (KROTrimmed(luminance).empty()) {
            *error = KROInputError(path, 0, 0,
                                   "LUMINANCE_XYZ_CDM2 is empty: no luminance given (write the "
                                   "white's X Y Z in cd/m2, or leave the keyword out and give "
                                   "--white-luminance CDM2)");
            return false;
        }
        if (options.hasWhiteLuminance && !options.forFilesWithout) {
            *error = KROInputError(path, 0, 0,
                                   "the file gives the white's luminance (LUMINANCE_XYZ_CDM2); "
                                   "--white-luminance is for files without it");
            return false;
        }
        // Three numbers, the white's absolute X Y Z; Y is its luminance.
        const std::vector<std::string> parts = KROSplitWords(luminance);
        double xyz[3] = {0.0, 0.0, 0.0};
        bool ok = parts.size() == 3;
        // `ok` in the condition keeps parts[p] from being read when there are not three words, and
        // stops at the first that is no number.
        for (size_t p = 0; ok && p < 3; ++p) {
            ok = KROCgatsNumber(parts[p], &xyz[p]);
        }
        // Written as !(Y > 0) so that NaN is refused as well as 0 and negative values.
        if (!ok || !(xyz[1] > 0.0)) {
            *error = KROInputError(path, 0, 0,
                                   "LUMINANCE_XYZ_CDM2 " + KROQuotedText(luminance) +
                                       " is not the white's X Y Z in cd/m2 (three numbers, Y "
                                       "above 0)");
            return false;
        }
        // Again the negation of what is allowed, so that a NaN in X or Z fails too. "95 0.3 100"
        // passes the test above but is refused here, as 0.3 is not above 0.5. X and Z are only
        // checked; the factor comes from Y alone.
        if (!(xyz[0] >= 0.0 && xyz[0] <= kKroMaxWhiteLuminance && KROIsWhiteLuminance(xyz[1]) &&
              xyz[2] >= 0.0 && xyz[2] <= kKroMaxWhiteLuminance)) {
            *error = KROInputError(path, 0, 0,
                                   "LUMINANCE_XYZ_CDM2 " + KROQuotedText(luminance) +
                                       " is no display's white: X and Z are 0 to 1000000 "
                                       "cd/m2, Y (its luminance) above 0.5 up to 1000000");
            return false;
        }
        *factor = KROWhiteLuminanceFactor(xyz[1]);
        *scaled = true;
        return true;
    }
    // Reached only when the file names no luminance and does not say NO. The option then applies
    // whatever DEVICE_CLASS says.
    if (options.hasWhiteLuminance) {
        *factor = KROWhiteLuminanceFactor(options.whiteLuminance);
        *scaled = true;
        return true;
    }
    // Display measurement files are normalised to white Y = 100 unless they
    // say otherwise.
    const bool normalisedFile =
        saysNormalised ? KROTrimmed(normalised) == "YES" : KROTrimmed(deviceClass) == "DISPLAY";
    // A caller that needs absolute values cannot go on with normalised ones. Others get them with
    // factor 1 and learn of it through `relative`. A file without NORMALIZED_TO_Y_100 that is not
    // of class DISPLAY is taken as it stands.
    if (normalisedFile && options.needAbsolute) {
        *error = KROInputError(path, 0, 0, "XYZ normalised to white Y = 100 (" +
                   (saysNormalised ? std::string("NORMALIZED_TO_Y_100 YES")
                                   : std::string("a DISPLAY file without NORMALIZED_TO_Y_100")) +
                   ") and no LUMINANCE_XYZ_CDM2: give the white's luminance with "
                   "--white-luminance CDM2");
        return false;
    }
    if (options.relative != nullptr) {
        *options.relative = normalisedFile;
    }
    return true;
}

std::string KROCodesText(const KroCodeStruct& c) {
    return std::to_string(c.c0) + ", " + std::to_string(c.c1) + ", " + std::to_string(c.c2);
}

// The rows of a chart that name one table node: the first, its shown codes,
// and how many.
struct KroNodeRowsStruct {
    // Copied before the patch's codes are replaced by the node's, so first.codes are the codes
    // shown.
    KroMeasuredPatchStruct first;
    int32_t count = 0;
};

// A patch whose SAMPLE_ID (or node column) has the form "node-R-G-B"
// (digits): the reading is the node's, its codes become the node's. False
// with `error` on the patch's line when the id names no table node, when
// the node was shown at other codes by an earlier row, or when the node is
// read more often than any chart of the tool reads one. Other ids leave the
// patch as it is.
bool KROTakeNodeSampleId(const std::string& path, KroMeasuredPatchStruct* patch,
                         std::map<int32_t, KroNodeRowsStruct>* nodes,
                         KroInputErrorStruct* error) {
    const std::string& id = patch->sampleId;
    // An id that does not have the form is left alone as an ordinary name. The longest one looked
    // at has 34 characters: the prefix of 5, three numbers of up to 9 digits and 2 hyphens; the
    // prefix's own hyphen makes the third. KROParseNodeSampleId is stricter, so "node-00256-0-0"
    // passes here but is then refused as no node.
    if (id.compare(0, 5, "node-") != 0 || id.size() > 5 + 3 * 9 + 2 ||
        id.find_first_not_of("0123456789-", 5) != std::string::npos ||
        std::count(id.begin(), id.end(), '-') != 3) {
        return true;
    }
    KroCodeStruct node = {0, 0, 0};
    if (!KROParseNodeSampleId(id, &node)) {
        *error = KROMeasuredPatchError(
            path, *patch,
            "SAMPLE_ID " + KROQuotedText(id) +
                " names no table node (a node's codes are 0, 256, 512, ..., 3840 or 4095)");
        return false;
    }
    const int32_t index = KRONodeOfCodes(node);
    // The map adds an entry with count 0 for a node not met before, which is how the next test
    // knows its first row.
    KroNodeRowsStruct& rows = (*nodes)[index];
    if (rows.count == 0) {
        rows.first = *patch;
    } else if (rows.first.codes.c0 != patch->codes.c0 || rows.first.codes.c1 != patch->codes.c1 ||
               rows.first.codes.c2 != patch->codes.c2) {
        *error = KROMeasuredPatchError(
            path, *patch,
            "SAMPLE_ID " + KROQuotedText(id) + " at codes " + KROCodesText(patch->codes) +
                ", but at codes " + KROCodesText(rows.first.codes) + " on " +
                KROPatchPlaceText(rows.first) +
                ": a node is shown at one set of codes, so these are different patches");
        return false;
    }
    // The current row is counted in: exactly kKroMaxNodeReadings readings pass, and one more is
    // refused.
    if (++rows.count > kKroMaxNodeReadings) {
        *error = KROMeasuredPatchError(
            path, *patch,
            "SAMPLE_ID " + KROQuotedText(id) + " read more than " +
                std::to_string(kKroMaxNodeReadings) + " times (first on " +
                KROPatchPlaceText(rows.first) + "): no chart reads a node so often");
        return false;
    }
    // Done last, because the comparison above needs the codes as shown. A row shown at 250, 250,
    // 250 with the id "node-256-256-256" leaves here with the codes 256, 256, 256.
    patch->codes = node;
    return true;
}

// Builds the patches of a CGATS table, whose codes are given in percent: first the columns, then
// the luminance, then the data sets in order. When a set is at fault, `patches` keeps the sets
// read before it, so callers must go by the result.
bool KROCgatsChartOf(const std::string& path, const KroCgatsTableStruct& table,
                     const KroLuminanceOptionsStruct& options,
                     std::vector<KroMeasuredPatchStruct>* patches, bool* scaled,
                     KroInputErrorStruct* error) {
    const int32_t rgb[3] = {KROCgatsFieldIndex(table, "RGB_R"), KROCgatsFieldIndex(table, "RGB_G"),
                            KROCgatsFieldIndex(table, "RGB_B")};
    if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0) {
        *error = KROInputError(path, 0, 0,
                               "no RGB_R, RGB_G and RGB_B fields: the patches' codes are unknown");
        return false;
    }
    int32_t colour = kKroColourXyz;
    int32_t columns[3] = {KROCgatsFieldIndex(table, "XYZ_X"), KROCgatsFieldIndex(table, "XYZ_Y"),
                          KROCgatsFieldIndex(table, "XYZ_Z")};
    // XYZ is preferred when a file has both; xyY is looked for only when one of the XYZ fields is
    // missing.
    if (columns[0] < 0 || columns[1] < 0 || columns[2] < 0) {
        colour = kKroColourXyy;
        columns[0] = KROCgatsFieldIndex(table, "XYY_X");
        columns[1] = KROCgatsFieldIndex(table, "XYY_Y");
        columns[2] = KROCgatsFieldIndex(table, "XYY_CAPY");
    }
    if (columns[0] < 0 || columns[1] < 0 || columns[2] < 0) {
        *error = KROInputError(path, 0, 0,
                               "no colour fields: XYZ_X XYZ_Y XYZ_Z or XYY_X XYY_Y XYY_CAPY");
        return false;
    }
    // Optional: without the field the index is negative, and the patches keep the codes of their
    // RGB fields.
    const int32_t sampleField = KROCgatsFieldIndex(table, "SAMPLE_ID");
    std::map<int32_t, KroNodeRowsStruct> nodes;
    double factor = 1.0;
    if (!KROLuminanceFactor(path, table, options, &factor, scaled, error)) {
        return false;
    }
    patches->clear();
    for (size_t s = 0; s < table.values.size(); ++s) {
        double rgbValue[3];
        double colourValue[3];
        const int32_t* wanted[2] = {rgb, columns};
        double* into[2] = {rgbValue, colourValue};
        // One loop reads both triples, codes before colour, so of several unreadable fields in a
        // set a code field is reported first. Field indices count from 0, the fields in messages
        // from 1.
        for (int32_t group = 0; group < 2; ++group) {
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t f = wanted[group][k];
                std::string problem;
                if (!KROCgatsFieldNumber(table, static_cast<int32_t>(s), f, &into[group][k],
                                         &problem)) {
                    *error = KROCgatsSetError(path, table, static_cast<int32_t>(s), f + 1,
                                              "field " + std::to_string(f + 1) + " (" +
                                                  table.fields[static_cast<size_t>(f)] +
                                                  "): " + problem);
                    return false;
                }
            }
        }
        KroMeasuredPatchStruct patch;
        int32_t code[3];
        for (int32_t k = 0; k < 3; ++k) {
            if (!KROPercentToCode(rgbValue[k], &code[k])) {
                const size_t f = static_cast<size_t>(rgb[k]);
                const std::string text =
                    table.words[s].empty() ? table.values[s][f] : table.words[s][f];
                *error = KROCgatsSetError(path, table, static_cast<int32_t>(s),
                                          static_cast<int32_t>(f) + 1,
                                          "field " + std::to_string(f + 1) + " (" +
                                              table.fields[f] + "): " + KROQuotedText(text) +
                                              " % is not within half a code of 0..100 % of 4095");
                return false;
            }
        }
        patch.codes = KroCodeStruct{code[0], code[1], code[2]};
        patch.xyy = KROMeasuredXyy(colour, colourValue, factor);
        // Needs patch.xyy from the line before, since the XYZ of an xyY file is computed from it.
        patch.xyz = KROMeasuredXyz(colour, colourValue, factor, patch.xyy);
        patch.fromXyy = colour != kKroColourXyz;
        patch.line = table.lines[s];
        patch.set = static_cast<int32_t>(s);
        if (sampleField >= 0) {
            patch.sampleId = table.words[s][static_cast<size_t>(sampleField)];
            // Shown through a table: the reading is the node's.
            if (!KROTakeNodeSampleId(path, &patch, &nodes, error)) {
                return false;
            }
        }
        // Checked with the factor applied, as scaling can carry a modest number out of range: at a
        // white of 1000000 cd/m2 the factor is 10000, and a Y of 1001 becomes 10010000, beyond the
        // limit.
        if (!KROFiniteColour(patch.xyy)) {
            *error = KROMeasuredPatchError(path, patch, kKroOverflowText);
            return false;
        }
        patches->push_back(patch);
    }
    return true;
}

// Builds the patches of a CSV chart. Unlike CGATS, the codes are 12-bit integers and not percent,
// and a luminance can come only from the options. The first fault, in the header or a row, ends
// the reading, and `patches` may then hold the rows before it.
bool KROCsvChartOf(const std::string& path, const std::string& text,
                   const KroLuminanceOptionsStruct& options,
                   std::vector<KroMeasuredPatchStruct>* patches, bool* scaled,
                   KroInputErrorStruct* error) {
    // The rows are counted before any is split: a header and at most
    // kKroChartMaxPatches patches.
    int32_t lineCount = 1;
    // lineCount starts at 1 for the first line, which no line end precedes. A CR LF is counted
    // once, at its LF; a CR on its own counts by itself.
    for (size_t k = 0; k < text.size(); ++k) {
        const bool lineEnd =
            text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'));
        // A line end that closes the text begins no new line and is not counted. The limit has 1
        // added for the header, and the count stops at the first line beyond it, which is the line
        // the error names.
        if (lineEnd && k + 1 < text.size() && ++lineCount > kKroChartMaxPatches + 1) {
            *error = KROInputError(path, lineCount, 0,
                                   "more than " + std::to_string(kKroChartMaxPatches) +
                                       " rows, the most a measured chart may hold");
            return false;
        }
    }
    const std::vector<std::string> lines = KROTextLines(text);
    // Also the case for a text of nothing but a byte-order mark or a single line end.
    if (lines.empty()) {
        *error = KROInputError(path, 0, 0, "empty");
        return false;
    }
    std::vector<std::string> header = KROSplitCommas(lines[0]);
    std::map<std::string, int32_t> column;
    for (size_t f = 0; f < header.size(); ++f) {
        // Blanks around a name are dropped but its case is kept, since y and Y are different
        // columns of an xyY file.
        const std::string name = KROTrimmed(header[f]);
        // An empty name counts as a name too, so a header with two unnamed columns is refused.
        if (column.count(name) != 0) {
            *error = KROInputError(path, 1, static_cast<int32_t>(f) + 1,
                                   "column " + KROQuotedText(name) + " named twice");
            return false;
        }
        column[name] = static_cast<int32_t>(f);
    }
    // Used for the code columns only, where either case will do; the lower-case name wins if both
    // are there. -1 when neither is.
    auto find = [&column](const char* lower, const char* upper) {
        auto it = column.find(lower);
        if (it == column.end()) {
            it = column.find(upper);
        }
        return it == column.end() ? -1 : it->second;
    };
    const int32_t rgb[3] = {find("r", "R"), find("g", "G"), find("b", "B")};
    const bool hasXyy = column.count("x") && column.count("y") && column.count("Y");
    const bool hasXyz = column.count("X") && column.count("Y") && column.count("Z");
    // Equal means neither colour set or both. A header with x, y, Y, X and Z has both, and its
    // colour would be ambiguous, so it is refused.
    if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0 || hasXyy == hasXyz) {
        *error = KROInputError(path, 1, 0,
                               "the header must name the columns r,g,b and either x,y,Y or X,Y,Z");
        return false;
    }
    const int32_t colour = hasXyz ? kKroColourXyz : kKroColourXyy;
    // The test above has shown that these names exist, so the map's operator[] adds none here. The
    // order is the one KROMeasuredXyy expects.
    const int32_t columns[3] = {column[hasXyz ? "X" : "x"], column[hasXyz ? "Y" : "y"],
                                column[hasXyz ? "Z" : "Y"]};
    // Asked with count first, because operator[] alone would add a missing "node" and point it at
    // column 0.
    const int32_t nodeColumn = column.count("node") ? column["node"] : -1;
    std::map<int32_t, KroNodeRowsStruct> nodes;
    const double factor =
        options.hasWhiteLuminance ? KROWhiteLuminanceFactor(options.whiteLuminance) : 1.0;
    *scaled = options.hasWhiteLuminance;
    patches->clear();
    for (size_t n = 1; n < lines.size(); ++n) {
        // Index 0 is the header, so index n is line n + 1 of the file.
        const int32_t line = static_cast<int32_t>(n) + 1;
        const std::vector<std::string> fields = KROSplitCommas(lines[n]);
        // Tested before the number of fields, so that the message speaks of an empty line and not
        // of a wrong count.
        if (lines[n].empty()) {
            *error = KROInputError(path, line, 0, "empty line");
            return false;
        }
        if (fields.size() != header.size()) {
            *error = KROInputError(path, line, 0,
                                   std::to_string(fields.size()) + " fields; the header names " +
                                       std::to_string(header.size()));
            return false;
        }
        KroMeasuredPatchStruct patch;
        int32_t code[3];
        for (int32_t k = 0; k < 3; ++k) {
            const size_t f = static_cast<size_t>(rgb[k]);
            if (!KROCodeField(fields[f], &code[k])) {
                *error = KROInputError(path, line, static_cast<int32_t>(f) + 1,
                                       "field " + std::to_string(f + 1) + ": " +
                                           KROQuotedText(KROTrimmed(fields[f])) +
                                           " is not a 12-bit code (0..4095)");
                return false;
            }
        }
        double value[3];
        for (int32_t k = 0; k < 3; ++k) {
            const size_t f = static_cast<size_t>(columns[k]);
            if (!KROCgatsNumber(fields[f], &value[k])) {
                *error = KROInputError(path, line, static_cast<int32_t>(f) + 1,
                                       "field " + std::to_string(f + 1) + ": " +
                                           KROQuotedText(KROTrimmed(fields[f])) +
                                           " is not a number");
                return false;
            }
        }
        patch.codes = KroCodeStruct{code[0], code[1], code[2]};
        patch.xyy = KROMeasuredXyy(colour, value, factor);
        patch.xyz = KROMeasuredXyz(colour, value, factor, patch.xyy);
        patch.fromXyy = colour != kKroColourXyz;
        patch.line = line;
        patch.set = static_cast<int32_t>(n) - 1;
        if (nodeColumn >= 0) {
            // Shown through a table: the reading is the node's.
            patch.sampleId = KROTrimmed(fields[static_cast<size_t>(nodeColumn)]);
            // The codes must be in the patch by now: they are compared with those of the node's
            // earlier rows and then replaced.
            if (!KROTakeNodeSampleId(path, &patch, &nodes, error)) {
                return false;
            }
        }
        if (!KROFiniteColour(patch.xyy)) {
            *error = KROMeasuredPatchError(path, patch, kKroOverflowText);
            return false;
        }
        patches->push_back(patch);
    }
    return true;
}

}  // namespace

KroInputErrorStruct KROMeasuredPatchError(const std::string& path,
                                          const KroMeasuredPatchStruct& patch,
                                          const std::string& text) {
    // With a line, KROInputErrorText names the place itself; without one, the data set's number
    // goes into the text.
    if (patch.line > 0) {
        return KROInputError(path, patch.line, 0, text);
    }
    return KROInputError(path, 0, 0, "data set " + std::to_string(patch.set + 1) + ": " + text);
}

// Maps 0..100 % onto the codes 0..4095, allowing for rounding in the file: 100.01 % is 4095.41 and
// still accepted, 100.02 % is 4095.82 and refused. `code` is left alone on false.
bool KROPercentToCode(double percent, int32_t* code) {
    const double value = percent * 4095.0 / 100.0;
    // The bounds fit rounding halves up: -0.5 still goes to 0, but 4095.5 would go to 4096.
    // Negating the whole test refuses NaN too.
    if (!(value >= -0.5 && value < kKroCodeMax + 0.5)) {
        return false;
    }
    *code = KRORoundHalfUp(value);
    return true;
}

namespace {

// The longest first line the kind is told from.
constexpr size_t kKroKindLineBytes = 4096;

// The kind of a measurement file of first line `line` (at most
// kKroKindLineBytes bytes of it).
int32_t KROMeasuredKindOfLine(std::string line) {
    // The mark has to go first, or its byte would be taken for the line's first character and the
    // file for a plain one.
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        line.erase(0, 3);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const std::string first = KROTrimmed(line);
    if (first.empty()) {
        return kKroMeasuredPlain;
    }
    const char lead = first[0];
    const bool letter = (lead >= 'A' && lead <= 'Z') || (lead >= 'a' && lead <= 'z');
    if (!letter) {
        return kKroMeasuredPlain;
    }
    // With a comma the line is a header or the file is plain; it is not tried as CGATS.
    // "r,g,b,X,Y,Z" gives CSV, "name,value" plain, and "CGATS.17" has no comma and gives CGATS.
    // The colour columns are left to KROCsvChartOf, which can say what is wrong with them.
    if (first.find(',') != std::string::npos) {
        // A header row: it names the code columns.
        bool named[3] = {false, false, false};
        for (const std::string& field : KROSplitCommas(first)) {
            const std::string name = KROTrimmed(field);
            named[0] = named[0] || name == "r" || name == "R";
            named[1] = named[1] || name == "g" || name == "G";
            named[2] = named[2] || name == "b" || name == "B";
        }
        return named[0] && named[1] && named[2] ? kKroMeasuredCsv : kKroMeasuredPlain;
    }
    return kKroMeasuredCgats;
}

// The chart of a file's whole text: its patches, and of a CGATS file its
// keywords.
bool KROChartOfText(const std::string& path, const std::string& text, int32_t kind,
                    const KroLuminanceOptionsStruct& options, KroMeasuredFileStruct* file,
                    KroInputErrorStruct* error) {
    if (kind == kKroMeasuredCsv) {
        return KROCsvChartOf(path, text, options, &file->patches, &file->scaled, error);
    }
    if (kind != kKroMeasuredCgats) {
        *error = KROInputError(path, 0, 0,
                               "not a measured chart: neither CGATS nor CSV with a header row "
                               "naming r,g,b and x,y,Y or X,Y,Z");
        return false;
    }
    KroCgatsTableStruct table;
    if (!KROParseCgatsText(path, text, &table, error) ||
        !KROCgatsChartOf(path, table, options, &file->patches, &file->scaled, error)) {
        return false;
    }
    // These two counts describe the layout of the table and not the measurement, so they are not
    // handed on; the other keywords keep their order.
    for (const auto& keyword : table.keywords) {
        if (keyword.first != "NUMBER_OF_FIELDS" && keyword.first != "NUMBER_OF_SETS") {
            file->keywords.push_back(keyword);
        }
    }
    return true;
}

}  // namespace

// Reads no further than the first line end or kKroKindLineBytes bytes, so a huge file without line
// ends costs little.
int32_t KROMeasuredFileKind(const std::string& path) {
    std::FILE* file = KROOpenInputFile(path.c_str(), nullptr);
    if (file == nullptr) {
        return kKroMeasuredPlain;  // the plain reader says why it cannot be read
    }
    std::string line;
    // An int, so that EOF stays distinct from a byte of 0xFF.
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n' && c != '\r' &&
           line.size() < kKroKindLineBytes) {
        line += static_cast<char>(c);
    }
    std::fclose(file);
    return KROMeasuredKindOfLine(line);
}

// Accepts plain files as well: true with kind kKroMeasuredPlain and no patches means that the file
// is left to another reader. Callers must look at file->kind before using the patches.
bool KROReadMeasuredFile(const std::string& path, const KroLuminanceOptionsStruct& options,
                         KroMeasuredFileStruct* file, KroInputErrorStruct* error) {
    *file = KroMeasuredFileStruct();
    std::string text;
    if (!KROReadTextFile(path, &text, error)) {
        // A file that cannot be read whole: a plain one's reader says why.
        file->kind = KROMeasuredFileKind(path);
        return file->kind == kKroMeasuredPlain;
    }
    // Without a line end find_first_of gives npos, the largest size_t, and min turns it into the
    // limit. The cut is the same as in KROMeasuredFileKind, so both judge the same bytes.
    const size_t end = std::min(text.find_first_of("\r\n"), kKroKindLineBytes);
    file->kind = KROMeasuredKindOfLine(text.substr(0, end));
    if (file->kind == kKroMeasuredPlain) {
        return true;
    }
    return KROChartOfText(path, text, file->kind, options, file, error);
}

// Accepts only charts: a plain file, which KROReadMeasuredFile lets through, is turned down by
// KROChartOfText here.
bool KROReadMeasuredChart(const std::string& path, const KroLuminanceOptionsStruct& options,
                          std::vector<KroMeasuredPatchStruct>* patches, KroInputErrorStruct* error,
                          bool* scaled) {
    KroMeasuredFileStruct file;
    std::string text;
    int32_t kind = kKroMeasuredPlain;
    if (KROReadTextFile(path, &text, error)) {
        const size_t end = std::min(text.find_first_of("\r\n"), kKroKindLineBytes);
        kind = KROMeasuredKindOfLine(text.substr(0, end));
    } else if (KROMeasuredFileKind(path) != kKroMeasuredPlain) {
        return false;  // a chart that cannot be read whole
    }
    // The patches are gathered in a local record and moved out only on success, so a failed
    // reading leaves the caller's `patches` and `scaled` as they were.
    if (!KROChartOfText(path, text, kind, options, &file, error)) {
        return false;
    }
    *patches = std::move(file.patches);
    if (scaled != nullptr) {
        *scaled = file.scaled;
    }
    return true;
}


// The 12-bit code a patch really has when shown with `bits` bits: rounded to the nearest level of
// that depth, then back. Code 1000 at 8 bits is level 62 (1000 × 255 / 4095 = 62.27), which is
// code 996 (62 × 4095 / 255 = 995.65).
int32_t KROShownAtDepth(int32_t code, int32_t bits) {
    if (bits >= 12) {
        return code;
    }
    const int64_t top = (int64_t{1} << bits) - 1;
    // Doubling the product and adding the divisor before dividing by twice the divisor rounds to
    // the nearest integer without floating point. It holds for codes from 0 up, as integer
    // division truncates towards zero.
    const int64_t q = (int64_t{code} * top * 2 + kKroCodeMax) / (2 * int64_t{kKroCodeMax});
    return static_cast<int32_t>((q * kKroCodeMax * 2 + top) / (2 * top));
}

// Writes the form that KROParseNodeSampleId reads, such as "node-0-256-4095"; the two have to
// change together.
std::string KRONodeSampleId(const KroCodeStruct& node) {
    return "node-" + std::to_string(node.c0) + "-" + std::to_string(node.c1) + "-" +
           std::to_string(node.c2);
}

bool KROParseNodeSampleId(const std::string& text, KroCodeStruct* node) {
    if (text.compare(0, 5, "node-") != 0) {
        return false;
    }
    int32_t codes[3] = {0, 0, 0};
    size_t at = 5;
    for (int32_t k = 0; k < 3; ++k) {
        // The third number runs to the end of the text, so anything after it fails the digit test.
        const size_t end = k < 2 ? text.find('-', at) : text.size();
        // These tests also protect std::stoi, which throws on an empty string and on a number out
        // of range; four digits at most cannot overflow.
        if (end == std::string::npos || end == at || end - at > 4 ||
            text.find_first_not_of("0123456789", at) < end) {
            return false;
        }
        codes[k] = std::stoi(text.substr(at, end - at));
        at = end + 1;
    }
    const KroCodeStruct found = {codes[0], codes[1], codes[2]};
    // Well-formed digits are not enough: "node-100-0-0" gets this far, but 100 is no node's code.
    // `node` is written only after this test.
    if (KRONodeOfCodes(found) < 0) {
        return false;
    }
    *node = found;
    return true;
}
