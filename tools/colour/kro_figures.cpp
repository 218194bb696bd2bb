// The verification figures: golden targets, CIEDE2000 of a patch set, its
// summary and verdict.
#include "colour/kro_figures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"

namespace {

// Orders differences ascending with a NaN above every number, so that
// sorting is well defined with NaN among the values and such a patch counts
// as the worst.
bool KROLessNanLast(double a, double b) {
    // A NaN is never less than anything, another NaN included, so two NaNs count as equal.
    // std::sort and std::partial_sort need such a consistent order; plain < would break it.
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a < b;
}

constexpr KroCodeStruct kKroWhiteCodes = {kKroCodeMax, kKroCodeMax, kKroCodeMax};

}  // namespace

int32_t KROVerdictOf(const KroSummaryStruct& summary, const KroLimitsStruct& recommended,
                     const KroLimitsStruct& nominal) {
    auto within = [&summary](const KroLimitsStruct& l) {
        return summary.mean <= l.mean && summary.max <= l.max && summary.white <= l.white;
    };
    // The stricter limits are tried first. Mean 1.2, max 3.5 and white 0.8 miss 1.0 / 3.0 / 1.0
    // but meet 1.5 / 4.0 / 2.0, which gives 1.
    return within(recommended) ? 2 : within(nominal) ? 1 : 0;
}

KroTripleStruct KROGoldenXyzAt(const KroGoldenStruct* golden, const KroCodeStruct& codes) {
    const int32_t node = KRONodeOfCodes(codes);
    if (node >= 0) {
        return KROXyzOfXyy(golden->node[node]);
    }
    // The cell of the codes on the table's axes (codes clamped into
    // 0..4095), its corners' golden XYZ blended.
    int32_t cell[3];
    double f[3];
    for (int32_t j = 0; j < 3; ++j) {
        // Leaves the lower node in cell[j] and the position within the cell in f[j]: code 4000
        // lies in the last cell, 3840 to 4095, at 160 / 255, about 0.627.
        KROCellOf(static_cast<double>(KROCodeAt(codes, j)), kKroNodeStep, kKroAxisNodes - 1,
                  kKroCodeMax, &cell[j], &f[j]);
    }
    // The corners are converted before blending because light adds linearly in XYZ, not in x and
    // y.
    return KROTetrahedralAt(cell, f, [golden](int32_t a, int32_t b, int32_t c) {
        return KROXyzOfXyy(golden->node[KRONodeIndex(a, b, c)]);
    });
}

KroTripleStruct KROGoldenTargetOf(const KroGoldenStruct* golden, const KroCodeStruct& codes,
                                  double scale) {
    const int32_t node = KRONodeOfCodes(codes);
    if (node >= 0) {
        const KroTripleStruct& g = golden->node[node];
        // Scaling Y alone keeps the node's stored x and y exactly, with no rounding from a trip
        // through XYZ.
        return {g.c0, g.c1, g.c2 * scale};
    }
    const KroTripleStruct xyz = KROGoldenXyzAt(golden, codes);
    // One factor on all three components changes the luminance and leaves the chromaticity as it
    // was.
    return KROXyyOfXyz({xyz.c0 * scale, xyz.c1 * scale, xyz.c2 * scale});
}

double KROSetGoldenTargets(const KroGoldenStruct* golden, double shownWhiteY,
                           std::vector<KroFigurePatchStruct>* patches) {
    // The golden white's Y is the divisor, so it must not be 0. A shown white of 250 over a golden
    // white of 100 gives 2.5, and a golden Y of 20 becomes a target of 50.
    const double scale = shownWhiteY / golden->node[kKroWhiteNode].c2;
    for (KroFigurePatchStruct& p : *patches) {
        p.targetXyy = KROGoldenTargetOf(golden, p.codes, scale);
    }
    return scale;
}

KroSummaryStruct KROSummaryOf(const std::vector<KroFigurePatchStruct>& patches) {
    // White starts as NaN, so a set without a white patch meets no white limit and KROVerdictOf
    // gives it 0.
    KroSummaryStruct s = {static_cast<int32_t>(patches.size()), 0.0, 0.0, 0.0, -1, -1, 0, 0.0,
                          std::nan("")};
    if (patches.empty()) {
        return s;
    }
    std::vector<double> sorted;
    sorted.reserve(patches.size());
    double graySum = 0.0;
    bool whiteSeen = false;
    for (size_t i = 0; i < patches.size(); ++i) {
        const KroFigurePatchStruct& p = patches[i];
        sorted.push_back(p.delta);
        // The first of the largest: a later patch replaces it only when larger.
        if (s.maxIndex < 0 ||
            KROLessNanLast(patches[static_cast<size_t>(s.maxIndex)].delta, p.delta)) {
            s.maxIndex = static_cast<int32_t>(i);
        }
        if (p.codes.c0 == p.codes.c1 && p.codes.c1 == p.codes.c2) {
            graySum += p.delta;
            ++s.grayCount;
        }
        // A flag is needed because the first white's own difference may be NaN, which looks the
        // same as no white found yet.
        if (!whiteSeen && KROSameCodes(p.codes, kKroWhiteCodes)) {
            s.white = p.delta;
            whiteSeen = true;
        }
    }
    // The first patch always sets maxIndex, so it is a valid index here.
    s.maxNode = patches[static_cast<size_t>(s.maxIndex)].node;
    s.grayMean = s.grayCount == 0 ? 0.0 : graySum / static_cast<double>(s.grayCount);
    // Ascending order adds the small values first, which limits rounding, and puts any NaN at the
    // end. One NaN among 100 patches makes mean and max NaN, but p95 is still a number.
    std::sort(sorted.begin(), sorted.end(), KROLessNanLast);
    double sum = 0.0;
    for (double v : sorted) {
        sum += v;
    }
    s.mean = sum / static_cast<double>(sorted.size());
    // Nearest rank: the smallest value with at least 95 % of the set at or below it.
    const size_t rank = (sorted.size() * 95 + 99) / 100;
    // The rank is a rounded-up division counted from 1: 4913 patches give 466834 / 100 = 4668, so
    // index 4667; a single patch gives rank 1, index 0.
    s.p95 = sorted[rank - 1];
    s.max = sorted.back();
    return s;
}

std::vector<int32_t> KROWorstPatchesOf(const std::vector<KroFigurePatchStruct>& patches,
                                       size_t keep) {
    std::vector<int32_t> order(patches.size());
    for (size_t k = 0; k < patches.size(); ++k) {
        order[k] = static_cast<int32_t>(k);
    }
    // Clamped first, since the middle iterator given to partial_sort must not pass the end.
    keep = std::min(keep, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                      [&patches](int32_t a, int32_t b) {
                          const double da = patches[static_cast<size_t>(a)].delta;
                          const double db = patches[static_cast<size_t>(b)].delta;
                          // The swapped arguments put the larger difference first. Differences 1,
                          // NaN, 3, 3 with keep 3 give indices 1, 2, 3.
                          if (KROLessNanLast(db, da)) {
                              return true;
                          }
                          if (KROLessNanLast(da, db)) {
                              return false;
                          }
                          // Reached for equal differences and for two NaNs. partial_sort is not
                          // stable, so the index has to settle the order.
                          return a < b;
                      });
    order.resize(keep);
    return order;
}

KroSummaryStruct KROFiguresOf(std::vector<KroFigurePatchStruct>* patches,
                              const KroTripleStruct& whiteXyz) {
    // Both xyY colours of each patch must be set before this loop; the summary reads the deltas it
    // writes, so it comes after.
    for (KroFigurePatchStruct& p : *patches) {
        const KroTripleStruct target = KROXyzOfXyy(p.targetXyy);
        const KroTripleStruct shown = KROXyzOfXyy(p.shownXyy);
        p.delta = KRODeltaE2000(&whiteXyz, &shown, &target);
        p.targetLab = KROLabOf(&whiteXyz, &target);
        p.shownLab = KROLabOf(&whiteXyz, &shown);
        const KroDeltaE2000PartsStruct parts = KRODeltaE2000Parts(p.targetLab, p.shownLab);
        p.deltaL = parts.dL;
        p.deltaC = parts.dC;
        p.deltaH = parts.dH;
    }
    return KROSummaryOf(*patches);
}

int32_t KROFindPatchOf(const std::vector<KroFigurePatchStruct>& patches, const KroCodeStruct& codes) {
    for (size_t i = 0; i < patches.size(); ++i) {
        if (KROSameCodes(patches[i].codes, codes)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

namespace {

// u′v′ of an xyY colour's chromaticity.
void KROUvOf(const KroTripleStruct& xyy, double* u, double* v) {
    KROUvPrime(KroXyStruct{xyy.c0, xyy.c1}, u, v);
}

}  // namespace

bool KROMarkOutsideGamut(std::vector<KroFigurePatchStruct>* patches) {
    const KroCodeStruct primaries[3] = {{kKroCodeMax, 0, 0}, {0, kKroCodeMax, 0}, {0, 0, kKroCodeMax}};
    double u[3];
    double v[3];
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t i = KROFindPatchOf(*patches, primaries[k]);
        // The negated test also turns away a NaN luminance.
        if (i < 0 || !((*patches)[static_cast<size_t>(i)].shownXyy.c2 > 0.0)) {
            return false;
        }
        KROUvOf((*patches)[static_cast<size_t>(i)].shownXyy, &u[k], &v[k]);
    }
    // The triangle's orientation, so that inside is on the same side of
    // every edge.
    const double area = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
    // The area is twice the triangle's, signed. Zero means the primaries lie on one line and have
    // no inside; NaN fails too. All returns of false come before any flag is touched.
    if (!(std::fabs(area) > 0.0)) {
        return false;
    }
    const double sign = area > 0.0 ? 1.0 : -1.0;
    for (KroFigurePatchStruct& p : *patches) {
        // Cleared first so that a second run leaves no old flag behind.
        p.outsideGamut = false;
        if (!(p.targetXyy.c2 > 0.0)) {
            continue;
        }
        double pu = 0.0;
        double pv = 0.0;
        KROUvOf(p.targetXyy, &pu, &pv);
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t j = (k + 1) % 3;
            const double eu = u[j] - u[k];
            const double ev = v[j] - v[k];
            const double cross = eu * (pv - v[k]) - ev * (pu - u[k]);
            // Signed distance from the edge, positive inside.
            const double distance = sign * cross / std::hypot(eu, ev);
            if (distance < -kKroGamutMargin) {
                p.outsideGamut = true;
            }
        }
    }
    return true;
}

KroBlackWhiteStruct KROBlackWhiteOf(const std::vector<KroFigurePatchStruct>& patches) {
    KroBlackWhiteStruct b = {};
    const double nan = std::nan("");
    b.blackIndex = KROFindPatchOf(patches, KroCodeStruct{0, 0, 0});
    b.whiteIndex = KROFindPatchOf(patches, kKroWhiteCodes);
    b.blackY = b.blackIndex >= 0 ? patches[static_cast<size_t>(b.blackIndex)].shownXyy.c2 : nan;
    b.targetBlackY = b.blackIndex >= 0 ? patches[static_cast<size_t>(b.blackIndex)].targetXyy.c2 : nan;
    b.blackDelta = b.blackIndex >= 0 ? patches[static_cast<size_t>(b.blackIndex)].delta : nan;
    b.whiteY = b.whiteIndex >= 0 ? patches[static_cast<size_t>(b.whiteIndex)].shownXyy.c2 : nan;
    if (b.blackIndex < 0 || b.whiteIndex < 0) {
        b.contrast = nan;
    } else if (b.blackY > 0.0) {
        b.contrast = b.whiteY / b.blackY;
    } else {
        // Only a black of exactly 0 counts as infinite contrast; a negative or NaN luminance gives
        // NaN.
        b.contrast = b.blackY == 0.0 ? HUGE_VAL : nan;
    }
    b.blackLimited = b.blackIndex >= 0 && b.targetBlackY < b.blackY;
    return b;
}

KroGrayBalanceStruct KROGrayBalanceOf(const std::vector<KroFigurePatchStruct>& patches, double level) {
    KroGrayBalanceStruct g = {0, 0.0, -1, 0.0, -1};
    const int32_t white = KROFindPatchOf(patches, kKroWhiteCodes);
    // Without a white there is no floor to compare with; count stays 0, which KROGrayVerdictOf
    // takes as 2.
    if (white < 0) {
        return g;
    }
    // The floor comes from the white's target, not its shown luminance: a target of 200 at level
    // 0.10 gives 20, so a gray of 18 is skipped and one of 25 counted.
    const double floor = level * patches[static_cast<size_t>(white)].targetXyy.c2;
    for (size_t i = 0; i < patches.size(); ++i) {
        const KroFigurePatchStruct& p = patches[i];
        // The negated comparisons also skip NaN targets, and the test against 0 still drops black
        // when the floor is 0.
        if (p.codes.c0 != p.codes.c1 || p.codes.c1 != p.codes.c2 || !(p.targetXyy.c2 >= floor) ||
            !(p.targetXyy.c2 > 0.0)) {
            continue;
        }
        ++g.count;
        const double uv = KRODeltaUv(KroXyStruct{p.targetXyy.c0, p.targetXyy.c1},
                                     KroXyStruct{p.shownXyy.c0, p.shownXyy.c1});
        // The index test lets the first gray in even at distance 0, which is not above the
        // starting 0. The two maxima are tracked apart and may name different patches.
        if (g.maxDeltaUvIndex < 0 || KROLessNanLast(g.maxDeltaUv, uv)) {
            g.maxDeltaUv = uv;
            g.maxDeltaUvIndex = static_cast<int32_t>(i);
        }
        if (g.maxDeltaIndex < 0 || KROLessNanLast(g.maxDelta, p.delta)) {
            g.maxDelta = p.delta;
            g.maxDeltaIndex = static_cast<int32_t>(i);
        }
    }
    return g;
}

int32_t KROGrayVerdictOf(const KroGrayBalanceStruct& gray) {
    auto within = [&gray](const KroGrayLimitsStruct& l) {
        // A NaN figure is within no limit. A distance of 0.005 with a difference of 1.5 misses the
        // recommended 0.004 but meets the nominal 0.006 and 3.0, giving 1.
        return gray.count == 0 || (gray.maxDeltaUv <= l.deltaUv && gray.maxDelta <= l.delta);
    };
    return within(kKroGrayLimitsRecommended) ? 2 : within(kKroGrayLimitsNominal) ? 1 : 0;
}
