// Colour differences, colour temperature and u'v' through LittleCMS.
#include "colour/kro_lcms.h"

#include <cmath>

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

bool KROColourAvailable() {
#if defined(KRO_HAVE_LCMS2)
    return true;
#else
    return false;
#endif
}

double KRODeltaE2000(const KroTripleStruct* whiteXyz, const KroTripleStruct* xyzA,
                     const KroTripleStruct* xyzB) {
#if defined(KRO_HAVE_LCMS2)
    const cmsCIEXYZ white = {whiteXyz->c0, whiteXyz->c1, whiteXyz->c2};
    const cmsCIEXYZ a = {xyzA->c0, xyzA->c1, xyzA->c2};
    const cmsCIEXYZ b = {xyzB->c0, xyzB->c1, xyzB->c2};
    cmsCIELab labA;
    cmsCIELab labB;
    cmsXYZ2Lab(&white, &labA, &a);
    cmsXYZ2Lab(&white, &labB, &b);
    return cmsCIE2000DeltaE(&labA, &labB, 1.0, 1.0, 1.0);
#else
    (void)whiteXyz;
    (void)xyzA;
    (void)xyzB;
    return std::nan("");
#endif
}

void KROUvPrime(KroXyStruct xy, double* u, double* v) {
    const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
    *u = 4.0 * xy.x / d;
    *v = 9.0 * xy.y / d;
}

double KRODeltaUv(KroXyStruct a, KroXyStruct b) {
    double ua = 0.0;
    double va = 0.0;
    double ub = 0.0;
    double vb = 0.0;
    KROUvPrime(a, &ua, &va);
    KROUvPrime(b, &ub, &vb);
    return std::hypot(ua - ub, va - vb);
}

double KROColourTemperature(KroXyStruct xy) {
#if defined(KRO_HAVE_LCMS2)
    const cmsCIExyY white = {xy.x, xy.y, 1.0};
    double kelvin = 0.0;
    if (cmsTempFromWhitePoint(&kelvin, &white) && std::isfinite(kelvin)) {
        return kelvin;
    }
#else
    (void)xy;
#endif
    return std::nan("");
}
