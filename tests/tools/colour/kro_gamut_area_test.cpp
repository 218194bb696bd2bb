// Gamut coverage by triangle intersection: the reference gamuts against each
// other in xy and u′v′ with expectations worked from the geometry, shapes of
// known intersection, disjoint and degenerate triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour/kro_gamut_area.h"

namespace {

const double kNan = std::nan("");

// Half the cross product of the edges: a triangle's area by another route
// than the shoelace sum.
double TriangleArea(KroXyStruct a, KroXyStruct b, KroXyStruct c) {
    return 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

KroXyStruct Uv(KroXyStruct p) {
    const double d = -2.0 * p.x + 12.0 * p.y + 3.0;
    return {4.0 * p.x / d, 9.0 * p.y / d};
}

// Where the line p1-p2 meets the line q1-q2.
KroXyStruct Meet(KroXyStruct p1, KroXyStruct p2, KroXyStruct q1, KroXyStruct q2) {
    const double d = (p1.x - p2.x) * (q1.y - q2.y) - (p1.y - p2.y) * (q1.x - q2.x);
    const double a = p1.x * p2.y - p1.y * p2.x;
    const double b = q1.x * q2.y - q1.y * q2.x;
    return {(a * (q1.x - q2.x) - (p1.x - p2.x) * b) / d, (a * (q1.y - q2.y) - (p1.y - p2.y) * b) / d};
}

KroXyStruct In(KroXyStruct p, KroChromaPlane plane) {
    return plane == KroChromaPlane::kUv ? Uv(p) : p;
}

const char* NameOf(KroChromaPlane plane) {
    return plane == KroChromaPlane::kUv ? "u'v'" : "xy";
}

}  // namespace

// A reference inside another: coverage of the outer by the inner is their
// area ratio (sRGB lies inside Display P3 and BT.2020, in both diagrams:
// their corners are each on the inner side of every edge).
TEST(KroGamutArea, NestedGamuts) {
    for (KroChromaPlane plane : {KroChromaPlane::kXy, KroChromaPlane::kUv}) {
        const KroXyStruct* s = kKroGamutSrgb.primary;
        const KroXyStruct* p = kKroGamutDisplayP3.primary;
        const KroXyStruct* w = kKroGamutBt2020.primary;
        const double areaS = TriangleArea(In(s[0], plane), In(s[1], plane), In(s[2], plane));
        const double areaP = TriangleArea(In(p[0], plane), In(p[1], plane), In(p[2], plane));
        const double areaW = TriangleArea(In(w[0], plane), In(w[1], plane), In(w[2], plane));

        KroGamutAreaStruct self = KROGamutAreaOf(s, s, plane);
        EXPECT_TRUE(self.valid) << NameOf(plane);
        EXPECT_NEAR(self.coverage, 1.0, 1e-12) << NameOf(plane);
        EXPECT_LE(self.coverage, 1.0) << NameOf(plane);
        EXPECT_NEAR(self.relativeSize, 1.0, 1e-15) << NameOf(plane);
        EXPECT_NEAR(self.referenceArea, areaS, 1e-15) << NameOf(plane);

        const KroGamutAreaStruct sOfP = KROGamutAreaOf(s, p, plane);
        EXPECT_NEAR(sOfP.coverage, areaS / areaP, 1e-12) << NameOf(plane);
        EXPECT_NEAR(sOfP.relativeSize, areaS / areaP, 1e-12) << NameOf(plane);
        const KroGamutAreaStruct sOfW = KROGamutAreaOf(s, w, plane);
        EXPECT_NEAR(sOfW.coverage, areaS / areaW, 1e-12) << NameOf(plane);
        // The wider gamut covers the narrower whole.
        EXPECT_NEAR(KROGamutAreaOf(p, s, plane).coverage, 1.0, 1e-12) << NameOf(plane);
        EXPECT_NEAR(KROGamutAreaOf(w, s, plane).coverage, 1.0, 1e-12) << NameOf(plane);
        EXPECT_NEAR(KROGamutAreaOf(p, s, plane).relativeSize, areaP / areaS, 1e-12) << NameOf(plane);
    }
    // The figures quoted for them: sRGB 0.1121 and P3 0.1520 in xy (73.7 %).
    const KroGamutAreaStruct xy =
        KROGamutAreaOf(kKroGamutSrgb.primary, kKroGamutDisplayP3.primary, KroChromaPlane::kXy);
    EXPECT_NEAR(xy.panelArea, 0.11205, 1e-12);
    EXPECT_NEAR(xy.referenceArea, 0.152, 1e-12);
    EXPECT_NEAR(xy.coverage, 0.7372, 1e-4);
    const KroGamutAreaStruct uv =
        KROGamutAreaOf(kKroGamutSrgb.primary, kKroGamutDisplayP3.primary, KroChromaPlane::kUv);
    // In u′v′ sRGB is 79.6 % of P3, so P3 is the 25 % larger gamut quoted
    // for it; in xy 36 % larger.
    EXPECT_NEAR(uv.coverage, 0.7964, 1e-4);
    EXPECT_NEAR(
        KROGamutAreaOf(kKroGamutDisplayP3.primary, kKroGamutSrgb.primary, KroChromaPlane::kUv).relativeSize,
        1.2556, 1e-4);
    EXPECT_NEAR(
        KROGamutAreaOf(kKroGamutDisplayP3.primary, kKroGamutSrgb.primary, KroChromaPlane::kXy).relativeSize,
        1.3565, 1e-4);
}

// BT.2020 does not quite cover Display P3: the P3 red (0.680, 0.320) lies
// beyond BT.2020's red-green edge (which passes x = 0.680 at y = 0.3183), so
// a sliver of P3 at its red corner is outside: the triangle cut from P3 by
// that edge, its corners the P3 red and where the edge meets P3's two red
// edges.
TEST(KroGamutArea, Bt2020MissesASliverOfP3Red) {
    for (KroChromaPlane plane : {KroChromaPlane::kXy, KroChromaPlane::kUv}) {
        const KroXyStruct* p = kKroGamutDisplayP3.primary;
        const KroXyStruct* w = kKroGamutBt2020.primary;
        const KroXyStruct pr = In(p[0], plane);
        const KroXyStruct pg = In(p[1], plane);
        const KroXyStruct pb = In(p[2], plane);
        const KroXyStruct wr = In(w[0], plane);
        const KroXyStruct wg = In(w[1], plane);
        const KroXyStruct cutGreen = Meet(wr, wg, pr, pg);
        const KroXyStruct cutBlue = Meet(wr, wg, pr, pb);
        const double sliver = TriangleArea(pr, cutGreen, cutBlue);
        const double areaP = TriangleArea(pr, pg, pb);
        const KroGamutAreaStruct got = KROGamutAreaOf(w, p, plane);
        EXPECT_TRUE(got.valid) << NameOf(plane);
        EXPECT_NEAR(got.intersectionArea, areaP - sliver, 1e-14) << NameOf(plane);
        EXPECT_NEAR(got.coverage, 1.0 - sliver / areaP, 1e-12) << NameOf(plane);
        EXPECT_LT(got.coverage, 1.0) << NameOf(plane);
        EXPECT_GT(got.coverage, 0.999) << NameOf(plane);
    }
    // xy: 99.980 % of P3 (the sliver is 3.0e-5 of 0.152).
    EXPECT_NEAR(
        KROGamutAreaOf(kKroGamutBt2020.primary, kKroGamutDisplayP3.primary, KroChromaPlane::kXy).coverage,
        0.99980, 1e-5);
}

// Shapes whose intersection is known: a triangle and its half-turn about
// its centroid meet in a hexagon of 2/3 of its area; a right triangle and
// its mirror across the diagonal through a leg share a quarter of the
// unit square; disjoint triangles share nothing; winding does not matter.
TEST(KroGamutArea, KnownIntersections) {
    const KroXyStruct t[3] = {{0.0, 0.0}, {0.6, 0.0}, {0.0, 0.6}};
    const KroXyStruct centroid = {0.2, 0.2};
    KroXyStruct turned[3];
    for (int k = 0; k < 3; ++k) {
        turned[k] = {2.0 * centroid.x - t[k].x, 2.0 * centroid.y - t[k].y};
    }
    const KroXyStruct right[3] = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};
    const KroXyStruct mirrored[3] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}};
    const KroXyStruct clockwise[3] = {{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}};
    const KroXyStruct far[3] = {{0.5, 0.5}, {0.6, 0.5}, {0.5, 0.6}};
    const KroXyStruct touching[3] = {{0.0, 1.0}, {1.0, 0.0}, {1.0, 1.0}};
    const struct {
        const char* name;
        const KroXyStruct* panel;
        const KroXyStruct* reference;
        double intersection;
        double coverage;
    } cases[] = {
        {"half-turned hexagon", turned, t, 0.12, 2.0 / 3.0},
        {"mirrored right triangle", mirrored, right, 0.25, 0.5},
        {"clockwise reference", right, clockwise, 0.25, 0.5},
        {"clockwise panel", clockwise, right, 0.25, 0.5},
        {"disjoint", far, right, 0.0, 0.0},
        {"sharing an edge only", touching, right, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const KroGamutAreaStruct got = KROGamutAreaOf(c.panel, c.reference, KroChromaPlane::kXy);
        EXPECT_TRUE(got.valid) << c.name;
        EXPECT_NEAR(got.intersectionArea, c.intersection, 1e-15) << c.name;
        EXPECT_NEAR(got.coverage, c.coverage, 1e-14) << c.name;
    }
}

// Degenerate and broken input: no NaN, the reason in `valid`.
TEST(KroGamutArea, DegenerateTriangles) {
    const KroXyStruct* s = kKroGamutSrgb.primary;
    const KroXyStruct line[3] = {{0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}};
    const KroXyStruct point[3] = {{0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}};
    const KroXyStruct withNan[3] = {{0.64, 0.33}, {kNan, 0.6}, {0.15, 0.06}};
    const KroXyStruct infinite[3] = {{0.64, 0.33}, {0.3, INFINITY}, {0.15, 0.06}};
    // -2x + 12y + 3 = 0 has no u′v′.
    const KroXyStruct noUv[3] = {{1.5, 0.0}, {0.3, 0.6}, {0.15, 0.06}};
    const struct {
        const char* name;
        const KroXyStruct* panel;
        const KroXyStruct* reference;
        KroChromaPlane plane;
        bool valid;
    } cases[] = {
        {"collinear panel", line, s, KroChromaPlane::kXy, true},
        {"collinear panel, u'v'", line, s, KroChromaPlane::kUv, true},
        {"one-point panel", point, s, KroChromaPlane::kXy, true},
        {"collinear reference", s, line, KroChromaPlane::kXy, false},
        {"one-point reference", s, point, KroChromaPlane::kUv, false},
        {"NaN panel", withNan, s, KroChromaPlane::kXy, false},
        {"NaN reference", s, withNan, KroChromaPlane::kUv, false},
        {"infinite panel", infinite, s, KroChromaPlane::kXy, false},
        {"no u'v'", noUv, s, KroChromaPlane::kUv, false},
    };
    for (const auto& c : cases) {
        const KroGamutAreaStruct got = KROGamutAreaOf(c.panel, c.reference, c.plane);
        EXPECT_EQ(got.valid, c.valid) << c.name;
        EXPECT_EQ(got.coverage, 0.0) << c.name;
        EXPECT_EQ(got.relativeSize, 0.0) << c.name;
        EXPECT_EQ(got.intersectionArea, 0.0) << c.name;
        EXPECT_EQ(got.panelArea, 0.0) << c.name;
    }
}

TEST(KroGamutArea, ShoelaceAndClip) {
    EXPECT_EQ(KROPolygonSignedArea({}), 0.0);
    EXPECT_EQ(KROPolygonSignedArea({{0.0, 0.0}, {1.0, 1.0}}), 0.0);
    EXPECT_EQ(KROPolygonSignedArea({{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}), 1.0);
    EXPECT_EQ(KROPolygonSignedArea({{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}), -1.0);
    // A square clipped by a triangle over its lower-left half.
    const std::vector<KroXyStruct> square = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    const std::vector<KroXyStruct> half = {{0.0, 0.0}, {2.0, 0.0}, {0.0, 2.0}};
    EXPECT_NEAR(KROPolygonSignedArea(KROClipPolygon(square, half)), 1.0, 1e-15);
    const std::vector<KroXyStruct> corner = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};
    EXPECT_NEAR(KROPolygonSignedArea(KROClipPolygon(square, corner)), 0.5, 1e-15);
    EXPECT_TRUE(KROClipPolygon(square, {{0.0, 0.0}, {1.0, 1.0}}).empty());
    EXPECT_TRUE(KROClipPolygon(square, {{0.0, 0.0}, {1.0, 1.0}, {2.0, 2.0}}).empty());
    EXPECT_TRUE(KROClipPolygon({{kNan, 0.0}, {1.0, 0.0}, {0.0, 1.0}}, corner).empty());
}
