// Colour differences, colour temperature and u'v' through LittleCMS.
#include "colour/kro_lcms.h"

#include <cmath>

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

bool KROColourAvailable() {
#if defined(KRO_HAVE_LCMS2)
    // Fixed at compile time by the same macro that selects the branches below, so the answer
    // cannot change during a run.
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
    // Both colours are taken against the same white; the two Lab values would not be comparable
    // otherwise.
    cmsXYZ2Lab(&white, &labA, &a);
    cmsXYZ2Lab(&white, &labB, &b);
    return cmsCIE2000DeltaE(&labA, &labB, 1.0, 1.0, 1.0);
#else
    (void)whiteXyz;
    (void)xyzA;
    (void)xyzB;
    // NaN and not 0, which would read as a perfect match.
    return std::nan("");
#endif
}

KroTripleStruct KROLabOf(const KroTripleStruct* whiteXyz, const KroTripleStruct* xyz) {
#if defined(KRO_HAVE_LCMS2)
    const cmsCIEXYZ white = {whiteXyz->c0, whiteXyz->c1, whiteXyz->c2};
    const cmsCIEXYZ a = {xyz->c0, xyz->c1, xyz->c2};
    cmsCIELab lab;
    cmsXYZ2Lab(&white, &lab, &a);
    return KroTripleStruct{lab.L, lab.a, lab.b};
#else
    (void)whiteXyz;
    (void)xyz;
    const double nan = std::nan("");
    return KroTripleStruct{nan, nan, nan};
#endif
}

KroTripleStruct KROXyzOfLab(const KroTripleStruct* whiteXyz, const KroTripleStruct* lab) {
#if defined(KRO_HAVE_LCMS2)
    const cmsCIEXYZ white = {whiteXyz->c0, whiteXyz->c1, whiteXyz->c2};
    const cmsCIELab l = {lab->c0, lab->c1, lab->c2};
    cmsCIEXYZ xyz;
    cmsLab2XYZ(&white, &xyz, &l);
    return KroTripleStruct{xyz.X, xyz.Y, xyz.Z};
#else
    (void)whiteXyz;
    (void)lab;
    const double nan = std::nan("");
    return KroTripleStruct{nan, nan, nan};
#endif
}

// No white is passed, so both colours must already have been converted against the same one.
double KRODeltaE2000OfLab(const KroTripleStruct* lab1, const KroTripleStruct* lab2) {
#if defined(KRO_HAVE_LCMS2)
    const cmsCIELab a = {lab1->c0, lab1->c1, lab1->c2};
    const cmsCIELab b = {lab2->c0, lab2->c1, lab2->c2};
    return cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
#else
    (void)lab1;
    (void)lab2;
    return std::nan("");
#endif
}

namespace {

constexpr double kKroPi = 3.14159265358979323846;

double KRORadians(double degrees) {
    return degrees * kKroPi / 180.0;
}

// The hue angle h′ in degrees, 0..360, of (a′, b); 0 for a neutral colour.
double KROHueDegrees(double aPrime, double b) {
    // Tested apart because atan2 of two zeros depends on their signs: with a negative zero for a′
    // it would give 180 degrees or -180.
    if (aPrime == 0.0 && b == 0.0) {
        return 0.0;
    }
    const double h = std::atan2(b, aPrime) * 180.0 / kKroPi;
    // atan2 gives -180..180; a hue of -90 becomes 270.
    return h < 0.0 ? h + 360.0 : h;
}

double KROSeventhPower(double v) {
    const double v2 = v * v;
    const double v4 = v2 * v2;
    const double v6 = v4 * v2;
    return v6 * v;
}

}  // namespace

// Works in the formula's order: a* is stretched first, chroma and hue are taken from the stretched
// values, then the differences, the means, and the weights that depend on those means. It calls
// nothing of LittleCMS, so it gives figures in every build.
KroDeltaE2000PartsStruct KRODeltaE2000Parts(const KroTripleStruct& lab1, const KroTripleStruct& lab2) {
    const double pow25 = KROSeventhPower(25.0);
    const double c1 = std::hypot(lab1.c1, lab1.c2);
    const double c2 = std::hypot(lab2.c1, lab2.c2);
    const double cMean7 = KROSeventhPower((c1 + c2) / 2.0);
    // Near 0.5 for near-neutral pairs and towards 0 for vivid ones; at a mean chroma of 25 it is
    // 0.5 x (1 - sqrt(0.5)), about 0.146. Taken from the mean of both colours, it stretches both
    // alike.
    const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + pow25)));
    const double a1 = (1.0 + g) * lab1.c1;
    const double a2 = (1.0 + g) * lab2.c1;
    const double cp1 = std::hypot(a1, lab1.c2);
    const double cp2 = std::hypot(a2, lab2.c2);
    const double hp1 = KROHueDegrees(a1, lab1.c2);
    const double hp2 = KROHueDegrees(a2, lab2.c2);
    const double dLp = lab2.c0 - lab1.c0;
    const double dCp = cp2 - cp1;
    const double cc = cp1 * cp2;
    double dhp = 0.0;
    // A neutral colour has no hue, so when either chroma is 0 the hue difference stays 0.
    if (cc != 0.0) {
        dhp = hp2 - hp1;
        // Takes the shorter way round the circle: from 350 to 10 degrees the raw difference is
        // -340, which becomes +20.
        if (dhp > 180.0) {
            dhp -= 360.0;
        } else if (dhp < -180.0) {
            dhp += 360.0;
        }
    }
    // Half the angle lies within -90..90 degrees, so the sine keeps the sign of the hue
    // difference.
    const double dHp = 2.0 * std::sqrt(cc) * std::sin(KRORadians(dhp / 2.0));
    const double lMean = (lab1.c0 + lab2.c0) / 2.0;
    const double cpMean = (cp1 + cp2) / 2.0;
    // Left as the plain sum when a chroma is 0: the neutral's hue counts as 0, so the sum is the
    // other colour's hue.
    double hMean = hp1 + hp2;
    if (cc != 0.0) {
        // Hues more than 180 degrees apart are averaged across 0: 340 and 10 give (350 + 360) / 2
        // = 355, and 350 and 20 give (370 - 360) / 2 = 5. A plain mean would point to the opposite
        // side.
        if (std::fabs(hp1 - hp2) <= 180.0) {
            hMean = (hp1 + hp2) / 2.0;
        } else if (hp1 + hp2 < 360.0) {
            hMean = (hp1 + hp2 + 360.0) / 2.0;
        } else {
            hMean = (hp1 + hp2 - 360.0) / 2.0;
        }
    }
    const double t = 1.0 - 0.17 * std::cos(KRORadians(hMean - 30.0)) +
                     0.24 * std::cos(KRORadians(2.0 * hMean)) +
                     0.32 * std::cos(KRORadians(3.0 * hMean + 6.0)) -
                     0.20 * std::cos(KRORadians(4.0 * hMean - 63.0));
    const double ratio = (hMean - 275.0) / 25.0;
    // Largest, 30 degrees, at a mean hue of 275 and falling off on both sides: at 300 the ratio is
    // 1 and about 11 degrees remain.
    const double dTheta = 30.0 * std::exp(-(ratio * ratio));
    const double cpMean7 = KROSeventhPower(cpMean);
    const double rc = 2.0 * std::sqrt(cpMean7 / (cpMean7 + pow25));
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    // Lightness differences count in full at a mean L* of 50 and less towards either end: at 0 or
    // 100 the divisor is about 1.75.
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * cpMean;
    const double sh = 1.0 + 0.015 * cpMean * t;
    // Never positive, since twice dTheta stays within 0..60 degrees. In the sum below it lowers
    // the total when the chroma and hue differences have the same sign and raises it when they are
    // opposite.
    const double rt = -std::sin(KRORadians(2.0 * dTheta)) * rc;
    KroDeltaE2000PartsStruct parts;
    parts.dL = dLp / sl;
    parts.dC = dCp / sc;
    parts.dH = dHp / sh;
    parts.rt = rt;
    const double sum = parts.dL * parts.dL + parts.dC * parts.dC + parts.dH * parts.dH +
                       rt * parts.dC * parts.dH;
    parts.total = std::sqrt(sum > 0.0 ? sum : 0.0);
    return parts;
}

void KROUvPrime(KroXyStruct xy, double* u, double* v) {
    // Both coordinates share this divisor. For x = 0.3127, y = 0.3290 it is 6.3226, giving u′ of
    // about 0.198 and v′ of about 0.468.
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
    // A refusal by LittleCMS and a result that is not finite both fall through to the NaN at the
    // end, which the build without it also returns.
    if (cmsTempFromWhitePoint(&kelvin, &white) && std::isfinite(kelvin)) {
        return kelvin;
    }
#else
    (void)xy;
#endif
    return std::nan("");
}
