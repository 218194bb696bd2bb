// For report/ and the layers above it and the tests: reports of the kro
// tool.
//
// The reports an engineer signs a panel off with: the generation report
// (what the engine found and how well the table should correct the panel)
// and the verification report (measured colours of a corrected panel
// against the golden set). Each is one self-contained HTML page with inline
// SVG charts: no script, no style sheet or font from elsewhere.
//
// Making a report is two steps: its figures are computed from the inputs
// (KROGenerationFiguresOf, KROVerifyFiguresOf), then the page is rendered
// from the figures and the sources alone (KRORenderGenerationReport,
// KRORenderVerifyReport). KROGenerationReport does both.
//
// Colour differences are CIEDE2000 through LittleCMS, in CIELAB relative to
// the white the panel is meant to show; a verification's patches, summary
// and verdict are those of the verification figures (colour/kro_figures.h).
// Measured and predicted luminances (Y) are in cd/m², as the measurement set
// holds them; golden luminances are relative to the golden white's, and a
// report compares them in cd/m² once scaled to the white the panel shows.
#ifndef KRO_TOOLS_REPORT_KRO_REPORT_H
#define KRO_TOOLS_REPORT_KRO_REPORT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "colour/kro_cct.h"
#include "colour/kro_figures.h"
#include "colour/kro_lcms.h"
#include "engine/kro_types.h"
#include "inputs/kro_sets.h"
#include "inputs/kro_white_drift.h"
#include "report/kro_report_gamut.h"

// One gray level of the tone response: the luminance asked for and the
// luminance shown (cd/m²), and the effective gamma of each,
// log(Y / Y white) / log(level / 4095) with Y white the level-4095
// luminance of the same curve (NaN at 4095, where it is undefined).
struct KroToneLevelStruct {
    int32_t level;
    double targetY;
    double shownY;
    double targetGamma;
    double shownGamma;
};

// The gray patches of a set (three equal codes above 0), ascending by
// level, the first patch of a level when a set repeats it; empty when the
// set has no white (4095, 4095, 4095).
std::vector<KroToneLevelStruct> KROToneResponseOf(const std::vector<KroFigurePatchStruct>& patches);

// One gray step (three equal codes above 0): its level, the index of its
// patch (or node), target and shown xyY, and the temperature and the
// distance in u′v′ from the target white of each (colour/kro_cct.h:
// Robertson's CCT, Duv, KRODeltaUv); a colour of Y 0 has no temperature
// (valid false, distance NaN).
struct KroGrayStepRowStruct {
    int32_t level;
    int32_t index;
    KroTripleStruct targetXyy;
    KroTripleStruct shownXyy;
    KroGrayStepStruct target;
    KroGrayStepStruct shown;
};

// The gray steps of a set of patches, ascending by level, the first patch
// of a level when the set repeats it (black left out).
std::vector<KroGrayStepRowStruct> KROGrayStepsOf(const std::vector<KroFigurePatchStruct>& patches,
                                                 KroXyStruct targetWhite);

// A reference colour: white, a primary or a secondary at full drive, or
// black, as asked for and as shown; their distance in the CIE 1976 u′v′
// diagram and their CIEDE2000.
struct KroReferenceColourStruct {
    const char* name;  // "white", "red", "green", "blue", "cyan", "magenta", "yellow", "black"
    KroCodeStruct codes;
    KroTripleStruct targetXyy;
    KroTripleStruct shownXyy;
    double deltaUv;
    double delta;
};

// The reference colours among the patches (the first patch at their codes),
// in the order of the names above; those the set lacks are left out.
std::vector<KroReferenceColourStruct> KROReferenceColoursOf(
    const std::vector<KroFigurePatchStruct>& patches);

// Paths shown in a report's header (only shown, never opened), and what a
// verification names besides: the instrument file's own keywords
// (ORIGINATOR, CREATED, INSTRUMENT, DISPLAY, ... of a CGATS file), the
// user's labels (KEY, VALUE) and the tool's version.
struct KroReportSourcesStruct {
    std::string golden;
    std::string measure;  // measurement set, or the measured xyY file
    std::string lut;
    std::vector<std::pair<std::string, std::string>> instrument = {};
    std::vector<std::pair<std::string, std::string>> labels = {};
    std::string version = {};
};

// ---------------------------------------------------------------------------
// The generation report
// ---------------------------------------------------------------------------

// What the verification report shows: a set of patches shown on the panel
// (the 4913 nodes in node order, or a measured chart of any size) against
// the golden set.
struct KroVerifyFiguresStruct {
    bool nodeForm;  // the 4913 nodes in node order: the page names nodes
    // Every patch with its target, shown colour and difference, in the
    // set's order; their summary and its verdict against the limits.
    std::vector<KroFigurePatchStruct> patches;
    KroSummaryStruct summary;
    int32_t verdict;
    KroLimitsStruct recommended;
    KroLimitsStruct nominal;
    // The CIELAB white: whiteXy (the golden white's chromaticity) at the
    // luminance of the shown white (the first patch at 4095, 4095, 4095).
    KroXyStruct whiteXy;
    double measuredWhiteY;
    double scale;  // measured white Y / golden white Y (0 when the targets were given)
    std::vector<int32_t> patchOrder;  // every patch's index, largest difference first
    std::vector<KroToneLevelStruct> tone;
    std::vector<KroReferenceColourStruct> reference;
    // Black, white and contrast; the grayscale balance and its verdict
    // (beside the verdict, not part of it); the targets outside the gamut
    // the set's primaries span (KROMarkOutsideGamut; gamutKnown false when
    // the set lacks a primary).
    KroBlackWhiteStruct blackWhite = {};
    KroGrayBalanceStruct gray = {};
    int32_t grayVerdict = 0;
    bool gamutKnown = false;
    int32_t outsideGamut = 0;         // patches whose target is outside the gamut
    int32_t outsideGamutFailing = 0;  // of them, beyond the nominal maximum limit
    int32_t failing = 0;              // patches beyond the nominal maximum limit
    // What every page and file of the verification shows as it is: each
    // patch's Δu′v′ between target and shown (NaN when either has Y 0, no
    // chromaticity), in the set's order; whether the verdict was taken at
    // one set of limits (recommended equal to nominal: pass or fail); the
    // verdict's word (KROVerdictWordOf); the summary line (KROVerifySummary).
    std::vector<double> deltaUv = {};
    bool singleLimits = false;
    std::string verdictWord = {};
    std::string line = {};
    // The metric the verdict is taken on (KROVerifyApplyItp): CIEDE2000
    // (every figure above), or ΔE_ITP for an HDR golden set, whose figures
    // follow; the CIEDE2000 figures stay, with their own verdict beside it.
    int32_t metric = 0;  // kKroMetricDe2000 or kKroMetricItp
    KroLimitsStruct itpLimits = {};
    std::vector<double> deltaItp = {};  // each patch's ΔE_ITP, the set's order (metric itp)
    KroSummaryStruct itpSummary = {};
    int32_t de2000Verdict = 0;  // the CIEDE2000 verdict at recommended and nominal
    std::string goldenLevels = {};  // the HDR golden set's levels, as the page states them
    // The gamut of the measured primaries (shown at full red, green, blue,
    // with the shown white and black) against the references and the
    // target's (the targets of the same patches); volumes in CIELAB
    // against the CIELAB white above, in ITP with the metric itp.
    KroGamutFiguresStruct gamutFigures = {};
    // The gray steps with their temperature and distance from the target
    // white (the golden white's chromaticity).
    std::vector<KroGrayStepRowStruct> graySteps = {};
    // A measured chart's drift across its readings of white
    // (KROCorrectWhiteDrift), taken out of its readings before the figures
    // above; readings 0 for the node form.
    KroWhiteDriftStruct whiteDrift = {};
};

// The metrics of a verification, and the ΔE_ITP limits by default. ITU-R
// BT.2124 scales ΔE_ITP so that 1 is about one just-noticeable difference.
// On the example panel calibrated to PQ, HLG and SDR golden sets ΔE_ITP
// comes out about 5 times CIEDE2000 in the average and the maximum (its
// absolute luminance weighs dark colours far more than CIELAB relative to
// a white of some hundred cd/m² does) and about equal at white, so the
// limits that stand where the CIEDE2000 recommended ones (1, 3, 1) stand
// are an average of 5, a maximum of 15 and a white of 1.
constexpr int32_t kKroMetricDe2000 = 0;
constexpr int32_t kKroMetricItp = 1;
constexpr KroLimitsStruct kKroLimitsItp = {5.0, 15.0, 1.0};

// Takes the verdict of `figures` (from KROVerifyFiguresOf) on ΔE_ITP: each
// patch's ΔE_ITP between target and shown (both XYZ in cd/m², the targets
// already scaled to the measured white; ICtCp of colour/kro_ictcp.h), their
// summary (KROSummaryOf) and the verdict at `limits` (one set: pass or
// fail); the CIEDE2000 verdict is kept in de2000Verdict; the summary line
// becomes "verify: mean dE_ITP A, max B (node N), white W: pass (limits
// ...); dE2000 mean A2, max B2, white W2" (a chart: "N patches, ...").
void KROVerifyApplyItp(const KroLimitsStruct& limits, KroVerifyFiguresStruct* figures);

// A golden target the gamut clamp moved, as the xy diagram draws it: from
// its golden chromaticity rounded to the diagram's dot grid to the
// chromaticity the clamp gave it.
struct KroClampMoveStruct {
    KroXyStruct from;
    KroXyStruct to;
};

// What the generation report shows, from one generation of its inputs and
// the forward model of the panel at the table's codes.
struct KroGenerationFiguresStruct {
    KroXyStruct targetWhite;        // the chromaticity the generation was asked for
    KroTripleStruct gamma;          // per-channel gamma of the measurement set
    double measuredWhiteY;          // patch 63
    KroXyStruct measuredWhiteXy;    // patch 63
    KroXyStruct primaryXy[3];       // channels 0, 1, 2: patches 48, 12, 3
    double whiteLevel;              // found by the generation's white level search
    double goldenWhiteY;            // golden entry 4912
    double scale;                   // white level / golden white Y
    KroCodeStruct whiteTable;       // the table's node 4912
    KroCodeStruct whiteRecomputed;  // the white node the generation finds
    int32_t clampedNodes;           // targets the gamut clamp moved
    int32_t differingNodes;         // nodes where the table and the generation differ
    std::vector<int32_t> unaccepted;  // nodes no solver accepted, ascending
    // Per node 0..4912: the codes of the given table, the target the
    // generation solved the node for (luminance scaled, chromaticity
    // clamped), and the xyY the forward model predicts for the table's codes.
    std::vector<KroCodeStruct> tableCodes;
    std::vector<KroTripleStruct> targetXyy;
    std::vector<KroTripleStruct> shownXyy;
    // The xy diagram's golden targets, drawn once per point of its dot grid
    // (in grid order): the moves of those the clamp moved, and the grid
    // points of those it kept.
    std::vector<KroClampMoveStruct> clampMoves;
    std::vector<KroXyStruct> keptDots;
    std::vector<double> nodeDelta;    // predicted CIEDE2000 of nodes 1..4912 (index node - 1)
    // The summary of nodeDelta (KROSummaryOf, maxIndex into nodeDelta), its
    // white the predicted difference of the white node from the target
    // white at the white level; and its verdict against the recommended and
    // nominal limits (KROVerdictOf).
    KroSummaryStruct summary;
    std::vector<int32_t> worstNodes;  // nodes of the ten largest differences, largest first
    int32_t verdict;
    // Luminance of the primaries in the measurement set (patches 48, 12, 3).
    double primaryY[3];
    // The gray nodes above black, target against predicted; white, the
    // primaries, the secondaries and black, target against predicted.
    std::vector<KroToneLevelStruct> tone;
    std::vector<KroReferenceColourStruct> reference;
    // The test picture (KROTestPictureCodes) as the panel model predicts the
    // panel shows it, uncorrected and through the table, and as the golden
    // set asks for it (KROGoldenXyzAt, luminance scaled).
    int32_t pictureWidth;
    int32_t pictureHeight;
    std::vector<KroTripleStruct> pictureUncorrectedXyz;  // row by row, cd/m²
    std::vector<KroTripleStruct> pictureCorrectedXyz;
    std::vector<KroTripleStruct> pictureTargetXyz;
    // Where the table comes from, when the report is told (kro report
    // --measured, --refined-from): the verification of what was measured
    // through the table, which then gives the page its verdict; the table
    // it was refined from, whether that one is this generation's, and the
    // nodes the refinement changed.
    bool measuredKnown = false;
    std::string measuredPath = {};
    KroVerifyFiguresStruct measured = {};
    std::string refinedFrom = {};
    int32_t refinedFromDiffering = 0;  // nodes of that table unlike a fresh generation
    int32_t refinedChanged = 0;        // nodes where the table and that one differ
    // The gamut of the panel's own primaries (the measurement set's, with
    // its white and black) against the references and the golden set's
    // (its full red, green, blue, white at the white level, black);
    // volumes in CIELAB relative to the target white at the white level.
    KroGamutFiguresStruct gamutFigures = {};
    // The 16 gray nodes above black, predicted, with their temperature and
    // distance from the target white.
    std::vector<KroGrayStepRowStruct> graySteps = {};
};

// The test picture of the generation report: a gray ramp; the three
// primaries and the three secondaries, each from black through full drive
// to white; and a row of skin tones. Its codes at a pixel (0 <= x < 256,
// 0 <= y < 112).
constexpr int32_t kKroPictureWidth = 256;
constexpr int32_t kKroPictureHeight = 112;
KroCodeStruct KROTestPictureCodes(int32_t x, int32_t y);

// Computes the figures of `lut` from one generation of `golden` and
// `measure` at the target white `white` (KROGenerateCorrection, on records
// of its own: reads and sets no shared state). Returns false with a message
// when the inputs yield no generation (the white level search finds no
// white, or golden white Y is not positive).
bool KROGenerationFiguresOf(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                            const KroLutStruct* lut, KroXyStruct white,
                            KroGenerationFiguresStruct* figures, std::string* error);

// The generation report's page.
std::string KRORenderGenerationReport(const KroGenerationFiguresStruct& figures,
                                      const KroReportSourcesStruct& sources);

// KROGenerationFiguresOf, then KRORenderGenerationReport into `html`.
// Returns false with a message when the inputs yield no generation; nothing
// is rendered then.
bool KROGenerationReport(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                         const KroLutStruct* lut, KroXyStruct white,
                         const KroReportSourcesStruct& sources, KroGenerationFiguresStruct* figures,
                         std::string* html, std::string* error);

// ---------------------------------------------------------------------------
// The verification report
// ---------------------------------------------------------------------------

// The patches of 4913 measured nodes (node order, xyY): node i at its own
// codes, shown `measuredXyy[i]`; targets and differences not yet set.
std::vector<KroFigurePatchStruct> KROVerifyNodePatches(const KroTripleStruct* measuredXyy);

// The verification of patches shown on the panel (codes, node and shownXyy
// given) against `golden`: every patch's target (KROGoldenTargetOf) with
// the golden luminances scaled to the shown white (the first patch at 4095,
// 4095, 4095), then KROVerifyFiguresOfPatches relative to the golden white
// chromaticity. `nodeForm` is stored as given. False when the set holds no
// white patch or its Y is not above 0 (nothing else checked: the callers
// check what they read).
bool KROVerifyFiguresOf(const KroGoldenStruct* golden, std::vector<KroFigurePatchStruct> patches,
                        bool nodeForm, const KroLimitsStruct& recommended,
                        const KroLimitsStruct& nominal, KroVerifyFiguresStruct* figures);

// The figures of any set of patches whose targets and shown colours are
// given (targets in the shown white's unit), one of them white at 4095,
// 4095, 4095: the differences and their summary (KROFiguresOf, once) in
// CIELAB relative to `whiteXy` at the shown white's luminance, the verdict
// against the given limits, the order, the tone response and the reference
// colours; a chart (nodeForm false), scale 0. False when there is no such
// white.
bool KROVerifyFiguresOfPatches(std::vector<KroFigurePatchStruct> patches, KroXyStruct whiteXy,
                               const KroLimitsStruct& recommended, const KroLimitsStruct& nominal,
                               KroVerifyFiguresStruct* figures);

// The verification report's page.
std::string KRORenderVerifyReport(const KroVerifyFiguresStruct& figures,
                                  const KroReportSourcesStruct& sources);

// The word of a verdict (2, 1, 0) in the summary line and the files:
// "pass (recommended)", "pass (nominal)", "fail"; at one set of limits
// (`single`) "pass" or "fail". The page's badge shows the same verdict in
// capitals (KROVerdictBadgeText).
const char* KROVerdictWordOf(int32_t verdict, bool single);
const char* KROVerdictBadgeText(int32_t verdict, bool single);

// Whether two sets of limits are one (every limit equal).
bool KROSameLimits(const KroLimitsStruct& a, const KroLimitsStruct& b);

// The nominal limits the page and the JSON show beside the recommended
// ones (the verdict's own when it is taken at two tiers); false when they
// show none (a verdict at one set of limits that are not the recommended
// ones: the limits of --criteria alone). A verdict at one set of limits
// that are the recommended ones (a chart at the default limits) shows the
// nominal limits (1.5, 4, 2) as where the set stands, not in the verdict
// (figures.singleLimits says so).
bool KROShownNominalLimits(const KroVerifyFiguresStruct& figures, KroLimitsStruct* nominal);

// The summary line of a verification (the figures' `line`, made of their
// summary, verdict word and one-limits flag):
// "verify: mean dE2000 0.412, max 2.104 (node 1234), white 0.301: pass (recommended)" for the
// nodes; "verify: 101 patches, mean dE2000 0.412, max 2.104 at (1024, 0, 4095), white 0.301:
// pass (limits 1, 3, 1)" for a chart at one set of limits.
std::string KROVerifySummary(const KroVerifyFiguresStruct& figures);

#endif  // KRO_TOOLS_REPORT_KRO_REPORT_H
