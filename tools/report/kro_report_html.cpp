// Pages of the generation and verification reports: the page head and its
// style, the tables, and the two layouts, rendered from the figures alone.
#include "report/kro_report.h"

#include <algorithm>
#include <cmath>

#include "report/kro_report_svg.h"

using kro_report::Escape;
using kro_report::Fmt;
using kro_report::HistogramSvg;
using kro_report::LevelChart;
using kro_report::Series;
using kro_report::XyDiagramSvg;

namespace {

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

std::string PageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           Escape(title) + "</title>\n" + Style() + "</head>\n<body>\n<h1>" + Escape(title) +
           "</h1>\n";
}

std::string XyyCells(const KroTripleStruct& xyy) {
    return Fmt("<td>%.4f</td><td>%.4f</td><td>%.3f</td>", xyy.c0, xyy.c1, xyy.c2);
}

std::string NodeCodesText(int32_t node) {
    const KroCodeStruct codes = KRONodeCodes(node);
    return Fmt("(%d, %d, %d)", static_cast<int>(codes.c0), static_cast<int>(codes.c1),
               static_cast<int>(codes.c2));
}

std::string StatsRow(const KroDeltaStats& stats) {
    return Fmt("<table><tr><th>nodes</th><th>mean</th><th>95th percentile</th><th>max</th></tr>"
               "<tr><td>%d</td><td>%.3f</td><td>%.3f</td><td>%.3f</td></tr></table>\n",
               static_cast<int>(stats.count), stats.mean, stats.p95, stats.max);
}

}  // namespace

std::string KRORenderGenerationReport(const KroGenerationFigures& figures,
                                      const KroReportSources& sources) {
    const KroGenerationFigures& f = figures;
    const KroXyStruct& white = f.targetWhite;
    std::string h = PageHead("kro generation report");
    h += "<table><tr><th class=\"l\">golden set</th><td class=\"l\">" + Escape(sources.golden) +
         "</td></tr><tr><th class=\"l\">measurement set</th><td class=\"l\">" +
         Escape(sources.measure) + "</td></tr><tr><th class=\"l\">table</th><td class=\"l\">" +
         Escape(sources.lut) + "</td></tr></table>\n";
    h += "<p class=\"note\">Every figure comes from one generation of the golden and "
         "measurement sets (the white level, the targets as the generator formed them, the "
         "nodes no solver accepted) and from the forward model of the panel (the colours the "
         "table shows).</p>\n";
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
             f.shownXyy[kKroWhiteNode].c0, f.shownXyy[kKroWhiteNode].c1,
             f.shownXyy[kKroWhiteNode].c2);
    h += "</table>\n";

    h += "<h2>Per-channel gamma</h2>\n<table><tr><th>channel 0 (red)</th><th>channel 1 "
         "(green)</th><th>channel 2 (blue)</th></tr>";
    h += Fmt("<tr><td>%.4f</td><td>%.4f</td><td>%.4f</td></tr></table>\n", f.gamma.c0, f.gamma.c1,
             f.gamma.c2);

    h += "<h2>Chromaticity: primaries, golden targets and the gamut clamp</h2>\n" + XyDiagramSvg(f);
    h += Fmt("<p class=\"note\">%d of 4912 node targets lie outside the primaries' triangle "
             "and were moved onto it (grey dot to orange dot); their luminance is kept.</p>\n",
             static_cast<int>(f.clampedNodes));

    // Gray axis.
    {
        Series ch[3] = {{"channel 0 (red)", "#d03030", {}},
                        {"channel 1 (green)", "#2a9a2a", {}},
                        {"channel 2 (blue)", "#3050d0", {}}};
        Series drift[2] = {{"x - target x", "#8a3ab9", {}}, {"y - target y", "#d08a10", {}}};
        std::string rows;
        double spread = 0.005;
        for (int32_t k = 0; k < kKroAxisNodes; ++k) {
            const int32_t node = kKroGrayStride * k;
            const double level = KRONodeCode(k);
            const KroCodeStruct& e = f.tableCodes[node];
            ch[0].points.emplace_back(level, e.c0);
            ch[1].points.emplace_back(level, e.c1);
            ch[2].points.emplace_back(level, e.c2);
            if (k == 0) {
                rows += Fmt("<tr><td>%d</td><td>%d, %d, %d</td><td colspan=\"4\" class=\"l\">black: "
                            "fixed at (0, 0, 0)</td></tr>\n",
                            static_cast<int>(KRONodeCode(k)), static_cast<int>(e.c0),
                            static_cast<int>(e.c1), static_cast<int>(e.c2));
                continue;
            }
            const KroTripleStruct& shown = f.shownXyy[node];
            const double dx = shown.c0 - white.x;
            const double dy = shown.c1 - white.y;
            spread = std::max(spread, std::max(std::fabs(dx), std::fabs(dy)));
            drift[0].points.emplace_back(level, dx);
            drift[1].points.emplace_back(level, dy);
            rows += Fmt("<tr><td>%d</td><td>%d, %d, %d</td><td>%.4f</td><td>%.4f</td><td>%+.4f, "
                        "%+.4f</td><td>%.3f</td></tr>\n",
                        static_cast<int>(KRONodeCode(k)), static_cast<int>(e.c0),
                        static_cast<int>(e.c1), static_cast<int>(e.c2), shown.c0, shown.c1, dx,
                        dy, f.nodeDelta[node - 1]);
        }
        const double range = std::ceil(spread * 200.0) / 200.0;
        h += "<h2>Gray axis</h2>\n<div class=\"charts\">";
        h += LevelChart("gray-codes", "gray axis codes per channel",
                        {ch[0], ch[1], ch[2]}, 0, 4095, 512, "%.0f", "output code", true);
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
    for (int32_t node : f.worstNodes) {
        const KroCodeStruct& e = f.tableCodes[node];
        h += Fmt("<tr><td>%d</td><td>%s</td><td>%d, %d, %d</td>", static_cast<int>(node),
                 NodeCodesText(node).c_str(), static_cast<int>(e.c0), static_cast<int>(e.c1),
                 static_cast<int>(e.c2)) +
             XyyCells(f.targetXyy[node]) + XyyCells(f.shownXyy[node]) +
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
        for (size_t k = 0; k < f.unaccepted.size() && k < 200; ++k) {
            const int32_t node = f.unaccepted[k];
            const KroCodeStruct& e = f.tableCodes[node];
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
    return h;
}

std::string KRORenderVerifyReport(const KroVerifyFigures& figures,
                                  const KroReportSources& sources) {
    const KroVerifyFigures& f = figures;
    std::string h = PageHead("kro verification report");
    h += "<table><tr><th class=\"l\">golden set</th><td class=\"l\">" + Escape(sources.golden) +
         "</td></tr><tr><th class=\"l\">measured</th><td class=\"l\">" + Escape(sources.measure) +
         "</td></tr></table>\n";
    h += "<p class=\"summary\">" + Escape(KROVerifySummary(&f)) + "</p>\n";
    h += Fmt("<p class=\"note\">CIEDE2000 of the measured colour of each of the 4913 nodes against "
             "its golden colour, golden luminances scaled by %.6g to the measured white (Y %.3f), "
             "in CIELAB relative to the golden white chromaticity at that luminance.</p>\n",
             f.scale, f.measuredWhiteY);
    auto mark = [](bool ok) {
        return ok ? std::string("<td class=\"pass\">pass</td>") : std::string("<td class=\"fail\">fail</td>");
    };
    h += "<h2>Criteria</h2>\n<table><tr><th class=\"l\">CIEDE2000</th><th>measured</th>"
         "<th>recommended limit</th><th></th><th>nominal limit</th><th></th></tr>\n";
    const KroVerifyLimits& r = kKroVerifyRecommended;
    const KroVerifyLimits& n = kKroVerifyNominal;
    h += Fmt("<tr><td class=\"l\">average</td><td>%.3f</td><td>%.1f</td>", f.stats.mean, r.mean) +
         mark(f.stats.mean <= r.mean) + Fmt("<td>%.1f</td>", n.mean) +
         mark(f.stats.mean <= n.mean) + "</tr>\n";
    h += Fmt("<tr><td class=\"l\">maximum (node %d)</td><td>%.3f</td><td>%.1f</td>",
             static_cast<int>(f.maxNode), f.stats.max, r.max) +
         mark(f.stats.max <= r.max) + Fmt("<td>%.1f</td>", n.max) + mark(f.stats.max <= n.max) +
         "</tr>\n";
    h += Fmt("<tr><td class=\"l\">white point</td><td>%.3f</td><td>%.1f</td>", f.whiteDelta,
             r.white) +
         mark(f.whiteDelta <= r.white) + Fmt("<td>%.1f</td>", n.white) +
         mark(f.whiteDelta <= n.white) + "</tr>\n";
    h += "</table>\n";
    h += StatsRow(f.stats);
    h += "<h2>Distribution</h2>\n" + HistogramSvg(f.nodeDelta, "histogram of measured CIEDE2000");

    Series gray{"CIEDE2000", "#444", {}};
    Series dx{"x - golden x (x 100)", "#8a3ab9", {}};
    Series dy{"y - golden y (x 100)", "#d08a10", {}};
    double top = 1.0;
    for (int32_t k = 1; k < kKroAxisNodes; ++k) {
        const int32_t node = kKroGrayStride * k;
        gray.points.emplace_back(KRONodeCode(k), f.nodeDelta[node]);
        dx.points.emplace_back(KRONodeCode(k), (f.measuredXyy[node].c0 - f.goldenXyy[node].c0) * 100);
        dy.points.emplace_back(KRONodeCode(k), (f.measuredXyy[node].c1 - f.goldenXyy[node].c1) * 100);
        top = std::max(top, f.nodeDelta[node]);
    }
    top = std::ceil(top);
    h += "<h2>Gray axis</h2>\n" +
         LevelChart("gray-delta", "gray axis CIEDE2000 and chromaticity drift", {gray, dx, dy},
                    -top, top, top > 4 ? std::ceil(top / 4) : 0.5, "%.1f", "CIEDE2000, drift x 100",
                    false);

    h += "<h2>Ten worst nodes</h2>\n<table><tr><th>node</th><th>input codes</th><th>golden "
         "x</th><th>golden y</th><th>golden Y (scaled)</th><th>measured x</th><th>measured "
         "y</th><th>measured Y</th><th>CIEDE2000</th></tr>\n";
    for (int32_t node : f.worstNodes) {
        h += Fmt("<tr><td>%d</td><td>%s</td>", static_cast<int>(node), NodeCodesText(node).c_str()) +
             XyyCells(f.goldenXyy[node]) + XyyCells(f.measuredXyy[node]) +
             Fmt("<td>%.3f</td></tr>\n", f.nodeDelta[node]);
    }
    h += "</table>\n</body>\n</html>\n";
    return h;
}

std::string KROVerifySummary(const KroVerifyFigures* figures) {
    const char* verdict = figures->verdict == 2   ? "pass (recommended)"
                          : figures->verdict == 1 ? "pass (nominal)"
                                                  : "fail";
    return Fmt("verify: mean dE2000 %.3f, max %.3f (node %d), white %.3f: %s",
               figures->stats.mean, figures->stats.max, static_cast<int>(figures->maxNode),
               figures->whiteDelta, verdict);
}
