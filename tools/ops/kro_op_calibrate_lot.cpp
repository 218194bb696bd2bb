// The summary of a lot of calibrated panels.
#include "ops/kro_op_calibrate_lot.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

// Turns the ended sessions of a lot into one record, its JSON and an HTML page. KROOpCalibrateLot
// drives it all: KROLotFigures first gathers tiers, sorted figures and histogram bins into one
// KroLotRunStruct, which the record builders and page writers then only read. The record has to be
// built before the page, because the page takes its yield table back out of the record. The page
// writers append to one string in a fixed order, and some leave a table open for the next one to
// close. Panels that were not verified still count in the lot's size, but their figures are left
// out of every statistic.
struct KroTierStruct {
    const char* name;
    KroLimitsStruct limits;
};

// Limits are inclusive, so a max of exactly 3 is within a limit of 3. A NaN figure compares false
// and is therefore never within.
bool KROWithin(const KroSummaryStruct& s, const KroLimitsStruct& l) {
    return s.mean <= l.mean && s.max <= l.max && s.white <= l.white;
}

// The nearest-rank quantile q (0 < q <= 1) of sorted values; NaN of none.
double KROQuantile(const std::vector<double>& sorted, double q) {
    // Without this the index below would read from an empty vector. The NaN is what KROFixed
    // prints as a dash.
    if (sorted.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    size_t rank = 1;
    // Finds the smallest rank not below q times the count, so the result is a value of the list
    // and nothing is interpolated: for 5 values and q 0.25 the product is 1.25, the rank 2 and the
    // index 1.
    while (static_cast<double>(rank) < q * static_cast<double>(sorted.size())) {
        ++rank;
    }
    // The clamp keeps the index inside the list should the product round to slightly above the
    // count.
    return sorted[std::min(rank, sorted.size()) - 1];
}

// Escapes one character at a time, so an ampersand it has just written is not escaped again.
// Single quotes pass through unchanged: the result suits element text and double-quoted
// attributes, not single-quoted ones.
std::string KROHtmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string KROFixed(double v, int digits) {
    // Only NaN differs from itself, so this catches a missing figure and shows a dash in its
    // place.
    if (!(v == v)) {
        return "-";
    }
    char text[48];
    // The write is bounded by the buffer, so a number too long for it is cut short.
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

std::string KROJoined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

}  // namespace

// Works from the status or the figures and does not look at panel.passed, so its answer depends on
// the criteria handed in.
std::vector<std::string> KROLotFailsOn(const KroLotPanelStruct& panel,
                                       const KroLimitsStruct& criteria) {
    if (!panel.verified) {
        // A session that stopped early has no final figures to judge, so its status alone gives
        // the one word. Any status not named here, such as "stopped", becomes "input".
        return {panel.status == "instrument lost"      ? "instrument"
                : panel.status == "reading refused"    ? "reading"
                : panel.status == "refinement refused" ? "refinement"
                                                       : "input"};
    }
    std::vector<std::string> fails;
    // Written as a negated "within" so that a NaN figure is reported as a failure; a plain
    // greater-than would let it through. The two tests below do the same.
    if (!(panel.final.mean <= criteria.mean)) {
        fails.push_back("mean");
    }
    if (!(panel.final.max <= criteria.max)) {
        fails.push_back("max");
    }
    if (!(panel.final.white <= criteria.white)) {
        fails.push_back("white");
    }
    return fails;
}

namespace {

// The tiers of limits, the figures of the verified panels sorted, and the
// histogram of their max, shared by the record and the page.
struct KroLotRunStruct {
    // These three are references to the caller's arguments, so a run must not outlive the call
    // that made it.
    const std::vector<KroLotPanelStruct>& panels;
    const KroLimitsStruct& criteria;
    const std::string& version;
    std::vector<KroTierStruct> tiers;
    // The size of the whole lot, verified or not, held as a double so that shares divide without
    // truncation.
    double count = 0.0;
    int32_t passed = 0;
    // Figures of the verified panels only, so all three have the same length. Each is sorted by
    // itself, so equal indexes do not belong to the same panel.
    std::vector<double> means, maxes, whites;
    // Panels per interval of kKroLotEdges, with one more bin than there are edges.
    std::vector<int32_t> bins;
};

// The names serve as keys in the record and as column heads on the page. The entry at 0.0 is below
// the range KROQuantile is meant for, so users of this table take the first sorted value instead.
const std::pair<const char*, double> kKroLotQuantiles[] = {
    {"min", 0.0}, {"p50", 0.5}, {"p90", 0.9}, {"p95", 0.95}, {"p99", 0.99}, {"max", 1.0}};
// Six ascending edges make seven bins. The 7 and the 6s in KROLotFigures, KROLotHistogramRecords
// and KROLotHtmlHistogram have to change along with this list.
const double kKroLotEdges[] = {0.5, 1.0, 1.5, 2.0, 3.0, 4.0};

// Expects a run whose vectors are still empty, since it appends the figures, and has to come
// before every function that reads the run.
void KROLotFigures(KroLotRunStruct& run, const KroLimitsStruct& criteria, bool criteriaGiven) {
    run.tiers = {{"recommended", kKroLimitsRecommended}, {"nominal", kKroLimitsNominal}};
    // The session's own criteria become a third tier only when they were given; otherwise the
    // yield has just the two fixed rows.
    if (criteriaGiven) {
        run.tiers.push_back({"criteria", criteria});
    }
    run.count = static_cast<double>(run.panels.size());
    for (const KroLotPanelStruct& panel : run.panels) {
        run.passed += panel.passed ? 1 : 0;
        if (panel.verified) {
            run.means.push_back(panel.final.mean);
            run.maxes.push_back(panel.final.max);
            run.whites.push_back(panel.final.white);
        }
    }
    // KROQuantile and the minimum taken with front() both rely on this ascending order.
    std::sort(run.means.begin(), run.means.end());
    std::sort(run.maxes.begin(), run.maxes.end());
    std::sort(run.whites.begin(), run.whites.end());
    run.bins.assign(7, 0);
    for (double v : run.maxes) {
        size_t b = 0;
        // A value on an edge belongs to the bin above it: 1.0 is not below 0.5 or 1.0 but is below
        // 1.5, so it lands in bin 2. Values of 4.0 and more stop at bin 6.
        while (b < 6 && !(v < kKroLotEdges[b])) {
            ++b;
        }
        ++run.bins[b];
    }
}

std::vector<KroRecordStruct> KROLotYieldRecords(const KroLotRunStruct& run) {
    std::vector<KroRecordStruct> yield;
    for (const KroTierStruct& tier : run.tiers) {
        int32_t within = 0;
        for (const KroLotPanelStruct& panel : run.panels) {
            // Counted afresh from the figures for each tier, so a panel that failed the session's
            // criteria can still yield at a looser tier.
            within += panel.verified && KROWithin(panel.final, tier.limits) ? 1 : 0;
        }
        KroRecordStruct row;
        // KROLotHtmlYield reads these fields back by position, 0 for the tier to 5 for the share,
        // so a field added or moved here must be matched there.
        row.Text("tier", tier.name)
            .Number("mean", tier.limits.mean)
            .Number("max", tier.limits.max)
            .Number("white", tier.limits.white)
            .Integer("panels", within)
            .Number("share", run.count > 0.0 ? static_cast<double>(within) / run.count : 0.0);
        yield.push_back(std::move(row));
    }
    return yield;
}

std::vector<KroRecordStruct> KROLotQuantileRecords(const KroLotRunStruct& run) {
    const auto& quantiles = kKroLotQuantiles;
    std::vector<KroRecordStruct> spread;
    // Pairs each name with a pointer to its sorted list, so the lists themselves are not copied.
    for (const auto& figure :
         {std::make_pair("mean", &run.means), std::make_pair("max", &run.maxes),
          std::make_pair("white", &run.whites)}) {
        KroRecordStruct row;
        row.Text("figure", figure.first);
        for (const auto& q : quantiles) {
            if (figure.second->empty()) {
                // With no panel verified the keys stay in the row with a null, so every row has
                // the same shape.
                row.Null(q.first);
            } else {
                row.Number(q.first, q.second == 0.0 ? figure.second->front()
                                                    : KROQuantile(*figure.second, q.second));
            }
        }
        spread.push_back(std::move(row));
    }
    return spread;
}

std::vector<KroRecordStruct> KROLotHistogramRecords(const KroLotRunStruct& run) {
    const auto& edges = kKroLotEdges;
    std::vector<KroRecordStruct> histogram;
    for (size_t b = 0; b < run.bins.size(); ++b) {
        KroRecordStruct row;
        // Bin b runs from edge b - 1, included, to edge b, excluded; bin 2 is 1.0 to 1.5. The
        // first starts at 0 and the last has no upper edge, hence its null.
        row.Number("from", b == 0 ? 0.0 : edges[b - 1]);
        if (b < 6) {
            row.Number("below", edges[b]);
        } else {
            row.Null("below");
        }
        row.Integer("panels", run.bins[b]);
        histogram.push_back(std::move(row));
    }
    return histogram;
}

// The failed panels and every panel's record.
void KROLotPanelRecords(const KroLotRunStruct& run, std::vector<KroRecordStruct>* failuresOut,
                        std::vector<KroRecordStruct>* rowsOut) {
    std::vector<KroRecordStruct> failures;
    std::vector<KroRecordStruct> rows;
    for (const KroLotPanelStruct& panel : run.panels) {
        // Worked out once per panel and used in both the failure row and the panel's own row, so
        // the two agree.
        const std::vector<std::string> fails = KROLotFailsOn(panel, run.criteria);
        KroValueStruct failsOn;
        failsOn.kind = kKroValueList;
        for (const std::string& f : fails) {
            KroValueStruct word;
            word.kind = kKroValueText;
            word.text = f;
            failsOn.items.push_back(word);
        }
        // The session's own verdict decides who is listed here, while fails_on comes from the
        // figures or the status.
        if (!panel.passed) {
            KroRecordStruct row;
            row.Text("panel", panel.name).Text("status", panel.status).Value("fails_on", failsOn);
            row.Text("error", panel.error);
            failures.push_back(std::move(row));
        }
        KroRecordStruct row;
        row.Text("panel", panel.name)
            .Text("status", panel.status)
            .Bool("passed", panel.passed)
            .Integer("passes", panel.passes);
        if (panel.verified) {
            row.Number("mean", panel.final.mean)
                .Number("max", panel.final.max)
                .Number("white", panel.final.white);
        } else {
            // Nulls keep the zero-initialised figures of a stopped session from being taken for
            // perfect results.
            row.Null("mean").Null("max").Null("white");
        }
        row.Value("fails_on", failsOn).Number("seconds", panel.seconds);
        rows.push_back(std::move(row));
    }
    *failuresOut = std::move(failures);
    *rowsOut = std::move(rows);
}

// The five slowest panels.
std::vector<KroRecordStruct> KROLotSlowestRecords(const KroLotRunStruct& run) {
    // Sorts pointers, because the lot is const and its order is still needed for the other lists.
    std::vector<const KroLotPanelStruct*> order;
    for (const KroLotPanelStruct& panel : run.panels) {
        order.push_back(&panel);
    }
    // A stable sort keeps panels with equal times in lot order, so the same input gives the same
    // record.
    std::stable_sort(order.begin(), order.end(),
                     [](const KroLotPanelStruct* a, const KroLotPanelStruct* b) {
                         return a->seconds > b->seconds;
                     });
    std::vector<KroRecordStruct> slowest;
    for (size_t k = 0; k < order.size() && k < 5; ++k) {
        KroRecordStruct row;
        row.Text("panel", order[k]->name).Number("seconds", order[k]->seconds);
        slowest.push_back(std::move(row));
    }
    return slowest;
}

// The panels whose mean lies above the upper fence of the means.
std::vector<KroRecordStruct> KROLotOutlierRecords(const KroLotRunStruct& run) {
    std::vector<KroRecordStruct> outliers;
    // With fewer than four means the quartiles say too little about the spread, so no outlier is
    // named.
    if (run.means.size() >= 4) {
        const double q1 = KROQuantile(run.means, 0.25);
        const double q3 = KROQuantile(run.means, 0.75);
        // For means 0.4, 0.5, 0.6 and 2.0 the quartiles are ranks 1 and 3, 0.4 and 0.6; the fence
        // is 0.6 + 1.5 * 0.2 = 0.9, and the panel at 2.0 is listed.
        const double fence = q3 + 1.5 * (q3 - q1);
        // Goes back to the panels because the sorted means no longer tell whose they are. The
        // outliers thus come in lot order, whether or not they passed.
        for (const KroLotPanelStruct& panel : run.panels) {
            if (panel.verified && panel.final.mean > fence) {
                KroRecordStruct row;
                row.Text("panel", panel.name).Number("mean", panel.final.mean);
                outliers.push_back(std::move(row));
            }
        }
    }
    return outliers;
}

void KROLotRecord(const KroLotRunStruct& run, KroRecordStruct& r) {
    r.Integer("kro_calibrate_lot", 1).Text("tool", "kro").Text("version", run.version);
    r.Integer("panels", static_cast<int64_t>(run.panels.size())).Integer("passed", run.passed);
    KroRecordStruct limits;
    limits.Number("mean", run.criteria.mean)
        .Number("max", run.criteria.max)
        .Number("white", run.criteria.white);
    // The criteria are recorded even when they were not given and so have no tier of their own.
    r.Record("criteria", limits);
    // The page finds this list by the name "yield", so renaming it would leave the page's yield
    // table empty.
    r.List("yield", KROLotYieldRecords(run));
    r.List("quantiles", KROLotQuantileRecords(run));
    r.List("max_histogram", KROLotHistogramRecords(run));
    std::vector<KroRecordStruct> failures;
    std::vector<KroRecordStruct> rows;
    KROLotPanelRecords(run, &failures, &rows);
    r.List("failures", std::move(failures));
    r.List("slowest", KROLotSlowestRecords(run));
    r.List("outliers", KROLotOutlierRecords(run));
    r.List("panel_records", std::move(rows));
}

// The page's head, its title and the yield of the record's tiers.
void KROLotHtmlYield(const KroLotRunStruct& run, const KroRecordStruct& r, std::string& h) {
    const double share =
        run.count > 0.0 ? 100.0 * static_cast<double>(run.passed) / run.count : 0.0;
    // Assigns where the later writers append, so it has to run first and drops whatever the string
    // held.
    h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>kro lot summary</title><style>body{font-family:sans-serif;margin:2em}"
        "table{border-collapse:collapse;margin:0.5em 0 1.5em}td,th{border:1px solid #bbb;"
        "padding:0.2em 0.6em;text-align:right}th{background:#eee;text-align:center}td.t{text-align:left}td.n{white-space:nowrap}"
        ".fail{color:#a00}.pass{color:#070}.bar{background:#69c;height:0.8em;display:inline-block}"
        "</style></head><body>\n";
    const bool allPassed = run.passed == static_cast<int32_t>(run.panels.size());
    h += "<h1 class=\"" + std::string(allPassed ? "pass" : "fail") +
         "\">" + std::to_string(run.passed) + " of " + std::to_string(run.panels.size()) +
         " panels pass (" + KROFixed(share, 1) + " %) at mean " + KROFixed(run.criteria.mean, 2) +
         ", max " + KROFixed(run.criteria.max, 2) + ", white " + KROFixed(run.criteria.white, 2) +
         " &Delta;E2000</h1>\n";
    h += "<h2>Yield</h2><table><tr><th>tier</th><th>mean</th><th>max</th><th>white</th>"
         "<th>panels</th><th>share</th></tr>\n";
    for (const KroFieldStruct& field : r.fields) {
        if (field.name != "yield") {
            continue;
        }
        for (const KroValueStruct& item : field.value.items) {
            // Fields by position, as KROLotYieldRecords adds them; the panel count is in the
            // integer member, the limits and the share in number. Tier names are fixed words from
            // KROLotFigures and need no escaping.
            const auto& f = item.fields;
            h += "<tr><td class=\"t\">" + f[0].value.text + "</td><td>" +
                 KROFixed(f[1].value.number, 2) + "</td><td>" + KROFixed(f[2].value.number, 2) +
                 "</td><td>" + KROFixed(f[3].value.number, 2) + "</td><td>" +
                 std::to_string(f[4].value.integer) + "</td><td>" +
                 KROFixed(100.0 * f[5].value.number, 1) + " %</td></tr>\n";
        }
    }
}

void KROLotHtmlFailed(const KroLotRunStruct& run, std::string& h) {
    // Closes the yield table that KROLotHtmlYield left open.
    h += "</table>\n<h2>Failed panels</h2>";
    if (run.passed == static_cast<int32_t>(run.panels.size())) {
        h += "<p>None.</p>\n";
    } else {
        h += "<table><tr><th>panel</th><th>status</th><th>fails on</th><th>mean</th>"
             "<th>max</th><th>white</th><th>error</th></tr>\n";
        for (const KroLotPanelStruct& panel : run.panels) {
            if (panel.passed) {
                continue;
            }
            // Name, status and error come from outside and are escaped. The words of KROLotFailsOn
            // are fixed and go in as they are.
            h += "<tr><td class=\"t n\">" + KROHtmlText(panel.name) + "</td><td class=\"t n\">" +
                 KROHtmlText(panel.status) + "</td><td class=\"t fail\">" +
                 KROJoined(KROLotFailsOn(panel, run.criteria)) + "</td><td>" +
                 (panel.verified ? KROFixed(panel.final.mean, 3) : "-") + "</td><td>" +
                 (panel.verified ? KROFixed(panel.final.max, 3) : "-") + "</td><td>" +
                 (panel.verified ? KROFixed(panel.final.white, 3) : "-") +
                 "</td><td class=\"t\">" + KROHtmlText(panel.error) + "</td></tr>\n";
        }
        h += "</table>\n";
    }
}

void KROLotHtmlSpread(const KroLotRunStruct& run, std::string& h) {
    const auto& quantiles = kKroLotQuantiles;
    // The number of means is the number of verified panels, which can be less than the lot. The
    // table opened here is closed by KROLotHtmlHistogram.
    h += "<h2>Spread over the " + std::to_string(run.means.size()) +
         " panels verified</h2><table><tr><th>&Delta;E2000</th>";
    for (const auto& q : quantiles) {
        h += std::string("<th>") + q.first + "</th>";
    }
    h += "</tr>\n";
    for (const auto& figure :
         {std::make_pair("mean", &run.means), std::make_pair("max", &run.maxes),
          std::make_pair("white", &run.whites)}) {
        h += std::string("<tr><td class=\"t\">") + figure.first + "</td>";
        for (const auto& q : quantiles) {
            h += "<td>" +
                 (figure.second->empty()
                      ? std::string("-")
                      : KROFixed(q.second == 0.0 ? figure.second->front()
                                                 : KROQuantile(*figure.second, q.second),
                                 3)) +
                 "</td>";
        }
        h += "</tr>\n";
    }
}

void KROLotHtmlHistogram(const KroLotRunStruct& run, std::string& h) {
    const auto& edges = kKroLotEdges;
    h += "</table>\n<h2>Histogram of the final max &Delta;E2000</h2><table>"
         "<tr><th>from</th><th>below</th><th>panels</th><th></th></tr>\n";
    // The fullest bin sets the scale of the bars; it is 0 when no panel was verified.
    const int32_t most = run.bins.empty() ? 0 : *std::max_element(run.bins.begin(), run.bins.end());
    for (size_t b = 0; b < run.bins.size(); ++b) {
        // Scales to 200 pixels and rounds up, so a bin with any panel keeps a visible bar: 1 panel
        // against a fullest bin of 1000 gives 1199 / 1000 = 1 pixel. An empty bin still gives 0
        // and the fullest exactly 200.
        const int width = most > 0 ? static_cast<int>((200 * run.bins[b] + most - 1) / most) : 0;
        h += "<tr><td>" + KROFixed(b == 0 ? 0.0 : edges[b - 1], 1) + "</td><td>" +
             (b < 6 ? KROFixed(edges[b], 1) : std::string("-")) + "</td><td>" +
             std::to_string(run.bins[b]) +
             "</td><td class=\"t\"><span class=\"bar\" style=\"width:" +
             std::to_string(width) + "px\"></span></td></tr>\n";
    }
}

// Has to come last: it closes the histogram's table, then its own, and ends the document.
void KROLotHtmlPanels(const KroLotRunStruct& run, std::string& h) {
    h += "</table>\n<h2>Panels</h2><table><tr><th>panel</th><th>status</th><th>passes</th>"
         "<th>mean</th><th>max</th><th>white</th><th>seconds</th></tr>\n";
    for (const KroLotPanelStruct& panel : run.panels) {
        h += "<tr><td class=\"t n\">" + KROHtmlText(panel.name) + "</td><td class=\"t n " +
             (panel.passed ? "pass" : "fail") + "\">" + KROHtmlText(panel.status) + "</td><td>" +
             std::to_string(panel.passes) + "</td><td>" +
             (panel.verified ? KROFixed(panel.final.mean, 3) : "-") + "</td><td>" +
             (panel.verified ? KROFixed(panel.final.max, 3) : "-") + "</td><td>" +
             (panel.verified ? KROFixed(panel.final.white, 3) : "-") + "</td><td>" +
             KROFixed(panel.seconds, 1) + "</td></tr>\n";
    }
    h += "</table>\n<p>kro " + KROHtmlText(run.version) + "</p></body></html>\n";
}

}  // namespace

void KROOpCalibrateLot(const std::vector<KroLotPanelStruct>& panels,
                       const KroLimitsStruct& criteria, bool criteriaGiven,
                       const std::string& version, KroLotResultStruct* result) {
    // The initialisers follow the member order of KroLotRunStruct, so a member added in the middle
    // shifts the ones after it.
    KroLotRunStruct run = {panels, criteria, version, {}, 0.0, 0, {}, {}, {}, {}};
    KROLotFigures(run, criteria, criteriaGiven);
    result->passed = run.passed;
    KROLotRecord(run, result->record);
    result->json = KRORecordJson(result->record);
    // The page: the yield first, then what failed and why, the spread, the
    // panels.
    std::string& h = result->html;
    KROLotHtmlYield(run, result->record, h);
    KROLotHtmlFailed(run, h);
    KROLotHtmlSpread(run, h);
    KROLotHtmlHistogram(run, h);
    KROLotHtmlPanels(run, h);
}
