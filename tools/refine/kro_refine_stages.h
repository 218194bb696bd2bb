// The stages of the refinement: for the sources of tools/refine and the
// refinement's tests.
//
// KRORefineTable (kro_refine.cpp, the orchestration: each stage a named
// step there, calling into the file that does its work) runs them in this
// order; where each lives:
//   the checks of the inputs (the deviation given, the whites, the chart's
//     table and luminance)                                kro_refine_checks.cpp
//   the bench as it is (each chart's repeats far off the others left out,
//     its drift in reading order, M's drift, each chart's luminance factor)
//                                                         kro_refine_bench.cpp
//   1 the readings pooled, their repeats averaged, the reading deviation
//                                                         kro_refine_readings.cpp
//   2 the panel's curves, 3 the residuals against them    kro_refine_model.cpp
//   4 the residual field, the fit's residual scale        kro_refine_field.cpp
//   the uncertainty of a prediction (the covariance of both fits and the
//     CIEDE2000 it makes), the share a node moves by, the keep rule
//                                                         kro_refine_decision.cpp
//   the measured offsets (a read node's reading where the model errs; where
//     it fails, every node on M's model plus the chart's offsets)
//                                                         kro_refine_local.cpp
//   5 the white's codes, 6 every node re-solved           kro_refine_solve.cpp
//   the measured evidence (the nodes read through two tables or more, what
//     was measured outranking the re-solve)               kro_refine_evidence.cpp
//   7 the figures, the summary line                       kro_refine.cpp
// The linear algebra (the Cholesky solve, the small solves, the normal
// equations' rows) is colour/kro_matrix.h.
#ifndef KRO_TOOLS_REFINE_KRO_REFINE_STAGES_H
#define KRO_TOOLS_REFINE_KRO_REFINE_STAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_panel.h"
#include "engine/kro_types.h"
#include "refine/kro_refine.h"

// ---------------------------------------------------------------------------
// Stage 1: the readings
// ---------------------------------------------------------------------------

// The readings of one code triple: the codes shown and the mean of the XYZ
// read there (cd/m2), over `count` readings.
struct KroReadingStruct {
    KroCodeStruct codes;
    KroTripleStruct xyz;
    int32_t count;
};

// A code triple read more than once: its mean and the sample variance of
// each component (count - 1 degrees of freedom).
struct KroRepeatStruct {
    KroTripleStruct mean;
    KroTripleStruct variance;
    int32_t count;
};

// Every reading of the panel, pooled by the codes shown.
struct KroReadingSetStruct {
    std::vector<KroReadingStruct> reading;  // distinct codes, in the order first read
    std::vector<int32_t> chartNodes;        // the chart's distinct nodes, ascending
    std::vector<int32_t> chartReading;      // per node: its reading at lut's codes, or -1
    std::vector<KroRepeatStruct> repeats;   // codes read more than once
    int32_t readings;                       // all readings, repeats counted
    int32_t edgeReadings = 0;               // chart readings set onto the real colours' edge
};

// Pools the 104 patches of `measure` (at KROPatchShownCodes), `measured`
// (nodes shown through `lut`) and every earlier chart (nodes shown through
// its own table) by the codes shown, averaging each code triple's
// readings. A chart reading a hair below 0 in a component is set onto the
// edge of the real colours by the readers' rule (KROSnapXyzToEdge against
// M's white; counted in edgeReadings). False with a message (which node,
// what is wrong) for a node out of range or an XYZ that is not finite or
// further below 0.
bool KROPoolReadings(const KroMeasureStruct* measure, const KroLutStruct* lut,
                     const std::vector<KroRefineMeasuredStruct>& measured,
                     const std::vector<KroRefineChartStruct>& earlier, KroReadingSetStruct* set,
                     std::string* message);

// The deviation of one reading: the given one when `params.deviationGiven`;
// else fitted to the repeats' variances (relative and floor, each at least
// a small positive bound) when at least `kKroMinRepeatReadings` readings
// repeat a code triple; else kKroDefaultReadingDeviation.
constexpr int32_t kKroMinRepeatReadings = 6;
// The smallest deviation taken from the readings (repeats or the fit's
// residual): below it what they show is the model's own misfit or the
// readings' last digits, not the instrument.
constexpr KroReadingDeviationStruct kKroMinDeviation = {2e-4, 2e-4, kKroDeviationFromReadings};
// The largest relative deviation an instrument's reading has (a fast
// spectrometer's is about 0.3 %): a fit's residual beyond it is the model's
// misfit, not noise.
constexpr double kKroLargestInstrumentDeviation = 0.005;
KroReadingDeviationStruct KROReadingDeviationOf(const KroReadingSetStruct& set,
                                                const KroRefineParamStruct& params);

// The variance of one reading of component value `value` (cd/m2):
// (relative value)^2 + floor^2.
double KROReadingVariance(const KroReadingDeviationStruct& deviation, double value);

// ---------------------------------------------------------------------------
// Stage 2-4: the corrected model
// ---------------------------------------------------------------------------

// The panel's curves, one linear model of every reading: per XYZ component
// j, the black k_j, each channel's primary column A_j,ch times its warped
// code w_ch (on 0..1, at M's gamma) - the shaper/matrix model of the panel -,
// each channel's tone error d_ch(code) (a share of its full output, 0 at
// codes 0 and 4095, piecewise linear between knots in the warped code) in
// the direction of M's primary P_j,ch, and the channels' interaction (a
// channel giving less while others are driven) as coefficients of the
// products u0 u1, u0 u2, u1 u2 and u0 u1 u2 of the channels' outputs
// u_ch = w_ch + d_ch (d_ch as an earlier fit gave it, 0 in the first):
//   XYZ_j = k_j + sum_ch (A_j,ch w_ch + P_j,ch d_ch) + sum_p B_j,p u-product_p.
// `value` holds the parameters in that order (k, A row-major, the tone
// errors' inner knots per channel, B row-major) and `covariance` their
// posterior covariance (row-major, kKroCurveParams square).
constexpr int32_t kKroCurveKnots = 29;
constexpr int32_t kKroCurveInteractions = 4;
constexpr int32_t kKroCurveToneFirst = 3 + 9;
constexpr int32_t kKroCurveInteractionFirst = kKroCurveToneFirst + 3 * (kKroCurveKnots - 2);
constexpr int32_t kKroCurveParams = kKroCurveInteractionFirst + 3 * kKroCurveInteractions;
struct KroPanelCurvesStruct {
    KroTripleStruct gamma;             // the warp of each channel's codes (M's gamma)
    double primary[3][3];              // M's primaries P_j,ch (full drive minus black)
    double knot[kKroCurveKnots];       // codes, ascending, 0 first and 4095 last
    double warped[3][kKroCurveKnots];  // per channel, the knots warped by its gamma
    std::vector<double> value;         // kKroCurveParams
    std::vector<double> tone;          // the d_ch of the products, 3 (kKroCurveKnots - 2); empty: 0
    std::vector<double> covariance;    // kKroCurveParams^2
};

// The residual field over code space: per XYZ component a trilinear
// lattice of `levels` levels per channel (levels^3 values) in the warped
// codes and a curve over the mean code of the three channels
// (kKroAxisNodes values, at the node codes), in units of the component's
// scale (KroRefineModel::Scale), with its posterior covariance (row-major,
// n x n, n = levels^3 + kKroAxisNodes).
struct KroResidualFieldStruct {
    int32_t levels;
    KroTripleStruct gamma;  // the warp of each channel's codes (M's gamma)
    std::vector<double> value[3];
    std::vector<double> covariance[3];
};

// The model's misfit, from held-out readings: per reading (distinct code
// triple), its residual against the fitted model as if it had been left out
// of the fit (the residual over 1 - its leverage), squared, less the
// variance the readings' noise gives it, per component in units of the
// component's scale: the model's own error there, beyond the noise.
struct KroMisfitReadingStruct {
    KroTripleStruct at;  // the codes warped by M's gamma, on 0..1
    double excess[3];
    double noise[3];
};
struct KroMisfitStruct {
    KroTripleStruct gamma = {0.0, 0.0, 0.0};
    std::vector<KroMisfitReadingStruct> reading;
    // sqrt of the mean squared held-out residual over its noise variance:
    // about 1 where the model describes the readings within their noise.
    double heldOutRatio = 0.0;
};
// The codes warped by `gamma`, on 0..1 (where the misfit is smoothed).
KroTripleStruct KROMisfitPoint(const KroTripleStruct& gamma, const KroTripleStruct& codes);
// The model's error variance at `codes`, per component in units of its
// scale: the readings' excess smoothed over the warped codes (a Gaussian
// kernel), less twice the deviation that smoothing leaves of their noise,
// at least 0.
void KROMisfitVariance(const KroMisfitStruct& misfit, const KroTripleStruct& codes,
                       double variance[3]);

// The panel as the refinement takes it: the panel's curves fitted to every
// reading (Base), plus the residual field times each component's scale
// (Shown). M's own forward model (Predict) stays for the checks of a chart.
class KroRefineModel {
public:
    explicit KroRefineModel(const KroMeasureStruct* measure);

    // The forward model of M at `codes` (continuous, 0..4095).
    KroTripleStruct Predict(const KroTripleStruct& codes) const;
    // The panel's curves at `codes`; M's forward model before they are set.
    KroTripleStruct Base(const KroTripleStruct& codes) const;
    // The unit of the residual field per component: the base value plus a
    // small share of the model's white, so that near black a residual is an
    // offset and above it a ratio.
    KroTripleStruct Scale(const KroTripleStruct& base) const;
    // Base plus the residual field times Scale.
    KroTripleStruct Shown(const KroTripleStruct& codes) const;
    // Covariance of Shown's X, Y and Z (cd/m2 squared) from the posterior
    // covariances of the curves (whose parameters the components share:
    // black, the primaries, the tone errors along the primaries) and of
    // the field (per component), the two fits taken as independent, plus
    // the misfit's variance where the readings show the model's own error
    // (defined with the uncertainty, in kro_refine_decision.cpp).
    void Covariance(const KroTripleStruct& codes, double cov[3][3]) const;
    // The white of M's forward model (codes 4095, 4095, 4095).
    const KroTripleStruct& ModelWhite() const { return white_; }

    void SetCurves(const KroPanelCurvesStruct& curves) {
        curves_ = curves;
        haveCurves_ = true;
    }
    // The curves' knots and warp, without values until SetCurves.
    const KroPanelCurvesStruct& Curves() const { return curves_; }
    void SetField(const KroResidualFieldStruct& field) { field_ = field; }
    // The misfit Covariance adds (its variance times the scale squared, per
    // component); none until set.
    void SetMisfit(const KroMisfitStruct& misfit) { misfit_ = misfit; }
    const KroMisfitStruct& Misfit() const { return misfit_; }
    const KroResidualFieldStruct& Field() const { return field_; }
    const KroTripleStruct& Gamma() const { return gamma_; }

private:
    KroTripleStruct gamma_ = {0.0, 0.0, 0.0};
    KroPanelContextStruct context_;
    KroTripleStruct white_;
    bool haveCurves_ = false;
    KroPanelCurvesStruct curves_;
    KroResidualFieldStruct field_ = {0, {0.0, 0.0, 0.0}, {}, {}};
    KroMisfitStruct misfit_;
};

// The curves' basis of component j at `codes`: the parameters it depends
// on and their weights; returns the count (at most kKroCurveBasisSize).
constexpr int32_t kKroCurveBasisSize = 1 + 3 + 6 + kKroCurveInteractions;
int32_t KROCurveBasis(const KroPanelCurvesStruct& curves, const KroTripleStruct& codes, int32_t j,
                      int32_t index[kKroCurveBasisSize], double weight[kKroCurveBasisSize]);

// Stage 2: the panel's curves fitted to every reading by weighted least
// squares (weights 1 / the reading's variance at M's prediction) with a
// penalty on the bends of each tone error in the warped codes, whose weight
// is the inverse square of the expected bend, and a weak prior on the size
// of every parameter; the posterior covariance is the inverse of the
// normal matrix.
// False when the normal equations are singular.
bool KROFitPanelCurves(const KroReadingSetStruct& set, const KroRefineModel& model,
                       const KroReadingDeviationStruct& deviation, KroPanelCurvesStruct* curves);

// Stage 3: one reading's residual against the model's Base in units of
// Scale, per component, and its variance.
struct KroResidualStruct {
    KroTripleStruct codes;
    KroTripleStruct value;
    KroTripleStruct variance;
};
std::vector<KroResidualStruct> KROResidualsOf(const KroReadingSetStruct& set,
                                              const KroRefineModel& model,
                                              const KroReadingDeviationStruct& deviation);

// Stage 4: the residual field fitted to the residuals by weighted least
// squares (weights 1 / variance) with a smoothness penalty (the discrete
// Laplacian of the lattice, second differences of the gray curve) and a
// weak prior on its size; its covariance is the inverse of the normal
// matrix. False when the normal equations are singular.
// The factors the field's prior is loosened by, tried in order, and how
// much lower a looser field's held-out ratio must come to be taken.
constexpr double kKroFieldLooseness[] = {1.0, 10.0, 100.0, 1000.0};
constexpr double kKroLoosenGain = 0.97;
// `looseness` divides the penalty's weights (1: the field's own prior; the
// held-out readings choose it, KROFitModel).
bool KROFitResidualField(const std::vector<KroResidualStruct>& residuals,
                         const KroTripleStruct& gamma, KroResidualFieldStruct* field,
                         double looseness = 1.0);

// The fit's own measure of the reading deviation: the square root of the
// readings' weighted squared residuals against the fitted model (weights of
// `deviation`, as both fits took them) over their degrees of freedom left
// (3 per code triple read, less the trace of both fits' hat matrices). The
// deviation that explains the residuals is `deviation` times it. 0 when
// fewer than kKroMinResidualFreedom degrees of freedom are left.
constexpr double kKroMinResidualFreedom = 20.0;
double KROResidualScale(const KroReadingSetStruct& set, const KroRefineModel& model,
                        const KroReadingDeviationStruct& deviation);

// The fitted model's misfit at every reading (KroMisfitStruct), the
// readings weighed by `deviation`. A reading the fit follows almost wholly
// (leverage at or above kKroMaxHeldOutLeverage) cannot be held out and
// tells nothing of the misfit.
constexpr double kKroMaxHeldOutLeverage = 0.8;
KroMisfitStruct KROMisfitOf(const KroReadingSetStruct& set, const KroRefineModel& model,
                            const KroReadingDeviationStruct& deviation);

// The field's basis at `codes`: the 8 trilinear weights of the lattice
// cell around the codes warped by `gamma` (as M's forward model warps
// them), then the 2 of the gray curve at their mean; returns the count.
constexpr int32_t kKroFieldBasisSize = 10;
int32_t KROFieldBasis(int32_t levels, const KroTripleStruct& gamma, const KroTripleStruct& codes,
                      int32_t index[kKroFieldBasisSize], double weight[kKroFieldBasisSize]);


// ---------------------------------------------------------------------------
// The run: what the checks, the decision and the stages share
// ---------------------------------------------------------------------------

struct KroRefineRunStruct {
    const KroGoldenStruct* golden;
    const KroMeasureStruct* measure;
    const KroLutStruct* lut;
    const KroRefineParamStruct* params;
    const std::vector<KroRefineMeasuredStruct>* measured;  // the chart's own readings
    KroReadingSetStruct set;
    double goldenWhiteY;
    KroTripleStruct measuredWhite;  // the chart's white through lut
    // Some earlier chart was read through another table than lut: lut is
    // a later pass of readings pooled here.
    bool laterPass;
    // A chart was measured through lut; false: refined from M's readings
    // (and earlier charts) alone, no reading through lut.
    bool chartGiven;
    // The fitted model misses the held-out readings beyond their noise
    // (KroRefineSummaryStruct::heldOutRatio above kKroMisfitRatio).
    bool misfit = false;
};

// ---------------------------------------------------------------------------
// The checks of the inputs (kro_refine_checks.cpp); each false with a
// one-line message
// ---------------------------------------------------------------------------

// The fingerprints the charts carry (when they carry one) are those of
// the tables they are given with.
bool KROCheckFingerprints(const KroRefineParamStruct& params, const KroLutStruct& lut,
                          const std::vector<KroRefineChartStruct>& earlier, std::string* message);
// A deviation given is finite, not negative, not both 0.
bool KROCheckDeviationGiven(const KroRefineParamStruct& params, std::string* message);
// The chart holds white, the golden, measured and M's whites are above 0;
// sets run->measuredWhite (M's model white without a chart).
bool KROCheckWhites(KroRefineRunStruct* run, const KroRefineModel& model, std::string* message);
// The chart's luminance is M's: its white and the gain fitted over its
// bright readings within 3 % of M's model, their scatter about it within 5 %.
bool KROCheckScale(const KroRefineRunStruct& run, const KroRefineModel& model,
                   std::string* message);
// The chart was measured through lut: no other table (the identity: no
// table loaded; an earlier chart's) explains it far better.
bool KROCheckTable(const KroRefineRunStruct& run, const KroRefineModel& model,
                   const std::vector<KroRefineChartStruct>& earlier, std::string* message);

// Stages 2 to 4 (kro_refine.cpp): the panel's curves, the residuals
// against them, the residual field (its stiffness chosen by the held-out
// readings), at `deviation`.
bool KROFitModel(const KroRefineRunStruct& run, const KroReadingDeviationStruct& deviation,
                 KroRefineModel* model, std::string* message);
// The same at `*deviation`, fitted again at the deviation the residuals
// tell when no other source tells it (`*deviation` then says so).
bool KROFitWithDeviation(const KroRefineRunStruct& run, KroReadingDeviationStruct* deviation,
                         KroRefineModel* model, std::string* message);
// The CIEDE2000 (against `white`) one reading's noise makes at `xyz`, the
// mean of `count` readings: a deviation's move along each component summed
// in quadrature (kro_refine_evidence.cpp).
double KROReadingErrorDeviation(const KroReadingDeviationStruct& d, const KroTripleStruct& xyz,
                                int32_t count, const KroTripleStruct& white);
// The chart belongs to this panel and lut (kro_refine_checks.cpp): the
// model fitted to every reading but the chart's (M and the earlier charts)
// predicts the chart's readings at lut's codes within the readings' noise
// and the model's uncertainty - not far worse than at another table's
// codes (the identity's: no table loaded; an earlier chart's), and not
// beyond what any panel's misfit explains (the chart of another panel).
bool KROCheckBelongs(const KroRefineRunStruct& run,
                     const std::vector<KroRefineChartStruct>& earlier,
                     const KroReadingDeviationStruct& deviation, std::string* message);

// ---------------------------------------------------------------------------
// The decision at every node (kro_refine_decision.cpp)
// ---------------------------------------------------------------------------

// The uncertainty u (CIEDE2000 against `white`) of the model's prediction
// `shown` at `codes`: the covariance of its X, Y and Z
// (KroRefineModel::Covariance) factored as L L^T, the CIEDE2000 of a move
// along each column of L summed in quadrature.
double KROUncertaintyAt(const KroRefineModel& model, const KroTripleStruct& codes,
                        const KroTripleStruct& shown, const KroTripleStruct& white);
// The Wiener share c^2 / (c^2 + u^2) of a correction c (1 when both are 0).
double KROShareOf(double c, double u);
// A node's share below this: its correction is within its uncertainty
// (counted as damped).
constexpr double kKroDampedShare = 0.5;
// Whether a node may move for a predicted improvement `gain` with
// uncertainty u: always in a later pass (an earlier chart through another
// table), else only when gain > u.
bool KROMayMove(const KroRefineRunStruct& run, double gain, double u);

// ---------------------------------------------------------------------------
// The measured evidence (kro_refine_evidence.cpp)
// ---------------------------------------------------------------------------

// What the charts measured where a node was read through two or more
// tables: each chart's nodes against their targets (the golden colours
// scaled to that chart's own white), a difference counted when it exceeds
// twice the deviation the two readings' noise makes (their CIEDE2000 under
// the reading deviation, in quadrature).
struct KroEvidenceStruct {
    // Per node: the earlier chart whose table's codes measured better than
    // lut's there, by more than the noise (the best of them), else -1.
    std::vector<int32_t> best;
    // Per node: lut's codes measured better than the table before's, by
    // more than the noise.
    std::vector<uint8_t> newestBetter;
    // The chart compared with the chart through the table before (the
    // newest earlier chart read through another table), over the nodes both
    // read: mean, max and white of each.
    bool compared = false;
    int32_t previous = -1;  // that chart's index in `earlier`
    double newestMean = 0.0;
    double newestMax = 0.0;
    double newestWhite = 0.0;
    double beforeMean = 0.0;
    double beforeMax = 0.0;
    double beforeWhite = 0.0;
    // The chart through lut measured worse than the one before in mean, max
    // or white, beyond the noise of the readings.
    bool worse = false;
};
// The table before: the index in `earlier` of the newest chart read
// through another table than lut, -1 when none is (every earlier chart
// read through lut, or none: not a later pass).
int32_t KROTableBeforeOf(const KroLutStruct& lut,
                         const std::vector<KroRefineChartStruct>& earlier);
void KROMeasuredEvidence(const KroRefineRunStruct& run,
                         const std::vector<KroRefineChartStruct>& earlier,
                         const KroReadingDeviationStruct& deviation, KroEvidenceStruct* out);

// ---------------------------------------------------------------------------
// The bench as it is (kro_refine_bench.cpp)
// ---------------------------------------------------------------------------

// Repeats pooled robustly: of the readings of one chart at the same codes
// (`table`'s at their nodes), three or more, a reading whose Y lies further
// from their median than 6 robust deviations and than 1 % of it (plus the
// default floor) is removed from `chart`, a note naming it (prefixed
// `what`) in `notes`.
void KROCleanChart(const KroLutStruct& table, const std::string& what,
                   std::vector<KroRefineMeasuredStruct>* chart, std::vector<std::string>* notes);
// A linear luminance drift in reading order (the chart's order), fitted to
// the repeats spread through it (each repeat's Y over its codes' mean
// against its position, readings above 0.5 % of the brightest), removed
// from every reading (XYZ over 1 + d (t - 1/2), t the position on 0..1)
// when it exceeds twice its standard error; returns d (0: none removed).
double KROFitChartDrift(const KroLutStruct& table, std::vector<KroRefineMeasuredStruct>* chart);
// A chart's luminance factor on the model: the mean ratio of its bright
// readings' Y (at least 5 % of its brightest) to the model's at their
// codes; and M's alike, at its patches' codes. A chart's factor against M
// is the ratio of the two.
double KROChartGain(const KroRefineModel& model, const KroLutStruct& table,
                    const std::vector<KroRefineMeasuredStruct>& chart);
double KROMeasureGain(const KroRefineModel& model, const KroMeasureStruct* measure);
// A linear luminance drift in M's reading order (its patch order), fitted
// to its bright patches' Y over the model of the charts at their codes (M
// holds no repeats), removed from M's Y when it exceeds twice its standard
// error and half a percent from the first patch to the last; returns it
// (0: none removed).
double KROFitMeasureDrift(const KroRefineModel& charts, KroMeasureStruct* measure);
// Every reading of `chart` divided by `factor`.
void KROScaleChart(double factor, std::vector<KroRefineMeasuredStruct>* chart);
// A chart whose luminance factor against M is further from 1 than this is
// refused: beyond what an instrument or a warm-up does.
constexpr double kKroLargestLuminanceChange = 0.10;

// What a node is solved on: the fitted model (Shown), or where it does not
// describe the panel M's forward model (Predict), plus an offset (cd/m2)
// the chart measured near the node ({0, 0, 0}: none).
struct KroShownStruct {
    const KroRefineModel* model;
    bool forward;
    KroTripleStruct offset;
    KroTripleStruct Shown(const KroTripleStruct& codes) const;
};

// ---------------------------------------------------------------------------
// The measured offsets (kro_refine_local.cpp)
// ---------------------------------------------------------------------------

// Where the fitted model misses the held-out readings far beyond their
// noise (held-out ratio above kKroLocalRatio), it does not describe the
// panel and a node re-solved on it takes its error on. What the chart
// measured describes the panel near the codes it read: a chart node's
// reading less the model at the same codes is the model's error there, an
// offset that changes slowly with the codes. Each node is then re-solved on
// the model plus its offset: a node the chart read, its own; another, the
// offsets of the chart's lattice around it (trilinear in the node indices,
// each relative to the model's scale at its codes, taken back at the
// node's). The model gives the slopes; the readings the level.
constexpr double kKroLocalRatio = 4.0;
struct KroLocalOffsetsStruct {
    bool active = false;
    std::vector<KroTripleStruct> offset;  // per node (cd/m2), at lut's codes
    // Per node: the CIEDE2000 the offset's noise makes (the readings'
    // deviation, and for a node between the lattice's, how far the offsets
    // around it differ from the one taken).
    std::vector<double> noise;
};
// Active when a chart was measured through lut, the model misses the
// held-out readings by more than kKroLocalRatio and the chart read every
// node of the refinement chart's lattice; else `out->active` false.
void KROLocalOffsets(const KroRefineRunStruct& run, const KroRefineModel& model,
                     const KroReadingDeviationStruct& deviation, double heldOutRatio,
                     const KroTripleStruct& white, KroLocalOffsetsStruct* out);
// Where the model's own error at a node the chart read through lut (the
// held-out readings' excess over their noise there, KROMisfitVariance) is
// not 0, what was read there outranks it in the share the two variances
// give: per component, m / (m + n) of the reading's miss of the model (m
// the model's error variance, n the noise variance of the node's mean
// reading), where m exceeds n; the white's one share for its three
// components (their variances relative to the model's scale summed), so
// that a change of its reading's luminance does not change its colour.
// {0, 0, 0} for a node not read, or where the model describes the readings
// within their noise.
KroTripleStruct KROMeasuredOffset(const KroRefineRunStruct& run, const KroRefineModel& model,
                                  const KroReadingDeviationStruct& deviation, int32_t i);
// What node i is solved on: the fitted model alone when not active, else
// the model of the offsets (kKroLocalForward: M's forward model) plus the
// node's offset.
constexpr bool kKroLocalForward = true;
KroShownStruct KROLocalShownAt(const KroRefineModel& model, const KroLocalOffsetsStruct& local,
                               int32_t i);

// ---------------------------------------------------------------------------
// Stage 5-6: the white and the re-solve of every node
// ---------------------------------------------------------------------------

// The white: one channel at 4095 and the other two solved for `white` on
// `model` (its offset: the white node's); of the channels that can be the
// one at 4095, the brightest result. False when no channel gives the
// chromaticity.
bool KROSolveWhiteCodes(const KroShownStruct& model, const KroXyStruct& white,
                        const KroCodeStruct& start, KroCodeStruct* out);

// Chromaticity distance of an XYZ colour from (x, y); 1 for black.
double KROXyDistance(const KroTripleStruct& xyz, const KroXyStruct& xy);

// One node's re-solve: its codes solved on `model` for `target` from
// `start`, moved the share `share` (0..1) of the way and rounded to the
// integer codes nearest in CIEDE2000 against `white`; `error` is their
// predicted CIEDE2000.
KroCodeStruct KROResolveNode(const KroShownStruct& model, const KroTripleStruct& target,
                             const KroTripleStruct& solveTarget, const KroTripleStruct& white,
                             const KroCodeStruct& start, double share, double* error);

#endif  // KRO_TOOLS_REFINE_KRO_REFINE_STAGES_H
