// The verification as JSON and CSV, for a factory line's database.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "report/kro_report.h"

// Writes a finished set of verification figures as a JSON document or as a CSV table; apart from
// the patch chromaticity distance and the summary line, it formats values that were worked out
// beforehand. Both outputs take their patch rows from one field list, so names, order and number
// format agree between them. Values in that list are already JSON text, which the CSV writer
// reuses after turning "null" into an empty cell. The text and number helpers here decide how
// quotes, control characters and non-finite values appear.
std::string KROJsonText(const std::string& text) {
    std::string out = "\"";
    // Reading bytes as unsigned keeps those of UTF-8 sequences above 0x7F out of the control
    // character branch, so they pass through unchanged.
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(ch));
            out += buffer;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

std::string KROJsonNumber(double v) {
    // JSON has no notation for NaN or infinity, so an undefined figure is written as null.
    if (!std::isfinite(v)) {
        return "null";
    }
    char buffer[40];
    // Seventeen significant digits let a reader recover the same double, at the price of output
    // such as 0.10000000000000001 for 0.1.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

namespace {

std::string KRONumber(double v) {
    return KROJsonNumber(v);
}

std::string KROInteger(int32_t v) {
    return std::to_string(v);
}

// Pairs keep the order of the vector, and each value is written as a JSON string even when it
// looks like a number. Repeated names are not merged.
std::string KROJsonPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out = "{";
    for (size_t k = 0; k < pairs.size(); ++k) {
        out += (k > 0 ? ", " : "") + KROJsonText(pairs[k].first) + ": " + KROJsonText(pairs[k].second);
    }
    return out + "}";
}

std::string KROJsonLimits(const KroLimitsStruct& l) {
    return "{\"mean\": " + KRONumber(l.mean) + ", \"max\": " + KRONumber(l.max) +
           ", \"white\": " + KRONumber(l.white) + "}";
}

std::string KROJsonGrayLimits(const KroGrayLimitsStruct& l) {
    return "{\"max_delta_uv\": " + KRONumber(l.deltaUv) + ", \"max_dE2000\": " + KRONumber(l.delta) + "}";
}

// Level 2 is the stricter pass and 1 the nominal one; any other value reads as "fail". With a
// single set of limits the word in brackets would distinguish nothing, so it is dropped.
const char* KROVerdictWord(int32_t verdict, bool single) {
    return verdict == 2 ? (single ? "pass" : "pass (recommended)")
           : verdict == 1 ? "pass (nominal)"
                          : "fail";
}

// Δu′v′ of a patch; NaN when either colour has Y 0 (no chromaticity).
double KROPatchDeltaUv(const KroFigurePatchStruct& p) {
    // The negated comparison also catches a NaN luminance, which a test for Y <= 0 would let
    // through.
    if (!(p.targetXyy.c2 > 0.0) || !(p.shownXyy.c2 > 0.0)) {
        return std::nan("");
    }
    return KRODeltaUv({p.targetXyy.c0, p.targetXyy.c1}, {p.shownXyy.c0, p.shownXyy.c1});
}

// The patch fields in their order: name and value.
std::vector<std::pair<const char*, std::string>> KROPatchFields(const KroFigurePatchStruct& p,
                                                                size_t index) {
    // The names serve as both JSON keys and CSV headings, so renaming or moving an entry changes
    // both formats. Patch numbers start at 1, and the chromaticity of a colour without positive Y
    // becomes null while its Y is still written.
    return {
        {"patch", std::to_string(index + 1)},
        {"node", KROInteger(p.node)},
        {"r", KROInteger(p.codes.c0)},
        {"g", KROInteger(p.codes.c1)},
        {"b", KROInteger(p.codes.c2)},
        {"target_x", KRONumber(p.targetXyy.c2 > 0.0 ? p.targetXyy.c0 : std::nan(""))},
        {"target_y", KRONumber(p.targetXyy.c2 > 0.0 ? p.targetXyy.c1 : std::nan(""))},
        {"target_Y", KRONumber(p.targetXyy.c2)},
        {"measured_x", KRONumber(p.shownXyy.c2 > 0.0 ? p.shownXyy.c0 : std::nan(""))},
        {"measured_y", KRONumber(p.shownXyy.c2 > 0.0 ? p.shownXyy.c1 : std::nan(""))},
        {"measured_Y", KRONumber(p.shownXyy.c2)},
        {"target_L", KRONumber(p.targetLab.c0)},
        {"target_a", KRONumber(p.targetLab.c1)},
        {"target_b", KRONumber(p.targetLab.c2)},
        {"measured_L", KRONumber(p.shownLab.c0)},
        {"measured_a", KRONumber(p.shownLab.c1)},
        {"measured_b", KRONumber(p.shownLab.c2)},
        {"dE2000", KRONumber(p.delta)},
        {"dL", KRONumber(p.deltaL)},
        {"dC", KRONumber(p.deltaC)},
        {"dH", KRONumber(p.deltaH)},
        {"delta_uv", KRONumber(KROPatchDeltaUv(p))},
        {"outside_gamut", p.outsideGamut ? "1" : "0"},
    };
}

}  // namespace

std::string KROVerifyJson(const KroVerifyFiguresStruct& f, const KroReportSourcesStruct& sources) {
    // Exact equality is enough to detect one set of limits given twice; a difference in any of the
    // three values keeps the two levels apart in the verdict word.
    const bool single = f.recommended.mean == f.nominal.mean && f.recommended.max == f.nominal.max &&
                        f.recommended.white == f.nominal.white;
    const KroSummaryStruct& s = f.summary;
    const KroBlackWhiteStruct& bw = f.blackWhite;
    std::string j = "{\n";
    j += "  \"kro_verify\": 1,\n";
    j += "  \"tool\": \"kro\",\n";
    j += "  \"version\": " + KROJsonText(sources.version) + ",\n";
    j += "  \"golden\": " + KROJsonText(sources.golden) + ",\n";
    j += "  \"measured\": " + KROJsonText(sources.measure) + ",\n";
    // The first literal is made a std::string because two character pointers cannot be joined with
    // +.
    j += std::string("  \"form\": ") + (f.nodeForm ? "\"nodes\"" : "\"chart\"") + ",\n";
    j += "  \"labels\": " + KROJsonPairs(sources.labels) + ",\n";
    j += "  \"instrument\": " + KROJsonPairs(sources.instrument) + ",\n";
    j += "  \"white\": {\"x\": " + KRONumber(f.whiteXy.x) + ", \"y\": " + KRONumber(f.whiteXy.y) +
         ", \"Y\": " + KRONumber(f.measuredWhiteY) + "},\n";
    // The scale is 0 when the figures were made directly from patches with their own targets;
    // KROVerifyFiguresOf replaces it with the golden luminance factor.
    j += "  \"scale\": " + KRONumber(f.scale) + ",\n";
    // Indices are stored from 0 and written from 1 to match the "patch" field of the rows: index
    // 11 appears as 12. The node number is written as it is.
    j += "  \"summary\": {\"count\": " + KROInteger(s.count) + ", \"mean\": " + KRONumber(s.mean) +
         ", \"p95\": " + KRONumber(s.p95) + ", \"max\": " + KRONumber(s.max) +
         ", \"max_patch\": " + KROInteger(s.maxIndex + 1) + ", \"max_node\": " +
         KROInteger(s.maxNode) + ", \"white\": " + KRONumber(s.white) + ", \"gray_mean\": " +
         KRONumber(s.grayMean) + ", \"verdict\": \"" + KROVerdictWord(f.verdict, single) +
         "\", \"verdict_level\": " + KROInteger(f.verdict) + ", \"line\": " +
         KROJsonText(KROVerifySummary(f)) + "},\n";
    j += "  \"criteria\": {\"recommended\": " + KROJsonLimits(f.recommended) + ", \"nominal\": " +
         KROJsonLimits(f.nominal) + "},\n";
    j += "  \"black_white\": {\"black_Y\": " + KRONumber(bw.blackY) + ", \"white_Y\": " +
         KRONumber(bw.whiteY) + ", \"target_black_Y\": " + KRONumber(bw.targetBlackY) +
         ", \"contrast\": " + KRONumber(bw.contrast) + ", \"black_dE2000\": " +
         KRONumber(bw.blackDelta) + ", \"black_limited\": " + (bw.blackLimited ? "true" : "false") +
         "},\n";
    // Unlike the criteria above, which come from the figures, the gray limits are the fixed
    // constants, the same for every run.
    j += "  \"gray_balance\": {\"level\": " + KRONumber(kKroGrayBalanceLevel) + ", \"count\": " +
         KROInteger(f.gray.count) + ", \"max_delta_uv\": " + KRONumber(f.gray.maxDeltaUv) +
         ", \"max_delta_uv_patch\": " + KROInteger(f.gray.maxDeltaUvIndex + 1) +
         ", \"max_dE2000\": " + KRONumber(f.gray.maxDelta) + ", \"max_dE2000_patch\": " +
         KROInteger(f.gray.maxDeltaIndex + 1) + ", \"verdict_level\": " +
         KROInteger(f.grayVerdict) + ", \"recommended\": " +
         KROJsonGrayLimits(kKroGrayLimitsRecommended) + ", \"nominal\": " +
         KROJsonGrayLimits(kKroGrayLimitsNominal) + "},\n";
    // A patch counts as failing unless its difference is within the nominal maximum, so one with a
    // NaN difference is counted too.
    j += std::string("  \"gamut\": {\"known\": ") + (f.gamutKnown ? "true" : "false") +
         ", \"outside\": " + KROInteger(f.outsideGamut) + ", \"failing\": " +
         KROInteger(f.failing) + ", \"outside_failing\": " + KROInteger(f.outsideGamutFailing) +
         "},\n";
    // Rows follow the order of the patches as given, not the worst-first order also held in the
    // figures.
    j += "  \"patches\": [\n";
    for (size_t i = 0; i < f.patches.size(); ++i) {
        std::string row = "    {";
        const auto fields = KROPatchFields(f.patches[i], i);
        for (size_t k = 0; k < fields.size(); ++k) {
            row += (k > 0 ? ", \"" : "\"") + std::string(fields[k].first) + "\": " + fields[k].second;
        }
        // JSON allows no comma after the last element, so the last row closes without one.
        j += row + (i + 1 < f.patches.size() ? "},\n" : "}\n");
    }
    j += "  ]\n}\n";
    return j;
}

std::string KROVerifyCsv(const KroVerifyFiguresStruct& f) {
    std::string c;
    for (size_t i = 0; i < f.patches.size(); ++i) {
        const auto fields = KROPatchFields(f.patches[i], i);
        // Headings come from the first patch's fields, so an empty patch list gives an empty
        // string without a heading line.
        if (i == 0) {
            for (size_t k = 0; k < fields.size(); ++k) {
                c += (k > 0 ? "," : "") + std::string(fields[k].first);
            }
            c += "\n";
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            // An empty cell stands for a missing number. No quoting is needed, since the fields
            // are plain numbers or null and hold no comma or quote.
            c += (k > 0 ? "," : "") + (fields[k].second == "null" ? std::string() : fields[k].second);
        }
        c += "\n";
    }
    return c;
}
