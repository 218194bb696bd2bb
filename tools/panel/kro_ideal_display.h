// For panel/ and the layers above it (kro golden, the operations that show
// or write the ideal target display: golden, simulate, example data), the
// tests and the benchmarks.
// Ideal displays: three primaries, one transfer curve for every channel and
// a white of luminance 1, no black level and no channel interaction. Their
// colours at the table's nodes are standard golden sets (kro golden).
#ifndef KRO_TOOLS_PANEL_KRO_IDEAL_DISPLAY_H
#define KRO_TOOLS_PANEL_KRO_IDEAL_DISPLAY_H

#include <string>
#include <vector>

#include "colour/kro_hdr.h"
#include "engine/kro_types.h"

// Transfer curves: code / 4095 (v) to linear light.
constexpr int32_t kKroTransferGamma = 0;  // v^gamma
constexpr int32_t kKroTransferSrgb = 1;   // the sRGB curve: v / 12.92 up to 0.04045, else ((v + 0.055) / 1.055)^2.4
// ITU-R BT.1886 with the panel's black: L = a max(v + b, 0)^2.4 with
// a = (Lw^(1/2.4) - Lb^(1/2.4))^2.4 and b = Lb^(1/2.4) / (Lw^(1/2.4) -
// Lb^(1/2.4)), over Lw: ((1 - beta) v + beta)^2.4 with beta = (Lb / Lw)^(1/2.4),
// so that white is 1 and black Lb / Lw.
constexpr int32_t kKroTransferBt1886 = 2;
// CIE L*: the lightness 100 v taken to luminance, ((100 v + 16) / 116)^3
// above L* = 8, else 100 v / (24389 / 27).
constexpr int32_t kKroTransferLstar = 3;
// High dynamic range (colour/kro_hdr.h), set by KROIdealDisplaySetHdr with
// the panel's peak and black: each channel's share of white is the
// luminance the panel shows at its signal over the white it shows
// (KROHdrRelativeOf), so that white is 1 and black the panel's black over
// its white. PQ: the ST 2084 EOTF of each channel, rolled off (BT.2390) or
// clipped into the panel's black..peak. HLG: the BT.2100 EOTF, whose OOTF
// scales the three channels together by the scene luminance Ys^(gamma - 1)
// (gamma the system gamma of the peak); Ys weighs the channels by the
// display's own primaries' shares of white (for BT.2020 primaries the
// recommendation's 0.2627, 0.6780, 0.0593), so on the gray axis the set is
// exactly KROHlgEotfGray over the white.
constexpr int32_t kKroTransferPq = 4;
constexpr int32_t kKroTransferHlg = 5;

struct KroIdealDisplayStruct {
    KroXyStruct primary[3];  // chromaticities of channels 0, 1, 2
    KroXyStruct white;       // chromaticity of full white, whose Y is 1
    int32_t transfer;        // kKroTransfer*
    double gamma;            // exponent of kKroTransferGamma
    double beta;             // (Lb / Lw)^(1/2.4) of kKroTransferBt1886
    KroHdrToneStruct hdr;    // the panel's tone of kKroTransferPq and kKroTransferHlg
};

// The display's primaries, transfer curve and white from the option texts of
// kro golden: primaries "srgb", "bt709", "p3", "bt2020" or "x,y,x,y,x,y";
// transfer "srgb", "2.2", "2.4", "bt1886" (BT.1886 with a black of 0, which
// is gamma 2.4; KROIdealDisplaySetBlack gives it a black), "lstar" or
// "gamma:G"; white "d65" or "x,y". Numbers are read by the library's strict
// reader. False with `message` (naming the option) when a text names none,
// or the white lies outside the primaries' triangle.
bool KROIdealDisplayFromText(const std::string& primaries, const std::string& transfer,
                             const std::string& white, KroIdealDisplayStruct* display,
                             std::string* message);

// The same in parts, for a front door that has some of them as numbers:
// each part from its text (false with `message`: the Problem text of the
// part), or from numbers (false when they are not such a part: 6 numbers,
// three primaries' x,y, each KROIsPrimaryChromaticity; one gamma above 0
// and at most 10; 2 numbers, a KROIsWhiteChromaticity); then the display
// of the parts (false when the white lies outside the primaries' triangle).
bool KROIdealPrimariesFromText(const std::string& text, KroXyStruct primary[3],
                               std::string* message);
bool KROIdealTransferFromText(const std::string& text, int32_t* transfer, double* gamma,
                              std::string* message);
bool KROIdealWhiteFromText(const std::string& text, KroXyStruct* white, std::string* message);
bool KROIdealPrimariesOf(const std::vector<double>& xy, KroXyStruct primary[3]);
bool KROIdealGammaOf(const std::vector<double>& gamma, double* value);
bool KROIdealWhiteOf(const std::vector<double>& xy, KroXyStruct* white);
bool KROIdealDisplayOf(const KroXyStruct primary[3], int32_t transfer, double gamma,
                       KroXyStruct white, KroIdealDisplayStruct* display, std::string* message);

// The messages of a part that is none, showing it as `shown` (the option's
// text): "--primaries: 'SHOWN' is neither srgb, bt709, p3, bt2020 nor three
// chromaticities x,y,x,y,x,y", "--transfer: 'SHOWN' is none of srgb, 2.2,
// 2.4, bt1886, lstar and gamma:G (G in 0..10)", "--white: 'SHOWN' is
// neither d65 nor a chromaticity x,y".
std::string KROIdealPrimariesProblem(const std::string& shown);
std::string KROIdealTransferProblem(const std::string& shown);
std::string KROIdealWhiteProblem(const std::string& shown);

// BT.1886 with the black luminance `black` and the white luminance `white`
// (cd/m2: white a display's white luminance, KROIsWhiteLuminance, above
// black, black at least 0): the transfer
// becomes kKroTransferBt1886. A black of 0 leaves the display as it is
// (gamma 2.4, the same curve). False with `message` when the luminances are
// no such pair.
bool KROIdealDisplaySetBlack(double black, double white, KroIdealDisplayStruct* display,
                             std::string* message);

// An HDR display: the transfer becomes kKroTransferPq or kKroTransferHlg
// with the tone of a panel of peak `peak` and black `black` (cd/m²), PQ
// rolled off from content of 0..`masteringPeak` (rollOff) or clipped
// (KROHdrTonePrepare). False with `message`, the display untouched, when
// the levels are no such tone: "the peak luminance must be above the black
// luminance, the black at least 0 (PQ: the peak at most 10000 cd/m2)".
bool KROIdealDisplaySetHdr(KroHdrTransfer transfer, double peak, double black, bool rollOff,
                           double masteringPeak, KroIdealDisplayStruct* display,
                           std::string* message);

// The xyY the display shows at a code triple (codes clamped into 0..4095);
// black is (white x, white y, 0).
KroTripleStruct KROIdealDisplayXyy(const KroIdealDisplayStruct& display, const KroCodeStruct& codes);

// The golden set of the display: the colour of node i's input codes.
void KROIdealDisplayGoldenSet(const KroIdealDisplayStruct& display, KroGoldenStruct* golden);

// The ideal target display: sRGB primaries, a pure gamma of 2.2, white at
// the default target white with Y = 1 (the display of the bundled golden
// set).
KroTripleStruct KROIdealTargetXyy(const KroCodeStruct& codes);

// The golden set of the ideal target display: node i's input codes shown on
// it. Node 0 (black) holds the white chromaticity with Y = 0.
void KROIdealGoldenSet(KroGoldenStruct* golden);

#endif  // KRO_TOOLS_PANEL_KRO_IDEAL_DISPLAY_H
