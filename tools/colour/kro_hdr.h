// The high-dynamic-range transfer functions: for the HDR golden sets, the
// HDR colour difference (colour/kro_ictcp.h) and their tests.
//
// SMPTE ST 2084 (the perceptual quantiser, PQ) with its inverse, the
// ITU-R BT.2390 roll-off of PQ content above a display's peak (its EETF),
// and the hybrid log-gamma (HLG) functions of ITU-R BT.2100: its OETF and
// inverse, its OOTF with the system gamma of the display's peak, and its
// EOTF with the display's black level.
//
// Units: a PQ or HLG signal ("code") is the non-linear value 0..1 (a 10-bit
// or 12-bit code over its full range, divided by 1023 or 4095); PQ
// luminances are absolute, cd/m², 0..10000; HLG scene light E is relative,
// 0..1; HLG display light is cd/m².
//
// Edge rules, the same everywhere: an input outside its range is taken at
// the nearer end (a code above 1 as 1, a negative luminance as 0), so a
// finite input always gives a finite output; a NaN input gives NaN (the
// caller decides what a missing figure means, nothing hides it). Each
// function is a pure function of its arguments, in doubles.
#ifndef KRO_TOOLS_COLOUR_KRO_HDR_H
#define KRO_TOOLS_COLOUR_KRO_HDR_H

#include "engine/kro_types.h"

// ---------------------------------------------------------------------------
// SMPTE ST 2084 (PQ)
// ---------------------------------------------------------------------------

// The constants of SMPTE ST 2084, each exact in binary.
constexpr double kKroPqM1 = 2610.0 / 16384.0;           // 0.1593017578125
constexpr double kKroPqM2 = (2523.0 / 4096.0) * 128.0;  // 78.84375
constexpr double kKroPqC1 = 3424.0 / 4096.0;            // 0.8359375 (= c3 - c2 + 1)
constexpr double kKroPqC2 = (2413.0 / 4096.0) * 32.0;   // 18.8515625
constexpr double kKroPqC3 = (2392.0 / 4096.0) * 32.0;   // 18.6875
constexpr double kKroPqPeak = 10000.0;                  // cd/m² of code 1

// The PQ EOTF: the luminance (cd/m², 0..10000) of a code (0..1).
// With p = code^(1 / m2): 10000 (max(p - c1, 0) / (c2 - c3 p))^(1 / m1).
// Code 0 gives exactly 0, code 1 exactly 10000.
double KROPqToLuminance(double code);

// The inverse EOTF: the code (0..1) of a luminance (cd/m², 0..10000).
// With y = (L / 10000)^m1: ((c1 + c2 y) / (1 + c3 y))^m2. Luminance 10000
// gives exactly 1; luminance 0 gives c1^m2 (7.31e-7, below half a step of a
// 12-bit code), which the EOTF takes back to exactly 0.
double KROPqFromLuminance(double luminance);

// ---------------------------------------------------------------------------
// ITU-R BT.2390 EETF: PQ content of one range shown on a display of another
// ---------------------------------------------------------------------------

// The roll-off prepared for one source (the content's mastering black and
// peak) and one target (the display's black and peak), cd/m². The work is
// in PQ codes normalised to the source range: a code E' becomes
// E1 = (E' - PQ(sourceMin)) / (PQ(sourceMax) - PQ(sourceMin)), taken into
// 0..1. The target's peak and black there are maxLum and minLum; below the
// knee KS = 1.5 maxLum - 0.5 a code is left as it is; from the knee to 1 the
// Hermite spline with T = (E1 - KS) / (1 - KS),
//   E2 = (2T³ - 3T² + 1) KS + (T³ - 2T² + T)(1 - KS) + (-2T³ + 3T²) maxLum,
// which leaves the knee with slope 1 and reaches maxLum at the source peak
// with slope 0 (its slope is (1 - KS)(1 - T)² over T, so it rises
// monotonically); then the black lift E3 = E2 + b (1 - E2)^4 with
// b = minLum, and back to the source's codes:
// E4 = E3 (PQ(sourceMax) - PQ(sourceMin)) + PQ(sourceMin).
//
// A target peak at or above the source's (KS at or above 1) rolls nothing
// off; one below a third of the source's range in PQ (KS below 0) puts every
// code on the spline, so content black then shows a little above the
// target's. Content below the source black is the source black, content
// above the source peak the source peak. A target black at or below the source's lifts nothing (b is taken
// as 0: the display shows the content's black as it is). The lift lets the
// source peak land at maxLum + b (1 - maxLum)^4, above the target peak by
// that small amount, as the recommendation has it; callers that need the
// peak exactly (a golden white) divide by KROEetfApply of PQ(sourceMax).
struct KroEetfStruct {
    double sourceMinCode;  // PQ(sourceMin)
    double sourceMaxCode;  // PQ(sourceMax)
    double maxLum;         // the target peak, normalised
    double minLum;         // the target black, normalised, at least 0
    double knee;           // KS
};

// Prepares the roll-off. False, *eetf untouched, unless each luminance is
// finite, 0 <= sourceMin < sourceMax <= 10000 and 0 <= targetMin <
// targetMax (a target peak above 10000 is taken as 10000).
bool KROEetfPrepare(double sourceMin, double sourceMax, double targetMin, double targetMax,
                    KroEetfStruct* eetf);

// The PQ code (0..1) the display shows for the content's PQ code (0..1),
// `eetf` from KROEetfPrepare.
double KROEetfApply(const KroEetfStruct& eetf, double code);

// The same on luminances: content cd/m² to displayed cd/m² through PQ.
double KROEetfLuminance(const KroEetfStruct& eetf, double luminance);

// ---------------------------------------------------------------------------
// HLG (ITU-R BT.2100)
// ---------------------------------------------------------------------------

constexpr double kKroHlgA = 0.17883277;
constexpr double kKroHlgB = 1.0 - (4.0 * kKroHlgA);  // 0.28466892
// c = 0.5 - a ln(4a) = 0.55991073 (to the digits the recommendation gives).
double KROHlgC();

// The OETF: the signal (0..1) of scene light E (0..1): sqrt(3 E) up to
// E = 1/12 (signal 0.5), a ln(12 E - b) + c above. OETF(1) is 1 to
// rounding (a ln(12 - b) + c = 1.0000000 by the constants' choice).
double KROHlgOetf(double sceneLight);

// The inverse: scene light (0..1) of a signal (0..1): E'² / 3 up to
// E' = 1/2, (exp((E' - c) / a) + b) / 12 above.
double KROHlgOetfInverse(double signal);

// The system gamma at a display's nominal peak Lw (cd/m²):
// 1.2 + 0.42 log10(Lw / 1000). The recommendation gives it for peaks of
// 400 to 2000 cd/m² and leaves others to the display; outside that span
// the same formula is used (gamma 1.2 at 1000, 1.07 at 500, 0.95 at 250),
// and a peak not above 0 is taken as 1000.
double KROHlgSystemGamma(double peakLuminance);

// The OOTF on linear scene RGB (BT.2020 primaries, each 0..1): display
// light (cd/m²) Fd = Lw Ys^(gamma - 1) E per component, with
// Ys = 0.2627 R + 0.6780 G + 0.0593 B and gamma the system gamma of Lw.
// A scene luminance Ys not above 0 gives black (0, 0, 0), also where
// gamma < 1 would make Ys^(gamma - 1) infinite.
KroTripleStruct KROHlgOotf(const KroTripleStruct& sceneRgb, double peakLuminance);

// The EOTF on an HLG signal RGB (each 0..1) for a display of peak Lw and
// black Lb (cd/m², 0 <= Lb < Lw): the OOTF of the inverse OETF of
// max(0, (1 - beta) E' + beta) per component, beta = sqrt(3 (Lb / Lw)^(1 / gamma)).
// Signal 0 shows Lb (for any black up to Lw / 12^gamma, where beta stays
// on the square-root segment: 50 cd/m² at a peak of 1000), signal 1 shows Lw,
// on the gray axis. A black at or above the peak, or a NaN one, is taken
// as 0.
KroTripleStruct KROHlgEotf(const KroTripleStruct& signalRgb, double peakLuminance, double blackLuminance);

// The EOTF of a gray signal (equal components), as one luminance (cd/m²):
// Lw E^gamma of the lifted signal's scene light E, which is KROHlgEotf's
// every component on the gray axis.
double KROHlgEotfGray(double signal, double peakLuminance, double blackLuminance);

// ---------------------------------------------------------------------------
// A panel's HDR tone: the luminance it is to show at each signal
// ---------------------------------------------------------------------------

// The tone of a panel of peak `peak` and black `black` (cd/m²) showing PQ or
// HLG: for the HDR golden sets, whose white (signal 1, code 4095) is the
// peak. PQ: the EOTF of the signal, either rolled off by the BT.2390 EETF
// from the content's range (0 to `masteringPeak`, 10000 for the whole PQ
// range) to the panel's (black to peak), or (rollOff false) clipped into
// black..peak. HLG: KROHlgEotfGray at the panel's peak and black (the
// system gamma of the peak; `masteringPeak` and `rollOff` are not read).
enum class KroHdrTransfer { kPq, kHlg };
struct KroHdrToneStruct {
    KroHdrTransfer transfer;
    double peak;
    double black;
    bool rollOff;
    KroEetfStruct eetf;  // PQ with roll-off only
    double white;        // the luminance shown at signal 1
};
// The white is the peak but for the roll-off's black lift, which sets it a
// little above (2.3 cd/m² for content of 0..10000 on a panel of 0.05..500);
// relative luminances are taken against the white as shown, so signal 1 is
// exactly 1 either way, and a golden set records `white` as its absolute
// level.

// Prepares the tone. False, *tone untouched, unless 0 <= black < peak, both
// finite, and (PQ) peak <= 10000 and, with roll-off, 0 < masteringPeak <=
// 10000.
bool KROHdrTonePrepare(KroHdrTransfer transfer, double peak, double black, bool rollOff, double masteringPeak,
                       KroHdrToneStruct* tone);

// The luminance (cd/m²) shown at a signal (0..1, taken into it).
double KROHdrLuminanceOf(const KroHdrToneStruct& tone, double signal);

// The same relative to the white (signal 1 gives exactly 1), as a golden
// set holds it.
double KROHdrRelativeOf(const KroHdrToneStruct& tone, double signal);

#endif  // KRO_TOOLS_COLOUR_KRO_HDR_H
