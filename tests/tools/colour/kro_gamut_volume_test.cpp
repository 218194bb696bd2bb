// Gamut volume: the divergence-theorem sum on meshes of known volume, linear
// maps of the cube (exact at any step count), CIELAB at published points,
// the reference gamuts' CIELAB volumes against ArgyllCMS's iccgamut, and
// the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour/kro_gamut_area.h"
#include "colour/kro_gamut_volume.h"

namespace {

const double kNan = std::nan("");

KroTripleStruct Times(const double m[3][3], const KroTripleStruct& v) {
    return {m[0][0] * v.c0 + m[0][1] * v.c1 + m[0][2] * v.c2,
            m[1][0] * v.c0 + m[1][1] * v.c1 + m[1][2] * v.c2,
            m[2][0] * v.c0 + m[2][1] * v.c1 + m[2][2] * v.c2};
}

double Det(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

KroTripleStruct D65(double y) {
    return {(0.3127 / 0.3290) * y, y, ((1.0 - 0.3127 - 0.3290) / 0.3290) * y};
}

KroPanelGamutStruct PanelOf(const KroGamutStruct& gamut, double whiteY, KroTripleStruct black) {
    KroPanelGamutStruct panel = {};
    EXPECT_TRUE(KROPanelGamutOf(gamut.primary, gamut.white, whiteY, black, &panel)) << gamut.name;
    return panel;
}

}  // namespace

// A tetrahedron of volume 1/6 by its four outward faces; wound inward it
// is -1/6; the origin it is taken about does not matter.
TEST(KroGamutVolume, ClosedMeshOfATetrahedron) {
    const KroTripleStruct o = {0.0, 0.0, 0.0};
    const KroTripleStruct x = {1.0, 0.0, 0.0};
    const KroTripleStruct y = {0.0, 1.0, 0.0};
    const KroTripleStruct z = {0.0, 0.0, 1.0};
    const std::vector<KroTripleStruct> outward = {o, y, x, o, x, z, o, z, y, x, y, z};
    std::vector<KroTripleStruct> inward = outward;
    for (size_t k = 0; k < inward.size(); k += 3) {
        std::swap(inward[k + 1], inward[k + 2]);
    }
    for (const KroTripleStruct& origin : {o, KroTripleStruct{5.0, -3.0, 2.0}}) {
        EXPECT_NEAR(KROClosedMeshVolume(outward, origin), 1.0 / 6.0, 1e-14);
        EXPECT_NEAR(KROClosedMeshVolume(inward, origin), -1.0 / 6.0, 1e-14);
    }
    EXPECT_EQ(KROClosedMeshVolume({}, o), 0.0);
    EXPECT_EQ(KROClosedMeshVolume({o, x}, o), 0.0);
}

// The cube under a linear map is a parallelepiped of volume |det|: exact at
// every step count, since its faces are flat. A map that turns the cube
// inside out gives the negative volume.
TEST(KroGamutVolume, LinearMapsOfTheCube) {
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The sRGB primaries' XYZ (white Y 1) as columns.
    const KroPanelGamutStruct srgb = PanelOf(kKroGamutSrgb, 1.0, {0.0, 0.0, 0.0});
    double npm[3][3];
    for (int c = 0; c < 3; ++c) {
        npm[0][c] = srgb.primaryXyz[c].c0;
        npm[1][c] = srgb.primaryXyz[c].c1;
        npm[2][c] = srgb.primaryXyz[c].c2;
    }
    const double mirror[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 2}};
    const struct {
        const char* name;
        const double (*m)[3];
    } cases[] = {{"identity", identity}, {"sRGB to XYZ", npm}, {"mirror and stretch", mirror}};
    for (const auto& c : cases) {
        for (int steps : {1, 3, 32}) {
            const double got =
                KROCubeSurfaceVolume(steps, [&](const KroTripleStruct& rgb) { return Times(c.m, rgb); });
            EXPECT_NEAR(got, Det(c.m), 1e-13) << c.name << " " << steps;
        }
    }
    EXPECT_LT(Det(mirror), 0.0);
    // A map that gives NaN anywhere gives NaN, not a number.
    EXPECT_TRUE(std::isnan(KROCubeSurfaceVolume(4, [](const KroTripleStruct& rgb) {
        return KroTripleStruct{rgb.c0 > 0.9 ? kNan : rgb.c0, rgb.c1, rgb.c2};
    })));
}

// CIELAB at published points: white L* 100, black 0, sRGB red against D65
// (53.24, 80.09, 67.20), and the dark end's linear segment.
TEST(KroGamutVolume, CielabAtPublishedPoints) {
    const KroTripleStruct white = {95.047, 100.0, 108.883};
    const KroTripleStruct red = {41.246, 21.267, 1.933};
    const struct {
        const char* name;
        KroTripleStruct xyz;
        KroTripleStruct lab;
        double tolerance;
    } cases[] = {
        {"white", white, {100.0, 0.0, 0.0}, 1e-12},
        {"black", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1e-12},
        {"sRGB red", red, {53.24, 80.09, 67.20}, 0.01},
        {"the joint (6/29)^3 of Y", {0.0, 0.8856451679, 0.0}, {8.0, -34.48, 13.79}, 0.01},
    };
    for (const auto& c : cases) {
        const KroTripleStruct lab = KROCielabOf(c.xyz, white);
        EXPECT_NEAR(lab.c0, c.lab.c0, c.tolerance) << c.name;
        EXPECT_NEAR(lab.c1, c.lab.c1, c.tolerance) << c.name;
        EXPECT_NEAR(lab.c2, c.lab.c2, c.tolerance) << c.name;
    }
}

// The reference gamuts' CIELAB volumes against ArgyllCMS: iccgamut -ir on
// its own sRGB.icm, DisplayP3.icm and Rec2020.icm (relative colorimetric,
// Lab against the D50 white of the profile connection space, its default
// surface resolution; -d 5 and -d 2 move the sRGB figure by under 0.01 %)
// gives 833534, 1234947 and 1858618. The same solids here: the primaries'
// XYZ taken from D65 to D50 by the Bradford transform, CIELAB against D50,
// come out 0.05 %, 0.15 % and 0.10 % below (with the P3 profile's own
// colorants too: the difference is in the two surface samplings; 0.15 % of
// the volume is a surface 0.04 ΔE*ab further out, far inside iccgamut's
// surface detail). Also: the step count converges (32 within 0.05 % of
// 256), and against the panel's own D65 white (no adaptation) sRGB holds
// 820300.
TEST(KroGamutVolume, ReferenceGamutsAgainstArgyll) {
    const double bradford[3][3] = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    const double bradfordInverse[3][3] = {{0.9869929, -0.1470543, 0.1599627},
                                          {0.4323053, 0.5183603, 0.0492912},
                                          {-0.0085287, 0.0400428, 0.9684867}};
    const KroTripleStruct d50 = {0.96420288, 1.0, 0.82490540};
    const KroTripleStruct coneD65 = Times(bradford, D65(1.0));
    const KroTripleStruct coneD50 = Times(bradford, d50);
    const double gain[3] = {coneD50.c0 / coneD65.c0, coneD50.c1 / coneD65.c1, coneD50.c2 / coneD65.c2};
    double adapt[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            adapt[r][c] = 0.0;
            for (int k = 0; k < 3; ++k) {
                adapt[r][c] += bradfordInverse[r][k] * gain[k] * bradford[k][c];
            }
        }
    }
    const struct {
        const KroGamutStruct* gamut;
        double argyll;
        double tolerance;
    } cases[] = {
        {&kKroGamutSrgb, 833534.0, 0.001},
        {&kKroGamutDisplayP3, 1234947.0, 0.002},
        {&kKroGamutBt2020, 1858618.0, 0.002},
    };
    for (const auto& c : cases) {
        const KroPanelGamutStruct own = PanelOf(*c.gamut, 1.0, {0.0, 0.0, 0.0});
        KroPanelGamutStruct adapted = own;
        for (int k = 0; k < 3; ++k) {
            adapted.primaryXyz[k] = Times(adapt, own.primaryXyz[k]);
        }
        const KroGamutVolumeStruct got =
            KROGamutVolumeOf(adapted, KroVolumeSpace::kCielab, d50, kKroGamutVolumeSteps);
        EXPECT_TRUE(got.valid) << c.gamut->name;
        EXPECT_NEAR(got.volume, c.argyll, c.argyll * c.tolerance) << c.gamut->name;
        EXPECT_LT(got.volume, c.argyll) << c.gamut->name;
        const double fine = KROGamutVolumeOf(adapted, KroVolumeSpace::kCielab, d50, 256).volume;
        EXPECT_NEAR(got.volume, fine, fine * 5e-4) << c.gamut->name;
        EXPECT_LT(got.volume, fine) << c.gamut->name;  // chords cut inside the curved surface
    }
    const KroGamutVolumeStruct own = KROGamutVolumeOf(PanelOf(kKroGamutSrgb, 1.0, {0.0, 0.0, 0.0}),
                                                      KroVolumeSpace::kCielab, D65(1.0), 256);
    EXPECT_NEAR(own.volume, 820300.0, 10.0);
}

// The luminance unit does not matter in CIELAB; a black above 0 shrinks
// the solid; ITP orders the gamuts by size and grows with the peak.
TEST(KroGamutVolume, PanelsAndSpaces) {
    const KroGamutVolumeStruct relative = KROGamutVolumeOf(PanelOf(kKroGamutDisplayP3, 1.0, {0.0, 0.0, 0.0}),
                                                           KroVolumeSpace::kCielab, D65(1.0), 32);
    const KroGamutVolumeStruct absolute = KROGamutVolumeOf(
        PanelOf(kKroGamutDisplayP3, 500.0, {0.0, 0.0, 0.0}), KroVolumeSpace::kCielab, D65(500.0), 32);
    EXPECT_NEAR(absolute.volume, relative.volume, relative.volume * 1e-12);
    const KroGamutVolumeStruct withBlack = KROGamutVolumeOf(PanelOf(kKroGamutDisplayP3, 500.0, D65(0.5)),
                                                            KroVolumeSpace::kCielab, D65(500.0), 32);
    EXPECT_TRUE(withBlack.valid);
    EXPECT_LT(withBlack.volume, relative.volume);
    EXPECT_GT(withBlack.volume, 0.8 * relative.volume);

    double previous = 0.0;
    for (const KroGamutStruct* gamut : {&kKroGamutSrgb, &kKroGamutDisplayP3, &kKroGamutBt2020}) {
        const KroGamutVolumeStruct itp =
            KROGamutVolumeOf(PanelOf(*gamut, 1000.0, {0.0, 0.0, 0.0}), KroVolumeSpace::kItp, D65(1.0), 32);
        EXPECT_TRUE(itp.valid) << gamut->name;
        EXPECT_GT(itp.volume, previous) << gamut->name;
        previous = itp.volume;
        const double fine =
            KROGamutVolumeOf(PanelOf(*gamut, 1000.0, {0.0, 0.0, 0.0}), KroVolumeSpace::kItp, D65(1.0), 128)
                .volume;
        EXPECT_NEAR(itp.volume, fine, fine * 4e-3) << gamut->name;
        const double dim =
            KROGamutVolumeOf(PanelOf(*gamut, 100.0, {0.0, 0.0, 0.0}), KroVolumeSpace::kItp, D65(1.0), 32)
                .volume;
        EXPECT_LT(dim, itp.volume) << gamut->name;
    }
}

TEST(KroGamutVolume, Edges) {
    KroPanelGamutStruct panel = {};
    const KroXyStruct line[3] = {{0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}};
    const KroXyStruct withNan[3] = {{0.64, 0.33}, {kNan, 0.6}, {0.15, 0.06}};
    const KroXyStruct zeroY[3] = {{0.64, 0.33}, {0.3, 0.0}, {0.15, 0.06}};
    const struct {
        const char* name;
        const KroXyStruct* primary;
        KroXyStruct white;
        double whiteY;
        KroTripleStruct black;
    } refused[] = {
        {"collinear primaries", line, {0.3127, 0.3290}, 1.0, {0.0, 0.0, 0.0}},
        {"NaN primary", withNan, {0.3127, 0.3290}, 1.0, {0.0, 0.0, 0.0}},
        {"primary of y 0", zeroY, {0.3127, 0.3290}, 1.0, {0.0, 0.0, 0.0}},
        {"white outside the triangle", kKroGamutSrgb.primary, {0.7, 0.29}, 1.0, {0.0, 0.0, 0.0}},
        {"black brighter than white", kKroGamutSrgb.primary, {0.3127, 0.3290}, 1.0, D65(2.0)},
        {"white of Y 0", kKroGamutSrgb.primary, {0.3127, 0.3290}, 0.0, {0.0, 0.0, 0.0}},
        {"NaN black", kKroGamutSrgb.primary, {0.3127, 0.3290}, 1.0, {kNan, 0.0, 0.0}},
    };
    for (const auto& c : refused) {
        panel.blackXyz = {7.0, 7.0, 7.0};
        EXPECT_FALSE(KROPanelGamutOf(c.primary, c.white, c.whiteY, c.black, &panel)) << c.name;
        EXPECT_EQ(panel.blackXyz.c0, 7.0) << c.name;  // untouched
    }
    const KroPanelGamutStruct srgb = PanelOf(kKroGamutSrgb, 1.0, {0.0, 0.0, 0.0});
    const KroTripleStruct badWhites[] = {{0.0, 1.0, 1.0}, {1.0, -1.0, 1.0}, {1.0, 1.0, kNan}};
    for (const KroTripleStruct& white : badWhites) {
        const KroGamutVolumeStruct got = KROGamutVolumeOf(srgb, KroVolumeSpace::kCielab, white, 8);
        EXPECT_FALSE(got.valid);
        EXPECT_EQ(got.volume, 0.0);
    }
    KroPanelGamutStruct broken = srgb;
    broken.primaryXyz[1].c2 = INFINITY;
    EXPECT_FALSE(KROGamutVolumeOf(broken, KroVolumeSpace::kItp, D65(1.0), 8).valid);
    // The ITP volume reads no white.
    EXPECT_TRUE(KROGamutVolumeOf(srgb, KroVolumeSpace::kItp, {0.0, 0.0, 0.0}, 8).valid);
    // Steps are taken into 1..256: 0 and -5 work as 1, 100000 as 256.
    EXPECT_EQ(KROGamutVolumeOf(srgb, KroVolumeSpace::kCielab, D65(1.0), 0).volume,
              KROGamutVolumeOf(srgb, KroVolumeSpace::kCielab, D65(1.0), 1).volume);
    EXPECT_EQ(KROGamutVolumeOf(srgb, KroVolumeSpace::kCielab, D65(1.0), -5).volume,
              KROGamutVolumeOf(srgb, KroVolumeSpace::kCielab, D65(1.0), 1).volume);
    EXPECT_EQ(KROGamutVolumeOf(srgb, KroVolumeSpace::kCielab, D65(1.0), 100000).volume,
              KROGamutVolumeOf(srgb, KroVolumeSpace::kCielab, D65(1.0), 256).volume);
}
