// ICtCp and ΔE_ITP.
#include "colour/kro_ictcp.h"

#include <cmath>

#include "colour/kro_gamut_area.h"
#include "colour/kro_hdr.h"
#include "colour/kro_matrix.h"
#include "colour/kro_primaries.h"

namespace {

// The BT.2020 RGB to XYZ matrix (row-major, column c the XYZ of primary c
// at the luminance it takes in the D65 white of Y 1), built once.
struct KroRgb2020MatrixStruct {
    double m[3][3];
};

KroRgb2020MatrixStruct KROBuildRgb2020Matrix() {
    KroRgb2020MatrixStruct result = {};
    double luminance[3] = {0.0, 0.0, 0.0};
    // The luminances scale the columns so that equal RGB lands on D65: RGB (1, 1, 1) gives the
    // white at Y 1. RGB solved against this matrix therefore keeps the unit of the XYZ, cd/m² in
    // and cd/m² out.
    KROPrimaryLuminances(kKroGamutBt2020.primary, kKroGamutBt2020.white, 1.0, luminance);
    for (int c = 0; c < 3; ++c) {
        const KroTripleStruct xyz = KROXyToXyz(kKroGamutBt2020.primary[c], luminance[c]);
        result.m[0][c] = xyz.c0;
        result.m[1][c] = xyz.c1;
        result.m[2][c] = xyz.c2;
    }
    return result;
}

const KroRgb2020MatrixStruct& KRORgb2020Matrix() {
    // Initialised by the first call that gets here, under the language's guarantee that concurrent
    // first calls build it once; afterwards it is only read.
    static const KroRgb2020MatrixStruct matrix = KROBuildRgb2020Matrix();
    return matrix;
}

}  // namespace

KroTripleStruct KRORgb2020OfXyz(const KroTripleStruct& xyz) {
    // One NaN component makes all three results NaN, since each of R, G and B depends on the whole
    // XYZ.
    if (std::isnan(xyz.c0) || std::isnan(xyz.c1) || std::isnan(xyz.c2)) {
        const double nan = std::nan("");
        return {nan, nan, nan};
    }
    const double b[3] = {xyz.c0, xyz.c1, xyz.c2};
    double rgb[3] = {0.0, 0.0, 0.0};
    if (!KROSolve3(KRORgb2020Matrix().m, b, rgb)) {
        // Only an infinite XYZ fails the solve of this fixed, regular matrix.
        const double nan = std::nan("");
        return {nan, nan, nan};
    }
    return {rgb[0], rgb[1], rgb[2]};
}

KroTripleStruct KROIctcpOfRgb2020(const KroTripleStruct& rgb) {
    // Pure red of 100 cd/m² gives about l = 41.2, m = 16.7, s = 2.4.
    const double l = (((1688.0 * rgb.c0) + (2146.0 * rgb.c1)) + (262.0 * rgb.c2)) / 4096.0;
    const double m = (((683.0 * rgb.c0) + (2951.0 * rgb.c1)) + (462.0 * rgb.c2)) / 4096.0;
    const double s = (((99.0 * rgb.c0) + (309.0 * rgb.c1)) + (3688.0 * rgb.c2)) / 4096.0;
    // The curve comes after the mixing, on absolute cd/m². It also clamps: an l, m or s above
    // 10000 counts as 10000, so differences beyond that vanish.
    const double lp = KROPqFromLuminance(l);
    const double mp = KROPqFromLuminance(m);
    const double sp = KROPqFromLuminance(s);
    const double i = (0.5 * lp) + (0.5 * mp);
    const double ct = (((6610.0 * lp) - (13613.0 * mp)) + (7003.0 * sp)) / 4096.0;
    const double cp = (((17933.0 * lp) - (17390.0 * mp)) - (543.0 * sp)) / 4096.0;
    return {i, ct, cp};
}

KroTripleStruct KROIctcpOfXyz(const KroTripleStruct& xyz) {
    return KROIctcpOfRgb2020(KRORgb2020OfXyz(xyz));
}

double KRODeltaItp(const KroTripleStruct& ictcpA, const KroTripleStruct& ictcpB) {
    const double di = ictcpA.c0 - ictcpB.c0;
    const double dt = 0.5 * (ictcpA.c1 - ictcpB.c1);
    const double dp = ictcpA.c2 - ictcpB.c2;
    return 720.0 * std::sqrt(((di * di) + (dt * dt)) + (dp * dp));
}

double KRODeltaItpOfXyz(const KroTripleStruct& xyzA, const KroTripleStruct& xyzB) {
    return KRODeltaItp(KROIctcpOfXyz(xyzA), KROIctcpOfXyz(xyzB));
}
