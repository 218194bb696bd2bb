// Patch charts and their files.
#include "interchange/kro_charts.h"

#include <cstdio>

#include "engine/kro_layout.h"
#include "engine/kro_lookup.h"
#include "inputs/kro_measured_chart.h"

namespace {

// The names are string literals, so the pointer a chart patch keeps as its role stays valid for
// the whole run.
const char* KRORoleName(int32_t role) {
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

// Text of a value for the CGATS files the tool writes: fixed-point with
// `decimals` decimals, C locale.
std::string KROCgatsFixed(double value, int32_t decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals), value);
    return text;
}

// A CGATS keyword's value as written: in double quotes, which the value
// itself must not hold.
std::string KROCgatsString(const std::string& text) {
    std::string value = text;
    for (char& c : value) {
        // Line ends are replaced too, as they would break the keyword's line in two. The title a
        // "b" is written as "a 'b'".
        if (c == '"' || c == '\n' || c == '\r') {
            c = '\'';
        }
    }
    return "\"" + value + "\"";
}

}  // namespace

std::vector<KroChartPatchStruct> KROMeasureChart() {
    std::vector<KroChartPatchStruct> chart;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        chart.push_back({KROPatchShownCodes(p), KRORoleName(kKroPatchLayout.patch[p].role)});
    }
    return chart;
}

// The nodes add up to 17 grays, 6 masks at 4 levels and 64 - 4 spread nodes, 101 in all. With the
// three repeats, white stands at rows 0, 17 (the last gray), 51 and 103, so a drift fit sees four
// readings of it.
std::vector<KroChartPatchStruct> KROVerifyChart() {
    const KroCodeStruct white = {kKroCodeMax, kKroCodeMax, kKroCodeMax};
    std::vector<KroChartPatchStruct> chart = {{white, "repeat"}};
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
            // The mask switches channels on at the same axis index: mask 1, 0, 1 at level 8 is
            // node 8, 0, 8.
            chart.push_back({node(kMasks[m][0] * level, kMasks[m][1] * level, kMasks[m][2] * level),
                             m < 3 ? "primary" : "secondary"});
        }
    }
    for (int32_t a = 2; a < kKroAxisNodes; a += 4) {
        for (int32_t b = 2; b < kKroAxisNodes; b += 4) {
            for (int32_t c = 2; c < kKroAxisNodes; c += 4) {
                // The four nodes with equal indices (2, 6, 10, 14) are already in the gray ramp
                // and would otherwise be read twice.
                if (a != b || b != c) {
                    chart.push_back({node(a, b, c), "spread"});
                }
            }
        }
    }
    // Must run once all nodes are appended, as the position counts them: 1 for the opening white
    // plus 101 / 2 = 50 nodes puts this white at row 51, with 51 nodes after it.
    chart.insert(chart.begin() + 1 + kKroVerifyChartNodes / 2, {white, "repeat"});
    chart.push_back({white, "repeat"});
    return chart;
}

std::vector<KroChartPatchStruct> KRORefineChart(const std::vector<int32_t>& rows,
                                                const std::vector<bool>& repeated) {
    std::vector<KroChartPatchStruct> chart;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t node = rows[i];
        // The repeat flag wins over the kind of node, so a second reading of white is "repeat",
        // not "gray". `repeated` must be at least as long as `rows`, since it is indexed without a
        // check.
        const char* role = repeated[i] ? "repeat" : (KROIsGrayNode(node) ? "gray" : "lattice");
        chart.push_back({KRONodeCodes(node), role});
    }
    return chart;
}

std::string KROChartCsvText(const std::vector<KroChartPatchStruct>& chart) {
    // The first patch decides the header, while each row adds its node by its own flag, so either
    // all patches of a chart carry a node or none does. An empty chart gives the short header
    // alone.
    const bool nodes = !chart.empty() && chart[0].hasNode;
    std::string text = nodes ? "index,r,g,b,role,node\r\n" : "index,r,g,b,role\r\n";
    for (size_t i = 0; i < chart.size(); ++i) {
        const KroCodeStruct& c = chart[i].codes;
        text += std::to_string(i) + "," + std::to_string(c.c0) + "," + std::to_string(c.c1) + "," +
                std::to_string(c.c2) + "," + chart[i].role +
                (chart[i].hasNode ? "," + KRONodeSampleId(chart[i].node) : std::string()) +
                "\r\n";
    }
    return text;
}

double KROCodePercent(int32_t code) {
    // Multiplying before dividing makes code 4095 exactly 100; code 2048 gives 50.012210 at six
    // decimals.
    return static_cast<double>(code) * 100.0 / 4095.0;
}

std::string KROChartTi1Text(const std::vector<KroChartPatchStruct>& chart, const std::string& title,
                            const std::vector<std::pair<std::string, std::string>>& keywords) {
    std::string extra;
    for (const auto& keyword : keywords) {
        // The keyword's name goes out as given and only its value is quoted, so the caller must
        // pass a name that is valid in CGATS.
        extra += "\n" + keyword.first + " " + KROCgatsString(keyword.second);
    }
    std::string text = "CTI1\n\nDESCRIPTOR " + KROCgatsString(title) +
                       "\nORIGINATOR \"kro patches\"" + extra + "\nCOLOR_REP \"RGB\"\n\n"
                       "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\n"
                       "END_DATA_FORMAT\n\nNUMBER_OF_SETS " +
                       std::to_string(chart.size()) + "\nBEGIN_DATA\n";
    for (size_t i = 0; i < chart.size(); ++i) {
        const KroCodeStruct& c = chart[i].codes;
        // Sample numbers start at 1 here, while the CSV index starts at 0: the patch at CSV index
        // 0 is sample 1.
        text += (chart[i].hasNode ? KRONodeSampleId(chart[i].node) : std::to_string(i + 1)) + " " +
                KROCgatsFixed(KROCodePercent(c.c0), 6) + " " +
                KROCgatsFixed(KROCodePercent(c.c1), 6) + " " +
                KROCgatsFixed(KROCodePercent(c.c2), 6) + "\n";
    }
    return text + "END_DATA\n";
}

// On failure only `message` is set and `text` keeps what it held, as both checks come before the
// first write to it.
bool KROChartTi3Text(const std::vector<KroChartPatchStruct>& chart, const std::vector<KroTripleStruct>& xyz,
                     const std::string& title, std::string* text, std::string* message) {
    // The chart's size stands for "not found", and the loop stops at the first white. In a chart
    // that repeats white, that first reading sets the scale, so later ones may come out slightly
    // off 100.
    size_t white = chart.size();
    for (size_t i = 0; i < chart.size() && white == chart.size(); ++i) {
        // Shown through a table, the white is the white node's entry.
        const KroCodeStruct& c = chart[i].hasNode ? chart[i].node : chart[i].codes;
        if (c.c0 == kKroCodeMax && c.c1 == kKroCodeMax && c.c2 == kKroCodeMax) {
            white = i;
        }
    }
    // The size comparison protects xyz[white] and the xyz[i] of the data rows, which are read by
    // the chart's index. An empty chart ends here as well.
    if (white == chart.size() || xyz.size() != chart.size()) {
        *message = "the chart has no white patch (4095, 4095, 4095)";
        return false;
    }
    const KroTripleStruct& w = xyz[white];
    // Written as a negation so that a NaN is refused along with 0 and negative values before the
    // division.
    if (!(w.c1 > 0.0)) {
        *message = "the white patch's Y is not above 0";
        return false;
    }
    // With a white of Y 120 a patch of Y 30 is written as 25. LUMINANCE_XYZ_CDM2 keeps the
    // unscaled white, so a reader can return to 25 * 120 / 100 = 30.
    const double scale = 100.0 / w.c1;
    *text = "CTI3\n\nDESCRIPTOR " + KROCgatsString(title) +
            "\nORIGINATOR \"kro simulate\"\nDEVICE_CLASS \"DISPLAY\"\nCOLOR_REP \"RGB_XYZ\"\n"
            "NORMALIZED_TO_Y_100 \"YES\"\nLUMINANCE_XYZ_CDM2 \"" +
            KROCgatsFixed(w.c0, 6) + " " + KROCgatsFixed(w.c1, 6) + " " + KROCgatsFixed(w.c2, 6) +
            "\"\n\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
            "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " +
            std::to_string(chart.size()) + "\nBEGIN_DATA\n";
    for (size_t i = 0; i < chart.size(); ++i) {
        // The RGB columns hold the codes shown, even where the white was found by its node:
        // through a table, the white's row may read below 100 percent.
        const KroCodeStruct& c = chart[i].codes;
        *text += (chart[i].hasNode ? KRONodeSampleId(chart[i].node) : std::to_string(i + 1)) +
                 " " + KROCgatsFixed(KROCodePercent(c.c0), 6) + " " +
                 KROCgatsFixed(KROCodePercent(c.c1), 6) + " " +
                 KROCgatsFixed(KROCodePercent(c.c2), 6) + " " +
                 KROCgatsFixed(xyz[i].c0 * scale, 6) + " " + KROCgatsFixed(xyz[i].c1 * scale, 6) +
                 " " + KROCgatsFixed(xyz[i].c2 * scale, 6) + "\n";
    }
    *text += "END_DATA\n";
    return true;
}

KroCodeStruct KROChartCodesThroughTable(const KroLutStruct& lut, const KroCodeStruct& codes) {
    // A result of 0 or more is used directly as the index of the table entry, so a node gets its
    // entry unchanged, with no interpolation or rounding. Negative means the codes lie on no node.
    const int32_t node = KRONodeOfCodes(codes);
    if (node >= 0) {
        return lut.node[node];
    }
    KroCodeStruct shown = codes;
    KROLutTetrahedral(codes, lut.node, &shown);
    return shown;
}
