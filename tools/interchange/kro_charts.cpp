#include "interchange/kro_charts.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_chart.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

#include "cli/kro_cli.h"
#include "engine/kro_colour.h"
#include "interchange/kro_cgats.h"
#include "interchange/kro_interchange.h"

namespace {

const char* RoleName(int32_t role) {
    switch (role) {
        case kKroPatchRoleGrid:
            return "grid";
        case kKroPatchRoleRamp:
            return "ramp";
        case kKroPatchRoleStepGroup:
            return "step-group";
        default:
            return "corner-set";
    }
}

std::string CodesText(const KroCodeStruct& c) {
    return std::to_string(c.c0) + ", " + std::to_string(c.c1) + ", " + std::to_string(c.c2);
}

// A field's text in a message: quoted, control characters escaped.
std::string Quoted(const std::string& text) {
    return "'" + KROEscapedText(text) + "'";
}

// A CGATS keyword's value as written: in double quotes, which the value
// itself must not hold.
std::string CgatsString(const std::string& text) {
    std::string value = text;
    for (char& c : value) {
        if (c == '"' || c == '\n' || c == '\r') {
            c = '\'';
        }
    }
    return "\"" + value + "\"";
}

std::vector<std::string> SplitCommas(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos
                                                                         : comma - start));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

std::string Trimmed(const std::string& text) {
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

// The lines of a text: a UTF-8 byte-order mark skipped, CR LF or LF line
// ends, the remainder after the last line end and one empty last line
// dropped.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    // One empty last line is a file that ends in two line ends.
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// A 12-bit code field of a CSV file: an integer 0..4095, read by the CSV
// readers' integer field parser.
bool CodeField(const std::string& text, int32_t* code) {
    int32_t value = 0;
    if (text.find('\0') != std::string::npos ||
        KROParseIntegerField(text.c_str(), &value) != kKroFileOk || !KROCodeInRange(value)) {
        return false;
    }
    *code = value;
    return true;
}

// Colour columns of a measured chart.
constexpr int32_t kColourXyz = 0;
constexpr int32_t kColourXyy = 1;

// The xyY of a measured colour: XYZ (or xyY) times the luminance factor,
// XYZ through the engine's own conversion.
KroTripleStruct MeasuredXyy(int32_t colour, const double v[3], double factor) {
    KroTripleStruct xyy = {0.0, 0.0, 0.0};
    if (colour == kColourXyz) {
        KROXyzToXyy(&xyy, v[0] * factor, v[1] * factor, v[2] * factor);
    } else {
        xyy = KroTripleStruct{v[0], v[1], v[2] * factor};
    }
    return xyy;
}

bool LuminanceFactor(const std::string& path, const KroCgatsTable& table,
                     const KroLuminanceOptions& options, double* factor, bool* scaled,
                     std::string* message) {
    *factor = 1.0;
    *scaled = false;
    std::string normalised;
    std::string luminance;
    std::string deviceClass;
    const bool saysNormalised = KROCgatsKeyword(table, "NORMALIZED_TO_Y_100", &normalised);
    const bool hasLuminance = KROCgatsKeyword(table, "LUMINANCE_XYZ_CDM2", &luminance);
    KROCgatsKeyword(table, "DEVICE_CLASS", &deviceClass);
    if (saysNormalised && Trimmed(normalised) == "NO") {
        if (options.hasWhiteLuminance) {
            *message = path + ": NORMALIZED_TO_Y_100 is NO (absolute values); "
                              "--white-luminance is for normalised files";
            return false;
        }
        return true;
    }
    if (hasLuminance) {
        if (options.hasWhiteLuminance) {
            *message = path + ": the file gives the white's luminance (LUMINANCE_XYZ_CDM2); "
                              "--white-luminance is for files without it";
            return false;
        }
        // Three numbers, the white's absolute X Y Z; Y is its luminance.
        std::vector<std::string> parts;
        size_t k = 0;
        while (k < luminance.size()) {
            while (k < luminance.size() && (luminance[k] == ' ' || luminance[k] == '\t')) {
                ++k;
            }
            size_t end = k;
            while (end < luminance.size() && luminance[end] != ' ' && luminance[end] != '\t') {
                ++end;
            }
            if (end > k) {
                parts.push_back(luminance.substr(k, end - k));
            }
            k = end;
        }
        double xyz[3] = {0.0, 0.0, 0.0};
        bool ok = parts.size() == 3;
        for (size_t p = 0; ok && p < 3; ++p) {
            ok = KROCgatsNumber(parts[p], &xyz[p]);
        }
        if (!ok || !(xyz[1] > 0.0)) {
            *message = path + ": LUMINANCE_XYZ_CDM2 " + Quoted(luminance) +
                       " is not the white's X Y Z in cd/m2 (three numbers, Y above 0)";
            return false;
        }
        *factor = xyz[1] / 100.0;
        *scaled = true;
        return true;
    }
    if (options.hasWhiteLuminance) {
        *factor = options.whiteLuminance / 100.0;
        *scaled = true;
        return true;
    }
    // Display measurement files are normalised to white Y = 100 unless they
    // say otherwise.
    const bool normalisedFile =
        saysNormalised ? Trimmed(normalised) == "YES" : Trimmed(deviceClass) == "DISPLAY";
    if (normalisedFile && options.needAbsolute) {
        *message = path + ": XYZ normalised to white Y = 100 (" +
                   (saysNormalised ? std::string("NORMALIZED_TO_Y_100 YES")
                                   : std::string("a DISPLAY file without NORMALIZED_TO_Y_100")) +
                   ") and no LUMINANCE_XYZ_CDM2: give the white's luminance with "
                   "--white-luminance CDM2";
        return false;
    }
    return true;
}

bool ReadCgatsChart(const std::string& path, const KroLuminanceOptions& options,
                    std::vector<KroMeasuredPatch>* patches, bool* scaled, std::string* message) {
    KroCgatsTable table;
    if (!KROReadCgatsFile(path, &table, message)) {
        return false;
    }
    const int32_t rgb[3] = {KROCgatsFieldIndex(table, "RGB_R"), KROCgatsFieldIndex(table, "RGB_G"),
                            KROCgatsFieldIndex(table, "RGB_B")};
    if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0) {
        *message = path + ": no RGB_R, RGB_G and RGB_B fields: the patches' codes are unknown";
        return false;
    }
    int32_t colour = kColourXyz;
    int32_t columns[3] = {KROCgatsFieldIndex(table, "XYZ_X"), KROCgatsFieldIndex(table, "XYZ_Y"),
                          KROCgatsFieldIndex(table, "XYZ_Z")};
    if (columns[0] < 0 || columns[1] < 0 || columns[2] < 0) {
        colour = kColourXyy;
        columns[0] = KROCgatsFieldIndex(table, "XYY_X");
        columns[1] = KROCgatsFieldIndex(table, "XYY_Y");
        columns[2] = KROCgatsFieldIndex(table, "XYY_CAPY");
    }
    if (columns[0] < 0 || columns[1] < 0 || columns[2] < 0) {
        *message = path + ": no colour fields: XYZ_X XYZ_Y XYZ_Z or XYY_X XYY_Y XYY_CAPY";
        return false;
    }
    double factor = 1.0;
    if (!LuminanceFactor(path, table, options, &factor, scaled, message)) {
        return false;
    }
    patches->clear();
    for (size_t s = 0; s < table.values.size(); ++s) {
        const std::string where = KROCgatsWhere(path, table, static_cast<int32_t>(s));
        double rgbValue[3];
        double colourValue[3];
        const int32_t* wanted[2] = {rgb, columns};
        double* into[2] = {rgbValue, colourValue};
        for (int32_t group = 0; group < 2; ++group) {
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t f = wanted[group][k];
                std::string problem;
                if (!KROCgatsFieldNumber(table, static_cast<int32_t>(s), f, &into[group][k],
                                         &problem)) {
                    *message = where + "field " + std::to_string(f + 1) + " (" +
                               table.fields[static_cast<size_t>(f)] + "): " + problem;
                    return false;
                }
            }
        }
        KroMeasuredPatch patch;
        int32_t code[3];
        for (int32_t k = 0; k < 3; ++k) {
            if (!KROPercentToCode(rgbValue[k], &code[k])) {
                const size_t f = static_cast<size_t>(rgb[k]);
                const std::string text =
                    table.words[s].empty() ? table.values[s][f] : table.words[s][f];
                *message = where + "field " + std::to_string(f + 1) + " (" + table.fields[f] +
                           "): " + Quoted(text) + " % is not within half a code of 0..100 % of 4095";
                return false;
            }
        }
        patch.codes = KroCodeStruct{code[0], code[1], code[2]};
        patch.xyy = MeasuredXyy(colour, colourValue, factor);
        patch.where = where;
        patches->push_back(patch);
    }
    return true;
}

bool ReadCsvChart(const std::string& path, const KroLuminanceOptions& options,
                  std::vector<KroMeasuredPatch>* patches, bool* scaled, std::string* message) {
    std::string text;
    if (!KROReadTextFile(path, &text, message)) {
        return false;
    }
    const std::vector<std::string> lines = TextLines(text);
    if (lines.empty()) {
        *message = path + ": empty";
        return false;
    }
    std::vector<std::string> header = SplitCommas(lines[0]);
    std::map<std::string, int32_t> column;
    for (size_t f = 0; f < header.size(); ++f) {
        const std::string name = Trimmed(header[f]);
        if (column.count(name) != 0) {
            *message = path + ": line 1: column " + Quoted(name) + " named twice";
            return false;
        }
        column[name] = static_cast<int32_t>(f);
    }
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
    if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0 || hasXyy == hasXyz) {
        *message = path + ": line 1: the header must name the columns r,g,b and either x,y,Y "
                          "or X,Y,Z";
        return false;
    }
    const int32_t colour = hasXyz ? kColourXyz : kColourXyy;
    const int32_t columns[3] = {column[hasXyz ? "X" : "x"], column[hasXyz ? "Y" : "y"],
                                column[hasXyz ? "Z" : "Y"]};
    const double factor = options.hasWhiteLuminance ? options.whiteLuminance / 100.0 : 1.0;
    *scaled = options.hasWhiteLuminance;
    patches->clear();
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string where = path + ": line " + std::to_string(n + 1) + ": ";
        const std::vector<std::string> fields = SplitCommas(lines[n]);
        if (lines[n].empty()) {
            *message = where + "empty line";
            return false;
        }
        if (fields.size() != header.size()) {
            *message = where + std::to_string(fields.size()) + " fields; the header names " +
                       std::to_string(header.size());
            return false;
        }
        KroMeasuredPatch patch;
        int32_t code[3];
        for (int32_t k = 0; k < 3; ++k) {
            const size_t f = static_cast<size_t>(rgb[k]);
            if (!CodeField(fields[f], &code[k])) {
                *message = where + "field " + std::to_string(f + 1) + ": " +
                           Quoted(Trimmed(fields[f])) + " is not a 12-bit code (0..4095)";
                return false;
            }
        }
        double value[3];
        for (int32_t k = 0; k < 3; ++k) {
            const size_t f = static_cast<size_t>(columns[k]);
            if (!KROCgatsNumber(fields[f], &value[k])) {
                *message = where + "field " + std::to_string(f + 1) + ": " +
                           Quoted(Trimmed(fields[f])) + " is not a number";
                return false;
            }
        }
        patch.codes = KroCodeStruct{code[0], code[1], code[2]};
        patch.xyy = MeasuredXyy(colour, value, factor);
        patch.where = where;
        patches->push_back(patch);
    }
    return true;
}

// The hint a too dark white gets: the usual cause is a file normalised to
// white Y = 100 read as absolute luminance.
const char kUnitHint[] =
    " (luminances are absolute, in cd/m2: for values normalised to white Y = 100 give "
    "--white-luminance CDM2)";

// "patch M: what is wrong" of a failed validation, as the CSV route says it.
std::string ProblemWhat(const KroMeasureStruct& measure, const KroValidationStruct& validation) {
    const std::string text = KROMeasureProblemText("", measure, validation);
    const size_t patch = text.find("patch ");
    return patch == std::string::npos ? text : text.substr(patch);
}

}  // namespace

std::vector<KroChartPatch> KROMeasureChart() {
    std::vector<KroChartPatch> chart;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        chart.push_back({KROPatchShownCodes(p), RoleName(kKroPatchLayout.patch[p].role)});
    }
    return chart;
}

std::vector<KroChartPatch> KROVerifyChart() {
    std::vector<KroChartPatch> chart;
    auto node = [](int32_t a, int32_t b, int32_t c) {
        return KroCodeStruct{KRONodeCode(a), KRONodeCode(b), KRONodeCode(c)};
    };
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        chart.push_back({node(k, k, k), "gray"});
    }
    // Channel masks: the primaries, then the secondaries.
    static const int32_t kMasks[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                         {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    for (int32_t m = 0; m < 6; ++m) {
        for (int32_t level = 4; level <= 16; level += 4) {
            chart.push_back({node(kMasks[m][0] * level, kMasks[m][1] * level, kMasks[m][2] * level),
                             m < 3 ? "primary" : "secondary"});
        }
    }
    for (int32_t a = 2; a < kKroAxisNodes; a += 4) {
        for (int32_t b = 2; b < kKroAxisNodes; b += 4) {
            for (int32_t c = 2; c < kKroAxisNodes; c += 4) {
                if (a != b || b != c) {
                    chart.push_back({node(a, b, c), "spread"});
                }
            }
        }
    }
    return chart;
}

std::vector<KroChartPatch> KRORefineChart() {
    std::vector<KroChartPatch> chart;
    for (const KroRefineChartRowStruct& row : KRORefineChartRows()) {
        const char* role = row.repeat ? "repeat"
                                      : (row.node % kKroGrayStride == 0 ? "gray" : "lattice");
        chart.push_back({KRONodeCodes(row.node), role});
    }
    return chart;
}

std::string KROChartCsvText(const std::vector<KroChartPatch>& chart) {
    std::string text = "index,r,g,b,role\r\n";
    for (size_t i = 0; i < chart.size(); ++i) {
        const KroCodeStruct& c = chart[i].codes;
        text += std::to_string(i) + "," + std::to_string(c.c0) + "," + std::to_string(c.c1) + "," +
                std::to_string(c.c2) + "," + chart[i].role + "\r\n";
    }
    return text;
}

double KROCodePercent(int32_t code) {
    return static_cast<double>(code) * 100.0 / 4095.0;
}

bool KROPercentToCode(double percent, int32_t* code) {
    const double value = percent * 4095.0 / 100.0;
    if (!(value >= -0.5 && value < kKroCodeMax + 0.5)) {
        return false;
    }
    *code = KRORoundHalfUp(value);
    return true;
}

std::string KROChartTi1Text(const std::vector<KroChartPatch>& chart, const std::string& title) {
    std::string text = "CTI1\n\nDESCRIPTOR " + CgatsString(title) +
                       "\nORIGINATOR \"kro patches\"\nCOLOR_REP \"RGB\"\n\n"
                       "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\n"
                       "END_DATA_FORMAT\n\nNUMBER_OF_SETS " +
                       std::to_string(chart.size()) + "\nBEGIN_DATA\n";
    for (size_t i = 0; i < chart.size(); ++i) {
        const KroCodeStruct& c = chart[i].codes;
        text += std::to_string(i + 1) + " " + KROCgatsFixed(KROCodePercent(c.c0), 6) + " " +
                KROCgatsFixed(KROCodePercent(c.c1), 6) + " " +
                KROCgatsFixed(KROCodePercent(c.c2), 6) + "\n";
    }
    return text + "END_DATA\n";
}

bool KROChartTi3Text(const std::vector<KroChartPatch>& chart, const std::vector<KroTripleStruct>& xyz,
                     const std::string& title, std::string* text, std::string* message) {
    size_t white = chart.size();
    for (size_t i = 0; i < chart.size() && white == chart.size(); ++i) {
        const KroCodeStruct& c = chart[i].codes;
        if (c.c0 == kKroCodeMax && c.c1 == kKroCodeMax && c.c2 == kKroCodeMax) {
            white = i;
        }
    }
    if (white == chart.size() || xyz.size() != chart.size()) {
        *message = "the chart has no white patch (4095, 4095, 4095)";
        return false;
    }
    const KroTripleStruct& w = xyz[white];
    if (!(w.c1 > 0.0)) {
        *message = "the white patch's Y is not above 0";
        return false;
    }
    const double scale = 100.0 / w.c1;
    *text = "CTI3\n\nDESCRIPTOR " + CgatsString(title) +
            "\nORIGINATOR \"kro simulate\"\nDEVICE_CLASS \"DISPLAY\"\nCOLOR_REP \"RGB_XYZ\"\n"
            "NORMALIZED_TO_Y_100 \"YES\"\nLUMINANCE_XYZ_CDM2 \"" +
            KROCgatsFixed(w.c0, 6) + " " + KROCgatsFixed(w.c1, 6) + " " + KROCgatsFixed(w.c2, 6) +
            "\"\n\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
            "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " +
            std::to_string(chart.size()) + "\nBEGIN_DATA\n";
    for (size_t i = 0; i < chart.size(); ++i) {
        const KroCodeStruct& c = chart[i].codes;
        *text += std::to_string(i + 1) + " " + KROCgatsFixed(KROCodePercent(c.c0), 6) + " " +
                 KROCgatsFixed(KROCodePercent(c.c1), 6) + " " +
                 KROCgatsFixed(KROCodePercent(c.c2), 6) + " " +
                 KROCgatsFixed(xyz[i].c0 * scale, 6) + " " + KROCgatsFixed(xyz[i].c1 * scale, 6) +
                 " " + KROCgatsFixed(xyz[i].c2 * scale, 6) + "\n";
    }
    *text += "END_DATA\n";
    return true;
}

int32_t KROMeasuredFileKind(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return kKroMeasuredPlain;  // the plain reader says why it cannot be read
    }
    std::string line;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n' && line.size() < 4096) {
        line += static_cast<char>(c);
    }
    std::fclose(file);
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        line.erase(0, 3);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const std::string first = Trimmed(line);
    if (first.empty()) {
        return kKroMeasuredPlain;
    }
    const char lead = first[0];
    const bool letter = (lead >= 'A' && lead <= 'Z') || (lead >= 'a' && lead <= 'z');
    if (!letter) {
        return kKroMeasuredPlain;
    }
    if (first.find(',') != std::string::npos) {
        // A header row: it names the code columns.
        bool named[3] = {false, false, false};
        for (const std::string& field : SplitCommas(first)) {
            const std::string name = Trimmed(field);
            named[0] = named[0] || name == "r" || name == "R";
            named[1] = named[1] || name == "g" || name == "G";
            named[2] = named[2] || name == "b" || name == "B";
        }
        return named[0] && named[1] && named[2] ? kKroMeasuredCsv : kKroMeasuredPlain;
    }
    return kKroMeasuredCgats;
}

bool KROReadMeasuredChart(const std::string& path, const KroLuminanceOptions& options,
                          std::vector<KroMeasuredPatch>* patches, std::string* message,
                          bool* scaled) {
    bool madeAbsolute = false;
    if (scaled == nullptr) {
        scaled = &madeAbsolute;
    }
    switch (KROMeasuredFileKind(path)) {
        case kKroMeasuredCgats:
            return ReadCgatsChart(path, options, patches, scaled, message);
        case kKroMeasuredCsv:
            return ReadCsvChart(path, options, patches, scaled, message);
        default:
            *message = path + ": not a measured chart: neither CGATS nor CSV with a header row "
                              "naming r,g,b and x,y,Y or X,Y,Z";
            return false;
    }
}

bool KROReadMeasurementFile(const std::string& path, const KroLuminanceOptions& options,
                            KroMeasureStruct* measure, std::string* message) {
    KroValidationStruct validation;
    if (KROMeasuredFileKind(path) == kKroMeasuredPlain) {
        if (!options.hasWhiteLuminance) {
            if (KROCliReadMeasure(path, measure, message)) {
                return true;
            }
            // Read whole, but refused for a white below 100: say what unit
            // is meant.
            auto whole = std::make_unique<KroMeasureStruct>();
            std::string unused;
            if (KROCliReadXyy(path, whole->patch, kKroPatchCount, &unused) &&
                !KROValidateMeasureSet(whole.get(), &validation) &&
                validation.rule == kKroRuleWhiteTooDark) {
                *message += kUnitHint;
            }
            return false;
        }
        if (!KROCliReadXyy(path, measure->patch, kKroPatchCount, message)) {
            return false;
        }
        const double factor = options.whiteLuminance / 100.0;
        for (KroTripleStruct& patch : measure->patch) {
            patch.c2 = patch.c2 * factor;
        }
        if (!KROValidateMeasureSet(measure, &validation)) {
            *message = KROMeasureProblemText(path, *measure, validation);
            return false;
        }
        return true;
    }
    std::vector<KroMeasuredPatch> patches;
    KroLuminanceOptions absolute = options;
    absolute.needAbsolute = true;
    bool scaled = false;
    if (!KROReadMeasuredChart(path, absolute, &patches, message, &scaled)) {
        return false;
    }
    // Each patch of the measurement chart by its shown codes.
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> patchOf;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroCodeStruct c = KROPatchShownCodes(p);
        patchOf[std::make_tuple(c.c0, c.c1, c.c2)] = p;
    }
    std::vector<int32_t> rowOf(kKroPatchCount, -1);
    for (size_t r = 0; r < patches.size(); ++r) {
        const KroCodeStruct& c = patches[r].codes;
        const auto it = patchOf.find(std::make_tuple(c.c0, c.c1, c.c2));
        if (it == patchOf.end()) {
            continue;  // not a patch of the measurement chart
        }
        const int32_t p = it->second;
        if (rowOf[p] >= 0) {
            std::string first = patches[static_cast<size_t>(rowOf[p])].where;
            first.resize(first.size() - 2);  // without its ": "
            *message = patches[r].where + "patch " + std::to_string(p) + " (codes " +
                       CodesText(c) + ") measured a second time (first at " + first +
                       "); keep one measurement of each patch";
            return false;
        }
        rowOf[p] = static_cast<int32_t>(r);
    }
    std::vector<int32_t> missing;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        if (rowOf[p] < 0) {
            missing.push_back(p);
        }
    }
    if (!missing.empty()) {
        const int32_t p = missing.front();
        *message = path + ": patch " + std::to_string(p) + " (codes " +
                   CodesText(KROPatchShownCodes(p)) + ") is not measured" +
                   (missing.size() > 1 ? ", nor " + std::to_string(missing.size() - 1) +
                                             " other patch(es) of the measurement chart"
                                       : std::string()) +
                   " (kro patches lists the 104)";
        return false;
    }
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        measure->patch[p] = patches[static_cast<size_t>(rowOf[p])].xyy;
    }
    if (!KROValidateMeasureSet(measure, &validation)) {
        const int32_t p = validation.index;
        const std::string where =
            p >= 0 && p < kKroPatchCount ? patches[static_cast<size_t>(rowOf[p])].where : path + ": ";
        *message = where + ProblemWhat(*measure, validation) +
                   (validation.rule == kKroRuleWhiteTooDark && !scaled ? kUnitHint : "");
        return false;
    }
    return true;
}

bool KROParseWhiteLuminance(const std::string& text, KroLuminanceOptions* options,
                            std::string* message) {
    double value = 0.0;
    if (!KROParseDouble("white-luminance", text, &value, message)) {
        return false;
    }
    if (!(value > 0.0)) {
        *message = "--white-luminance: " + text + " is no luminance (cd/m2 above 0)";
        return false;
    }
    options->hasWhiteLuminance = true;
    options->whiteLuminance = value;
    return true;
}
