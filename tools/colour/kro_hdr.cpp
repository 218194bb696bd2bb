// The HDR transfer functions: PQ and its inverse, the BT.2390 roll-off,
// and HLG's OETF, OOTF and EOTF.
#include "colour/kro_hdr.h"

#include <cmath>

namespace {

// v taken into lo..hi; a NaN stays NaN (both comparisons fail).
double KROClampTo(double v, double lo, double hi) {
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
}

// The peak a display function works with: a peak not above 0 (or NaN, or
// infinite) as 1000, as the system gamma says.
double KROHlgPeakOf(double peakLuminance) {
    return peakLuminance > 0.0 && std::isfinite(peakLuminance) ? peakLuminance : 1000.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// PQ
// ---------------------------------------------------------------------------

double KROPqToLuminance(double code) {
    const double n = KROClampTo(code, 0.0, 1.0);
    const double p = std::pow(n, 1.0 / kKroPqM2);
    // p - c1 is below 0 only for codes under c1^m2, the code of luminance 0.
    double numerator = p - kKroPqC1;
    if (numerator < 0.0) {
        numerator = 0.0;
    }
    // c2 - c3 p is at least c2 - c3 = 0.1640625 for p in 0..1: never 0.
    const double denominator = kKroPqC2 - (kKroPqC3 * p);
    // Code 1 gives p = 1, where numerator and denominator are equal, hence the full PQ peak; code
    // 0 has its numerator raised to 0, hence luminance 0.
    return kKroPqPeak * std::pow(numerator / denominator, 1.0 / kKroPqM1);
}

double KROPqFromLuminance(double luminance) {
    // Luminance is clamped first because a negative base would make the power NaN. Luminance 0
    // encodes as c1^m2, a tiny code above 0, which KROPqToLuminance takes back to 0.
    const double y = std::pow(KROClampTo(luminance, 0.0, kKroPqPeak) / kKroPqPeak, kKroPqM1);
    return std::pow((kKroPqC1 + (kKroPqC2 * y)) / (1.0 + (kKroPqC3 * y)), kKroPqM2);
}

// ---------------------------------------------------------------------------
// BT.2390 EETF
// ---------------------------------------------------------------------------

bool KROEetfPrepare(double sourceMin, double sourceMax, double targetMin, double targetMax,
                    KroEetfStruct* eetf) {
    if (!std::isfinite(sourceMin) || !std::isfinite(sourceMax) || !std::isfinite(targetMin) ||
        !std::isfinite(targetMax)) {
        return false;
    }
    // The target's maximum has no upper bound here; KROPqFromLuminance clamps it to the PQ peak
    // when it is encoded.
    if (!(sourceMin >= 0.0) || !(sourceMin < sourceMax) || !(sourceMax <= kKroPqPeak) ||
        !(targetMin >= 0.0) || !(targetMin < targetMax)) {
        return false;
    }
    KroEetfStruct prepared;
    prepared.sourceMinCode = KROPqFromLuminance(sourceMin);
    prepared.sourceMaxCode = KROPqFromLuminance(sourceMax);
    const double span = prepared.sourceMaxCode - prepared.sourceMinCode;
    // Two different luminances can still round to the same code, and this span is a divisor below
    // and in KROEetfApply.
    if (!(span > 0.0)) {
        return false;
    }
    // Both limits are expressed on a scale where the source runs from 0 to 1, so a target brighter
    // than the source has maxLum above 1.
    prepared.maxLum = (KROPqFromLuminance(targetMax) - prepared.sourceMinCode) / span;
    const double minLum = (KROPqFromLuminance(targetMin) - prepared.sourceMinCode) / span;
    // A target that reaches darker than the source needs no black lift, so a negative value
    // becomes 0.
    prepared.minLum = minLum > 0.0 ? minLum : 0.0;
    // A maxLum of 0.8 puts the knee at 0.7, and 1 puts it at 1. Below one third the knee is
    // negative and the roll-off bends the whole range.
    prepared.knee = (1.5 * prepared.maxLum) - 0.5;
    *eetf = prepared;
    return true;
}

double KROEetfApply(const KroEetfStruct& eetf, double code) {
    const double span = eetf.sourceMaxCode - eetf.sourceMinCode;
    // The division needs an eetf filled by a successful KROEetfPrepare, which guarantees a span
    // above 0.
    const double e1 = KROClampTo((KROClampTo(code, 0.0, 1.0) - eetf.sourceMinCode) / span, 0.0, 1.0);
    double e2 = e1;
    // A knee at or above 1 (a target as bright as the source) rolls nothing off.
    if (eetf.knee < 1.0 && !(e1 < eetf.knee)) {
        const double ks = eetf.knee;
        const double t = (e1 - ks) / (1.0 - ks);
        const double t2 = t * t;
        const double t3 = t2 * t;
        // A Hermite curve that leaves the knee with slope 1, so it joins the straight part without
        // a kink, and reaches maxLum with slope 0. With maxLum 0.8 and knee 0.7, e1 = 0.85 gives t
        // = 0.5 and e2 = 0.35 + 0.0375 + 0.4 = 0.7875.
        e2 = (((((2.0 * t3) - (3.0 * t2)) + 1.0) * ks) + ((((t3 - (2.0 * t2)) + t) * (1.0 - ks)))) +
             (((-2.0 * t3) + (3.0 * t2)) * eetf.maxLum);
    }
    const double rest = 1.0 - e2;
    const double rest2 = rest * rest;
    // The black lift fades with the fourth power: full at e2 = 0, a sixteenth of minLum at 0.5,
    // none at 1. It must follow the roll-off, because it works on the rolled-off value.
    const double e3 = e2 + (eetf.minLum * (rest2 * rest2));
    return (e3 * span) + eetf.sourceMinCode;
}

double KROEetfLuminance(const KroEetfStruct& eetf, double luminance) {
    return KROPqToLuminance(KROEetfApply(eetf, KROPqFromLuminance(luminance)));
}

// ---------------------------------------------------------------------------
// HLG
// ---------------------------------------------------------------------------

double KROHlgC() {
    // This offset makes the logarithmic branch start at 0.5, where the square root ends at scene
    // light 1/12.
    return 0.5 - (kKroHlgA * std::log(4.0 * kKroHlgA));
}

double KROHlgOetf(double sceneLight) {
    const double e = KROClampTo(sceneLight, 0.0, 1.0);
    if (e <= 1.0 / 12.0) {
        return std::sqrt(3.0 * e);
    }
    return (kKroHlgA * std::log((12.0 * e) - kKroHlgB)) + KROHlgC();
}

double KROHlgOetfInverse(double signal) {
    const double s = KROClampTo(signal, 0.0, 1.0);
    // The split mirrors the OETF's: signal 0.5 gives 0.25 / 3 = 1/12. Above it the exponential
    // takes over, and signal 0.75 gives about 0.265.
    if (s <= 0.5) {
        return (s * s) / 3.0;
    }
    return (std::exp((s - KROHlgC()) / kKroHlgA) + kKroHlgB) / 12.0;
}

double KROHlgSystemGamma(double peakLuminance) {
    // A peak of 1000 gives 1.2, 2000 about 1.326 and 100 gives 0.78, so dim displays get a gamma
    // below 1.
    return 1.2 + (0.42 * std::log10(KROHlgPeakOf(peakLuminance) / 1000.0));
}

namespace {

// The OOTF with its gamma given.
KroTripleStruct KROHlgOotfWith(const KroTripleStruct& rgb, double lw, double gamma) {
    const double ys = ((0.2627 * rgb.c0) + (0.6780 * rgb.c1)) + (0.0593 * rgb.c2);
    // Returning early also keeps zero and negative values out of the power below, whose exponent
    // is negative when gamma is under 1.
    if (!(ys > 0.0)) {
        // A NaN scene luminance stays NaN; a black or negative one is black.
        if (std::isnan(ys)) {
            return {ys, ys, ys};
        }
        return {0.0, 0.0, 0.0};
    }
    // One gain for all three channels keeps their ratios. For a gray e the weights add up to 1, so
    // the result is lw e^gamma, as in KROHlgEotfGray.
    const double gain = lw * std::pow(ys, gamma - 1.0);
    return {gain * rgb.c0, gain * rgb.c1, gain * rgb.c2};
}

// beta of the black lift: sqrt(3 (Lb / Lw)^(1 / gamma)), Lb taken as 0
// unless 0 <= Lb < Lw.
double KROHlgBeta(double lw, double lb, double gamma) {
    if (!(lb > 0.0) || !(lb < lw)) {
        return 0.0;
    }
    // Chosen so that signal 0 shows the black luminance: while beta is at most 0.5, the inverse
    // OETF gives beta² / 3 = (lb / lw)^(1 / gamma), and the OOTF's gamma undoes the root. Peak
    // 1000 and black 0.1 give a beta of about 0.037.
    return std::sqrt(3.0 * std::pow(lb / lw, 1.0 / gamma));
}

double KROHlgLift(double signal, double beta) {
    // Signal 0 becomes beta and signal 1 stays 1, so the lift raises the blacks without moving the
    // peak.
    const double lifted = ((1.0 - beta) * KROClampTo(signal, 0.0, 1.0)) + beta;
    return lifted < 0.0 ? 0.0 : lifted;  // NaN stays NaN
}

}  // namespace

KroTripleStruct KROHlgOotf(const KroTripleStruct& sceneRgb, double peakLuminance) {
    const double lw = KROHlgPeakOf(peakLuminance);
    return KROHlgOotfWith(sceneRgb, lw, KROHlgSystemGamma(lw));
}

KroTripleStruct KROHlgEotf(const KroTripleStruct& signalRgb, double peakLuminance, double blackLuminance) {
    // The peak is replaced once, up front, so that gamma, beta and the final gain agree on the
    // same value.
    const double lw = KROHlgPeakOf(peakLuminance);
    const double gamma = KROHlgSystemGamma(lw);
    const double beta = KROHlgBeta(lw, blackLuminance, gamma);
    const KroTripleStruct scene = {KROHlgOetfInverse(KROHlgLift(signalRgb.c0, beta)),
                                   KROHlgOetfInverse(KROHlgLift(signalRgb.c1, beta)),
                                   KROHlgOetfInverse(KROHlgLift(signalRgb.c2, beta))};
    return KROHlgOotfWith(scene, lw, gamma);
}

double KROHlgEotfGray(double signal, double peakLuminance, double blackLuminance) {
    const double lw = KROHlgPeakOf(peakLuminance);
    const double gamma = KROHlgSystemGamma(lw);
    const double e = KROHlgOetfInverse(KROHlgLift(signal, KROHlgBeta(lw, blackLuminance, gamma)));
    // The test is needed because std::pow returns 1 for a NaN base when the exponent is 0.
    if (std::isnan(e)) {
        return e;
    }
    return lw * std::pow(e, gamma);
}

// ---------------------------------------------------------------------------
// A panel's HDR tone
// ---------------------------------------------------------------------------

namespace {

// The luminance shown before the white is known.
double KROHdrShown(const KroHdrToneStruct& tone, double signal) {
    // HLG comes first and does not look at rollOff; for PQ the choice is between the EETF's curve
    // and a hard clip to black..peak. The white is not read, so KROHdrTonePrepare can call this to
    // find it.
    if (tone.transfer == KroHdrTransfer::kHlg) {
        return KROHlgEotfGray(signal, tone.peak, tone.black);
    }
    if (tone.rollOff) {
        return KROPqToLuminance(KROEetfApply(tone.eetf, signal));
    }
    return KROClampTo(KROPqToLuminance(signal), tone.black, tone.peak);
}

}  // namespace

bool KROHdrTonePrepare(KroHdrTransfer transfer, double peak, double black, bool rollOff, double masteringPeak,
                       KroHdrToneStruct* tone) {
    // Black at least 0 and below the peak also means the peak is above 0.
    if (!std::isfinite(peak) || !std::isfinite(black) || !(black >= 0.0) || !(black < peak)) {
        return false;
    }
    KroHdrToneStruct prepared = {transfer, peak, black, rollOff, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0};
    if (transfer == KroHdrTransfer::kPq) {
        if (!(peak <= kKroPqPeak)) {
            return false;
        }
        // The mastering peak is checked for a roll-off alone, and the source's black is taken as
        // 0. The conditions are in order: KROEetfPrepare runs last and fills the eetf in place.
        if (rollOff && (!(masteringPeak > 0.0) || !(masteringPeak <= kKroPqPeak) ||
                        !KROEetfPrepare(0.0, masteringPeak, black, peak, &prepared.eetf))) {
            return false;
        }
    } else {
        prepared.rollOff = false;
    }
    // The white is measured from signal 1, not assumed to be the peak: a roll-off from a mastering
    // peak of 1000 on a panel of 4000 leaves it at about 1000.
    prepared.white = KROHdrShown(prepared, 1.0);
    if (!(prepared.white > 0.0) || !std::isfinite(prepared.white)) {
        return false;
    }
    *tone = prepared;
    return true;
}

double KROHdrLuminanceOf(const KroHdrToneStruct& tone, double signal) {
    return KROHdrShown(tone, signal);
}

double KROHdrRelativeOf(const KroHdrToneStruct& tone, double signal) {
    // Signal 1 therefore gives 1. The division relies on a tone from a successful
    // KROHdrTonePrepare, which refuses a white that is not above 0.
    return KROHdrShown(tone, signal) / tone.white;
}
