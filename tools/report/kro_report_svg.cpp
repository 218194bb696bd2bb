// SVG charts of the reports: a plot area with linear axes, the histogram,
// the level chart and the xy diagram.
#include "report/kro_report_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "inputs/kro_input_error.h"


// Each chart function scales its data into axis ranges, sets up a KroPlotStruct with them and
// appends SVG elements to one string, which it returns. Margins and legend room have to be settled
// before anything is drawn, because X and Y read them on each call. SVG paints in document order,
// so the frame from Axes comes first and the curves and markers go over it. Numbers become text
// through KROFmt, while labels and legend names pass through KROEscape. The functions keep no
// state between calls, and the gamma chart is drawn by the level chart.
std::string KROFmt(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first pass consumes args, so the copy made above is what a second pass has to read. The
    // return value is the full length without the terminator, even when the buffer was too short
    // for it.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string out;
    // A length of exactly 512 takes this branch too, since the terminator needs a byte of its own
    // and the buffer would hold only 511 characters. The string is sized one larger for that
    // terminator and cut back afterwards.
    if (n >= static_cast<int>(sizeof buffer)) {
        // Longer than the buffer: formatted again into a string of its size.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    } else if (n > 0) {
        // A negative result, which is a formatting error, and a length of zero both skip this and
        // leave the result empty.
        out.assign(buffer, static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

// Makes text fit for element content and for attribute values in double quotes; the single quote
// is left as it is, so an attribute delimited by single quotes must not take this output. The text
// goes through KROValidUtf8 before the loop looks at single bytes. Bytes from 0x80 up are copied
// unchanged, which keeps multi-byte characters whole.
std::string KROEscape(const std::string& text) {
    std::string out;
    for (char ch : KROValidUtf8(text)) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for less
        // than 0x20; the unsigned copy prevents that.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control bytes as messages show them ("\t", "\x01").
                out += c < 0x20 || c == 0x7F ? KROEscapedText(std::string(1, ch))
                                             : std::string(1, ch);
        }
    }
    return out;
}

namespace {

// One entry of a chart's legend: a line of that colour, dashed or not.
struct KroLegendEntryStruct {
    std::string name;
    // A borrowed pointer, which must stay valid until Legend has run. It is written into the
    // stroke attribute without escaping.
    const char* colour;
    bool dashed;
};

// A rectangular plot area with linear or logarithmic axes; the legend, when
// there is one, goes in a band above the plot area, clear of the data.
struct KroPlotStruct {
    // The data range at the frame's edges. These four and the size are set by position in the
    // braces of each chart function, so their order here matters.
    double x0, x1, y0, y1;
    double width, height;
    double left = 58, right = 16, top = 14, bottom = 42;
    bool logX = false;
    bool logY = false;

    // Position of v between a and b, 0 at a and 1 at b. Nothing is clamped, so a value outside the
    // range is drawn outside the frame unless the caller clips or limits it. The ends must differ,
    // and on a logarithmic axis v, a and b must all be above zero.
    double Fraction(double v, double a, double b, bool log) const {
        return log ? (std::log10(v) - std::log10(a)) / (std::log10(b) - std::log10(a))
                   : (v - a) / (b - a);
    }
    double X(double v) const { return left + Fraction(v, x0, x1, logX) * (width - left - right); }
    // SVG y grows downwards, so the fraction is taken off the lower edge. With height 320, top 29
    // and bottom 42, y0 lands at 278 and y1 at 29.
    double Y(double v) const {
        return height - bottom - Fraction(v, y0, y1, logY) * (height - top - bottom);
    }

    // A band of `rows` legend lines above the plot area.
    void MakeRoomForLegend(int rows) { top = 14 + 15.0 * rows; }

    // The entries left to right, wrapping into the rows made room for.
    std::string Legend(const std::vector<KroLegendEntryStruct>& entries) const {
        std::string s;
        double x = left;
        double y = 14;
        for (const KroLegendEntryStruct& e : entries) {
            // The width is an estimate, 30 for the line sample and gaps plus 6 per byte of the
            // name; a name of 23 bytes takes 168. Characters of several bytes count as several,
            // which leaves more space than they need.
            const double w = 30 + 6.0 * static_cast<double>(e.name.size());
            // The second test keeps an entry wider than the whole row from wrapping when it is
            // already first in its row, which would leave an empty row above it.
            if (x + w > width - right && x > left) {
                x = left;
                y += 15;
            }
            // The baseline of the text is at y, so the sample line is raised by 4 to run through
            // the middle of the letters.
            s += KROFmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                     "stroke-width=\"2\"%s/>",
                     x, y - 4, x + 18, y - 4, e.colour, e.dashed ? " stroke-dasharray=\"4 3\"" : "");
            s += KROFmt("<text class=\"legend\" x=\"%.1f\" y=\"%.1f\">", x + 22, y) +
                 KROEscape(e.name) + "</text>\n";
            x += w;
        }
        return s;
    }

    // The line y = 0 across the plot area, when 0 is within the y range.
    std::string ZeroLine() const {
        // A logarithmic axis has no zero. With y0 equal to 0 the line falls on the lower edge of
        // the frame and is still drawn; with y1 equal to 0 it is left out.
        if (logY || !(y0 <= 0.0 && y1 > 0.0)) {
            return std::string();
        }
        return KROFmt("<line class=\"zero\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                   "stroke=\"#333\" stroke-width=\"1\"/>\n",
                   left, Y(0.0), width - right, Y(0.0));
    }

    // Leaves the svg element open, so the caller has to append the closing tag. The label is
    // escaped here because it lands in an attribute, while cls is inserted as given.
    std::string Open(const std::string& cls, const std::string& label) const {
        return KROFmt("<svg class=\"%s\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" "
                   "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"",
                   cls.c_str(), width, height, width, height) +
               KROEscape(label) + "\">\n";
    }

    // Draws the white frame, then grid lines with their tick labels, then the axis titles. The
    // frame is filled, so anything drawn before this call inside the plot area would be covered.
    // The ticks are not checked against the range. Both formats must take exactly one double, as
    // in \"%.1f\".
    std::string Axes(const std::vector<double>& xTicks, const std::vector<double>& yTicks,
                     const char* xFormat, const char* yFormat, const std::string& xLabel,
                     const std::string& yLabel) const {
        std::string s;
        s += KROFmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fff\" "
                 "stroke=\"#888\"/>\n",
                 left, top, width - left - right, height - top - bottom);
        for (double t : xTicks) {
            s += KROFmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>",
                     X(t), top, X(t), height - bottom);
            s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", X(t),
                     height - bottom + 14) +
                 KROFmt(xFormat, t) + "</text>\n";
        }
        for (double t : yTicks) {
            s += KROFmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>",
                     left, Y(t), width - right, Y(t));
            s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">", left - 4, Y(t) + 4) +
                 KROFmt(yFormat, t) + "</text>\n";
        }
        s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", (left + width - right) / 2,
                 height - 6) +
             KROEscape(xLabel) + "</text>\n";
        s += KROFmt("<text transform=\"translate(14 %.1f) rotate(-90)\" text-anchor=\"middle\">",
                 (top + height - bottom) / 2) +
             KROEscape(yLabel) + "</text>\n";
        return s;
    }

    // Joins the points in the order given, without sorting or closing; a closed outline needs its
    // first point repeated at the end. The text in extra is put into the tag as further
    // attributes. An empty list gives an element that draws nothing.
    std::string Polyline(const std::vector<std::pair<double, double>>& points,
                         const char* colour, const char* extra) const {
        // Without fill none, SVG would fill the area enclosed by the line with black.
        std::string s = "<polyline fill=\"none\" stroke=\"";
        s += colour;
        s += "\" ";
        s += extra;
        s += " points=\"";
        for (const auto& p : points) {
            s += KROFmt("%.1f,%.1f ", X(p.first), Y(p.second));
        }
        s += "\"/>\n";
        return s;
    }
};

// Ticks from one end to the other, both included when the range is a whole number of steps. The
// step must be above zero, or the loop would not end.
std::vector<double> KROTicks(double from, double to, double step) {
    std::vector<double> ticks;
    for (int k = 0;; ++k) {
        // Multiplying instead of adding the step repeatedly keeps rounding errors from building
        // up.
        const double t = from + step * k;
        // The small allowance keeps a last tick that rounding pushes past the end: 3 times 0.1
        // comes out slightly above 0.3, yet belongs to a range ending at 0.3.
        if (t > to + step * 1e-9) {
            break;
        }
        ticks.push_back(t);
    }
    return ticks;
}

// Ticks of a 12-bit code axis: every 512 codes, and 4095 at its end.
std::vector<double> KROCodeTicks() {
    // The last regular tick is 7 times 512; an eighth step would give 4096, one past the end of
    // the axis.
    std::vector<double> ticks = KROTicks(0, 3584, 512);
    ticks.push_back(4095);
    return ticks;
}

// Ticks of a logarithmic axis: 1, 2 and 5 of every decade within the range.
std::vector<double> KROLogTicks(double from, double to) {
    std::vector<double> ticks;
    for (double decade = std::pow(10.0, std::floor(std::log10(from))); decade <= to;
         decade *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double t = m * decade;
            // The allowance is relative to the ends, because a fixed one would be too coarse for
            // small luminances or too fine for large ones.
            if (t >= from * (1 - 1e-9) && t <= to * (1 + 1e-9)) {
                ticks.push_back(t);
            }
        }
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
// Ten edges make eleven bins, the extra one being for values above the last edge. Adding an edge
// adds a bin, but the colour limits in the histogram are bin numbers and have to be adjusted by
// hand.
constexpr int kHistogramBins = sizeof kHistogramEdges / sizeof kHistogramEdges[0] + 1;

}  // namespace

std::string KROHistogramSvg(const std::vector<double>& values, const std::string& label,
                         const std::string& unit) {
    int32_t counts[kHistogramBins] = {};
    for (double v : values) {
        // Starts at the open-ended bin, which therefore also takes a NaN, as that fails each
        // comparison below.
        int bin = kHistogramBins - 1;
        for (int k = 0; k + 1 < kHistogramBins; ++k) {
            // An edge belongs to the bin it closes: 1.0 is counted under 1 and not under 1.5. The
            // first match wins, so the edges must stay in ascending order.
            if (v <= kHistogramEdges[k]) {
                bin = k;
                break;
            }
        }
        ++counts[bin];
    }
    // Starting at 1 keeps the logarithm below defined when there are no values or the list is
    // empty.
    int32_t most = 1;
    for (int32_t c : counts) {
        most = std::max(most, c);
    }
    // Counts on a logarithmic axis, so that a bin of one stands out beside
    // one of thousands; every bar also carries its count.
    const double top = std::pow(10.0, std::ceil(std::log10(most * 1.5)));
    // Each bin is one unit wide on the x axis. The y axis starts at 0.5 because a logarithmic one
    // cannot start at 0, and because a count of 1 would have no height above a base of 1.
    KroPlotStruct plot{0.0, static_cast<double>(kHistogramBins), 0.5, top, 560, 280};
    plot.logY = true;
    std::string s = plot.Open("histogram", label);
    std::vector<double> ticks;
    // Whole decades from 1 up; the base at 0.5 gets no label.
    for (double t = 1; t <= top; t *= 10) {
        ticks.push_back(t);
    }
    // The x ticks are left empty because the labels below the bars are edges of uneven spacing,
    // written one by one in the loop.
    s += plot.Axes({}, ticks, "%.0f", "%.0f", "CIEDE2000 (bin upper edge)",
                   unit + " (logarithmic)");
    for (int k = 0; k < kHistogramBins; ++k) {
        // The bar covers the middle 0.8 of its bin, leaving a gap of 0.2 between neighbours.
        const double x = plot.X(k + 0.1);
        const double w = plot.X(k + 0.9) - x;
        // Bins 0 to 3 end at 1.0 and are green, 4 to 6 end at 3.0 and are amber, the rest are red.
        // These bounds are fixed and do not follow the limits used in the other charts.
        const char* colour = k < 4 ? "#4a8f4a" : k < 7 ? "#d9a030" : "#c83c3c";
        // A count of zero has no logarithm, so its bar is placed on the base line with height 0
        // and only its number shows.
        const double y = counts[k] > 0 ? plot.Y(counts[k]) : plot.Y(0.5);
        s += KROFmt("<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                 "fill=\"%s\"><title>%s: %d</title></rect>",
                 x, y, w, plot.Y(0.5) - y, colour, unit.c_str(), static_cast<int>(counts[k]));
        s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\"%s>%d</text>\n",
                 plot.X(k + 0.5), y - 3, counts[k] > 0 ? " font-weight=\"bold\"" : " fill=\"#999\"",
                 static_cast<int>(counts[k]));
        // The last bin has no entry in the edge table, so the index is tested before the table is
        // read.
        const std::string edge =
            k + 1 < kHistogramBins ? KROFmt("%g", kHistogramEdges[k]) : std::string("more");
        s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                 plot.X(k + 0.5), plot.Y(0.5) + 14, edge.c_str());
    }
    s += "</svg>\n";
    return s;
}

// Draws any number of series over the gray levels 0 to 4095. The caller chooses the y range, and
// points outside it are not clipped. With identity set, a dashed diagonal shows where output
// equals input, which is meaningful only when y is in codes too.
std::string KROLevelChart(const std::string& cls, const std::string& label,
                       const std::vector<KroSeriesStruct>& series, double y0, double y1, double yStep,
                       const char* yFormat, const std::string& yLabel, bool identity) {
    KroPlotStruct plot{0.0, 4095.0, y0, y1, 560, 320};
    plot.left = 72;  // room for tick labels such as "+0.0100" beside the axis title
    std::vector<KroLegendEntryStruct> legend;
    for (const KroSeriesStruct& line : series) {
        legend.push_back({line.name, line.colour, line.dashed});
    }
    if (identity) {
        legend.push_back({"output = input", "#999", true});
    }
    // Up to three entries get one row and more get two. The count includes the identity entry, so
    // the legend has to be complete before this line.
    plot.MakeRoomForLegend(legend.size() > 3 ? 2 : 1);
    std::string s = plot.Open(cls, label);
    // A y axis of codes ends at 4095 as the x axis does.
    const bool codeAxis = y0 == 0.0 && y1 == 4095.0;
    s += plot.Axes(KROCodeTicks(), codeAxis ? KROCodeTicks() : KROTicks(y0, y1, yStep), "%.0f", yFormat,
                   "input gray level (code)", yLabel);
    // The zero line and the diagonal come before the series so that the data stays visible on top
    // of them.
    s += plot.ZeroLine();
    if (identity) {
        s += plot.Polyline({{0, 0}, {4095, 4095}}, "#999", "stroke-dasharray=\"4 4\"");
    }
    for (const KroSeriesStruct& line : series) {
        s += plot.Polyline(line.points, line.colour,
                           line.dashed ? "stroke-width=\"1.4\" stroke-dasharray=\"5 3\""
                                       : "stroke-width=\"1.6\"");
        // Solid series mark their individual points with dots; dashed ones are shown as a line
        // only.
        if (!line.dashed) {
            for (const auto& p : line.points) {
                s += KROFmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"%s\"/>",
                         plot.X(p.first), plot.Y(p.second), line.colour);
            }
        }
    }
    s += "\n" + plot.Legend(legend);
    s += "</svg>\n";
    return s;
}

// Plots target and shown luminance with both axes logarithmic, on which a power law is a straight
// line. Luminances that are zero, negative or NaN have no place on such an axis and are left out,
// both in finding the range and in drawing.
std::string KROToneChart(const std::vector<KroToneLevelStruct>& levels, const std::string& shownName) {
    double lo = HUGE_VAL;
    double hi = 0.0;
    for (const KroToneLevelStruct& l : levels) {
        for (double y : {l.targetY, l.shownY}) {
            if (y > 0.0) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
    }
    // True when no level had a positive luminance; lo is then still infinite, and a fixed range
    // gives an empty but valid chart.
    if (!(hi > 0.0)) {
        lo = 0.1;
        hi = 1000.0;
    }
    // The y range from the 1-2-5 step at or below the least luminance to the
    // one at or above the greatest.
    auto step125 = [](double v, bool up) {
        const double decade = std::pow(10.0, std::floor(std::log10(v)));
        const double steps[] = {1.0, 2.0, 5.0, 10.0};
        double best = up ? 10.0 * decade : decade;
        for (double m : steps) {
            const double t = m * decade;
            if (up && t >= v * (1 - 1e-9)) {
                return t;
            }
            if (!up && t <= v * (1 + 1e-9)) {
                best = t;
            }
        }
        return best;
    };
    KroPlotStruct plot{128.0, 4095.0, step125(lo, false), step125(hi, true), 560, 340};
    plot.logX = true;
    plot.logY = true;
    plot.MakeRoomForLegend(1);
    std::string s = plot.Open("tone", "tone response: luminance against gray level");
    // The x ticks double from 128 and are evenly spaced on this axis, except for the last, which
    // is the end of the code range. The y ticks use the same 1-2-5 steps as the range, so both
    // ends of the axis carry a label.
    s += plot.Axes({128, 256, 512, 1024, 2048, 4095}, KROLogTicks(plot.y0, plot.y1), "%.0f", "%g",
                   "gray level (code, logarithmic)", "luminance Y (cd/m², logarithmic)");
    std::vector<std::pair<double, double>> target;
    std::vector<std::pair<double, double>> shown;
    for (const KroToneLevelStruct& l : levels) {
        // Each curve is filtered by its own value, so a level lacking one luminance still appears
        // in the other curve. The line simply joins the neighbours across a level left out.
        if (l.targetY > 0.0) {
            target.emplace_back(l.level, l.targetY);
        }
        if (l.shownY > 0.0) {
            shown.emplace_back(l.level, l.shownY);
        }
    }
    s += plot.Polyline(target, "#777", "stroke-width=\"1.6\" stroke-dasharray=\"6 3\"");
    s += plot.Polyline(shown, "#1f5fbf", "stroke-width=\"1.6\"");
    for (const auto& p : shown) {
        s += KROFmt("<circle class=\"tone-point\" cx=\"%.1f\" cy=\"%.1f\" r=\"2.6\" "
                 "fill=\"#1f5fbf\"/>",
                 plot.X(p.first), plot.Y(p.second));
    }
    s += "\n" + plot.Legend({{"target (golden, scaled)", "#777", true}, {shownName, "#1f5fbf", false}});
    s += "</svg>\n";
    return s;
}

// Collects the finite gammas as two series and picks a y range for KROLevelChart. The target is
// dashed and so has no dots, while the shown series is solid and has them.
std::string KROGammaChart(const std::vector<KroToneLevelStruct>& levels, const std::string& shownName) {
    KroSeriesStruct target{"target", "#777", {}, true};
    KroSeriesStruct shown{shownName, "#1f5fbf", {}, false};
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    for (const KroToneLevelStruct& l : levels) {
        // A level whose gamma is NaN or infinite is skipped; a single infinity would otherwise
        // make the whole range infinite.
        if (std::isfinite(l.targetGamma)) {
            target.points.emplace_back(l.level, l.targetGamma);
            lo = std::min(lo, l.targetGamma);
            hi = std::max(hi, l.targetGamma);
        }
        if (std::isfinite(l.shownGamma)) {
            shown.points.emplace_back(l.level, l.shownGamma);
            lo = std::min(lo, l.shownGamma);
            hi = std::max(hi, l.shownGamma);
        }
    }
    // Without any finite gamma lo is still above hi, and the axis is centred on 2.2 instead.
    if (!(lo <= hi)) {
        lo = 2.2;
        hi = 2.2;
    }
    // A range of at least 0.4 around the values, in steps of 0.1.
    double y0 = std::floor(lo * 10.0 - 1.0) / 10.0;
    // Both ends are moved outwards by at least 0.1 and then to a whole tenth. Values from 2.13 to
    // 2.31 give 20.3 and 24.1 tenths, hence an axis from 2.0 to 2.5.
    double y1 = std::ceil(hi * 10.0 + 1.0) / 10.0;
    if (y1 - y0 < 0.4) {
        // Values that lie close together would otherwise fill the chart with tiny differences. All
        // at 2.25 gives 2.1 to 2.4, which is widened around its middle to 2.0 to 2.4.
        const double mid = (y0 + y1) / 2;
        y0 = std::floor((mid - 0.2) * 10.0) / 10.0;
        y1 = y0 + 0.4;
    }
    // Wider ranges get wider steps so that the tick labels do not crowd: a range of 0.5 is divided
    // by 0.1, one of 1.2 by 0.2.
    const double step = y1 - y0 > 1.6 ? 0.4 : y1 - y0 > 0.8 ? 0.2 : 0.1;
    return KROLevelChart("gamma", "effective gamma per gray level", {target, shown}, y0, y1, step,
                      "%.1f", "effective gamma", false);
}

// Uses a fixed view that holds the entire locus, whose greatest x is 0.7347 and greatest y 0.8338.
// The plot area is 446 by 504, about 558 units per 1.0 in x and 560 in y, so shapes are almost
// undistorted.
std::string KROXyDiagramSvg(const KroGenerationFiguresStruct& figures) {
    const KroPlotStruct plot{0.0, 0.8, 0.0, 0.9, 520, 560};
    std::string s = plot.Open("xy", "CIE xy diagram");
    s += plot.Axes(KROTicks(0, 0.8, 0.1), KROTicks(0, 0.9, 0.1), "%.1f", "%.1f", "x", "y");
    std::vector<std::pair<double, double>> locus;
    for (const auto& p : kSpectrumLocus) {
        locus.emplace_back(p[0], p[1]);
    }
    // Repeating the first point closes the outline with the straight line between the two ends of
    // the spectrum.
    locus.emplace_back(kSpectrumLocus[0][0], kSpectrumLocus[0][1]);
    s += plot.Polyline(locus, "#666", "stroke-width=\"1.2\"");
    std::vector<std::pair<double, double>> triangle;
    // The first primary comes again at the end to close the triangle.
    for (int32_t channel : {0, 1, 2, 0}) {
        triangle.emplace_back(figures.primaryXy[channel].x, figures.primaryXy[channel].y);
    }
    s += plot.Polyline(triangle, "#1f5fbf", "stroke-width=\"1.6\" class=\"primaries\"");
    for (const KroXyStruct& k : figures.keptDots) {
        s += KROFmt("<circle class=\"golden\" cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#777\"/>",
                 plot.X(k.x), plot.Y(k.y));
    }
    s += "\n";
    // Each move is a line from the grey dot, where the colour was, to the orange dot, where it
    // ended. The dots follow the line in the text and so cover its ends.
    for (const KroClampMoveStruct& m : figures.clampMoves) {
        s += KROFmt("<line class=\"clamp\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"#e07020\" stroke-width=\"0.7\"/>"
                 "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#bbb\"/>"
                 "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#e07020\"/>",
                 plot.X(m.from.x), plot.Y(m.from.y), plot.X(m.to.x), plot.Y(m.to.y),
                 plot.X(m.from.x), plot.Y(m.from.y), plot.X(m.to.x), plot.Y(m.to.y));
    }
    s += "\n";
    const KroXyStruct& white = figures.targetWhite;
    const KroXyStruct& mw = figures.measuredWhiteXy;
    // Two strokes of length 10 crossing at the target white; each starts 5 before the centre.
    s += KROFmt("<path d=\"M%.1f %.1fh10M%.1f %.1fv10\" stroke=\"#000\" stroke-width=\"1.5\"/>",
             plot.X(white.x) - 5, plot.Y(white.y), plot.X(white.x), plot.Y(white.y) - 5);
    s += KROFmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"none\" stroke=\"#c00\"/>\n",
             plot.X(mw.x), plot.Y(mw.y));
    // The key is written straight into the plot area instead of through Legend. From x 0.45 and y
    // 0.70 up, x + y is above 1, where no real colour lies, so the text stays clear of the locus
    // and the triangle.
    const double lx = plot.X(0.45);
    s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" fill=\"#1f5fbf\">panel primaries (patches 48, 12, 3)</text>",
             lx, plot.Y(0.86));
    s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" fill=\"#777\">golden targets</text>", lx, plot.Y(0.82));
    s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" fill=\"#e07020\">moved by the gamut clamp</text>", lx,
             plot.Y(0.78));
    s += KROFmt("<text x=\"%.1f\" y=\"%.1f\">+ target white</text>", lx, plot.Y(0.74));
    s += KROFmt("<text x=\"%.1f\" y=\"%.1f\" fill=\"#c00\">o measured white (patch 63)</text>\n", lx,
             plot.Y(0.70));
    s += "</svg>\n";
    return s;
}

std::string KROChromaticitySvg(const std::vector<KroFigurePatchStruct>& patches,
                            const std::vector<int32_t>& drawn,
                            const std::vector<KroReferenceColourStruct>& reference, KroXyStruct white,
                            const KroLimitsStruct& limits) {
    // The view: the drawn points and both triangles, with a margin, square
    // in xy so that directions are not distorted.
    double xlo = white.x;
    // The view starts as the single point of the white, which keeps the white in view and gives a
    // valid range even when nothing else is taken.
    double xhi = white.x;
    double ylo = white.y;
    double yhi = white.y;
    // Widens the view to hold a point. Coordinates that are not finite are ignored, since one
    // infinity would ruin the scale for all the others.
    auto take = [&](double x, double y) {
        if (std::isfinite(x) && std::isfinite(y)) {
            xlo = std::min(xlo, x);
            xhi = std::max(xhi, x);
            ylo = std::min(ylo, y);
            yhi = std::max(yhi, y);
        }
    };
    for (int32_t k : drawn) {
        // The entries of drawn are indices into patches and are not checked here, so the caller
        // must keep them within its size.
        const KroFigurePatchStruct& p = patches[static_cast<size_t>(k)];
        // With zero luminance there is no chromaticity, so such a point must not stretch the view.
        // Target and shown are tested separately.
        if (p.targetXyy.c2 > 0.0) {
            take(p.targetXyy.c0, p.targetXyy.c1);
        }
        if (p.shownXyy.c2 > 0.0) {
            take(p.shownXyy.c0, p.shownXyy.c1);
        }
    }
    for (const KroReferenceColourStruct& r : reference) {
        // Black is kept out of the view because its chromaticity carries no useful direction at
        // such low light.
        if (std::string(r.name) != "black") {
            take(r.targetXyy.c0, r.targetXyy.c1);
            take(r.shownXyy.c0, r.shownXyy.c1);
        }
    }
    // The larger extent, at least 0.05, plus a margin of 0.06, and at most 0.9. Extents of 0.30
    // and 0.41 give a span of 0.47; a lone point gives 0.11.
    const double span = std::min(0.9, std::max({xhi - xlo, yhi - ylo, 0.05}) + 0.06);
    const double cx = (xlo + xhi) / 2;
    const double cy = (ylo + yhi) / 2;
    // Centres the view, then shifts it to end at 0.8 in x if it would run past, and lastly to
    // start no lower than 0. The order matters: a span above 0.8 makes the upper bound negative,
    // and the outer max brings the start back to 0.
    const double x0 = std::max(0.0, std::min(cx - span / 2, 0.8 - span));
    const double y0 = std::max(0.0, std::min(cy - span / 2, 0.9 - span));
    // A square plot area of 500 by 500 below a legend of two rows.
    KroPlotStruct plot{x0, x0 + span, y0, y0 + span, 574, 586};
    plot.MakeRoomForLegend(2);
    const double step = span > 0.4 ? 0.1 : span > 0.2 ? 0.05 : 0.02;
    std::string s = plot.Open("chromaticity", "CIE xy diagram: target and measured colours");
    // The first tick is the first multiple of the step at or above the view's start, so labels are
    // round numbers: a start of 0.115 with step 0.1 begins at 0.2. The small deduction keeps a
    // start that is already a multiple from being rounded up to the next.
    s += plot.Axes(KROTicks(std::ceil(x0 / step - 1e-9) * step, x0 + span, step),
                   KROTicks(std::ceil(y0 / step - 1e-9) * step, y0 + span, step), "%.2f", "%.2f",
                   "x", "y");
    // The view can be much smaller than the locus, so the curves and markers go into a group cut
    // off at the frame. Axes and legend stay outside it, as the clip would remove their labels.
    s += KROFmt("<clipPath id=\"chromaticity-area\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
             "height=\"%.1f\"/></clipPath>\n<g clip-path=\"url(#chromaticity-area)\">\n",
             plot.left, plot.top, plot.width - plot.left - plot.right,
             plot.height - plot.top - plot.bottom);
    std::vector<std::pair<double, double>> locus;
    for (const auto& p : kSpectrumLocus) {
        locus.emplace_back(p[0], p[1]);
    }
    locus.emplace_back(kSpectrumLocus[0][0], kSpectrumLocus[0][1]);
    s += plot.Polyline(locus, "#666", "stroke-width=\"1.2\"");
    std::vector<std::pair<double, double>> targetTriangle;
    std::vector<std::pair<double, double>> shownTriangle;
    // The corners are looked up by name, so the order of the reference list does not matter; red
    // comes twice to close the triangle.
    for (const char* name : {"red", "green", "blue", "red"}) {
        for (const KroReferenceColourStruct& r : reference) {
            if (std::string(r.name) == name) {
                targetTriangle.emplace_back(r.targetXyy.c0, r.targetXyy.c1);
                shownTriangle.emplace_back(r.shownXyy.c0, r.shownXyy.c1);
            }
        }
    }
    // Four corners result when each of the three names is found once. If one is absent and the
    // count falls short, neither triangle is drawn. Both lists grow together, so one size stands
    // for both.
    if (targetTriangle.size() == 4) {
        s += plot.Polyline(targetTriangle, "#777", "stroke-width=\"1.2\" stroke-dasharray=\"6 3\"");
        s += plot.Polyline(shownTriangle, "#1f5fbf", "stroke-width=\"1.2\"");
    }
    // Each patch: its target (open circle) joined to what was measured (a
    // dot coloured by its difference against the limits).
    for (int32_t k : drawn) {
        const KroFigurePatchStruct& p = patches[static_cast<size_t>(k)];
        // Written as negations so that a NaN luminance is skipped as well. A patch needs both ends
        // here, although one of them alone may have widened the view.
        if (!(p.targetXyy.c2 > 0.0) || !(p.shownXyy.c2 > 0.0)) {
            continue;
        }
        // Within the mean limit is green, within the maximum limit amber, above it red. A NaN
        // difference fails both tests and shows as red.
        const char* colour = p.delta <= limits.mean  ? "#2e8b2e"
                             : p.delta <= limits.max ? "#d98a00"
                                                     : "#c81e1e";
        s += KROFmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                 "stroke-width=\"1\"/><circle class=\"target\" cx=\"%.1f\" cy=\"%.1f\" r=\"3\" "
                 "fill=\"none\" stroke=\"#555\" stroke-width=\"0.8\"/><circle class=\"measured\" "
                 "cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"%s\"/>",
                 plot.X(p.targetXyy.c0), plot.Y(p.targetXyy.c1), plot.X(p.shownXyy.c0),
                 plot.Y(p.shownXyy.c1), colour, plot.X(p.targetXyy.c0), plot.Y(p.targetXyy.c1),
                 plot.X(p.shownXyy.c0), plot.Y(p.shownXyy.c1), colour);
    }
    s += KROFmt("\n<path d=\"M%.1f %.1fh12M%.1f %.1fv12\" stroke=\"#000\" stroke-width=\"1.5\"/>",
             plot.X(white.x) - 6, plot.Y(white.y), plot.X(white.x), plot.Y(white.y) - 6);
    // Closes the clipped group before the legend, which lies above the plot area.
    s += "</g>\n";
    s += plot.Legend({{"target", "#555", false},
                      {KROFmt("measured: CIEDE2000 <= %g", limits.mean), "#2e8b2e", false},
                      {KROFmt("<= %g", limits.max), "#d98a00", false},
                      {KROFmt("> %g", limits.max), "#c81e1e", false},
                      {"target primaries", "#777", true},
                      {"measured primaries", "#1f5fbf", false},
                      {"target white (cross)", "#000", false}});
    s += "</svg>\n";
    return s;
}

std::string KRODeltaUvSvg(const std::vector<KroFigurePatchStruct>& patches, const KroLimitsStruct& limits,
                       double minY) {
    // Each patch's chromaticity error in u'v' (measured - target), around 0.
    std::vector<std::pair<double, double>> d;
    // Runs parallel to d, one colour per error; both are filled in the same pass after the last
    // check, so an index fits both.
    std::vector<const char*> colour;
    std::vector<double> size;
    for (const KroFigurePatchStruct& p : patches) {
        // Dark patches below minY are left out. The separate tests for a positive luminance still
        // matter when minY is zero or negative.
        if (!(p.targetXyy.c2 >= minY) || !(p.shownXyy.c2 > 0.0) || !(p.targetXyy.c2 > 0.0)) {
            continue;
        }
        // The CIE 1976 u'v' coordinates from x and y. For x 0.3127 and y 0.3290 the denominator is
        // 6.3226, giving u' 0.1978 and v' 0.4683.
        auto uv = [](const KroTripleStruct& xyy, double* u, double* v) {
            const double den = -2.0 * xyy.c0 + 12.0 * xyy.c1 + 3.0;
            *u = 4.0 * xyy.c0 / den;
            *v = 9.0 * xyy.c1 / den;
        };
        double ut = 0.0, vt = 0.0, um = 0.0, vm = 0.0;
        uv(p.targetXyy, &ut, &vt);
        uv(p.shownXyy, &um, &vm);
        // A zero denominator or a bad chromaticity ends up here as infinity or NaN, which would
        // upset the sort and the range further down.
        if (!std::isfinite(um - ut) || !std::isfinite(vm - vt)) {
            continue;
        }
        d.emplace_back(um - ut, vm - vt);
        colour.push_back(p.delta <= limits.mean ? "#2e8b2e" : p.delta <= limits.max ? "#d98a00" : "#c81e1e");
        // The larger of the two components, not the distance, because the frame is square and this
        // decides whether the point fits inside.
        size.push_back(std::max(std::fabs(um - ut), std::fabs(vm - vt)));
    }
    // The range: the 1-2-5 step at or above the 98th percentile of the
    // errors, so that a few outliers do not squeeze the rest into a dot;
    // those beyond it are drawn on the frame's edge.
    double reach = 0.002;
    if (!size.empty()) {
        std::vector<double> sorted(size);
        std::sort(sorted.begin(), sorted.end());
        // The integer sum is the rank rounded up, less one for the index. With 200 errors it picks
        // the 196th smallest, leaving up to four beyond; with fewer than 50 it picks the largest.
        // The factor 1.1 keeps that point off the frame.
        reach = std::max(reach, sorted[(sorted.size() * 98 + 99) / 100 - 1] * 1.1);
    }
    // Stays at 0.1 when the errors reach further than the last step. A percentile of 0.0042
    // becomes 0.00462 and gives 0.005, while 0.0048 becomes 0.00528 and gives 0.01.
    double range = 0.1;
    for (double r : {0.002, 0.005, 0.01, 0.02, 0.05, 0.1}) {
        if (r >= reach) {
            range = r;
            break;
        }
    }
    KroPlotStruct plot{-range, range, -range, range, 440, 440};
    plot.left = 72;
    plot.right = 30;
    plot.bottom = 42;
    plot.MakeRoomForLegend(2);
    // Makes the plot area square, 338 on each side with these margins, so that the rings are true
    // circles. It uses top and therefore has to follow MakeRoomForLegend.
    plot.height = plot.top + plot.bottom + (plot.width - plot.left - plot.right);
    std::string s = plot.Open("delta-uv", "chromaticity error in u'v', measured - target");
    // Ticks are half a range apart, so a range of 0.005 has one at 0.0025 and needs four decimals;
    // from 0.01 up three are enough. The sign is printed because the errors go both ways.
    const char* format = range < 0.01 ? "%+.4f" : "%+.3f";
    s += plot.Axes(KROTicks(-range, range, range / 2), KROTicks(-range, range, range / 2), format,
                   format, "\u0394u\u2032 (measured - target)", "\u0394v\u2032 (measured - target)");
    s += plot.ZeroLine();
    // ZeroLine gives only the horizontal axis through the origin; this is the vertical one.
    s += KROFmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#333\"/>\n",
             plot.X(0), plot.top, plot.X(0), plot.height - plot.bottom);
    // Rings at the radii where a chromaticity difference starts to show.
    for (double r : {0.002, 0.004}) {
        // Only rings that lie wholly inside the frame are drawn: both at a range of 0.005, none at
        // 0.002.
        if (r < range) {
            // The radius is the distance between two x positions, which is valid for y too because
            // the scales are equal. The factor 0.7071 puts the label on the ring at 45 degrees.
            s += KROFmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"none\" stroke=\"#888\" "
                     "stroke-dasharray=\"3 3\"/><text x=\"%.1f\" y=\"%.1f\" fill=\"#666\">%.3f</text>",
                     plot.X(0), plot.Y(0), plot.X(r) - plot.X(0), plot.X(r * 0.7071) + 2,
                     plot.Y(r * 0.7071) - 2, r);
        }
    }
    int beyond = 0;
    for (size_t k = 0; k < d.size(); ++k) {
        // Each component is limited on its own, so an outlier moves to the nearest place on the
        // frame and may change its direction from the origin.
        const double u = std::max(-range, std::min(range, d[k].first));
        const double v = std::max(-range, std::min(range, d[k].second));
        // Limiting returns a value within the range unchanged, so an exact comparison tells
        // whether the point was moved. Moved points are drawn open and counted for the legend.
        if (u != d[k].first || v != d[k].second) {
            ++beyond;
            s += KROFmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"none\" stroke=\"%s\"/>",
                     plot.X(u), plot.Y(v), colour[k]);
        } else {
            s += KROFmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.8\" fill=\"%s\" fill-opacity=\"0.7\"/>",
                     plot.X(u), plot.Y(v), colour[k]);
        }
    }
    std::vector<KroLegendEntryStruct> legend = {{KROFmt("CIEDE2000 <= %g", limits.mean), "#2e8b2e", false},
                                       {KROFmt("<= %g", limits.max), "#d98a00", false},
                                       {KROFmt("> %g", limits.max), "#c81e1e", false},
                                       {"\u0394u\u2032v\u2032 0.002, 0.004", "#888", true}};
    // The count is known only after the drawing loop, which is why the legend is put together this
    // late.
    if (beyond > 0) {
        legend.push_back({KROFmt("%d beyond the frame, on its edge (open)", beyond), "#444", false});
    }
    s += "\n" + plot.Legend(legend);
    s += "</svg>\n";
    return s;
}


// Converts xy chromaticities to u'v' before plotting. The conversion keeps straight lines
// straight, so converting the three corners is enough to draw a triangle correctly.
std::string KROGamutDiagramSvg(const std::vector<KroGamutTriangleStruct>& triangles) {
    auto uv = [](double x, double y) {
        const double den = -2.0 * x + 12.0 * y + 3.0;
        return std::make_pair(4.0 * x / den, 9.0 * y / den);
    };
    // The whole diagram: u' 0..0.63, v' 0..0.6, in a plot of 520 by 500.
    KroPlotStruct plot{0.0, 0.63, 0.0, 0.6, 578, 556};
    plot.MakeRoomForLegend(2);
    std::string s = plot.Open("gamut", "CIE u'v' diagram: the panel's gamut and the reference gamuts");
    // Neither axis shows a tick beyond 0.6: the x range ends at 0.63, short of another full step.
    s += plot.Axes(KROTicks(0.0, 0.63, 0.1), KROTicks(0.0, 0.6, 0.1), "%.1f", "%.1f", "u'", "v'");
    std::vector<std::pair<double, double>> locus;
    for (const auto& p : kSpectrumLocus) {
        locus.push_back(uv(p[0], p[1]));
    }
    locus.push_back(uv(kSpectrumLocus[0][0], kSpectrumLocus[0][1]));
    s += plot.Polyline(locus, "#666", "stroke-width=\"1.2\"");
    std::vector<KroLegendEntryStruct> legend;
    for (const KroGamutTriangleStruct& t : triangles) {
        std::vector<std::pair<double, double>> corners;
        // The remainder brings the fourth point back to the first primary and closes the triangle.
        for (int k = 0; k < 4; ++k) {
            const KroXyStruct& p = t.primary[k % 3];
            corners.push_back(uv(p.x, p.y));
        }
        // Kept in a named string so that the pointer handed to Polyline stays valid during the
        // call.
        const std::string extra = KROFmt("stroke-width=\"%.1f\"%s", t.width,
                                         t.dashed ? " stroke-dasharray=\"6 3\"" : "");
        s += plot.Polyline(corners, t.colour, extra.c_str());
        // Filled in the drawing loop, so the legend has the same order and line style as the
        // triangles.
        legend.push_back({t.name, t.colour, t.dashed});
    }
    s += plot.Legend(legend);
    s += "</svg>\n";
    return s;
}
