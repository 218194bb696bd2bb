// The bench as it is: repeated readings pooled robustly (a reading far off
// the others of its codes left out), a luminance drift in reading order
// fitted to the repeats spread through a chart and removed, and each
// chart's luminance factor against M's fitted on the model and removed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_stages.h"

namespace {

using KroCodeKey = std::tuple<int32_t, int32_t, int32_t>;

// A repeat is an outlier when its Y lies further from the median of its
// codes' readings than this many robust deviations (1.4826 times the
// median absolute deviation), and further than kOutlierShare of that
// median (what any instrument's repeats may differ by) plus the floor.
constexpr double kOutlierDeviations = 6.0;
constexpr double kOutlierShare = 0.01;
// Readings at or above this share of the chart's brightest reading count
// for the drift and the luminance factor.
constexpr double kLuminanceShare = 0.005;
constexpr double kGainShare = 0.05;
// A drift is removed when it exceeds this many of its standard errors
// (and, in M, where the charts' model stands in for repeats, this share
// from first reading to last).
constexpr double kDriftDeviations = 2.0;
constexpr double kMinMeasureDrift = 0.005;

double KROMedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

void KROCleanChart(const KroLutStruct& table, const std::string& what,
                   std::vector<KroRefineMeasuredStruct>* chart, std::vector<std::string>* notes) {
    std::map<KroCodeKey, std::vector<size_t>> byCodes;
    for (size_t k = 0; k < chart->size(); ++k) {
        // A node out of range or a reading not finite is the pool's to refuse.
        const KroRefineMeasuredStruct& m = (*chart)[k];
        if (m.node < 0 || m.node >= kKroNodeCount || !std::isfinite(m.xyz.c1)) {
            continue;
        }
        const KroCodeStruct& c = table.node[m.node];
        byCodes[KroCodeKey{c.c0, c.c1, c.c2}].push_back(k);
    }
    std::vector<uint8_t> drop(chart->size(), 0);
    for (const auto& entry : byCodes) {
        const std::vector<size_t>& at = entry.second;
        if (at.size() < 3) {
            continue;
        }
        std::vector<double> y;
        for (size_t k : at) {
            y.push_back((*chart)[k].xyz.c1);
        }
        const double median = KROMedianOf(y);
        std::vector<double> off;
        for (double v : y) {
            off.push_back(std::fabs(v - median));
        }
        const double robust = 1.4826 * KROMedianOf(off);
        const double limit = std::max(kOutlierDeviations * robust,
                                      kOutlierShare * std::fabs(median) +
                                          kKroDefaultReadingDeviation.floor);
        for (size_t i = 0; i < at.size(); ++i) {
            if (std::fabs(y[i] - median) > limit) {
                drop[at[i]] = 1;
                char text[240];
                std::snprintf(text, sizeof text,
                              "%sreading %zu (node %d) reads Y %.4g, %.1f %% off the median %.4g of "
                              "the %zu readings of its codes: an outlier, left out",
                              what.c_str(), at[i] + 1, (*chart)[at[i]].node, y[i],
                              median > 0.0 ? 100.0 * (y[i] - median) / median : 0.0, median,
                              at.size());
                notes->push_back(text);
            }
        }
    }
    size_t kept = 0;
    for (size_t k = 0; k < chart->size(); ++k) {
        if (drop[k] == 0) {
            (*chart)[kept++] = (*chart)[k];
        }
    }
    chart->resize(kept);
}

double KROFitChartDrift(const KroLutStruct& table, std::vector<KroRefineMeasuredStruct>* chart) {
    const size_t n = chart->size();
    if (n < 3) {
        return 0.0;
    }
    double brightest = 0.0;
    for (const KroRefineMeasuredStruct& m : *chart) {
        if (std::isfinite(m.xyz.c1)) {
            brightest = std::max(brightest, m.xyz.c1);
        }
    }
    std::map<KroCodeKey, std::vector<size_t>> byCodes;
    for (size_t k = 0; k < n; ++k) {
        const KroRefineMeasuredStruct& m = (*chart)[k];
        if (m.node < 0 || m.node >= kKroNodeCount || !std::isfinite(m.xyz.c1)) {
            continue;
        }
        const KroCodeStruct& c = table.node[m.node];
        byCodes[KroCodeKey{c.c0, c.c1, c.c2}].push_back(k);
    }
    auto position = [n](size_t k) { return static_cast<double>(k) / static_cast<double>(n - 1); };
    // Each repeat's ratio to its codes' mean against its position about
    // their mean position, weighed by the inverse of its relative variance.
    double sxx = 0.0;
    double sxy = 0.0;
    int32_t points = 0;
    int32_t groups = 0;
    std::vector<std::tuple<double, double, double>> samples;  // x, y, weight
    for (const auto& entry : byCodes) {
        const std::vector<size_t>& at = entry.second;
        if (at.size() < 2) {
            continue;
        }
        double mean = 0.0;
        double where = 0.0;
        for (size_t k : at) {
            mean += (*chart)[k].xyz.c1;
            where += position(k);
        }
        mean /= static_cast<double>(at.size());
        where /= static_cast<double>(at.size());
        if (!(mean > kLuminanceShare * brightest)) {
            continue;
        }
        const double rel = KROReadingVariance(kKroDefaultReadingDeviation, mean) / (mean * mean);
        ++groups;
        for (size_t k : at) {
            const double x = position(k) - where;
            const double y = (*chart)[k].xyz.c1 / mean - 1.0;
            const double w = 1.0 / rel;
            sxx += w * x * x;
            sxy += w * x * y;
            samples.emplace_back(x, y, w);
            ++points;
        }
    }
    const int32_t freedom = points - groups - 1;
    if (!(sxx > 0.0) || freedom < 3) {
        return 0.0;
    }
    const double d = sxy / sxx;
    double chi2 = 0.0;
    for (const auto& sample : samples) {
        const double e = std::get<1>(sample) - d * std::get<0>(sample);
        chi2 += std::get<2>(sample) * e * e;
    }
    const double se = std::sqrt(chi2 / static_cast<double>(freedom) / sxx);
    if (!(std::fabs(d) > kDriftDeviations * se) || !std::isfinite(d)) {
        return 0.0;
    }
    for (size_t k = 0; k < n; ++k) {
        const double f = 1.0 + d * (position(k) - 0.5);
        if (f > 0.0) {
            KroTripleStruct& v = (*chart)[k].xyz;
            v = {v.c0 / f, v.c1 / f, v.c2 / f};
        }
    }
    return d;
}

double KROChartGain(const KroRefineModel& model, const KroLutStruct& table,
                    const std::vector<KroRefineMeasuredStruct>& chart) {
    double brightest = 0.0;
    for (const KroRefineMeasuredStruct& m : chart) {
        brightest = std::max(brightest, m.xyz.c1);
    }
    double sum = 0.0;
    int32_t count = 0;
    for (const KroRefineMeasuredStruct& m : chart) {
        if (m.node < 0 || m.node >= kKroNodeCount || !(m.xyz.c1 >= kGainShare * brightest)) {
            continue;
        }
        const double shown = model.Shown(KROCodesAsTriple(table.node[m.node])).c1;
        if (shown > 0.0) {
            sum += m.xyz.c1 / shown;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 1.0;
}

double KROMeasureGain(const KroRefineModel& model, const KroMeasureStruct* measure) {
    double brightest = 0.0;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        brightest = std::max(brightest, measure->patch[p].c2);
    }
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const double y = measure->patch[p].c2;
        if (!(y >= kGainShare * brightest)) {
            continue;
        }
        const double shown = model.Shown(KROCodesAsTriple(KROPatchShownCodes(p))).c1;
        if (shown > 0.0) {
            sum += y / shown;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 1.0;
}

void KROScaleChart(double factor, std::vector<KroRefineMeasuredStruct>* chart) {
    for (KroRefineMeasuredStruct& m : *chart) {
        m.xyz = {m.xyz.c0 / factor, m.xyz.c1 / factor, m.xyz.c2 / factor};
    }
}

double KROFitMeasureDrift(const KroRefineModel& charts, KroMeasureStruct* measure) {
    double brightest = 0.0;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        if (std::isfinite(measure->patch[p].c2)) {
            brightest = std::max(brightest, measure->patch[p].c2);
        }
    }
    // Each bright patch's Y over the charts' model at its codes, against
    // its position in reading order: a line, its slope over its mean.
    double s0 = 0.0;
    double st = 0.0;
    double sr = 0.0;
    double stt = 0.0;
    double str = 0.0;
    std::vector<std::pair<double, double>> points;
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const double y = measure->patch[p].c2;
        if (!(y >= kGainShare * brightest)) {
            continue;
        }
        const double shown = charts.Shown(KROCodesAsTriple(KROPatchShownCodes(p))).c1;
        if (!(shown > 0.0)) {
            continue;
        }
        const double t = static_cast<double>(p) / static_cast<double>(kKroPatchCount - 1);
        const double r = y / shown;
        s0 += 1.0;
        st += t;
        sr += r;
        stt += t * t;
        str += t * r;
        points.emplace_back(t, r);
    }
    const double det = s0 * stt - st * st;
    if (s0 < 8.0 || !(det > 0.0)) {
        return 0.0;
    }
    const double slope = (s0 * str - st * sr) / det;
    const double offset = (sr - slope * st) / s0;
    double chi2 = 0.0;
    for (const auto& point : points) {
        const double e = point.second - (offset + slope * point.first);
        chi2 += e * e;
    }
    const double se = std::sqrt(chi2 / (s0 - 2.0) * s0 / det);
    const double mid = offset + 0.5 * slope;
    if (!(mid > 0.0)) {
        return 0.0;
    }
    const double d = slope / mid;
    if (!(std::fabs(slope) > kDriftDeviations * se) || !(std::fabs(d) > kMinMeasureDrift) ||
        !std::isfinite(d)) {
        return 0.0;
    }
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const double t = static_cast<double>(p) / static_cast<double>(kKroPatchCount - 1);
        const double f = 1.0 + d * (t - 0.5);
        if (f > 0.0) {
            measure->patch[p].c2 = measure->patch[p].c2 / f;
        }
    }
    return d;
}
