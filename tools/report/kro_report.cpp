// Generation and verification reports: figures recomputed with the engine's
// own functions, colour differences through LittleCMS, rendered as one HTML
// page with inline SVG.
#include "report/kro_report.h"

#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_panel.h"

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace {

// Builds two HTML pages together with the figures they print. The generation report runs the
// engine once more on the given inputs, compares the result with the given table and predicts what
// that table shows; the verification report compares measured nodes with golden ones scaled to the
// measured white. Both fill a list of colour differences through KRODeltaE2000, reduce it to
// statistics and worst nodes, and then append the page in reading order, so figures must be set
// before the text that prints them. Without LittleCMS the differences are NaN, and
// KROReportAvailable returns false.
std::string Fmt(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Kept apart from the declaration above because GCC accepts the format attribute there but not
// after the declarator of a definition.
std::string Fmt(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Output beyond 511 characters is cut, not grown. Text of unknown length, such as file names
    // and labels, is therefore joined to the result with + instead of being passed through a
    // format.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string Escape(const std::string& text) {
    std::string out;
    // Working character by character keeps the ampersands it writes from being escaped again:
    // "a<b" gives "a&lt;b". Single quotes stay as they are, so the result belongs in element text
    // or in double-quoted attributes.
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

// Chromaticity distance below which the gamut clamp counts as leaving a
// target where it was (it recomputes every target, moving it by rounding).
constexpr double kMovedXy = 1e-7;
// Golden targets are drawn once per cell of this xy grid (per unit).
constexpr double kDotGrid = 1000.0;

// Gives the node's input codes, not the codes that the table holds for it.
std::string NodeCodesText(int32_t node) {
    const KroCodeStruct codes = KRONodeCodes(node);
    return Fmt("(%d, %d, %d)", static_cast<int>(codes.c0), static_cast<int>(codes.c1),
               static_cast<int>(codes.c2));
}

// Chromaticity and luminance, as the sets store them, become the XYZ that the difference formula
// needs; XyzToXyy goes the other way for printing.
KroTripleStruct XyyToXyz(const KroTripleStruct& xyy) {
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, xyy.c0, xyy.c1, xyy.c2);
    return xyz;
}

KroTripleStruct XyzToXyy(const KroTripleStruct& xyz) {
    KroTripleStruct xyy = {0.0, 0.0, 0.0};
    KROXyzToXyy(&xyy, xyz.c0, xyz.c1, xyz.c2);
    return xyy;
}

// ---------------------------------------------------------------------------
// SVG charts
// ---------------------------------------------------------------------------

// A rectangular plot area with linear axes.
struct Plot {
    double x0, x1, y0, y1;
    double width, height;
    // The margins come last and have defaults, so a braced list of six values sets ranges and size
    // and leaves them alone. At a width of 560 the plot area is 560 - 58 - 16 = 486 wide.
    double left = 58, right = 16, top = 14, bottom = 42;

    // x0 lands on the left margin and x1 on the right one; equal limits would divide by zero.
    // Values outside the range are not clipped and fall outside the frame.
    double X(double v) const { return left + (v - x0) / (x1 - x0) * (width - left - right); }
    // Subtracted from the bottom edge because SVG's y grows downward: y0 lies at height - bottom,
    // y1 at top.
    double Y(double v) const { return height - bottom - (v - y0) / (y1 - y0) * (height - top - bottom); }

    // Leaves the svg element open; the caller appends the drawing and the closing tag. The label
    // is escaped here, the class name is not.
    std::string Open(const std::string& cls, const std::string& label) const {
        return Fmt("<svg class=\"%s\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" "
                   "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"",
                   cls.c_str(), width, height, width, height) +
               Escape(label) + "\">\n";
    }

    // The two tick formats are passed to Fmt with one double, so each must hold exactly one
    // floating-point conversion.
    std::string Axes(const std::vector<double>& xTicks, const std::vector<double>& yTicks,
                     const char* xFormat, const char* yFormat, const std::string& xLabel,
                     const std::string& yLabel) const {
        std::string s;
        // SVG paints in document order, so this white rectangle has to come before the grid lines,
        // curves and dots or it would cover them.
        s += Fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fff\" "
                 "stroke=\"#888\"/>\n",
                 left, top, width - left - right, height - top - bottom);
        for (double t : xTicks) {
            s += Fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>",
                     X(t), top, X(t), height - bottom);
            s += Fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", X(t),
                     height - bottom + 14) +
                 Fmt(xFormat, t) + "</text>\n";
        }
        for (double t : yTicks) {
            s += Fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>",
                     left, Y(t), width - right, Y(t));
            s += Fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">", left - 4, Y(t) + 4) +
                 Fmt(yFormat, t) + "</text>\n";
        }
        s += Fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", (left + width - right) / 2,
                 height - 6) +
             Escape(xLabel) + "</text>\n";
        s += Fmt("<text transform=\"translate(14 %.1f) rotate(-90)\" text-anchor=\"middle\">",
                 (top + height - bottom) / 2) +
             Escape(yLabel) + "</text>\n";
        return s;
    }

    // `extra` is put into the tag as raw attributes, so it must be well-formed markup, such as a
    // dash pattern or a class.
    std::string Polyline(const std::vector<std::pair<double, double>>& points,
                         const char* colour, const char* extra) const {
        std::string s = "<polyline fill=\"none\" stroke=\"";
        s += colour;
        s += "\" ";
        s += extra;
        s += " points=\"";
        for (const auto& p : points) {
            s += Fmt("%.1f,%.1f ", X(p.first), Y(p.second));
        }
        s += "\"/>\n";
        return s;
    }
};

// `step` must be above 0, or the loop would not end.
std::vector<double> Ticks(double from, double to, double step) {
    std::vector<double> ticks;
    // The sum gathers rounding error: three steps of 0.1 give slightly more than 0.3. The slack of
    // a billionth of a step keeps such a last tick.
    for (double t = from; t <= to + step * 1e-9; t += step) {
        ticks.push_back(t);
    }
    return ticks;
}

// Chromaticities of the spectrum locus (CIE 1931 2 degree observer), from
// 380 nm to 700 nm: the outline of the xy diagram.
const double kSpectrumLocus[][2] = {
    {0.1741, 0.0050}, {0.1733, 0.0048}, {0.1714, 0.0051}, {0.1689, 0.0069},
    {0.1644, 0.0109}, {0.1566, 0.0177}, {0.1440, 0.0297}, {0.1241, 0.0578},
    {0.1096, 0.0868}, {0.0913, 0.1327}, {0.0687, 0.2007}, {0.0454, 0.2950},
    {0.0235, 0.4127}, {0.0082, 0.5384}, {0.0039, 0.6548}, {0.0139, 0.7502},
    {0.0389, 0.8120}, {0.0743, 0.8338}, {0.1142, 0.8262}, {0.1547, 0.8059},
    {0.1929, 0.7816}, {0.2296, 0.7543}, {0.2658, 0.7243}, {0.3016, 0.6923},
    {0.3373, 0.6589}, {0.3731, 0.6245}, {0.4087, 0.5896}, {0.4441, 0.5547},
    {0.4788, 0.5202}, {0.5125, 0.4866}, {0.5448, 0.4544}, {0.5752, 0.4242},
    {0.6029, 0.3965}, {0.6270, 0.3725}, {0.6482, 0.3514}, {0.6658, 0.3340},
    {0.6915, 0.3083}, {0.7079, 0.2920}, {0.7190, 0.2809}, {0.7260, 0.2740},
    {0.7300, 0.2700}, {0.7334, 0.2666}, {0.7347, 0.2653},
};

// Upper edges of the histogram bins; the last bin takes everything above.
const double kHistogramEdges[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 10.0};
// Ten edges make eleven bins, the last of them open-ended. Adding an edge changes the count by
// itself, but not the colour limits in HistogramSvg, which are bin numbers.
constexpr int kHistogramBins = sizeof kHistogramEdges / sizeof kHistogramEdges[0] + 1;

std::string HistogramSvg(const std::vector<double>& values, const std::string& label) {
    int32_t counts[kHistogramBins] = {};
    for (double v : values) {
        // The open-ended bin is the default; a value that no edge holds stays there.
        int bin = kHistogramBins - 1;
        for (int k = 0; k + 1 < kHistogramBins; ++k) {
            // Edges belong to the bin below them: 1.0 falls into bin 3, 1.01 into bin 4 (up to
            // 1.5), and 12 into bin 10.
            if (v <= kHistogramEdges[k]) {
                bin = k;
                break;
            }
        }
        ++counts[bin];
    }
    // Starts at 1 and not 0, so that an empty list still gives the axis a height; Plot::Y would
    // otherwise divide by zero.
    int32_t most = 1;
    for (int32_t c : counts) {
        most = std::max(most, c);
    }
    // One unit of x per bin, and a tenth of headroom above the tallest bar for its count.
    Plot plot{0.0, static_cast<double>(kHistogramBins), 0.0, most * 1.1, 560, 280};
    std::string s = plot.Open("histogram", label);
    // Keeps the number of grid lines small: a tallest bar of 700 gets lines each 100 up to 700,
    // one of 30 gets lines each 5 up to 30.
    double step = most > 2000 ? 1000 : most > 1000 ? 500 : most > 200 ? 100 : most > 40 ? 20 : 5;
    // No x ticks: the edges are unevenly spaced values on evenly spaced bins, so the loop below
    // writes them under the bars itself.
    s += plot.Axes({}, Ticks(0, most * 1.1, step), "%.0f", "%.0f", "CIEDE2000 (bin upper edge)",
                   "nodes");
    for (int k = 0; k < kHistogramBins; ++k) {
        // Each bar covers the middle eight tenths of its bin, which leaves a gap to its
        // neighbours.
        const double x = plot.X(k + 0.1);
        const double w = plot.X(k + 0.9) - x;
        const double y = plot.Y(counts[k]);
        // By bin number: the first four bins (up to 1.0) are green, the next three (up to 3.0)
        // amber, the rest red. These match the recommended limits for mean and maximum in
        // KROVerifyReport and must be changed along with the edges.
        const char* colour = k < 4 ? "#4a8f4a" : k < 7 ? "#d9a030" : "#c83c3c";
        // An SVG rectangle hangs from its top edge, so y is the bar's top and its height is the
        // distance down to the zero line.
        s += Fmt("<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                 "fill=\"%s\"><title>%d nodes</title></rect>",
                 x, y, w, plot.Y(0) - y, colour, static_cast<int>(counts[k]));
        s += Fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%d</text>\n",
                 plot.X(k + 0.5), y - 3, static_cast<int>(counts[k]));
        const std::string edge =
            k + 1 < kHistogramBins ? Fmt("%g", kHistogramEdges[k]) : std::string("more");
        s += Fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                 plot.X(k + 0.5), plot.Y(0) + 14, edge.c_str());
    }
    s += "</svg>\n";
    return s;
}

// Gray-axis curves: one line per series against the 17 levels.
struct Series {
    std::string name;
    const char* colour;
    std::vector<std::pair<double, double>> points;
};

// The plot does not clip, so the caller picks y0 and y1 to hold its points. `identity` adds the
// dashed diagonal on which output code equals input code, which has a meaning where the y axis is
// in codes.
std::string LevelChart(const std::string& cls, const std::string& label,
                       const std::vector<Series>& series, double y0, double y1, double yStep,
                       const char* yFormat, const std::string& yLabel, bool identity) {
    Plot plot{0.0, 4095.0, y0, y1, 560, 320};
    std::string s = plot.Open(cls, label);
    // The ticks run to 4096, one code past the axis end; that puts the last grid line about a
    // tenth of a pixel beyond the frame instead of losing it.
    s += plot.Axes(Ticks(0, 4096, 512), Ticks(y0, y1, yStep), "%.0f", yFormat,
                   "input gray level (code)", yLabel);
    if (identity) {
        s += plot.Polyline({{0, 0}, {4095, 4095}}, "#999", "stroke-dasharray=\"4 4\"");
    }
    double legendY = plot.top + 14;
    for (const Series& line : series) {
        s += plot.Polyline(line.points, line.colour, "stroke-width=\"1.6\"");
        for (const auto& p : line.points) {
            s += Fmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"%s\"/>", plot.X(p.first),
                     plot.Y(p.second), line.colour);
        }
        s += Fmt("\n<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\">", plot.left + 10, legendY,
                 line.colour) +
             Escape(line.name) + "</text>\n";
        // The names are stacked inside the plot area from its top left corner, 15 units apart, in
        // the order of the series.
        legendY += 15;
    }
    s += "</svg>\n";
    return s;
}

std::string Style() {
    return "<style>\n"
           "body{font-family:sans-serif;margin:24px;color:#222;max-width:1180px}\n"
           "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #ccc}\n"
           "table{border-collapse:collapse;margin:8px 0}td,th{border:1px solid #ccc;"
           "padding:3px 8px;text-align:right;font-size:13px}th{background:#f0f0f0}\n"
           "td.l,th.l{text-align:left}svg{font-size:11px;margin:6px 12px 6px 0}\n"
           ".pass{color:#17701c;font-weight:bold}.fail{color:#b01c1c;font-weight:bold}\n"
           ".note{color:#555;font-size:13px}.charts{display:flex;flex-wrap:wrap}\n"
           "</style>\n";
}

// Opens html and body; each report closes them at its own end.
std::string PageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           Escape(title) + "</title>\n" + Style() + "</head>\n<body>\n<h1>" + Escape(title) +
           "</h1>\n";
}

std::string XyyCells(const KroTripleStruct& xyy) {
    return Fmt("<td>%.4f</td><td>%.4f</td><td>%.3f</td>", xyy.c0, xyy.c1, xyy.c2);
}

// The ten largest differences, largest first (ties by node index).
std::vector<int32_t> WorstNodes(const std::vector<double>& delta, int32_t firstNode) {
    std::vector<int32_t> order(delta.size());
    for (size_t k = 0; k < delta.size(); ++k) {
        order[k] = static_cast<int32_t>(k);
    }
    const size_t keep = std::min<size_t>(10, order.size());
    // Only the first `keep` places need to be in order, so the rest of the list is left unsorted.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                      [&delta](int32_t a, int32_t b) {
                          // Without the tie rule the order of equal differences would be
                          // unspecified, since partial_sort is not stable.
                          if (delta[a] != delta[b]) {
                              return delta[a] > delta[b];
                          }
                          return a < b;
                      });
    order.resize(keep);
    // Positions become node numbers after the sort, because the comparison above indexes `delta`
    // by position.
    for (int32_t& k : order) {
        k += firstNode;
    }
    return order;
}

std::string StatsRow(const KroDeltaStats& stats) {
    return Fmt("<table><tr><th>nodes</th><th>mean</th><th>95th percentile</th><th>max</th></tr>"
               "<tr><td>%d</td><td>%.3f</td><td>%.3f</td><td>%.3f</td></tr></table>\n",
               static_cast<int>(stats.count), stats.mean, stats.p95, stats.max);
}

}  // namespace

// Fixed when the program is built: it tells whether KRODeltaE2000 can give numbers at all.
bool KROReportAvailable() {
#if defined(KRO_HAVE_LCMS2)
    return true;
#else
    return false;
#endif
}

double KRODeltaE2000(const KroTripleStruct* whiteXyz, const KroTripleStruct* xyzA,
                     const KroTripleStruct* xyzB) {
#if defined(KRO_HAVE_LCMS2)
    // Lab is taken relative to this white, so the three colours must be in the same unit; the unit
    // itself cancels out.
    const cmsCIEXYZ white = {whiteXyz->c0, whiteXyz->c1, whiteXyz->c2};
    const cmsCIEXYZ a = {xyzA->c0, xyzA->c1, xyzA->c2};
    const cmsCIEXYZ b = {xyzB->c0, xyzB->c1, xyzB->c2};
    cmsCIELab labA;
    cmsCIELab labB;
    cmsXYZ2Lab(&white, &labA, &a);
    cmsXYZ2Lab(&white, &labB, &b);
    // The three weights for lightness, chroma and hue are 1, the formula's reference setting.
    return cmsCIE2000DeltaE(&labA, &labB, 1.0, 1.0, 1.0);
#else
    (void)whiteXyz;
    (void)xyzA;
    (void)xyzB;
    // NaN and not 0, which would read as a perfect match.
    return std::nan("");
#endif
}

KroDeltaStats KRODeltaStatsOf(const std::vector<double>& values) {
    KroDeltaStats stats = {static_cast<int32_t>(values.size()), 0.0, 0.0, 0.0};
    // An empty list returns a count of 0 and zero figures; the rank and the last element below
    // need at least one value.
    if (values.empty()) {
        return stats;
    }
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double v : sorted) {
        sum += v;
    }
    stats.mean = sum / static_cast<double>(sorted.size());
    // Nearest rank: the smallest value with at least 95 % of the set at or below it.
    const size_t rank = (sorted.size() * 95 + 99) / 100;
    // The division rounds up: 10 values give rank 1049 / 100 = 10, the largest; 4912 values give
    // rank 4667. One value gives rank 1, so the index does not fall below 0.
    stats.p95 = sorted[rank - 1];
    stats.max = sorted.back();
    return stats;
}

bool KROGenerationReport(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                         const KroLutStruct* lut, KroXyStruct white,
                         const KroReportSources& sources, KroGenerationFigures* figures,
                         std::string* html, std::string* error) {
    KroGenerationFigures& f = *figures;
    // Cleared before anything can fail, so that no figures of an earlier call remain. On failure
    // `html` is left as it was.
    f = KroGenerationFigures();

    // One generation of these inputs: what it found, and the table it makes.
    std::unique_ptr<KroGenerationResultStruct> resultRecord(new KroGenerationResultStruct);
    // On the heap, like the result record, because both hold an entry for each node of the
    // lattice.
    std::unique_ptr<KroLutStruct> freshTable(new KroLutStruct);
    const KroGenerationResultStruct& result = *resultRecord;
    const KroGenerationParamStruct params = {white.x, white.y, 0};
    // The whole report rests on this run: the white level, scale, targets and solver outcomes
    // below are read from its record and not derived again.
    if (KROGenerateCorrection(golden, measure, &params, freshTable.get(), resultRecord.get()) == 0) {
        *error = "the engine rejects these inputs (no white of the target chromaticity, or "
                 "golden white Y not positive)";
        return false;
    }
    f.gamma = result.gamma;
    f.measuredWhiteY = measure->patch[kKroPatchWhite].c2;
    f.whiteLevel = result.whiteLevel;
    f.whiteRecomputed = result.whiteCodes;
    f.goldenWhiteY = golden->node[kKroWhiteNode].c2;
    f.scale = result.scale;
    // Taken from the given table, while `whiteRecomputed` is this run's; the page prints the two
    // side by side.
    f.whiteTable = lut->node[kKroWhiteNode];

    // Which nodes no solver accepted, and whether the given table is this
    // generation's.
    f.differingNodes = 0;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // A node without an accepted solution is listed and not compared: the fresh table has no
        // solved codes there to hold against the given ones.
        if (result.node[i].solver == kKroSolverNone) {
            f.unaccepted.push_back(i);
            continue;
        }
        const KroCodeStruct& a = freshTable->node[i];
        const KroCodeStruct& b = lut->node[i];
        // One differing channel is enough, and the node still counts once.
        if (a.c0 != b.c0 || a.c1 != b.c1 || a.c2 != b.c2) {
            ++f.differingNodes;
        }
    }

    // Targets as the generation solved them (scaled, clamped) and the
    // predictions of the table's codes.
    const KroTripleStruct whiteRef = XyyToXyz({white.x, white.y, f.whiteLevel});
    // Indexed by node number. Entry 0 stays zero and is not used, since black is skipped below.
    std::vector<KroTripleStruct> targetXyy(kKroNodeCount);
    std::vector<KroTripleStruct> shownXyy(kKroNodeCount);
    std::map<std::pair<long, long>, std::pair<double, double>> moved;  // from xy -> to xy
    // Two maps, because one grid cell can hold both kept and moved targets. Nodes sharing a cell
    // are drawn once, so the diagram can show fewer dots than the counts say.
    std::map<std::pair<long, long>, bool> kept;
    f.clampedNodes = 0;
    // Starts after black, so the difference of node i is stored at nodeDelta[i - 1]; the later
    // lookups by node subtract that 1.
    for (int32_t i = 1; i < kKroNodeCount; ++i) {
        // The chromaticity asked for: the golden one, the target white at the white node.
        const KroXyStruct before = i == kKroWhiteNode
                                       ? white
                                       : KroXyStruct{golden->node[i].c0, golden->node[i].c1};
        targetXyy[i] = result.node[i].target;
        const KroTripleStruct target = XyyToXyz(targetXyy[i]);
        // Rounded to thousandths: x = 0.3127 gives 313 and is drawn at 0.313.
        const std::pair<long, long> key(std::lround(before.x * kDotGrid), std::lround(before.y * kDotGrid));
        // The clamp recomputes every target; only a visible move counts.
        if (std::hypot(before.x - targetXyy[i].c0, before.y - targetXyy[i].c1) > kMovedXy) {
            ++f.clampedNodes;
            // A later node of the same cell replaces the earlier end point, so one line per cell
            // is drawn.
            moved[key] = {targetXyy[i].c0, targetXyy[i].c1};
        } else {
            kept[key] = true;
        }
        const KroCodeStruct& e = lut->node[i];
        const KroTripleStruct codes = {KROClampCode(e.c0), KROClampCode(e.c1), KROClampCode(e.c2)};
        KroTripleStruct shown;
        // The prediction is made from the given table's codes and not the fresh ones, so an edited
        // or outdated table shows its own errors.
        KROPredictXyz(measure, &codes, &f.gamma, &shown);
        shownXyy[i] = XyzToXyy(shown);
        f.nodeDelta.push_back(KRODeltaE2000(&whiteRef, &shown, &target));
    }
    // The statistics and `nodeDelta` are complete before the page starts, and the sections below
    // read them.
    f.stats = KRODeltaStatsOf(f.nodeDelta);

    // ---- page ----
    std::string& h = *html;
    h = PageHead("kro generation report");
    h += "<table><tr><th class=\"l\">golden set</th><td class=\"l\">" + Escape(sources.golden) +
         "</td></tr><tr><th class=\"l\">measurement set</th><td class=\"l\">" +
         Escape(sources.measure) + "</td></tr><tr><th class=\"l\">table</th><td class=\"l\">" +
         Escape(sources.lut) + "</td></tr></table>\n";
    h += "<p class=\"note\">Every figure comes from one generation of the golden and "
         "measurement sets (the white level, the targets as the generator formed them, the "
         "nodes no solver accepted) and from the forward model of the panel (the colours the "
         "table shows).</p>\n";
    // Nodes that no solver accepted were left out of this count; they have a section of their own
    // near the end of the page.
    if (f.differingNodes == 0) {
        h += "<p class=\"pass\">The table is the generation of these inputs (all nodes "
             "match a fresh generation).</p>\n";
    } else {
        h += Fmt("<p class=\"fail\">The table differs from a fresh generation of these inputs "
                 "in %d nodes: it was made from other files, another target white, or edited.</p>\n",
                 static_cast<int>(f.differingNodes));
    }

    h += "<h2>White</h2>\n<table>";
    h += Fmt("<tr><th class=\"l\">target white x, y</th><td>%.4f, %.4f</td></tr>", white.x, white.y);
    h += Fmt("<tr><th class=\"l\">measured white Y (all channels 4095, patch 63)</th><td>%.3f</td></tr>",
             f.measuredWhiteY);
    h += Fmt("<tr><th class=\"l\">white level found (recomputed)</th><td class=\"whitelevel\">%.3f</td></tr>",
             f.whiteLevel);
    h += Fmt("<tr><th class=\"l\">golden white Y</th><td>%.6g</td></tr>", f.goldenWhiteY);
    h += Fmt("<tr><th class=\"l\">luminance scale of the golden set</th><td>%.6g</td></tr>", f.scale);
    h += Fmt("<tr><th class=\"l\">white node codes in the table</th><td>%d, %d, %d</td></tr>",
             static_cast<int>(f.whiteTable.c0), static_cast<int>(f.whiteTable.c1),
             static_cast<int>(f.whiteTable.c2));
    h += Fmt("<tr><th class=\"l\">white node codes recomputed</th><td>%d, %d, %d</td></tr>",
             static_cast<int>(f.whiteRecomputed.c0), static_cast<int>(f.whiteRecomputed.c1),
             static_cast<int>(f.whiteRecomputed.c2));
    h += Fmt("<tr><th class=\"l\">white the table shows (predicted x, y, Y)</th><td>%.4f, %.4f, %.3f</td></tr>",
             shownXyy[kKroWhiteNode].c0, shownXyy[kKroWhiteNode].c1, shownXyy[kKroWhiteNode].c2);
    h += "</table>\n";

    h += "<h2>Per-channel gamma</h2>\n<table><tr><th>channel 0 (red)</th><th>channel 1 "
         "(green)</th><th>channel 2 (blue)</th></tr>";
    h += Fmt("<tr><td>%.4f</td><td>%.4f</td><td>%.4f</td></tr></table>\n", f.gamma.c0, f.gamma.c1,
             f.gamma.c2);

    // xy diagram.
    {
        // The ranges and size give nearly the same scale on both axes, about 557 units per 1.0 of
        // x and 560 of y, so the diagram is not stretched.
        Plot plot{0.0, 0.8, 0.0, 0.9, 520, 560};
        std::string s = plot.Open("xy", "CIE xy diagram");
        s += plot.Axes(Ticks(0, 0.8, 0.1), Ticks(0, 0.9, 0.1), "%.1f", "%.1f", "x", "y");
        std::vector<std::pair<double, double>> locus;
        for (const auto& p : kSpectrumLocus) {
            locus.emplace_back(p[0], p[1]);
        }
        // Repeating the first point closes the outline with the straight line between the two ends
        // of the spectrum.
        locus.emplace_back(kSpectrumLocus[0][0], kSpectrumLocus[0][1]);
        s += plot.Polyline(locus, "#666", "stroke-width=\"1.2\"");
        std::vector<std::pair<double, double>> triangle;
        // The first primary is listed again at the end to close the triangle.
        for (int32_t patch : {kKroPatchPrimary0, kKroPatchPrimary1, kKroPatchPrimary2,
                              kKroPatchPrimary0}) {
            triangle.emplace_back(measure->patch[patch].c0, measure->patch[patch].c1);
        }
        s += plot.Polyline(triangle, "#1f5fbf", "stroke-width=\"1.6\" class=\"primaries\"");
        // Drawn before the moved targets, so the orange lines and dots lie on top where the two
        // meet.
        for (const auto& k : kept) {
            s += Fmt("<circle class=\"golden\" cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#777\"/>",
                     plot.X(k.first.first / kDotGrid), plot.Y(k.first.second / kDotGrid));
        }
        s += "\n";
        // The key holds the start, rounded to the grid; the value holds the unrounded end point. A
        // very short move can therefore be drawn slightly off its true length.
        for (const auto& m : moved) {
            const double fx = m.first.first / kDotGrid;
            const double fy = m.first.second / kDotGrid;
            s += Fmt("<line class=\"clamp\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                     "stroke=\"#e07020\" stroke-width=\"0.7\"/>"
                     "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#bbb\"/>"
                     "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#e07020\"/>",
                     plot.X(fx), plot.Y(fy), plot.X(m.second.first), plot.Y(m.second.second),
                     plot.X(fx), plot.Y(fy), plot.X(m.second.first), plot.Y(m.second.second));
        }
        s += "\n";
        const KroTripleStruct& mw = measure->patch[kKroPatchWhite];
        // A cross of two 10-unit strokes; each starts 5 units before the target white, so they
        // meet on it.
        s += Fmt("<path d=\"M%.1f %.1fh10M%.1f %.1fv10\" stroke=\"#000\" stroke-width=\"1.5\"/>",
                 plot.X(white.x) - 5, plot.Y(white.y), plot.X(white.x), plot.Y(white.y) - 5);
        s += Fmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"none\" stroke=\"#c00\"/>\n",
                 plot.X(mw.c0), plot.Y(mw.c1));
        // The legend stands at x from 0.45 and y from 0.70 up, above the spectrum locus, where no
        // real colour lies.
        const double lx = plot.X(0.45);
        s += Fmt("<text x=\"%.1f\" y=\"%.1f\" fill=\"#1f5fbf\">panel primaries (patches 48, 12, 3)</text>",
                 lx, plot.Y(0.86));
        s += Fmt("<text x=\"%.1f\" y=\"%.1f\" fill=\"#777\">golden targets</text>", lx, plot.Y(0.82));
        s += Fmt("<text x=\"%.1f\" y=\"%.1f\" fill=\"#e07020\">moved by the gamut clamp</text>", lx,
                 plot.Y(0.78));
        s += Fmt("<text x=\"%.1f\" y=\"%.1f\">+ target white</text>", lx, plot.Y(0.74));
        s += Fmt("<text x=\"%.1f\" y=\"%.1f\" fill=\"#c00\">o measured white (patch 63)</text>\n", lx,
                 plot.Y(0.70));
        s += "</svg>\n";
        h += "<h2>Chromaticity: primaries, golden targets and the gamut clamp</h2>\n" + s;
        h += Fmt("<p class=\"note\">%d of 4912 node targets lie outside the primaries' triangle "
                 "and were moved onto it (grey dot to orange dot); their luminance is kept.</p>\n",
                 static_cast<int>(f.clampedNodes));
    }

    // Gray axis.
    {
        Series ch[3] = {{"channel 0 (red)", "#d03030", {}},
                        {"channel 1 (green)", "#2a9a2a", {}},
                        {"channel 2 (blue)", "#3050d0", {}}};
        Series drift[2] = {{"x - target x", "#8a3ab9", {}}, {"y - target y", "#d08a10", {}}};
        std::string rows;
        // The smallest half-range of the drift chart: a nearly perfect gray axis still gets a
        // scale with some height and is not blown up to full size.
        double spread = 0.005;
        for (int32_t k = 0; k < kKroAxisNodes; ++k) {
            // Nodes with equal codes in the three channels lie a fixed stride apart.
            const int32_t node = kKroGrayStride * k;
            const double level = KRONodeCode(k);
            const KroCodeStruct& e = lut->node[node];
            ch[0].points.emplace_back(level, e.c0);
            ch[1].points.emplace_back(level, e.c1);
            ch[2].points.emplace_back(level, e.c2);
            // Black adds a point to the code curves but none to the drift curves: its colour was
            // not predicted, so it has no chromaticity to compare.
            if (k == 0) {
                rows += Fmt("<tr><td>%d</td><td>%d, %d, %d</td><td colspan=\"4\" class=\"l\">black: "
                            "fixed at (0, 0, 0)</td></tr>\n",
                            static_cast<int>(KRONodeCode(k)), static_cast<int>(e.c0),
                            static_cast<int>(e.c1), static_cast<int>(e.c2));
                continue;
            }
            const double dx = shownXyy[node].c0 - white.x;
            const double dy = shownXyy[node].c1 - white.y;
            spread = std::max(spread, std::max(std::fabs(dx), std::fabs(dy)));
            drift[0].points.emplace_back(level, dx);
            drift[1].points.emplace_back(level, dy);
            // The table rows are gathered in this loop and appended after the charts, so one pass
            // serves both.
            rows += Fmt("<tr><td>%d</td><td>%d, %d, %d</td><td>%.4f</td><td>%.4f</td><td>%+.4f, "
                        "%+.4f</td><td>%.3f</td></tr>\n",
                        static_cast<int>(KRONodeCode(k)), static_cast<int>(e.c0),
                        static_cast<int>(e.c1), static_cast<int>(e.c2), shownXyy[node].c0,
                        shownXyy[node].c1, dx, dy, f.nodeDelta[node - 1]);
        }
        // Rounded up to a multiple of 0.005, so the points fit: a spread of 0.0062 gives 1.24,
        // then 2, then 0.01.
        const double range = std::ceil(spread * 200.0) / 200.0;
        h += "<h2>Gray axis</h2>\n<div class=\"charts\">";
        // The y ticks end at 3584, since the next one, 4096, is above 4095.
        h += LevelChart("gray-codes", "gray axis codes per channel",
                        {ch[0], ch[1], ch[2]}, 0, 4095, 512, "%.0f", "output code", true);
        // Symmetric about zero with a step of half the range, which gives five ticks with zero in
        // the middle.
        h += LevelChart("gray-drift", "gray axis chromaticity drift", {drift[0], drift[1]}, -range,
                        range, range / 2, "%+.4f", "predicted chromaticity - target white", false);
        h += "</div>\n<table><tr><th>level</th><th>table codes</th><th>predicted x</th><th>predicted "
             "y</th><th>drift from target white</th><th>CIEDE2000</th></tr>\n" +
             rows + "</table>\n";
    }

    // Predicted error.
    h += "<h2>Predicted error of every node</h2>\n<p class=\"note\">The forward model's "
         "prediction of each node's table codes against the node's target (golden colour, "
         "luminance scaled to the white level, chromaticity clamped into the primaries' "
         "triangle), as CIEDE2000 in CIELAB relative to the target white at the white level; "
         "nodes 1 to 4912 (node 0 is fixed black).</p>\n";
    h += StatsRow(f.stats);
    h += HistogramSvg(f.nodeDelta, "histogram of predicted CIEDE2000");
    h += "<h3>Ten worst nodes</h3>\n<table><tr><th>node</th><th>input codes</th><th>table "
         "codes</th><th>target x</th><th>target y</th><th>target Y</th><th>predicted "
         "x</th><th>predicted y</th><th>predicted Y</th><th>CIEDE2000</th></tr>\n";
    // Passing 1 turns list positions into node numbers, since the list starts at node 1.
    for (int32_t node : WorstNodes(f.nodeDelta, 1)) {
        const KroCodeStruct& e = lut->node[node];
        h += Fmt("<tr><td>%d</td><td>%s</td><td>%d, %d, %d</td>", static_cast<int>(node),
                 NodeCodesText(node).c_str(), static_cast<int>(e.c0), static_cast<int>(e.c1),
                 static_cast<int>(e.c2)) +
             XyyCells(targetXyy[node]) + XyyCells(shownXyy[node]) +
             Fmt("<td>%.3f</td></tr>\n", f.nodeDelta[node - 1]);
    }
    h += "</table>\n";

    h += "<h2>Nodes no solver accepted</h2>\n";
    if (f.unaccepted.empty()) {
        h += "<p class=\"unaccepted\">None: every node has a solved code triple.</p>\n";
    } else {
        h += Fmt("<p class=\"unaccepted\">%d nodes: no evaluation of their solver had an error "
                 "below the acceptance limit, so the table keeps what it held before the "
                 "generation (the node's own input codes when made by kro generate).</p>\n<table>"
                 "<tr><th>node</th><th>input codes</th><th>table codes</th></tr>\n",
                 static_cast<int>(f.unaccepted.size()));
        // Caps the listing, not the count: the sentence above gives the full number, and a note
        // follows when more than 200 exist.
        for (size_t k = 0; k < f.unaccepted.size() && k < 200; ++k) {
            const int32_t node = f.unaccepted[k];
            const KroCodeStruct& e = lut->node[node];
            h += Fmt("<tr><td>%d</td><td>%s</td><td>%d, %d, %d</td></tr>\n", static_cast<int>(node),
                     NodeCodesText(node).c_str(), static_cast<int>(e.c0), static_cast<int>(e.c1),
                     static_cast<int>(e.c2));
        }
        h += "</table>\n";
        if (f.unaccepted.size() > 200) {
            h += "<p class=\"note\">(first 200 shown)</p>\n";
        }
    }
    h += "</body>\n</html>\n";
    return true;
}

void KROVerifyReport(const KroGoldenStruct* golden, const KroGoldenStruct* measured,
                     const KroReportSources& sources, KroVerifyFigures* figures,
                     std::string* html) {
    KroVerifyFigures& f = *figures;
    f = KroVerifyFigures();
    const KroTripleStruct& goldenWhite = golden->node[kKroWhiteNode];
    const KroTripleStruct& measuredWhite = measured->node[kKroWhiteNode];
    // Golden luminances are relative; this factor makes the golden white as bright as the measured
    // one. With a golden Y of 100 and a measured 250, a golden Y of 20 becomes 50.
    f.scale = measuredWhite.c2 / goldenWhite.c2;
    // Golden chromaticity at the measured luminance. The golden white's own target equals this
    // reference apart from rounding, so the white's difference shows its tint and not its
    // brightness.
    const KroTripleStruct whiteRef = XyyToXyz({goldenWhite.c0, goldenWhite.c1, measuredWhite.c2});
    // Black is measured like any other node, so the list starts at 0 and is indexed by node
    // number, unlike the one in the generation report.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& g = golden->node[i];
        const KroTripleStruct target = XyyToXyz({g.c0, g.c1, g.c2 * f.scale});
        const KroTripleStruct shown = XyyToXyz(measured->node[i]);
        f.nodeDelta.push_back(KRODeltaE2000(&whiteRef, &shown, &target));
    }
    f.stats = KRODeltaStatsOf(f.nodeDelta);
    // On equal differences this is the lowest node number, by the tie rule in WorstNodes.
    f.maxNode = WorstNodes(f.nodeDelta, 0).front();
    f.whiteDelta = f.nodeDelta[kKroWhiteNode];
    // All three limits must hold, and each includes its own value. A mean of 1.2 with a maximum of
    // 2.5 and a white of 0.8 fails here on the mean and passes the wider limits below.
    const bool recommended = f.stats.mean <= 1.0 && f.stats.max <= 3.0 && f.whiteDelta <= 1.0;
    const bool nominal = f.stats.mean <= 1.5 && f.stats.max <= 4.0 && f.whiteDelta <= 2.0;
    // The stricter set is asked first, because what meets it also meets the nominal one.
    // KROVerifySummary puts these numbers into words.
    f.verdict = recommended ? 2 : nominal ? 1 : 0;

    std::string& h = *html;
    h = PageHead("kro verification report");
    h += "<table><tr><th class=\"l\">golden set</th><td class=\"l\">" + Escape(sources.golden) +
         "</td></tr><tr><th class=\"l\">measured</th><td class=\"l\">" + Escape(sources.measure) +
         "</td></tr></table>\n";
    // The same sentence that the function returns to other callers, so page and summary agree.
    h += "<p class=\"summary\">" + Escape(KROVerifySummary(&f)) + "</p>\n";
    h += Fmt("<p class=\"note\">CIEDE2000 of the measured colour of each of the 4913 nodes against "
             "its golden colour, golden luminances scaled by %.6g to the measured white (Y %.3f), "
             "in CIELAB relative to the golden white chromaticity at that luminance.</p>\n",
             f.scale, measuredWhite.c2);
    // Marks a single figure against a single limit; the verdict above needs the three together.
    // The limits stand again in these rows, as text and as comparisons, and must be changed in
    // step with it.
    auto mark = [](bool ok) {
        return ok ? std::string("<td class=\"pass\">pass</td>") : std::string("<td class=\"fail\">fail</td>");
    };
    h += "<h2>Criteria</h2>\n<table><tr><th class=\"l\">CIEDE2000</th><th>measured</th>"
         "<th>recommended limit</th><th></th><th>nominal limit</th><th></th></tr>\n";
    h += Fmt("<tr><td class=\"l\">average</td><td>%.3f</td><td>1.0</td>", f.stats.mean) +
         mark(f.stats.mean <= 1.0) + "<td>1.5</td>" + mark(f.stats.mean <= 1.5) + "</tr>\n";
    h += Fmt("<tr><td class=\"l\">maximum (node %d)</td><td>%.3f</td><td>3.0</td>",
             static_cast<int>(f.maxNode), f.stats.max) +
         mark(f.stats.max <= 3.0) + "<td>4.0</td>" + mark(f.stats.max <= 4.0) + "</tr>\n";
    h += Fmt("<tr><td class=\"l\">white point</td><td>%.3f</td><td>1.0</td>", f.whiteDelta) +
         mark(f.whiteDelta <= 1.0) + "<td>2.0</td>" + mark(f.whiteDelta <= 2.0) + "</tr>\n";
    h += "</table>\n";
    h += StatsRow(f.stats);
    h += "<h2>Distribution</h2>\n" + HistogramSvg(f.nodeDelta, "histogram of measured CIEDE2000");

    // The drifts are multiplied by 100 to share one axis with the differences: an x off by 0.002
    // is drawn at 0.2.
    Series gray{"CIEDE2000", "#444", {}};
    Series dx{"x - golden x (x 100)", "#8a3ab9", {}};
    Series dy{"y - golden y (x 100)", "#d08a10", {}};
    // At least 1, so small differences are not stretched over the whole height. It follows the
    // differences alone; the drifts do not widen the axis.
    double top = 1.0;
    // The black level is left out of these curves, though it counts in the statistics and can
    // appear among the worst nodes.
    for (int32_t k = 1; k < kKroAxisNodes; ++k) {
        const int32_t node = kKroGrayStride * k;
        gray.points.emplace_back(KRONodeCode(k), f.nodeDelta[node]);
        dx.points.emplace_back(KRONodeCode(k), (measured->node[node].c0 - golden->node[node].c0) * 100);
        dy.points.emplace_back(KRONodeCode(k), (measured->node[node].c1 - golden->node[node].c1) * 100);
        top = std::max(top, f.nodeDelta[node]);
    }
    // Whole numbers for the axis ends. A top of 3 gets ticks each 0.5, a top of 7 ticks each 2
    // from -7 to 7.
    top = std::ceil(top);
    h += "<h2>Gray axis</h2>\n" +
         LevelChart("gray-delta", "gray axis CIEDE2000 and chromaticity drift", {gray, dx, dy},
                    -top, top, top > 4 ? std::ceil(top / 4) : 0.5, "%.1f", "CIEDE2000, drift x 100",
                    false);

    h += "<h2>Ten worst nodes</h2>\n<table><tr><th>node</th><th>input codes</th><th>golden "
         "x</th><th>golden y</th><th>golden Y (scaled)</th><th>measured x</th><th>measured "
         "y</th><th>measured Y</th><th>CIEDE2000</th></tr>\n";
    // Offset 0, since this list holds black as well; `node` then indexes the sets and the
    // differences alike.
    for (int32_t node : WorstNodes(f.nodeDelta, 0)) {
        const KroTripleStruct& g = golden->node[node];
        // The golden luminance is printed scaled, so it can be compared directly with the measured
        // one beside it.
        h += Fmt("<tr><td>%d</td><td>%s</td>", static_cast<int>(node), NodeCodesText(node).c_str()) +
             XyyCells({g.c0, g.c1, g.c2 * f.scale}) + XyyCells(measured->node[node]) +
             Fmt("<td>%.3f</td></tr>\n", f.nodeDelta[node]);
    }
    h += "</table>\n</body>\n</html>\n";
}

// Reads the figures alone, so KROVerifyReport has to fill the statistics, worst node, white
// difference and verdict first.
std::string KROVerifySummary(const KroVerifyFigures* figures) {
    // Any verdict other than 2 or 1 reads as a failure.
    const char* verdict = figures->verdict == 2   ? "pass (recommended)"
                          : figures->verdict == 1 ? "pass (nominal)"
                                                  : "fail";
    return Fmt("verify: mean dE2000 %.3f, max %.3f (node %d), white %.3f: %s",
               figures->stats.mean, figures->stats.max, static_cast<int>(figures->maxNode),
               figures->whiteDelta, verdict);
}
