// Primaries' luminances of a white.
#include "colour/kro_primaries.h"

#include "colour/kro_matrix.h"

// Turns chromaticities into XYZ and finds how much light each of three primaries gives when their
// sum matches a white.
KroTripleStruct KROXyToXyz(const KroXyStruct& xy, double lum) {
    return KroTripleStruct{xy.x / xy.y * lum, lum, (1.0 - xy.x - xy.y) / xy.y * lum};
}

void KROPrimaryLuminances(const KroXyStruct primary[3], const KroXyStruct& white, double whiteY,
                          double luminance[3]) {
    double m[3][3];
    // Each column is one primary at luminance 1, so the unknowns are the luminances themselves.
    for (int c = 0; c < 3; ++c) {
        const KroTripleStruct unit = KROXyToXyz(primary[c], 1.0);
        m[0][c] = unit.c0;
        m[1][c] = unit.c1;
        m[2][c] = unit.c2;
    }
    const KroTripleStruct w = KROXyToXyz(white, whiteY);
    const double rhs[3] = {w.c0, w.c1, w.c2};
    double y[3] = {0.0, 0.0, 0.0};
    KROSolve3(m, rhs, y);
    luminance[0] = y[0];
    luminance[1] = y[1];
    luminance[2] = y[2];
}
