// Pages of the generation and verification reports: the page head and its
// style, the tables, and the two layouts, rendered from the figures alone.
#include "report/kro_report.h"
#include "engine/kro_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/kro_colour.h"
#include "report/kro_report_colour.h"
#include "report/kro_report_svg.h"


namespace {

// The class names and ids in these rules are shared with the markup built further down: the
// verdict number picks badge v0 to v2, the kind given to KROTag picks tag predicted, measured or
// table, and the swatches use sw and out. Renaming one here without its use below drops the
// styling with no error. The neighbouring literals join into one string, so a line without \n runs
// straight into the next.
std::string KROStyle() {
    return "<style>\n"
           "body{font-family:sans-serif;margin:24px;color:#222;max-width:1300px}\n"
           "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #ccc}\n"
           "table{border-collapse:collapse;margin:8px 0}td,th{border:1px solid #ccc;"
           "padding:3px 8px;text-align:right;font-size:13px}th{background:#f0f0f0}\n"
           "td.l,th.l{text-align:left}svg{font-size:11px;margin:6px 12px 6px 0}\n"
           "td{white-space:nowrap}\n"
           ".pass{color:#17701c;font-weight:bold}.fail{color:#b01c1c;font-weight:bold}\n"
           ".note{color:#555;font-size:13px}.charts{display:flex;flex-wrap:wrap}\n"
           // The verdict badge.
           ".badge{border-radius:8px;padding:12px 20px;margin:8px 0 16px;color:#fff}"
           ".badge.v2{background:#1e7d32}.badge.v1{background:#a86b00}.badge.v0{background:#b3261e}"
           ".badge .verdict{font-size:26px;font-weight:bold}"
           ".badge .criteria{font-size:14px;margin-top:4px}\n"
           // Where a figure comes from: the panel model, or a measurement.
           ".tag{font-size:12px;font-weight:normal;border-radius:3px;padding:1px 6px;"
           "margin-left:10px;vertical-align:middle}"
           ".tag.predicted{background:#e8eefc;color:#1f3f8f;border:1px solid #9bb0e0}"
           ".tag.measured{background:#eaf6ea;color:#1e5e1e;border:1px solid #9cc89c}"
           ".tag.table{background:#f2f2f2;color:#444;border:1px solid #bbb}\n"
           // Swatches: the target on the left, the shown colour on the right;
           // hatched when sRGB cannot hold the colour (clipped).
           ".sw{display:inline-flex;gap:2px;border:1px solid #777;background:#fff;"
           "vertical-align:middle}"
           ".sw i{display:block;width:26px;height:18px}"
           ".sw i.out{background-image:repeating-linear-gradient(45deg,transparent 0 3px,"
           "rgba(0,0,0,.6) 3px 4px,transparent 4px 6px,rgba(255,255,255,.6) 6px 7px)}\n"
           "td.sw-cell{padding:2px 6px}\n"
           // The verification's patch tables, narrow enough for 1400 pixels.
           "table.patches td,table.patches th{padding:2px 4px;font-size:12px}"
           "table.patches .sw i{width:18px}\n"
           // The test picture.
           "figure{display:inline-block;vertical-align:top;margin:6px 14px 6px 0;width:402px}"
           "figure img{display:block;border:1px solid #777;width:400px;height:175px}"
           "figcaption{font-size:13px;color:#333;margin-top:4px}\n"
           // Patch tables in two orders, switched by the radio buttons without script.
           ".sorted>input{margin-left:12px}.sorted table.by-chart{display:none}"
           "#order-chart:checked~table.by-chart{display:table}"
           "#order-chart:checked~table.by-delta{display:none}\n"
           ".good{color:#17701c}.warn{color:#a86b00}.bad{color:#b01c1c;font-weight:bold}\n"
           "</style>\n";
}

// Leaves the body element open: whatever renders the page appends its sections and then the
// closing body and html tags. The title is plain text and goes through KROEscape at both places it
// appears.
std::string KROPageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           KROEscape(title) + "</title>\n" + KROStyle() + "</head>\n<body>\n<h1>" + KROEscape(title) +
           "</h1>\n";
}

// Prints the triple as it stands, with no test of Y, so a colour without luminance still gets its
// stored x and y. KROXyyCellsOrDash is the variant that checks first; both give three cells, which
// lets the callers swap one for the other.
std::string KROXyyCells(const KroTripleStruct& xyy) {
    return KROFmt("<td>%.4f</td><td>%.4f</td><td>%.3f</td>", xyy.c0, xyy.c1, xyy.c2);
}

// The verification's cells: a colour of Y 0 has no chromaticity, so its x
// and y are a dash, not the 0, 0 or white a file holds for it.
std::string KROXyyCellsOrDash(const KroTripleStruct& xyy) {
    // The comparison has to succeed for the numbers to be printed, so a Y of 0, a negative Y and a
    // NaN take the dash branch below alike.
    if (xyy.c2 > 0.0) {
        return KROXyyCells(xyy);
    }
    // Y itself is still printed, so a black keeps its 0.000 beside the two dashes and the row
    // keeps its three cells.
    return KROFmt("<td>&mdash;</td><td>&mdash;</td><td>%.3f</td>", xyy.c2);
}

// The figures' Δu′v′ of a reference colour; a dash when either colour has
// Y 0 (no chromaticity).
std::string KRODeltaUvCell(const KroReferenceColourStruct& r) {
    // Written as a negated greater-than so that a NaN luminance also gives the dash; the plain
    // test Y <= 0 would be false for NaN and let the figure through.
    if (!(r.targetXyy.c2 > 0.0) || !(r.shownXyy.c2 > 0.0)) {
        return "<td>&mdash;</td>";
    }
    return KROFmt("<td>%.4f</td>", r.deltaUv);
}

// L*, a*, b* with two decimals in one cell, for the patch tables; a value
// that rounds to zero has no sign.
std::string KROLabCell(const KroTripleStruct& lab) {
    // The limit is half a unit of the last decimal printed. A b* of -0.004 would come out of %+.2f
    // as -0.00; set to 0.0 it prints +0.00. A value of -0.006 is kept and prints -0.01. Changing
    // the number of decimals needs a new limit here.
    auto shown = [](double v) { return std::fabs(v) < 0.005 ? 0.0 : v; };
    return KROFmt("<td>%.2f %+.2f %+.2f</td>", shown(lab.c0), shown(lab.c1), shown(lab.c2));
}

// The casts make the arguments plain int, which is what %d reads from a variable argument list
// whatever integer type the codes have.
std::string KRONodeCodesText(int32_t node) {
    const KroCodeStruct codes = KRONodeCodes(node);
    return KROFmt("(%d, %d, %d)", static_cast<int>(codes.c0), static_cast<int>(codes.c1),
               static_cast<int>(codes.c2));
}

// The 1-2-5 step at or above v (0.001 to 100), for the range or the tick
// step of a chart.
double KRONiceRange(double v) {
    // The list has to stay in ascending order, since the first entry not below v is returned.
    // 0.0055 passes over 0.001, 0.002 and 0.005 and gives 0.01; a value equal to an entry gives
    // that entry; 0 or a negative value gives 0.001.
    for (double r : {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0,
                     20.0, 50.0}) {
        if (r >= v) {
            return r;
        }
    }
    // Reached for anything above 50, and for NaN, which fails every comparison in the loop. A v
    // above 100 also ends here, so in that case the result is smaller than v.
    return 100.0;
}

// A value shown with four decimals, so that one that rounds to zero shows
// no sign of its own ("+0.0000", not "-0.0000").
double KROShown4(double v) {
    // 0.00005 is half a unit of the fourth decimal: -0.00003 becomes 0.0 and -0.00007 stays and
    // prints -0.0001. NaN fails the comparison and passes through unchanged.
    return std::fabs(v) < 0.00005 ? 0.0 : v;
}

// The label of a figure's source.
std::string KROTag(const char* kind, const char* text) {
    // Both arguments go into the markup unescaped: kind becomes a class name that KROStyle must
    // define, and text has to be ready HTML. The callers in these pages pass constants, not text
    // from files.
    return std::string("<span class=\"tag ") + kind + "\">" + text + "</span>";
}
// Used both as the text of the predicted tag and as the source named in the generation page's
// badge when nothing was measured, so the two read the same.
const char* const kPredicted = "predicted by the panel model";

// %g drops trailing zeros, so a limit of 1.0 reads 1 and one of 2.5 reads 2.5. The result already
// holds &le; entities; escaping it again would show them as text.
std::string KROLimitsText(const KroLimitsStruct& l) {
    return KROFmt("average &le; %g, maximum &le; %g, white &le; %g", l.mean, l.max, l.white);
}

// The verdict at the top of a page, with the figures and the criteria it
// was taken against. One set of limits (`single`: recommended equal to
// nominal) gives pass or fail.
std::string KROVerdictBadge(int32_t verdict, bool single, const KroSummaryStruct& summary,
                         const KroLimitsStruct& recommended, const KroLimitsStruct& nominal,
                         const std::string& source, const char* unit,
                         const char* metric = "CIEDE2000") {
    // The wording depends on single as well as on the verdict, because one set of limits knows no
    // middle tier between pass and fail.
    const char* text = KROVerdictBadgeText(verdict, single);
    // The verdict number becomes part of the class: 2 gives the green badge v2, 1 the amber v1 and
    // 0 the red v0. The badge's text is white, so a number without a rule in the style would leave
    // white text on a white page.
    std::string h = KROFmt("<div class=\"badge v%d\" id=\"verdict\"><div class=\"verdict\">%s "
                        "<span style=\"font-size:16px;font-weight:normal\">(%s)</span></div>",
                        static_cast<int>(verdict), text, source.c_str());
    // metric and unit are inserted as markup. The verification page relies on that when it passes
    // the ΔE ITP name with its entity and subscript.
    h += KROFmt("<div class=\"criteria\">%s of %d %s: average %.3f, maximum %.3f, white "
             "%.3f</div>",
             metric, static_cast<int>(summary.count), unit, summary.mean, summary.max, summary.white);
    // With one set of limits the nominal argument is not read, so a caller may pass the same set
    // twice, as the verification page does for its ITP limits.
    if (single) {
        h += "<div class=\"criteria\">criteria: " + KROLimitsText(recommended) + "</div>";
    } else {
        h += "<div class=\"criteria\">criteria: recommended " + KROLimitsText(recommended) +
             "; nominal " + KROLimitsText(nominal) + "</div>";
    }
    return h + "</div>\n";
}

// Target beside shown, in sRGB relative to the white the panel is meant to show.
std::string KROSwatchPair(const KroSrgbConverter& srgb, const KroTripleStruct& targetXyy,
                       const KroTripleStruct& shownXyy) {
    // Both halves go through the same converter and so refer to the same white; two converters
    // with different whites would show a colour difference that the figures do not have.
    const KroSrgbStruct t = srgb.ConvertXyy(targetXyy);
    const KroSrgbStruct m = srgb.ConvertXyy(shownXyy);
    std::string title = "left: target, right: shown";
    // The tooltip says which half is clipped, since a clipped half no longer shows the true
    // colour. At least one flag is set in here, so the last arm of the choice can mean the shown
    // colour alone.
    if (t.outside || m.outside) {
        title += t.outside && m.outside ? "; both outside sRGB, clipped"
                 : t.outside            ? "; target outside sRGB, clipped"
                                        : "; shown colour outside sRGB, clipped";
    }
    // The colour is set with background-color and not with the background shorthand: the hatching
    // of class out is a background-image from the style sheet, and an inline shorthand would reset
    // it and hide the mark for a clipped colour.
    return "<span class=\"sw\" title=\"" + title + "\"><i" + (t.outside ? " class=\"out\"" : "") +
           " style=\"background-color:" + KROSrgbHex(t) + "\"></i><i" +
           (m.outside ? " class=\"out\"" : "") + " style=\"background-color:" +
           KROSrgbHex(m) + "\"></i></span>";
}

// Goes into the pages by appending or as the argument of a %s, not as a format string. Used as a
// format, a percent sign added to it later would be read as a conversion.
const char* const kSwatchNote =
    "Swatches: target on the left, shown on the right, in sRGB relative to the white the panel "
    "is meant to show (that white is sRGB white; LittleCMS, Bradford adaptation); hatched: "
    "outside sRGB or brighter than that white, clipped.";

// A single difference is graded by the limits of a whole set: up to the average limit good, up to
// the maximum limit warn, beyond it bad. With an average limit of 1 and a maximum of 3, 1.0 is
// good, 1.2 and 3.0 are warn and 3.1 is bad. NaN fails both comparisons and is bad.
std::string KRODeltaClass(double delta, const KroLimitsStruct& limits) {
    return delta <= limits.mean ? "good" : delta <= limits.max ? "warn" : "bad";
}

// Gives bare text without a table cell, because the callers put it inside cells of different
// make-up. A temperature that comes back infinite or NaN is shown as a dash.
std::string KROCctText(KroXyStruct xy) {
    const double k = KROColourTemperature(xy);
    return std::isfinite(k) ? KROFmt("%.0f K", k) : std::string("&mdash;");
}

// White, primaries, secondaries and black, target against shown; with the
// panel's own colours (the measurement set) when `native` is given.
std::string KROReferenceTable(const std::vector<KroReferenceColourStruct>& rows, const KroSrgbConverter& srgb,
                           const char* shownName, const std::vector<KroTripleStruct>* native,
                           bool dashes = false) {
    // The head and the rows are built apart and have to agree: thirteen columns, and two more when
    // native is given. dashes changes how cells are filled, not how many there are.
    std::string h = "<table class=\"reference\"><tr><th class=\"l\">colour</th><th>codes</th>"
                    "<th></th><th>target x</th><th>target y</th><th>target Y (cd/m²)</th>";
    // shownName heads the three columns of the shown colour, so one table serves the model's
    // figures as predicted and the panel's as measured.
    h += KROFmt("<th>%s x</th><th>%s y</th><th>%s Y (cd/m²)</th>", shownName, shownName, shownName);
    h += "<th>&Delta;u&prime;v&prime;</th><th>CIEDE2000</th><th>CCT target</th><th>CCT shown</th>";
    if (native != nullptr) {
        h += "<th>panel native x, y, Y (cd/m², measured)</th><th>CCT native</th>";
    }
    h += "</tr>\n";
    for (size_t k = 0; k < rows.size(); ++k) {
        const KroReferenceColourStruct& r = rows[k];
        // The name is C text, as the %s below needs, so it is wrapped in std::string to compare
        // the characters; == on two char pointers would compare addresses. The flag decides which
        // row gets colour temperatures.
        const bool white = std::string(r.name) == "white";
        // Both arms of the choice give eight cells: three for the target, three for the shown
        // colour, one for the distance in u'v' and one for CIEDE2000. A column added to one arm
        // has to be added to the other and to the head.
        h += KROFmt("<tr><td class=\"l\">%s</td><td>%d, %d, %d</td><td class=\"sw-cell\">", r.name,
                 static_cast<int>(r.codes.c0), static_cast<int>(r.codes.c1),
                 static_cast<int>(r.codes.c2)) +
             KROSwatchPair(srgb, r.targetXyy, r.shownXyy) + "</td>" +
             (dashes ? KROXyyCellsOrDash(r.targetXyy) + KROXyyCellsOrDash(r.shownXyy) +
                           KRODeltaUvCell(r) +
                           KROFmt("<td>%.3f</td>", r.delta)
                     : KROXyyCells(r.targetXyy) + KROXyyCells(r.shownXyy) +
                           KROFmt("<td>%.4f</td><td>%.3f</td>", r.deltaUv, r.delta));
        // A correlated colour temperature describes near-white light, so the saturated colours and
        // black get two empty cells, which keep the later columns in line.
        if (white) {
            h += "<td>" + KROCctText({r.targetXyy.c0, r.targetXyy.c1}) + "</td><td>" +
                 KROCctText({r.shownXyy.c0, r.shownXyy.c1}) + "</td>";
        } else {
            h += "<td></td><td></td>";
        }
        if (native != nullptr) {
            // native is matched to rows by position. The size is tested before the element is
            // read, so a shorter list gives empty cells rather than a read past its end, and a
            // negative Y marks a row without a native colour. A measured Y of 0 is still a valid
            // figure and is printed.
            if (k < native->size() && (*native)[k].c2 >= 0.0) {
                const KroTripleStruct& n = (*native)[k];
                h += KROFmt("<td>%.4f, %.4f, %.3f</td><td>", n.c0, n.c1, n.c2) +
                     (white ? KROCctText({n.c0, n.c1}) : std::string()) + "</td>";
            } else {
                h += "<td></td><td></td>";
            }
        }
        h += "</tr>\n";
    }
    h += "</table>\n";
    return h;
}

// The tone response: the chart on logarithmic axes, the effective gamma,
// and their table.
std::string KROToneSection(const std::vector<KroToneLevelStruct>& tone, const char* shownName,
                        const std::string& tag) {
    // The charts and the table below read the same levels, so a point in a chart can be looked up
    // by its level. tag is ready markup and stands inside the heading.
    std::string h = "<h2>Tone response" + tag + "</h2>\n<div class=\"charts\">";
    h += KROToneChart(tone, shownName);
    h += KROGammaChart(tone, shownName);
    h += "</div>\n<p class=\"note\">Luminance of each gray level (three equal codes) against "
         "the target, and the effective gamma log(Y / Y<sub>white</sub>) / log(level / 4095) of "
         "each curve, no black level subtracted.</p>\n";
    h += KROFmt("<table class=\"tone\"><tr><th>level</th><th>target Y (cd/m²)</th><th>%s Y "
             "(cd/m²)</th><th>%s / target</th><th>target gamma</th><th>%s gamma</th></tr>\n",
             shownName, shownName, shownName);
    for (const KroToneLevelStruct& l : tone) {
        // The ratio is left blank where the target is 0, as there is nothing to divide by; a
        // target of 50 and a shown 49 give 98.0 %. The text made by the inner KROFmt is a
        // temporary that lives to the end of the full expression, so its c_str() is still valid
        // while the outer call reads it.
        h += KROFmt("<tr><td>%d</td><td>%.3f</td><td>%.3f</td><td>%s</td>", static_cast<int>(l.level),
                 l.targetY, l.shownY,
                 l.targetY > 0.0 ? KROFmt("%.1f %%", 100.0 * l.shownY / l.targetY).c_str() : "");
        // By the formula in the note the gamma has no value at level 4095, where log(level / 4095)
        // is 0 and would be the divisor. A figure that is not finite becomes an empty cell instead
        // of the text nan or inf.
        h += std::isfinite(l.targetGamma) ? KROFmt("<td>%.3f</td>", l.targetGamma)
                                          : std::string("<td></td>");
        h += std::isfinite(l.shownGamma) ? KROFmt("<td>%.3f</td>", l.shownGamma)
                                         : std::string("<td></td>");
        h += "</tr>\n";
    }
    return h + "</table>\n";
}

// Rows of a patch table in the given order: rank, patch, codes, swatches,
// target, shown, their distance in u'v' and their CIEDE2000.
std::string KROPatchTableRows(const std::vector<KroFigurePatchStruct>& patches, const std::vector<int32_t>& order,
                      size_t count, const KroSrgbConverter& srgb, const KroLimitsStruct& limits,
                      bool nodes, const std::vector<KroCodeStruct>* tableCodes = nullptr,
                      const std::vector<double>* depthDeltaUv = nullptr,
                      const std::vector<double>* deltaItp = nullptr) {
    // Two row layouts share this function. depthDeltaUv selects the verification's wide row, which
    // reads deltaItp and ignores tableCodes; without it the short row is built, which reads
    // tableCodes and ignores deltaItp. The caller has to give KROPatchTableHead the matching
    // flags, or the cells slip under the wrong headings.
    std::string h;
    // order holds indices into patches, and patches itself is not reordered. Either bound ends the
    // loop: a count of 50 with an order of 30 entries gives 30 rows.
    for (size_t k = 0; k < order.size() && k < count; ++k) {
        const int32_t i = order[k];
        const KroFigurePatchStruct& p = patches[static_cast<size_t>(i)];
        // The name follows the patch and not its rank: with order[0] equal to 41, a chart's first
        // row shows rank 1 and patch 42. That is how a patch is found again in the table with the
        // other order.
        const std::string name = nodes ? KROFmt("node %d", static_cast<int>(p.node))
                                       : KROFmt("%d", static_cast<int>(i + 1));
        if (depthDeltaUv != nullptr) {
            // The verification's row: CIELAB of both, the figures' Δu′v′
            // (a dash where it is none), the CIEDE2000 terms and the gamut
            // flag.
            const double uv = static_cast<size_t>(i) < depthDeltaUv->size()
                                  ? (*depthDeltaUv)[static_cast<size_t>(i)]
                                  : std::nan("");
            // The three CIEDE2000 terms are signed and have three decimals, so those under 0.0005
            // in size are set to 0.0 to print +0.000. The ITP cell is added when deltaItp is
            // given, which has to go with the itp flag of the head.
            h += KROFmt("<tr><td>%d</td><td>%s</td><td>%d, %d, %d</td><td class=\"sw-cell\">",
                        static_cast<int>(k + 1), name.c_str(), static_cast<int>(p.codes.c0),
                        static_cast<int>(p.codes.c1), static_cast<int>(p.codes.c2)) +
                 KROSwatchPair(srgb, p.targetXyy, p.shownXyy) + "</td>" +
                 KROXyyCellsOrDash(p.targetXyy) + KROXyyCellsOrDash(p.shownXyy) +
                 KROLabCell(p.targetLab) + KROLabCell(p.shownLab) +
                 (std::isnan(uv) ? std::string("<td>&mdash;</td>") : KROFmt("<td>%.4f</td>", uv)) +
                 KROFmt("<td>%+.3f %+.3f %+.3f</td><td class=\"%s\">%.3f</td>",
                        std::fabs(p.deltaL) < 0.0005 ? 0.0 : p.deltaL,
                        std::fabs(p.deltaC) < 0.0005 ? 0.0 : p.deltaC,
                        std::fabs(p.deltaH) < 0.0005 ? 0.0 : p.deltaH,
                        KRODeltaClass(p.delta, limits).c_str(), p.delta) +
                 (deltaItp != nullptr && static_cast<size_t>(i) < deltaItp->size()
                      ? KROFmt("<td>%.3f</td>", (*deltaItp)[static_cast<size_t>(i)])
                      : std::string()) +
                 (p.outsideGamut ? "<td title=\"target outside the panel's gamut\">&#9670; outside</td>"
                                 : "<td></td>") +
                 "</tr>\n";
            // The wide row is complete at this point; without the continue the patch would get a
            // second row in the short layout.
            continue;
        }
        // The text opens a cell. Without tableCodes the swatch fills it; with them the codes fill
        // it, close it and open another for the swatch, which is the extra column of the head.
        // tableCodes is indexed by the patch's node and not by its place in the list, so it may be
        // passed only for patches that are nodes. The distance in u'v' is worked out here from the
        // two chromaticities.
        h += KROFmt("<tr><td>%d</td><td>%s</td><td>%d, %d, %d</td><td class=\"sw-cell\">",
                 static_cast<int>(k + 1), name.c_str(), static_cast<int>(p.codes.c0),
                 static_cast<int>(p.codes.c1), static_cast<int>(p.codes.c2)) +
             (tableCodes != nullptr
                  ? KROFmt("%d, %d, %d</td><td class=\"sw-cell\">",
                        static_cast<int>((*tableCodes)[static_cast<size_t>(p.node)].c0),
                        static_cast<int>((*tableCodes)[static_cast<size_t>(p.node)].c1),
                        static_cast<int>((*tableCodes)[static_cast<size_t>(p.node)].c2))
                  : std::string()) +
             KROSwatchPair(srgb, p.targetXyy, p.shownXyy) + "</td>" + KROXyyCells(p.targetXyy) +
             KROXyyCells(p.shownXyy) +
             KROFmt("<td>%.4f</td><td class=\"%s\">%.3f</td></tr>\n",
                 KRODeltaUv({p.targetXyy.c0, p.targetXyy.c1}, {p.shownXyy.c0, p.shownXyy.c1}),
                 KRODeltaClass(p.delta, limits).c_str(), p.delta);
    }
    return h;
}

// Opens the table and leaves it open: the caller appends the rows and the closing tag. The flags
// mirror arguments of KROPatchTableRows: tableCodes goes with its tableCodes, depth with its
// depthDeltaUv and itp with its deltaItp.
std::string KROPatchTableHead(const char* cls, const char* shownName, bool tableCodes = false,
                              bool depth = false, bool itp = false) {
    // The wide head returns from here, so tableCodes has no effect together with depth, just as
    // the wide row ignores the codes.
    if (depth) {
        // The verification's: narrow enough for a window of 1400 pixels,
        // CIELAB and the CIEDE2000 terms three to a cell.
        return KROFmt("<table class=\"%s\"><tr><th>#</th><th>patch</th><th>codes</th><th>target | "
                      "%s</th><th>target x</th><th>target y</th><th>target Y (cd/m²)</th><th>%s "
                      "x</th><th>%s y</th><th>%s Y (cd/m²)</th><th>target L* a* b*</th>"
                      "<th>%s L* a* b*</th><th>&Delta;u&prime;v&prime;</th>"
                      "<th title=\"&Delta;L&prime; / S<sub>L</sub>, &Delta;C&prime; / S<sub>C</sub>, "
                      "&Delta;H&prime; / S<sub>H</sub>\">&Delta;L&prime; &Delta;C&prime; "
                      "&Delta;H&prime;</th><th>CIEDE2000</th>%s<th>gamut</th></tr>\n",
                      cls, shownName, shownName, shownName, shownName, shownName,
                      itp ? "<th>&Delta;E<sub>ITP</sub></th>" : "");
    }
    // The arguments have to follow the %s marks in order: the class, the optional heading for the
    // table's codes, then shownName four times, for the swatch and for x, y and Y. A heading added
    // in the middle shifts those after it.
    return KROFmt("<table class=\"%s\"><tr><th>#</th><th>patch</th><th>codes</th>%s<th>target | "
               "%s</th><th>target x</th><th>target y</th><th>target Y (cd/m²)</th><th>%s "
               "x</th><th>%s y</th><th>%s Y (cd/m²)</th><th>&Delta;u&prime;v&prime;</th>"
               "<th>CIEDE2000</th></tr>\n",
               cls, tableCodes ? "<th>table codes</th>" : "", shownName, shownName, shownName,
               shownName);
}

// unit is the heading over the count, so the same row serves nodes and patches. The white point's
// figure is left to the badge and the criteria.
std::string KROStatsRow(const KroSummaryStruct& stats, const char* unit = "nodes") {
    return KROFmt("<table><tr><th>%s</th><th>mean</th><th>95th percentile</th><th>max</th></tr>"
               "<tr><td>%d</td><td>%.3f</td><td>%.3f</td><td>%.3f</td></tr></table>\n",
               unit, static_cast<int>(stats.count), stats.mean, stats.p95, stats.max);
}

// The generation page's opening: whether the table is this generation's,
// the sources, and where the figures come from.
std::string KROGenerationSources(const KroGenerationFiguresStruct& f,
                                 const KroReportSourcesStruct& sources,
                                 const std::string& predicted) {
    // The order of the tests matters, as the first that holds decides the sentence. An exact match
    // needs no further explanation; next comes a named table the refinement started from, judged
    // by whether that one matches the inputs; then a measurement; and a difference that none of
    // these explains is marked as a failure.
    std::string h;
    if (f.differingNodes == 0) {
        h += "<p class=\"pass\">The table is the generation of these inputs (all nodes "
             "match a fresh generation).</p>\n";
    } else if (!f.refinedFrom.empty() && f.refinedFromDiffering == 0) {
        // A table with 40 differing nodes still gets the pass sentence here if the table it was
        // refined from differs in 0, because the change is then the refinement's. The paragraph
        // stays open so that the sentence on the measured verdict can follow when there is a
        // measurement.
        h += KROFmt("<p class=\"pass\">The table is refined from %s, the generation of these "
                    "inputs: the refinement changed %d nodes.",
                    KROEscape(f.refinedFrom).c_str(), static_cast<int>(f.refinedChanged)) +
             std::string(f.measuredKnown ? " The verdict above is measured through the table." : "") +
             "</p>\n";
    } else if (!f.refinedFrom.empty()) {
        // refinedFromDiffering is above 0 here, since the test before has taken the 0. The
        // refinement then started from a table that does not belong to these inputs, and both
        // counts are given.
        h += KROFmt("<p class=\"fail\">The table is refined from %s (%d nodes changed), but that "
                    "table differs from a fresh generation of these inputs in %d nodes: it was "
                    "made from other files, another target white, or edited.</p>\n",
                    KROEscape(f.refinedFrom).c_str(), static_cast<int>(f.refinedChanged),
                    static_cast<int>(f.refinedFromDiffering));
    } else if (f.measuredKnown) {
        // No starting table was named, so the difference cannot be traced, but the table's effect
        // was measured. The paragraph therefore has neither the pass nor the fail class and points
        // to the measured verdict.
        h += KROFmt("<p>The table differs from a fresh generation of these inputs in %d nodes "
                    "(refined or edited; name the table it was refined from with "
                    "--refined-from); the verdict above is measured through it.</p>\n",
                    static_cast<int>(f.differingNodes));
    } else {
        // With neither a named starting table nor a measurement, nothing on the page accounts for
        // the differing nodes.
        h += KROFmt("<p class=\"fail\">The table differs from a fresh generation of these inputs "
                 "in %d nodes: it was made from other files, another target white, or edited.</p>\n",
                 static_cast<int>(f.differingNodes));
    }
    // File names can hold characters with a meaning in HTML, so each goes through KROEscape. The
    // last two rows depend on the figures and are left out whole, heading included, when they do
    // not apply.
    h += "<table><tr><th class=\"l\">golden set</th><td class=\"l\">" + KROEscape(sources.golden) +
         "</td></tr><tr><th class=\"l\">measurement set</th><td class=\"l\">" +
         KROEscape(sources.measure) + "</td></tr><tr><th class=\"l\">table</th><td class=\"l\">" +
         KROEscape(sources.lut) + "</td></tr>" +
         (f.refinedFrom.empty() ? std::string()
                                : "<tr><th class=\"l\">refined from</th><td class=\"l\">" +
                                      KROEscape(f.refinedFrom) + "</td></tr>") +
         (f.measuredKnown ? "<tr><th class=\"l\">measured through the table</th><td class=\"l\">" +
                                KROEscape(f.measuredPath) + "</td></tr>"
                          : std::string()) +
         "</table>\n";
    // predicted is the tag's own markup set into the sentence, so the reader sees the very label
    // that the headings below carry; it must not be escaped.
    h += "<p class=\"note\">Every figure comes from one generation of the golden and "
         "measurement sets (the white level, the targets as the generator formed them, the "
         "nodes no solver accepted) and from the forward model of the panel, which predicts "
         "from the 104 measured patches the colour the panel shows at any codes. Figures marked " +
         predicted + " are that model's view of the table, not measurements: the verification "
         "report measures them.</p>\n";

    return h;
}

// The test picture, before and after.
std::string KROTestPictureSection(const KroGenerationFiguresStruct& f, const KroSrgbConverter& srgb,
                               const std::string& predicted) {
    std::string h;
    h += "<h2>Test picture: the panel uncorrected and through the table" + predicted +
         "</h2>\n";
    // The picture is put into the page as a data URI, so the report stays one file that can be
    // moved without its images. The three pictures share one size and one converter, which makes
    // their colours comparable side by side; the style shows them at 400 by 175 pixels whatever
    // their own size.
    const std::string before = KROPngDataUri(
        f.pictureWidth, f.pictureHeight, srgb.ConvertAll(f.pictureUncorrectedXyz));
    const std::string after = KROPngDataUri(
        f.pictureWidth, f.pictureHeight, srgb.ConvertAll(f.pictureCorrectedXyz));
    h += "<figure><img class=\"picture\" alt=\"test picture, uncorrected\" src=\"" + before +
         "\"><figcaption>uncorrected: the codes sent to the panel as they are</figcaption>"
         "</figure>";
    h += "<figure><img class=\"picture\" alt=\"test picture, through the table\" src=\"" +
         after + "\"><figcaption>through the table</figcaption></figure>";
    h += "<figure><img class=\"picture\" alt=\"test picture, target\" src=\"" +
         KROPngDataUri(f.pictureWidth, f.pictureHeight,
                                srgb.ConvertAll(f.pictureTargetXyz)) +
         "\"><figcaption>target: the golden set at the picture's codes (for "
         "comparison)</figcaption></figure>\n";
    h += "<p class=\"note\">From the top: a gray ramp from 0 to 4095; red, green, blue, cyan, "
         "magenta and yellow, each from black to full drive (left half) and on to white "
         "(right half); eight skin tones. Each pixel of the first two is the colour the panel "
         "model predicts for the pixel's codes (through the table: the codes the table's "
         "tetrahedral lookup gives); of the third, the golden colour (between nodes, the "
         "tetrahedral interpolation of the golden XYZ). All in sRGB relative to the target "
         "white at the white level (sRGB white); brighter or more saturated colours are "
         "clipped.</p>\n";
    return h;
}

// White and primaries, with the panel's native colours.
std::string KROGenerationReferenceSection(const KroGenerationFiguresStruct& f,
                                       const KroSrgbConverter& srgb, const std::string& predicted) {
    std::string h;
    h += "<h2>White, primaries and secondaries" + predicted + "</h2>\n";
    // Each entry starts with a Y of -1, which KROReferenceTable takes as no native colour. The
    // loop below fills white and the three primaries; black and the secondaries keep the -1 and
    // get empty cells.
    std::vector<KroTripleStruct> native(f.reference.size(), KroTripleStruct{0, 0, -1});
    for (size_t k = 0; k < f.reference.size(); ++k) {
        // Entries are matched by name and not by position, so a new order of the reference colours
        // does no harm, but a new name for one of these four would leave its native cells empty.
        const std::string name = f.reference[k].name;
        if (name == "white") {
            native[k] = {f.measuredWhiteXy.x, f.measuredWhiteXy.y, f.measuredWhiteY};
        }
        for (int32_t c = 0; c < 3; ++c) {
            static const char* const kNames[3] = {"red", "green", "blue"};
            if (name == kNames[c]) {
                // The channel number indexes the name, the chromaticity and the luminance alike,
                // so kNames has to keep the order red 0, green 1, blue 2.
                native[k] = {f.primaryXy[c].x, f.primaryXy[c].y, f.primaryY[c]};
            }
        }
    }
    h += KROReferenceTable(f.reference, srgb, "predicted", &native);
    h += KROFmt("<p class=\"note\">Target: the node's target as the generation solved it (golden "
             "colour, luminance scaled by %.6g cd/m² per golden unit to the white level, "
             "chromaticity clamped into the primaries' triangle; white: the target white at "
             "the white level). Predicted: what the panel model says the panel shows at the "
             "table's codes. Native: the measurement set's patch at full drive (patches 63, 48, "
             "12, 3), what the panel shows without the table. %s</p>\n",
             f.scale, kSwatchNote);
    return h;
}

// The white the generation found, the per-channel gamma and the xy diagram.
std::string KROGenerationWhiteSection(const KroGenerationFiguresStruct& f) {
    // The white's codes are listed twice, as the table holds them and as recomputed from the
    // inputs, so a table that was refined or edited at the white node shows it here.
    const KroXyStruct& white = f.targetWhite;
    std::string h;
    h += "<h2>White" + KROTag("table", "from the generation") + "</h2>\n<table>";
    h += KROFmt("<tr><th class=\"l\">target white x, y</th><td>%.4f, %.4f</td></tr>", white.x, white.y);
    h += KROFmt("<tr><th class=\"l\">measured white Y (all channels 4095, patch 63)</th><td>%.3f cd/m²</td></tr>",
             f.measuredWhiteY);
    h += KROFmt("<tr><th class=\"l\">white level found (recomputed)</th><td class=\"whitelevel\">%.3f cd/m²</td></tr>",
             f.whiteLevel);
    h += KROFmt("<tr><th class=\"l\">golden white Y</th><td>%.6g (golden unit)</td></tr>", f.goldenWhiteY);
    h += KROFmt("<tr><th class=\"l\">luminance scale of the golden set</th><td>%.6g cd/m² per golden unit</td></tr>",
             f.scale);
    h += KROFmt("<tr><th class=\"l\">white node codes in the table</th><td>%d, %d, %d</td></tr>",
             static_cast<int>(f.whiteTable.c0), static_cast<int>(f.whiteTable.c1),
             static_cast<int>(f.whiteTable.c2));
    h += KROFmt("<tr><th class=\"l\">white node codes recomputed</th><td>%d, %d, %d</td></tr>",
             static_cast<int>(f.whiteRecomputed.c0), static_cast<int>(f.whiteRecomputed.c1),
             static_cast<int>(f.whiteRecomputed.c2));
    // shownXyy is indexed by node number, so the white is found at kKroWhiteNode and needs no
    // search. The figure is the model's, though most of the section comes from the generation
    // itself.
    h += KROFmt("<tr><th class=\"l\">white the table shows (predicted x, y, Y)</th><td>%.4f, %.4f, %.3f cd/m²</td></tr>",
             f.shownXyy[kKroWhiteNode].c0, f.shownXyy[kKroWhiteNode].c1,
             f.shownXyy[kKroWhiteNode].c2);
    h += "</table>\n";

    h += "<h2>Per-channel gamma" + KROTag("measured", "of the measurement set") +
         "</h2>\n<table><tr><th>channel 0 (red)</th><th>channel 1 "
         "(green)</th><th>channel 2 (blue)</th></tr>";
    h += KROFmt("<tr><td>%.4f</td><td>%.4f</td><td>%.4f</td></tr></table>\n", f.gamma.c0, f.gamma.c1,
             f.gamma.c2);

    h += "<h2>Chromaticity: primaries, golden targets and the gamut clamp" +
         KROTag("measured", "measured primaries, generation targets") + "</h2>\n" + KROXyDiagramSvg(f);
    // The total is written into the sentence while the number of clamped nodes is counted: 17 x 17
    // x 17 nodes make 4913, less node 0, the fixed black. A different grid would need the text
    // changed as well.
    h += KROFmt("<p class=\"note\">%d of 4912 node targets lie outside the primaries' triangle "
             "and were moved onto it (grey dot to orange dot); their luminance is kept.</p>\n",
             static_cast<int>(f.clampedNodes));

    return h;
}

// The gray steps' table: level, target and shown Y, the CCT of each, the
// shown Duv and distance from the target white, and the columns `extra`
// gives each row (headed `extraHead`).
std::string KROGrayStepsTable(const std::vector<KroGrayStepRowStruct>& steps, const char* shownName,
                              const std::function<std::string(const KroGrayStepRowStruct&)>& extra,
                              const char* extraHead) {
    // Without gray steps neither the table nor its note is made, so the callers can append the
    // result without a test of their own.
    if (steps.empty()) {
        return std::string();
    }
    // valid is tested before the temperature is used, because a colour may have no meaningful
    // correlated temperature; such a step gets a dash in its cell.
    auto cct = [](const KroCctStruct& t) {
        return t.valid ? KROFmt("<td>%.0f K</td>", t.cct) : std::string("<td>&mdash;</td>");
    };
    // extraHead is placed just before the end of the head row and the cells from extra just before
    // the end of each row. The two have to hold the same number of columns, and both are empty
    // when the caller adds none.
    std::string h = KROFmt("<table class=\"gray-steps\"><tr><th>gray level</th><th>target Y "
                           "(cd/m²)</th><th>%s Y (cd/m²)</th><th>target CCT</th><th>%s CCT</th>"
                           "<th>%s Duv</th><th>%s &Delta;u&prime;v&prime; from target white</th>",
                           shownName, shownName, shownName, shownName) +
                    extraHead + "</tr>\n";
    for (const KroGrayStepRowStruct& s : steps) {
        // The luminances are printed to four significant digits rather than a fixed number of
        // decimals, so dark steps keep their detail: 0.01234 stays 0.01234 and 123.456 becomes
        // 123.5. Duv keeps its sign, which tells the side of the locus, and a NaN distance from
        // white is a dash.
        h += KROFmt("<tr><td>%d</td><td>%.4g</td><td>%.4g</td>", static_cast<int>(s.level),
                    s.targetXyy.c2, s.shownXyy.c2) +
             cct(s.target.temperature) + cct(s.shown.temperature) +
             (s.shown.temperature.valid ? KROFmt("<td>%+.4f</td>", s.shown.temperature.duv)
                                        : std::string("<td>&mdash;</td>")) +
             (std::isnan(s.shown.deltaUvFromWhite)
                  ? std::string("<td>&mdash;</td>")
                  : KROFmt("<td>%.4f</td>", s.shown.deltaUvFromWhite)) +
             extra(s) + "</tr>\n";
    }
    h += "</table>\n<p class=\"note\">CCT by Robertson's method, Duv the signed distance from "
         "the Planckian locus in CIE 1960 uv (positive above it, greener); &Delta;u&prime;v&prime; "
         "from the target white: the step's chromaticity against the golden white's, whatever "
         "its target.</p>\n";
    return h;
}

// The gray axis: the table's codes and the predicted chromaticity drift.
std::string KROGenerationGraySection(const KroGenerationFiguresStruct& f,
                                     const std::string& predicted) {
    // The drift below is taken against this one white at every level, not against the node's own
    // target; the verification's gray charts differ in that they subtract each patch's target.
    const KroXyStruct& white = f.targetWhite;
    std::string h;
    KroSeriesStruct ch[3] = {{"channel 0 (red)", "#d03030", {}},
                    {"channel 1 (green)", "#2a9a2a", {}},
                    {"channel 2 (blue)", "#3050d0", {}}};
    KroSeriesStruct drift[2] = {{"x - target x", "#8a3ab9", {}}, {"y - target y", "#d08a10", {}}};
    // The table's rows are collected apart, as one loop feeds both the charts and the table while
    // the charts come first on the page.
    std::string rows;
    // The starting value is a floor for the chart's range, so that tiny deviations are not blown
    // up to full height: 0.005 x 1.1 is 0.0055 and gives a range of 0.01. A drift of 0.012 gives
    // 0.0132 and a range of 0.02.
    double spread = 0.005;
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        // Nodes with three equal axis indices lie kKroGrayStride apart, so step k of the axis is
        // reached by multiplying; k 0 is node 0, the black.
        const int32_t node = kKroGrayStride * k;
        const double level = KRONodeCode(k);
        const KroCodeStruct& e = f.tableCodes[node];
        ch[0].points.emplace_back(level, e.c0);
        ch[1].points.emplace_back(level, e.c1);
        ch[2].points.emplace_back(level, e.c2);
        // Black adds its codes to the first chart but has no chromaticity to draw, so its row has
        // one cell across the five remaining columns. Leaving here also keeps node 0 away from
        // nodeDelta below, where it would read index -1.
        if (k == 0) {
            rows += KROFmt("<tr><td>%d</td><td>%d, %d, %d</td><td colspan=\"5\" class=\"l\">black: "
                        "fixed at (0, 0, 0)</td></tr>\n",
                        static_cast<int>(KRONodeCode(k)), static_cast<int>(e.c0),
                        static_cast<int>(e.c1), static_cast<int>(e.c2));
            continue;
        }
        const KroTripleStruct& shown = f.shownXyy[node];
        const double dx = shown.c0 - white.x;
        const double dy = shown.c1 - white.y;
        // The larger of the two deviations counts, whatever its sign, because x and y share one
        // chart that is symmetric about 0.
        spread = std::max(spread, std::max(std::fabs(dx), std::fabs(dy)));
        drift[0].points.emplace_back(level, dx);
        drift[1].points.emplace_back(level, dy);
        // nodeDelta begins with node 1, so node n is found at n - 1. KROShown4 matches the four
        // decimals of the drift; a change to the format has to be made there too.
        rows += KROFmt("<tr><td>%d</td><td>%d, %d, %d</td><td>%.4f</td><td>%.4f</td><td>%.3f</td>"
                    "<td>%+.4f, %+.4f</td><td>%.3f</td></tr>\n",
                    static_cast<int>(KRONodeCode(k)), static_cast<int>(e.c0),
                    static_cast<int>(e.c1), static_cast<int>(e.c2), shown.c0, shown.c1,
                    shown.c2, KROShown4(dx), KROShown4(dy), f.nodeDelta[node - 1]);
    }
    // The 1.1 leaves room above the largest deviation before rounding up to a 1-2-5 step. With
    // ticks every half range the drift chart gets lines at both ends, at both halves and at 0.
    const double range = KRONiceRange(spread * 1.1);
    h += "<h2>Gray axis" + predicted + "</h2>\n<div class=\"charts\">";
    h += KROLevelChart("gray-codes", "gray axis codes per channel (table)",
                    {ch[0], ch[1], ch[2]}, 0, 4095, 512, "%.0f", "output code (table)", true);
    h += KROLevelChart("gray-drift", "gray axis chromaticity drift, predicted", {drift[0], drift[1]},
                    -range, range, range / 2, "%+.4f", "predicted chromaticity - target white",
                    false);
    h += "</div>\n<table><tr><th>level</th><th>table codes</th><th>predicted x</th><th>predicted "
         "y</th><th>predicted Y (cd/m²)</th><th>drift from target white</th>"
         "<th>CIEDE2000</th></tr>\n" +
         rows + "</table>\n";
    // No columns are added here: the function gives an empty string for each row and the extra
    // heading is empty to match it.
    h += KROGrayStepsTable(f.graySteps, "predicted",
                           [](const KroGrayStepRowStruct&) { return std::string(); }, "");
    return h;
}

// The predicted error of every node and the ten worst.
std::string KROPredictedErrorSection(const KroGenerationFiguresStruct& f, const KroSrgbConverter& srgb,
                                  const std::string& predicted) {
    std::string h;
    h += "<h2>Predicted error of every node" + predicted + "</h2>\n<p class=\"note\">The forward "
         "model's prediction of each node's table codes against the node's target (golden colour, "
         "luminance scaled to the white level, chromaticity clamped into the primaries' "
         "triangle), as CIEDE2000 in CIELAB relative to the target white at the white level; "
         "nodes 1 to 4912 (node 0 is fixed black).</p>\n";
    // The row, the histogram and the table of worst nodes read figures already worked out for
    // nodes 1 to 4912; nothing is computed anew here, so the three agree with one another and with
    // the badge of a page without measurement.
    h += KROStatsRow(f.summary);
    h += KROHistogramSvg(f.nodeDelta, "histogram of predicted CIEDE2000");
    h += "<h3>Ten worst nodes" + predicted + "</h3>\n";
    {
        // The nodes are copied into patches so that the common row function can print them. The
        // brace list sets the codes, the node, the two colours and the difference, which is what
        // the short row reads; the CIELAB values and the CIEDE2000 terms are not set and must not
        // be shown from these copies.
        std::vector<KroFigurePatchStruct> worst;
        std::vector<int32_t> order;
        for (int32_t node : f.worstNodes) {
            // The size before the push is the index the new entry gets, so order becomes 0, 1, 2
            // and so on and keeps the sequence of worstNodes.
            order.push_back(static_cast<int32_t>(worst.size()));
            worst.push_back({KRONodeCodes(node), node, f.targetXyy[node], f.shownXyy[node],
                             f.nodeDelta[node - 1]});
        }
        // The true given to the head adds the column that the last argument of the row function
        // fills. The cells are coloured by the recommended limits, also when the page's verdict
        // was taken against others.
        h += KROPatchTableHead("worst", "predicted", true) +
             KROPatchTableRows(worst, order, worst.size(), srgb, kKroLimitsRecommended, true,
                       &f.tableCodes) +
             "</table>\n<p class=\"note\">Codes: the node's input codes. " + kSwatchNote + "</p>\n";
    }

    return h;
}

// The nodes no solver accepted.
std::string KROUnacceptedSection(const KroGenerationFiguresStruct& f) {
    std::string h;
    h += "<h2>Nodes no solver accepted" + KROTag("table", "from the generation") + "</h2>\n";
    if (f.unaccepted.empty()) {
        h += "<p class=\"unaccepted\">None: every node has a solved code triple.</p>\n";
    } else {
        // The sentence gives the full count, while the table under it may be shorter.
        h += KROFmt("<p class=\"unaccepted\">%d nodes: no evaluation of their solver had an error "
                 "below the acceptance limit, so the table keeps what it held before the "
                 "generation (the node's own input codes when made by kro generate).</p>\n<table>"
                 "<tr><th>node</th><th>input codes</th><th>table codes</th></tr>\n",
                 static_cast<int>(f.unaccepted.size()));
        // At most 200 rows are written. With 250 nodes the sentence says 250, the table lists the
        // first 200 and the note below tells so; with exactly 200 the table is complete and the
        // note is left out.
        for (size_t k = 0; k < f.unaccepted.size() && k < 200; ++k) {
            const int32_t node = f.unaccepted[k];
            const KroCodeStruct& e = f.tableCodes[node];
            h += KROFmt("<tr><td>%d</td><td>%s</td><td>%d, %d, %d</td></tr>\n", static_cast<int>(node),
                     KRONodeCodesText(node).c_str(), static_cast<int>(e.c0), static_cast<int>(e.c1),
                     static_cast<int>(e.c2));
        }
        h += "</table>\n";
        if (f.unaccepted.size() > 200) {
            h += "<p class=\"note\">(first 200 shown)</p>\n";
        }
    }
    return h;
}

// The name of a patch of the set, for the sentences and the criteria.
std::string KROPatchName(const KroVerifyFiguresStruct& f, int32_t index) {
    // A negative index stands for no such patch, for example the largest of an empty group, and
    // has to be caught before it is converted to size_t, where it would become a huge index.
    if (index < 0) {
        return "none";
    }
    const KroFigurePatchStruct& p = f.patches[static_cast<size_t>(index)];
    // A chart patch is counted from 1, as in the patch tables, so index 11 reads patch 12; a node
    // goes by its own number, which starts at 0.
    return f.nodeForm ? KROFmt("node %d", static_cast<int>(p.node))
                      : KROFmt("patch %d at %d, %d, %d", static_cast<int>(index + 1),
                               static_cast<int>(p.codes.c0), static_cast<int>(p.codes.c1),
                               static_cast<int>(p.codes.c2));
}

// The criteria with both tiers and the grayscale balance beside them. A
// chart verified at the default (recommended) limits shows where it stands
// against the nominal ones too; its verdict stays the one set's.
std::string KROVerifyCriteriaTable(const KroVerifyFiguresStruct& f, const std::string& measured) {
    // The mark is worked out from the figure printed beside it rather than taken from the stored
    // verdict, so each criterion shows its own result.
    auto mark = [](bool ok) {
        return ok ? std::string("<td class=\"pass\">pass</td>") : std::string("<td class=\"fail\">fail</td>");
    };
    const KroLimitsStruct& r = f.recommended;
    const bool single = f.singleLimits;
    // A copy, because KROShownNominalLimits gets its address and can put other limits in it; f
    // stays as it was. Its return value decides whether the nominal columns are there.
    KroLimitsStruct n = f.nominal;
    const bool twoTiers = KROShownNominalLimits(f, &n);
    // The verdict used one set of limits, yet nominal columns are shown: they are for comparison,
    // and the note under the table has to say so.
    const bool referenceTier = single && twoTiers;
    std::string h = "<h2>Criteria" + measured + "</h2>\n<table><tr><th class=\"l\">criterion</th><th>measured</th>" +
                    std::string(twoTiers ? "<th>recommended limit</th><th></th><th>nominal limit</th><th></th>"
                                         : "<th>limit</th><th></th>") +
                    "</tr>\n";
    // format must hold exactly one conversion for a double. A value equal to its limit passes, and
    // NaN fails. nl is read only when the nominal columns are shown, so the row has as many cells
    // as the head in either case.
    auto row = [&](const std::string& name, const char* format, double value, double rl, double nl) {
        std::string cells = "<tr><td class=\"l\">" + name + "</td><td>" + KROFmt(format, value) +
                            KROFmt("</td><td>%g</td>", rl) + mark(value <= rl);
        if (twoTiers) {
            cells += KROFmt("<td>%g</td>", nl) + mark(value <= nl);
        }
        return cells + "</tr>\n";
    };
    h += row("CIEDE2000 average", "%.3f", f.summary.mean, r.mean, n.mean);
    h += row("CIEDE2000 maximum (" + KROPatchName(f, f.summary.maxIndex) + ")", "%.3f", f.summary.max,
             r.max, n.max);
    h += row("CIEDE2000 white point", "%.3f", f.summary.white, r.white, n.white);
    // The grayscale limits are constants, while the CIEDE2000 limits above come with the figures.
    // Limits chosen for a run therefore move the first three rows but not the balance rows.
    const KroGrayLimitsStruct& gr = kKroGrayLimitsRecommended;
    const KroGrayLimitsStruct& gn = kKroGrayLimitsNominal;
    // The level is stored as a fraction of white and multiplied by 100 for the text, so 0.1 would
    // read 10 %.
    const std::string grayScope =
        KROFmt("%d gray patches at or above %g %% of white", static_cast<int>(f.gray.count),
               100.0 * kKroGrayBalanceLevel);
    // Without this test a set with no gray patch bright enough would have the largest of nothing
    // compared with the limits and marked as a result; the row below says that there is none
    // instead.
    if (f.gray.count > 0) {
        h += row("grayscale balance: largest &Delta;u&prime;v&prime; (" + grayScope + "; " +
                     KROPatchName(f, f.gray.maxDeltaUvIndex) + ")",
                 "%.4f", f.gray.maxDeltaUv, gr.deltaUv, gn.deltaUv);
        h += row("grayscale balance: largest CIEDE2000 (" + KROPatchName(f, f.gray.maxDeltaIndex) + ")",
                 "%.3f", f.gray.maxDelta, gr.delta, gn.delta);
    } else {
        h += "<tr><td class=\"l\">grayscale balance</td><td colspan=\"5\">no gray patch at or above " +
             KROFmt("%g", 100.0 * kKroGrayBalanceLevel) + " % of white</td></tr>\n";
    }
    // Either arm closes the table and opens the note but leaves its sentence unfinished; the two
    // statements after the branches complete it and close the paragraph. The ITP arm has to name
    // the CIEDE2000 result, as the badge then shows the other metric's verdict.
    if (f.metric == kKroMetricItp) {
        h += KROFmt("</table>\n<p class=\"note\">The verdict is taken on &Delta;E<sub>ITP</sub> "
                    "(above); these CIEDE2000 criteria stand beside it, %s at the recommended, else "
                    "the nominal limits",
                    KROVerdictWordOf(f.de2000Verdict, false));
    } else {
        h += "</table>\n<p class=\"note\">The verdict is taken on the three CIEDE2000 criteria";
        h += single ? " at one set of limits (pass or fail)" : " at the recommended, else the nominal limits";
    }
    h += referenceTier ? "; the nominal column shows where the set stands against the nominal limits" : "";
    h += ". The grayscale balance (shown chromaticity against the target's over the gray ramp) "
         "stands beside it: a named criterion of its own, not part of the verdict.</p>\n";
    return h;
}

// The HDR metric: the verdict's criteria in ΔE_ITP, the golden set's
// levels and how the figure is made.
std::string KROVerifyItpSection(const KroVerifyFiguresStruct& f, const std::string& measured) {
    auto mark = [](bool ok) {
        return ok ? std::string("<td class=\"pass\">pass</td>") : std::string("<td class=\"fail\">fail</td>");
    };
    // The ITP figures have a summary and limits of their own beside the CIEDE2000 ones in the same
    // structure. Mixing the two would compare figures on different scales.
    const KroSummaryStruct& s = f.itpSummary;
    const KroLimitsStruct& l = f.itpLimits;
    std::string h = "<h2>HDR metric: &Delta;E<sub>ITP</sub>" + measured +
                    "</h2>\n<table><tr><th class=\"l\">criterion</th><th>measured</th><th>limit</th>"
                    "<th></th></tr>\n";
    // One limit for each criterion, as this metric knows pass and fail and no middle tier. A value
    // equal to the limit passes and NaN fails, as in the CIEDE2000 table.
    auto row = [&](const std::string& name, double value, double limit) {
        return "<tr><td class=\"l\">" + name + "</td><td>" + KROFmt("%.3f", value) +
               KROFmt("</td><td>%g</td>", limit) + mark(value <= limit) + "</tr>\n";
    };
    h += row("&Delta;E<sub>ITP</sub> average", s.mean, l.mean);
    h += row("&Delta;E<sub>ITP</sub> maximum (" + KROPatchName(f, s.maxIndex) + ")", s.max, l.max);
    h += row("&Delta;E<sub>ITP</sub> white point", s.white, l.white);
    // The percentile has no limit and takes no part in the verdict, so its last two cells are
    // empty.
    h += KROFmt("<tr><td class=\"l\">&Delta;E<sub>ITP</sub> 95th percentile</td><td>%.3f</td>"
                "<td></td><td></td></tr>\n",
                s.p95);
    h += "</table>\n<p class=\"note\">";
    // The description of the golden set is free text and is escaped; when it is empty the note
    // begins with the metric.
    if (!f.goldenLevels.empty()) {
        h += "HDR golden set: " + KROEscape(f.goldenLevels) + ". ";
    }
    // For a sense of scale: a ΔI of 0.001 with a ΔCt of 0.002 and a ΔCp of 0 gives 720 x
    // √(0.000001 + 0.000001), about 1.02. ΔCt counts by half, so here it weighs as much as ΔI.
    h += "&Delta;E<sub>ITP</sub> of ITU-R BT.2124: each colour in absolute luminance (the golden "
         "luminances scaled to the measured white, cd/m²) to ICtCp of ITU-R BT.2100 and 720 "
         "&radic;(&Delta;I² + (&Delta;Ct/2)² + &Delta;Cp²); 1 is about one just-noticeable "
         "difference. The verdict is pass or fail at these limits; the CIEDE2000 figures below "
         "stand beside it.</p>\n";
    return h;
}

// The sentences under the verdict: what a failure is limited by, the
// black, the grayscale balance.
std::string KROVerifyVerdictNotes(const KroVerifyFiguresStruct& f) {
    std::string h = "<div id=\"verdict-notes\" style=\"margin:-8px 0 16px;font-size:15px\">";
    // What the verdict failed on, or held the pass to the nominal tier.
    if (f.metric == kKroMetricItp && f.verdict == 0) {
        // Collects the missed criteria into one list, which the function below extends through its
        // reference to on.
        std::string on;
        auto beyond = [&on](const char* name, double value, double limit) {
            // The negation matches the pass mark of the criteria table: what is not marked as
            // passed is named here, NaN included. An average of 1.234 against a limit of 1 reads:
            // the average 1.234 above 1.
            if (!(value <= limit)) {
                on += (on.empty() ? "" : ", ") + KROFmt("%s %.3f above %g", name, value, limit);
            }
        };
        beyond("the average", f.itpSummary.mean, f.itpLimits.mean);
        beyond("the maximum", f.itpSummary.max, f.itpLimits.max);
        beyond("the white point", f.itpSummary.white, f.itpLimits.white);
        h += "<p><b>Fails on &Delta;E<sub>ITP</sub>:</b> " + on + ".</p>";
    } else if (f.metric != kKroMetricItp && f.verdict < 2) {
        // The limits are those of the tier that was missed. Verdict 0 failed the nominal set, so
        // that one is listed; verdict 1 passed it and is held back by the recommended set. Naming
        // the recommended limits for a failure would list criteria that did not cause it.
        const KroLimitsStruct& l = f.verdict == 0 ? f.nominal : f.recommended;
        std::string on;
        auto beyond = [&on](const char* name, double value, double limit) {
            if (!(value <= limit)) {
                on += (on.empty() ? "" : ", ") + KROFmt("%s %.3f above %g", name, value, limit);
            }
        };
        beyond("the average", f.summary.mean, l.mean);
        beyond("the maximum", f.summary.max, l.max);
        beyond("the white point", f.summary.white, l.white);
        h += std::string("<p><b>") + (f.verdict == 0 ? "Fails on" : "Beyond the recommended limits on") +
             ":</b> " + on + ".</p>";
    }
    // Without a known gamut the outside flags tell nothing, so both sentences depend on
    // gamutKnown. The first needs failing patches outside the gamut; the second covers targets
    // outside that still kept within the maximum limit.
    if (f.gamutKnown && f.outsideGamutFailing > 0) {
        // maxIndex is tested before it is used, since a negative value means that there is no
        // largest patch.
        const bool worstOutside =
            f.summary.maxIndex >= 0 && f.patches[static_cast<size_t>(f.summary.maxIndex)].outsideGamut;
        // Of the two counts the first is the part of the second that lies outside the gamut, so
        // failing patches the gamut does not explain remain visible as the difference between
        // them.
        h += KROFmt("<p><b>Gamut-limited:</b> %d of the %d patches beyond the maximum limit (%g) ask "
                    "for colours outside the panel's gamut (the triangle of its measured primaries, "
                    "flagged &#9670; in the patch tables): the panel cannot show them, so there the "
                    "failure is the gamut's, not the table's.%s</p>",
                    static_cast<int>(f.outsideGamutFailing), static_cast<int>(f.failing), f.nominal.max,
                    worstOutside ? " The largest difference is one of them." : "");
    } else if (f.gamutKnown && f.outsideGamut > 0) {
        h += KROFmt("<p>%d targets lie outside the panel's gamut (flagged &#9670; in the patch "
                    "tables); none of them is beyond the maximum limit.</p>",
                    static_cast<int>(f.outsideGamut));
    }
    const KroBlackWhiteStruct& bw = f.blackWhite;
    // Both conditions are needed: there has to be a black patch, and its excess over the target
    // has to be put down to the panel's black level. A black that meets its target gets no
    // sentence.
    if (bw.blackIndex >= 0 && bw.blackLimited) {
        h += KROFmt("<p><b>Black:</b> measured %.4f cd/m² where the target asks for %.4f cd/m²: the "
                    "panel's black level alone keeps black from its target (CIEDE2000 %.3f).</p>",
                    bw.blackY, bw.targetBlackY, bw.blackDelta);
    }
    if (f.gray.count > 0) {
        // tier holds markup in its last form and goes in through %s as it is. Any value other than
        // 2 or 1 reads as beyond the nominal limits, so an unexpected number is not presented as a
        // pass.
        const char* tier = f.grayVerdict == 2   ? "within the recommended limits"
                           : f.grayVerdict == 1 ? "within the nominal limits"
                                                : "<b>beyond the nominal limits</b>";
        h += KROFmt("<p>Grayscale balance %s: largest &Delta;u&prime;v&prime; %.4f, largest "
                    "CIEDE2000 %.3f over %d gray patches at or above %g %% of white.</p>",
                    tier, f.gray.maxDeltaUv, f.gray.maxDelta, static_cast<int>(f.gray.count),
                    100.0 * kKroGrayBalanceLevel);
    }
    return h + "</div>\n";
}

// What the page is of: the files, the tool, the labels and the measured
// file's own keywords.
std::string KROVerifyMetadata(const KroReportSourcesStruct& sources) {
    // Labels and keywords are free text and can contain angle brackets or ampersands, so the name
    // is escaped as well as the value.
    auto row = [](const std::string& name, const std::string& value) {
        return "<tr><th class=\"l\">" + KROEscape(name) + "</th><td class=\"l\">" +
               KROEscape(value) + "</td></tr>";
    };
    std::string h = "<table>" + row("golden set", sources.golden) + row("measured", sources.measure);
    // The row is left out for an empty version, as the bare word kro would look like a version
    // that failed to print.
    if (!sources.version.empty()) {
        h += row("tool", "kro " + sources.version);
    }
    for (const auto& label : sources.labels) {
        h += row(label.first, label.second);
    }
    for (const auto& keyword : sources.instrument) {
        h += row(keyword.first, keyword.second);
    }
    return h + "</table>\n";
}

// Black, white and their contrast, the black's difference apart.
std::string KROVerifyBlackWhite(const KroVerifyFiguresStruct& f, const std::string& measured) {
    const KroBlackWhiteStruct& bw = f.blackWhite;
    std::string h = "<h2>Black, white and contrast" + measured + "</h2>\n<table>";
    h += "<tr><th>white level (cd/m²)</th><th>black level (cd/m²)</th><th>contrast ratio</th>"
         "<th>black target (cd/m²)</th><th>black CIEDE2000</th></tr><tr>";
    // A level that could not be found is kept as a value that is not finite and shown as a dash,
    // which sets it apart from a true measurement of 0.
    h += std::isfinite(bw.whiteY) ? KROFmt("<td>%.3f</td>", bw.whiteY) : std::string("<td>&mdash;</td>");
    h += std::isfinite(bw.blackY) ? KROFmt("<td>%.4f</td>", bw.blackY) : std::string("<td>&mdash;</td>");
    // A white of 500 and a black of 0.4 give 1250:1. When the ratio is not finite the cause is
    // told apart: a black measured as exactly 0 gives infinity, while a missing black, being NaN,
    // is not equal to 0 and gets the dash.
    h += std::isfinite(bw.contrast) ? KROFmt("<td>%.0f:1</td>", bw.contrast)
         : bw.blackY == 0.0         ? std::string("<td>&infin; (black measured 0)</td>")
                                    : std::string("<td>&mdash;</td>");
    h += std::isfinite(bw.targetBlackY) ? KROFmt("<td>%.4f</td>", bw.targetBlackY)
                                        : std::string("<td>&mdash;</td>");
    h += std::isfinite(bw.blackDelta) ? KROFmt("<td>%.3f</td>", bw.blackDelta)
                                      : std::string("<td>&mdash;</td>");
    h += "</tr></table>\n<p class=\"note\">";
    // The missing patch is tested first, because blackLimited is also false without a black and
    // the last sentence would then claim that the black meets its target.
    if (bw.blackIndex < 0) {
        h += "The set holds no black patch (0, 0, 0).";
    } else if (bw.blackLimited) {
        h += "The black's difference is the panel's black level: at codes 0, 0, 0 it shows more "
             "light than the target asks for, which no table can take away.";
    } else {
        h += "The black patch is at or below its target luminance.";
    }
    h += " A colour of Y 0 has no chromaticity: its x, y and &Delta;u&prime;v&prime; are shown as "
         "a dash.</p>\n";
    return h;
}

// The chromaticity diagram: every patch of a chart; of the 4913 nodes,
// those of even axis indices (729), so that the diagram stays readable.
std::string KROVerifyChromaticitySection(const KroVerifyFiguresStruct& f,
                                         const std::string& measured, const char* unit) {
    const KroLimitsStruct& r = f.recommended;
    std::string h;
    std::vector<int32_t> drawn;
    // Up to 1000 patches all are drawn. A larger set of nodes keeps those with three even axis
    // indices, 9 x 9 x 9 = 729 of them. A larger chart keeps every n-th patch, n being the size
    // divided by 1000 and rounded up: 2500 patches give (2500 + 999) / 1000 = 3, so 834 are drawn.
    for (size_t i = 0; i < f.patches.size(); ++i) {
        const KroFigurePatchStruct& p = f.patches[i];
        bool draw = f.patches.size() <= 1000;
        if (!draw && p.node >= 0) {
            // Even indices include both ends of a 17-step axis, 0 and 16, so the thinned set still
            // holds white, the primaries and the secondaries.
            draw = KRONodeAxisIndex(p.node, 0) % 2 == 0 && KRONodeAxisIndex(p.node, 1) % 2 == 0 &&
                   KRONodeAxisIndex(p.node, 2) % 2 == 0;
        } else if (!draw) {
            draw = i % ((f.patches.size() + 999) / 1000) == 0;
        }
        if (draw) {
            drawn.push_back(static_cast<int32_t>(i));
        }
    }
    h += "<h2>Chromaticity: target and measured" + measured + "</h2>\n<div class=\"charts\">";
    // This diagram gets the thinned list, while the u'v' one after it gets the full set of
    // patches; the note below gives the number drawn for the left one.
    h += KROChromaticitySvg(f.patches, drawn, f.reference, f.whiteXy, r);
    // The last argument is the luminance floor in cd/m²: with a white of 300, targets under 3 are
    // left out. The 1 % named in the note has to change together with the factor 0.01.
    h += KRODeltaUvSvg(f.patches, r, 0.01 * f.measuredWhiteY);
    h += KROFmt("</div>\n<p class=\"note\">Left: %d of the %d %s, each target (open circle) "
             "joined to the colour measured (dot, coloured by its CIEDE2000 against the "
             "limits), black left out. Right: the chromaticity error in the CIE 1976 "
             "u&prime;v&prime; diagram, magnified, of every %s whose target is at least 1 %% "
             "of white (below, the black level dominates chromaticity).</p>\n",
             static_cast<int>(drawn.size()), static_cast<int>(f.patches.size()), unit,
             f.nodeForm ? "node" : "patch");
    return h;
}

// The gray axis: differences and chromaticity drift on charts of their own.
std::string KROVerifyGraySection(const KroVerifyFiguresStruct& f, const std::string& measured) {
    const KroLimitsStruct& r = f.recommended;
    std::string h;
    // Holds indices into f.patches, one for each gray code. A chart may contain the same gray more
    // than once, white above all, and a second point at one code would put a vertical stroke into
    // the line.
    std::vector<int32_t> gray;
    for (size_t i = 0; i < f.patches.size(); ++i) {
        const KroCodeStruct& c = f.patches[i].codes;
        bool seen = false;
        for (int32_t g : gray) {
            // Comparing the first code is enough, as what is already in the list has three equal
            // codes. The first patch of a gray wins: codes 4095, 0, 4095 leave the first two
            // patches.
            seen = seen || f.patches[static_cast<size_t>(g)].codes.c0 == c.c0;
        }
        if (c.c0 == c.c1 && c.c1 == c.c2 && !seen) {
            gray.push_back(static_cast<int32_t>(i));
        }
    }
    // The charts join their points in the order given, and a chart's patches may stand in any
    // order, so the grays are sorted by code to run from dark to bright. The code is unique in the
    // list, so ties do not arise.
    std::sort(gray.begin(), gray.end(), [&f](int32_t a, int32_t b) {
        return f.patches[static_cast<size_t>(a)].codes.c0 <
               f.patches[static_cast<size_t>(b)].codes.c0;
    });
    KroSeriesStruct delta{"CIEDE2000", "#444", {}};
    // Two points at the ends of the code range draw the limit as a level line; it is the average
    // limit, so single grays may lie above it in a set that passes.
    KroSeriesStruct limit{KROFmt("average limit %g", r.mean), "#2e8b2e", {{0, r.mean}, {4095, r.mean}}, true};
    KroSeriesStruct dx{"x - golden x", "#8a3ab9", {}};
    KroSeriesStruct dy{"y - golden y", "#d08a10", {}};
    // Starting from the limit keeps its line inside the chart when the differences are small, and
    // the 1.0 keeps the scale from shrinking further.
    double top = std::max(1.0, r.mean);
    // A floor for the drift chart as on the generation page, but lower: 0.002 x 1.1 is 0.0022,
    // which gives a range of 0.005.
    double spread = 0.002;
    for (int32_t g : gray) {
        const KroFigurePatchStruct& p = f.patches[static_cast<size_t>(g)];
        delta.points.emplace_back(p.codes.c0, p.delta);
        top = std::max(top, p.delta);
        // Black stays in the chart of differences but not in the drift, as its chromaticity is
        // undefined or mostly noise at so little light.
        if (p.codes.c0 > 0) {
            const double ddx = p.shownXyy.c0 - p.targetXyy.c0;
            const double ddy = p.shownXyy.c1 - p.targetXyy.c1;
            dx.points.emplace_back(p.codes.c0, ddx);
            dy.points.emplace_back(p.codes.c0, ddy);
            spread = std::max(spread, std::max(std::fabs(ddx), std::fabs(ddy)));
        }
    }
    // Ticks of a 1-2-5 step, about five of them, the top on one.
    const double step = KRONiceRange(top * 1.1 / 5);
    // A largest difference of 3.2 gives 3.52; divided by 5 that is 0.704, so the step is 1 and the
    // top 4. The 1e-9 absorbs rounding: a quotient of 4.0000000001 that should be 4 would
    // otherwise add a whole empty step.
    top = std::ceil(top * 1.1 / step - 1e-9) * step;
    const double range = KRONiceRange(spread * 1.1);
    h += "<h2>Gray axis" + measured + "</h2>\n<div class=\"charts\">";
    h += KROLevelChart("gray-delta", "gray axis CIEDE2000", {delta, limit}, 0, top, step,
                    step < 0.1 ? "%.2f" : "%.1f", "CIEDE2000", false);
    h += KROLevelChart("gray-drift", "gray axis chromaticity drift", {dx, dy}, -range, range,
                    range / 2, "%+.4f", "measured - golden chromaticity", false);
    h += "</div>\n";
    // s.index leads from the gray step back to its patch, whose two figures become the added
    // columns. This distance is from the step's own target, unlike the one from the target white
    // that the table already has. A missing or NaN entry in deltaUv is a dash.
    h += KROGrayStepsTable(f.graySteps, "measured", [&f](const KroGrayStepRowStruct& s) {
        const KroFigurePatchStruct& p = f.patches[static_cast<size_t>(s.index)];
        const double uv = static_cast<size_t>(s.index) < f.deltaUv.size()
                              ? f.deltaUv[static_cast<size_t>(s.index)]
                              : std::nan("");
        return (std::isnan(uv) ? std::string("<td>&mdash;</td>") : KROFmt("<td>%.4f</td>", uv)) +
               KROFmt("<td>%.3f</td>", p.delta);
    }, "<th>&Delta;u&prime;v&prime; from target</th><th>CIEDE2000</th>");
    return h;
}

// The patches with their swatches, worst first; a chart also in its own
// order, the two switched without script.
std::string KROVerifyPatchTables(const KroVerifyFiguresStruct& f, const KroSrgbConverter& srgb,
                                 const std::string& measured, const char* unit) {
    const KroLimitsStruct& r = f.recommended;
    const bool nodeForm = f.nodeForm;
    // One pointer serves as data and as flag: when it is null the head leaves out the ITP heading
    // and the rows leave out the cell, so the two cannot disagree.
    const std::vector<double>* itp = f.metric == kKroMetricItp ? &f.deltaItp : nullptr;
    std::string h;
    // Up to this size the patches are written out in full and in both orders, which is two rows
    // for each patch. A larger set, such as the 4913 nodes, gets the worst 50 alone, which keeps
    // the page at a size a browser can handle.
    constexpr size_t kEveryPatch = 600;
    constexpr size_t kWorstShown = 50;
    if (f.patches.size() <= kEveryPatch) {
        // The plain sequence 0, 1, 2 and on is the chart's own order; patchOrder holds the same
        // indices with the worst first.
        std::vector<int32_t> chartOrder(f.patches.size());
        for (size_t i = 0; i < chartOrder.size(); ++i) {
            chartOrder[i] = static_cast<int32_t>(i);
        }
        // The radio buttons have to come before the tables and share their parent, because the ~
        // in the style reaches only later siblings. The id order-chart is the one the style tests,
        // and the button checked at first matches the table shown at first.
        h += KROFmt("<h2>Every patch (%d)", static_cast<int>(f.patches.size())) + measured +
             "</h2>\n<div class=\"sorted\">order: <input type=\"radio\" name=\"order\" "
             "id=\"order-delta\" checked><label for=\"order-delta\">worst first</label><input "
             "type=\"radio\" name=\"order\" id=\"order-chart\"><label for=\"order-chart\">chart "
             "order</label>\n";
        // Both tables are in the page from the start and the style hides one of them. Their rows
        // differ in sequence and rank alone, so a column changed in one call has to be changed in
        // the other.
        h += KROPatchTableHead("patches by-delta", "measured", false, true, itp != nullptr) +
             KROPatchTableRows(f.patches, f.patchOrder, f.patches.size(), srgb, r, nodeForm, nullptr, &f.deltaUv, itp) + "</table>\n";
        h += KROPatchTableHead("patches by-chart", "measured", false, true, itp != nullptr) +
             KROPatchTableRows(f.patches, chartOrder, f.patches.size(), srgb, r, nodeForm, nullptr, &f.deltaUv, itp) + "</table>\n";
        h += "</div>\n";
    } else {
        h += KROFmt("<h2>The %d worst %s", static_cast<int>(kWorstShown), unit) + measured + "</h2>\n";
        h += KROPatchTableHead("patches by-delta", "measured", false, true, itp != nullptr) +
             KROPatchTableRows(f.patches, f.patchOrder, kWorstShown, srgb, r, nodeForm, nullptr, &f.deltaUv, itp) + "</table>\n";
    }
    return h;
}

}  // namespace

// Builds the whole page as one string from figures worked out beforehand; it reads no files and
// changes neither argument. The verdict and the sources come first, then anything measured through
// the table, then the model's predictions with the tag that marks them as such.
std::string KRORenderGenerationReport(const KroGenerationFiguresStruct& figures,
                                      const KroReportSourcesStruct& sources) {
    const KroGenerationFiguresStruct& f = figures;
    const KroXyStruct& white = f.targetWhite;
    const std::string predicted = KROTag("predicted", kPredicted);
    // The reference white is the target white at the white level found, so that colour becomes
    // sRGB white on the page. Using the panel's native white instead would tint the swatches and
    // the pictures.
    const KroSrgbConverter srgb(KROXyzOfXyy({white.x, white.y, f.whiteLevel}));
    std::string h = KROPageHead("kro generation report");
    if (f.measuredKnown) {
        // What was measured through the table decides; the model's figures
        // follow, marked as predictions.
        h += KROVerdictBadge(f.measured.verdict, f.measured.singleLimits, f.measured.summary,
                             f.measured.recommended,
                             f.measured.nominal, "measured through the table",
                             f.measured.nodeForm ? "nodes" : "patches");
    } else {
        // The model's verdict is taken at the two fixed tiers, hence the false for a single set.
        // Its source text is the one on the predicted tags, so it cannot pass for a measurement.
        h += KROVerdictBadge(f.verdict, false, f.summary, kKroLimitsRecommended, kKroLimitsNominal,
                             kPredicted, "nodes");
    }
    h += KROGamutLine(f.gamutFigures, "the panel's measured primaries");
    h += KROGenerationSources(f, sources, predicted);
    // The same condition as for the badge, so a measured verdict comes with its criteria and a
    // predicted one does not.
    if (f.measuredKnown) {
        const std::string measuredTag = KROTag("measured", "measured");
        h += "<p class=\"summary\">" + KROEscape(f.measured.line) + "</p>\n";
        // f.measured has the same form as the figures of a verification page, so the criteria come
        // from the function that page uses and read the same in both reports.
        h += KROVerifyCriteriaTable(f.measured, measuredTag);
        h += KROFmt("<p class=\"note\">Measured: %s through the table, against the golden set as "
                    "kro verify compares them. The sections below are the panel model's "
                    "predictions of the table.</p>\n",
                    KROEscape(f.measuredPath).c_str());
    }
    h += KROTestPictureSection(f, srgb, predicted);
    h += KROGenerationReferenceSection(f, srgb, predicted);
    // Tagged as measured in the midst of predictions, because the gamut follows from the measured
    // primaries and not from the model's view of the table.
    h += KROGamutSection(f.gamutFigures, KROTag("measured", "measured"),
                         "its measured primaries, uncorrected");
    h += KROToneSection(f.tone, "predicted", predicted);
    h += KROGenerationWhiteSection(f);
    h += KROGenerationGraySection(f, predicted);
    h += KROPredictedErrorSection(f, srgb, predicted);
    h += KROUnacceptedSection(f);
    // Closes the elements that KROPageHead opened, so sections have to be added before this line.
    h += "</body>\n</html>\n";
    return h;
}

// The drift of a chart that read white more than once, as fitted and taken
// out (empty for a chart that read it once).
std::string KROWhiteDriftNote(const KroWhiteDriftStruct& d) {
    // A single white reading has nothing to be compared with. The empty result lets the caller
    // append it without a test.
    if (d.readings < 2) {
        return std::string();
    }
    // The readings were not scaled, and the reason for that, kept as text in refused, completes
    // the sentence. It is escaped and joined outside KROFmt, so a percent sign in it does no harm.
    if (!d.corrected) {
        return KROFmt("<p class=\"note\">White read %d times; the readings left as read: ",
                      static_cast<int>(d.readings)) +
               KROEscape(d.refused) + ".</p>\n";
    }
    // The change is printed with its sign, so a white that grew dimmer by 0.8 % reads -0.80 %.
    // Each %% is a literal percent sign after the figure.
    return KROFmt("<p class=\"note\">White read %d times (Y %.3f cd/m² on average, spread "
                  "%.2f %%): the white's luminance drifted %+.2f %% from the chart's first "
                  "reading to its last (a straight line fitted to the white readings in "
                  "reading order), and every reading was scaled to the mean of the white "
                  "readings by that line.</p>\n",
                  static_cast<int>(d.readings), d.meanY, d.spreadPercent, d.changePercent);
}

// Builds the page as one string and leaves both arguments as they are. The metric of the figures
// decides what the badge shows and whether the ITP section appears; the CIEDE2000 sections follow
// in either case, so they have to read correctly beside a verdict taken on the other metric.
std::string KRORenderVerifyReport(const KroVerifyFiguresStruct& figures,
                                  const KroReportSourcesStruct& sources) {
    const KroVerifyFiguresStruct& f = figures;
    // The 4913-node form, or a measured chart of any size.
    const char* unit = f.nodeForm ? "nodes" : "patches";
    const std::string measured = KROTag("measured", "measured");
    // Relative to the white chromaticity of the figures at the measured luminance, the level the
    // golden luminances are scaled to. Target and shown colour are therefore on one scale, and a
    // target white comes out as sRGB white.
    const KroSrgbConverter srgb(KROXyzOfXyy({f.whiteXy.x, f.whiteXy.y, f.measuredWhiteY}));
    std::string h = KROPageHead("kro verification report");
    // For ITP the badge gets that metric's own summary, and its limits twice with single set to
    // true, which gives pass or fail and one line of criteria.
    if (f.metric == kKroMetricItp) {
        h += KROVerdictBadge(f.verdict, true, f.itpSummary, f.itpLimits, f.itpLimits,
                             "measured on the panel", unit, "&Delta;E<sub>ITP</sub>");
    } else {
        h += KROVerdictBadge(f.verdict, f.singleLimits, f.summary, f.recommended, f.nominal,
                             "measured on the panel", unit);
    }
    h += KROVerifyVerdictNotes(f);
    h += KROGamutLine(f.gamutFigures, "measured primaries");
    h += KROVerifyMetadata(sources);
    h += "<p class=\"summary\">" + KROEscape(f.line) + "</p>\n";
    h += KROFmt("<p class=\"note\">CIEDE2000 of the measured colour of each of the %d %s against "
             "its golden colour, golden luminances scaled by %.6g cd/m² per golden unit to the "
             "measured white (Y %.3f cd/m²), in CIELAB relative to the golden white chromaticity "
             "at that luminance.</p>\n",
             static_cast<int>(f.patches.size()), unit, f.scale, f.measuredWhiteY);
    // Adds nothing for a chart that read white fewer than two times.
    h += KROWhiteDriftNote(f.whiteDrift);
    if (f.metric == kKroMetricItp) {
        h += KROVerifyItpSection(f, measured);
    }
    h += KROVerifyCriteriaTable(f, measured);
    h += KROVerifyBlackWhite(f, measured);
    h += "<h2>White, primaries and secondaries" + measured + "</h2>\n";
    // No native colours here, as the shown columns are themselves measured on the panel. The true
    // turns on the dashes for colours without luminance, which the generation page does not use.
    h += KROReferenceTable(f.reference, srgb, "measured", nullptr, true);
    h += std::string("<p class=\"note\">Target: the golden colour, luminance scaled to the "
                     "measured white. ") + kSwatchNote + "</p>\n";
    h += KROVerifyChromaticitySection(f, measured, unit);
    h += KROGamutSection(f.gamutFigures, measured, "measured primaries");
    h += KROToneSection(f.tone, "measured", measured);
    h += KROVerifyGraySection(f, measured);
    h += "<h2>Distribution" + measured + "</h2>\n";
    // This section is in CIEDE2000 under either metric; the ITP percentile stands in the section
    // for that metric.
    h += KROStatsRow(f.summary, unit);
    // The function is defined and called on the spot to pick the differences out of the patches,
    // since the histogram takes plain numbers. The generation page has such a list ready in
    // nodeDelta.
    h += KROHistogramSvg([&f] {
        std::vector<double> d;
        for (const KroFigurePatchStruct& p : f.patches) {
            d.push_back(p.delta);
        }
        return d;
    }(), "histogram of measured CIEDE2000", unit);
    h += KROVerifyPatchTables(f, srgb, measured, unit);
    h += std::string("<p class=\"note\">") + kSwatchNote + "</p>\n";
    h += "</body>\n</html>\n";
    return h;
}

