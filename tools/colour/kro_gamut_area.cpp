// Gamut coverage and relative size by triangle intersection areas.
#include "colour/kro_gamut_area.h"

#include <cmath>
#include <cstddef>

#include "colour/kro_lcms.h"

namespace {

// Below this a triangle's area counts as none (collinear corners whose
// rounding left a sliver).
constexpr double kKroAreaFloor = 1e-12;

// (b - a) x (p - a): positive when p lies left of the directed line a -> b.
double KROSideOf(const KroXyStruct& a, const KroXyStruct& b, const KroXyStruct& p) {
    // The value is twice the signed area of triangle a, b, p, so it grows with the edge's length.
    // The clip uses just its sign and the ratio of two values on one edge, where that length
    // cancels.
    return ((b.x - a.x) * (p.y - a.y)) - ((b.y - a.y) * (p.x - a.x));
}

// One NaN or infinite coordinate rejects the whole polygon. An empty polygon passes, which is why
// the clip tests the sizes itself.
bool KROAllFinite(const std::vector<KroXyStruct>& polygon) {
    for (const KroXyStruct& p : polygon) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return false;
        }
    }
    return true;
}

}  // namespace

double KROPolygonSignedArea(const std::vector<KroXyStruct>& polygon) {
    const size_t n = polygon.size();
    if (n < 3) {
        return 0.0;
    }
    double twice = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const KroXyStruct& a = polygon[k];
        const KroXyStruct& b = polygon[(k + 1) % n];
        // Corners (0,0), (1,0), (0,1) give the terms 0, 1, 0 and so an area of 0.5; in reverse
        // order they give -0.5.
        twice += (a.x * b.y) - (b.x * a.y);
    }
    return 0.5 * twice;
}

std::vector<KroXyStruct> KROClipPolygon(const std::vector<KroXyStruct>& subject,
                                        const std::vector<KroXyStruct>& clip) {
    if (clip.size() < 3 || subject.empty() || !KROAllFinite(subject) || !KROAllFinite(clip)) {
        return {};
    }
    const double clipArea = KROPolygonSignedArea(clip);
    // The negated comparison also catches a NaN area, which finite but huge coordinates can
    // produce by overflow.
    if (!(std::fabs(clipArea) > 0.0)) {
        return {};
    }
    // Inside is left of each edge for a counter-clockwise clip, right of it
    // for a clockwise one.
    const double orientation = clipArea > 0.0 ? 1.0 : -1.0;
    // What one clip edge leaves is the input of the next, so after the last edge the remainder
    // lies inside all of them.
    std::vector<KroXyStruct> output = subject;
    const size_t edges = clip.size();
    for (size_t e = 0; e < edges && !output.empty(); ++e) {
        const KroXyStruct& a = clip[e];
        const KroXyStruct& b = clip[(e + 1) % edges];
        const std::vector<KroXyStruct> input = output;
        output.clear();
        const size_t n = input.size();
        for (size_t k = 0; k < n; ++k) {
            const KroXyStruct& current = input[k];
            // Adding n before the modulo keeps the unsigned index from wrapping at k = 0, where
            // the previous corner is the last one.
            const KroXyStruct& previous = input[(k + n - 1) % n];
            const double sideCurrent = orientation * KROSideOf(a, b, current);
            const double sidePrevious = orientation * KROSideOf(a, b, previous);
            const bool inCurrent = sideCurrent >= 0.0;
            const bool inPrevious = sidePrevious >= 0.0;
            if (inCurrent != inPrevious) {
                // The sides have opposite signs, one of them not 0: the
                // denominator is not 0 and t lies in 0..1.
                const double t = sidePrevious / (sidePrevious - sideCurrent);
                // The crossing goes in before the current corner to keep the corners in order, as
                // the shoelace sum needs. With sides 0.3 and -0.1, t is 0.3 / 0.4 = 0.75, three
                // quarters of the way to the current corner.
                output.push_back({previous.x + (t * (current.x - previous.x)),
                                  previous.y + (t * (current.y - previous.y))});
            }
            if (inCurrent) {
                output.push_back(current);
            }
        }
    }
    return output;
}

std::vector<KroXyStruct> KROTriangleIn(const KroXyStruct primary[3], KroChromaPlane plane) {
    std::vector<KroXyStruct> corners(primary, primary + 3);
    if (plane == KroChromaPlane::kUv) {
        for (KroXyStruct& p : corners) {
            double u = 0.0;
            double v = 0.0;
            KROUvPrime(p, &u, &v);
            p = {u, v};
        }
    }
    return corners;
}

KroGamutAreaStruct KROGamutAreaOf(const KroXyStruct panel[3], const KroXyStruct reference[3],
                                  KroChromaPlane plane) {
    KroGamutAreaStruct result = {false, 0.0, 0.0, 0.0, 0.0, 0.0};
    const std::vector<KroXyStruct> panelCorners = KROTriangleIn(panel, plane);
    const std::vector<KroXyStruct> referenceCorners = KROTriangleIn(reference, plane);
    // Tested after the conversion, so a primary that is finite in xy but has no finite u′v′ is
    // caught too.
    if (!KROAllFinite(panelCorners) || !KROAllFinite(referenceCorners)) {
        return result;
    }
    const double referenceArea = std::fabs(KROPolygonSignedArea(referenceCorners));
    if (!(referenceArea >= kKroAreaFloor)) {
        return result;
    }
    // Set before the panel is measured: from here on a panel without area is a valid result of
    // zeros, not a failure.
    result.valid = true;
    result.referenceArea = referenceArea;
    const double panelArea = std::fabs(KROPolygonSignedArea(panelCorners));
    if (!(panelArea >= kKroAreaFloor)) {
        return result;
    }
    result.panelArea = panelArea;
    result.intersectionArea = std::fabs(KROPolygonSignedArea(KROClipPolygon(panelCorners, referenceCorners)));
    const double coverage = result.intersectionArea / referenceArea;
    result.coverage = coverage > 1.0 ? 1.0 : coverage;
    // Not limited to 1, unlike the coverage. In xy, sRGB (area 0.1120) against BT.2020 (0.2119)
    // gives 0.529 for both figures, as it lies wholly inside; the other way round, the coverage is
    // 1 and the relative size 1.89.
    result.relativeSize = panelArea / referenceArea;
    return result;
}
