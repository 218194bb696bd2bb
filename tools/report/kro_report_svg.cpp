// SVG charts of the reports: a plot area with linear axes, the histogram,
// the level chart and the xy diagram.
#include "report/kro_report_svg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace kro_report {

std::string Fmt(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string Escape(const std::string& text) {
    std::string out;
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

namespace {

// A rectangular plot area with linear axes.
struct Plot {
    double x0, x1, y0, y1;
    double width, height;
    double left = 58, right = 16, top = 14, bottom = 42;

    double X(double v) const { return left + (v - x0) / (x1 - x0) * (width - left - right); }
    double Y(double v) const { return height - bottom - (v - y0) / (y1 - y0) * (height - top - bottom); }

    std::string Open(const std::string& cls, const std::string& label) const {
        return Fmt("<svg class=\"%s\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" "
                   "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"",
                   cls.c_str(), width, height, width, height) +
               Escape(label) + "\">\n";
    }

    std::string Axes(const std::vector<double>& xTicks, const std::vector<double>& yTicks,
                     const char* xFormat, const char* yFormat, const std::string& xLabel,
                     const std::string& yLabel) const {
        std::string s;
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

std::vector<double> Ticks(double from, double to, double step) {
    std::vector<double> ticks;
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
constexpr int kHistogramBins = sizeof kHistogramEdges / sizeof kHistogramEdges[0] + 1;

}  // namespace

std::string HistogramSvg(const std::vector<double>& values, const std::string& label) {
    int32_t counts[kHistogramBins] = {};
    for (double v : values) {
        int bin = kHistogramBins - 1;
        for (int k = 0; k + 1 < kHistogramBins; ++k) {
            if (v <= kHistogramEdges[k]) {
                bin = k;
                break;
            }
        }
        ++counts[bin];
    }
    int32_t most = 1;
    for (int32_t c : counts) {
        most = std::max(most, c);
    }
    Plot plot{0.0, static_cast<double>(kHistogramBins), 0.0, most * 1.1, 560, 280};
    std::string s = plot.Open("histogram", label);
    double step = most > 2000 ? 1000 : most > 1000 ? 500 : most > 200 ? 100 : most > 40 ? 20 : 5;
    s += plot.Axes({}, Ticks(0, most * 1.1, step), "%.0f", "%.0f", "CIEDE2000 (bin upper edge)",
                   "nodes");
    for (int k = 0; k < kHistogramBins; ++k) {
        const double x = plot.X(k + 0.1);
        const double w = plot.X(k + 0.9) - x;
        const double y = plot.Y(counts[k]);
        const char* colour = k < 4 ? "#4a8f4a" : k < 7 ? "#d9a030" : "#c83c3c";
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

std::string LevelChart(const std::string& cls, const std::string& label,
                       const std::vector<Series>& series, double y0, double y1, double yStep,
                       const char* yFormat, const std::string& yLabel, bool identity) {
    Plot plot{0.0, 4095.0, y0, y1, 560, 320};
    std::string s = plot.Open(cls, label);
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
        legendY += 15;
    }
    s += "</svg>\n";
    return s;
}

std::string XyDiagramSvg(const KroGenerationFigures& figures) {
    const Plot plot{0.0, 0.8, 0.0, 0.9, 520, 560};
    std::string s = plot.Open("xy", "CIE xy diagram");
    s += plot.Axes(Ticks(0, 0.8, 0.1), Ticks(0, 0.9, 0.1), "%.1f", "%.1f", "x", "y");
    std::vector<std::pair<double, double>> locus;
    for (const auto& p : kSpectrumLocus) {
        locus.emplace_back(p[0], p[1]);
    }
    locus.emplace_back(kSpectrumLocus[0][0], kSpectrumLocus[0][1]);
    s += plot.Polyline(locus, "#666", "stroke-width=\"1.2\"");
    std::vector<std::pair<double, double>> triangle;
    for (int32_t channel : {0, 1, 2, 0}) {
        triangle.emplace_back(figures.primaryXy[channel].x, figures.primaryXy[channel].y);
    }
    s += plot.Polyline(triangle, "#1f5fbf", "stroke-width=\"1.6\" class=\"primaries\"");
    for (const KroXyStruct& k : figures.keptDots) {
        s += Fmt("<circle class=\"golden\" cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#777\"/>",
                 plot.X(k.x), plot.Y(k.y));
    }
    s += "\n";
    for (const KroClampMove& m : figures.clampMoves) {
        s += Fmt("<line class=\"clamp\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"#e07020\" stroke-width=\"0.7\"/>"
                 "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#bbb\"/>"
                 "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.6\" fill=\"#e07020\"/>",
                 plot.X(m.from.x), plot.Y(m.from.y), plot.X(m.to.x), plot.Y(m.to.y),
                 plot.X(m.from.x), plot.Y(m.from.y), plot.X(m.to.x), plot.Y(m.to.y));
    }
    s += "\n";
    const KroXyStruct& white = figures.targetWhite;
    const KroXyStruct& mw = figures.measuredWhiteXy;
    s += Fmt("<path d=\"M%.1f %.1fh10M%.1f %.1fv10\" stroke=\"#000\" stroke-width=\"1.5\"/>",
             plot.X(white.x) - 5, plot.Y(white.y), plot.X(white.x), plot.Y(white.y) - 5);
    s += Fmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"none\" stroke=\"#c00\"/>\n",
             plot.X(mw.x), plot.Y(mw.y));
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
    return s;
}

}  // namespace kro_report
