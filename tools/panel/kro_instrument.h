// For panel/ and the layers above it, the tests and the benchmarks.
// A simulated measuring instrument for the virtual panels: every reading of
// a patch is off from the patch's true tristimulus value the way a real
// colorimeter or spectrometer is off, by a seeded, repeatable model.
//
// One reading of a patch of true X, Y, Z (cd/m2):
//   X' = X (1 + c + e_X) + f_X   (Y and Z alike), clipped at 0,
// with c ~ N(0, sigma^2 / 2) common to the three components (refresh, PWM
// and integration-time jitter: it moves luminance, not chromaticity),
// e_k ~ N(0, sigma^2 / 2) per component (sensor noise: what moves the
// chromaticity) and f_k ~ N(0, floor^2) per component (the dark offset, in
// cd/m2, that dominates near black). Each component's relative deviation is
// thus sigma (the two halves of its variance added up).
//
// The random numbers come from xoshiro256** seeded through splitmix64 and
// normal deviates from Marsaglia's polar method with a logarithm built of
// additions, multiplications and divisions only, so the same seed gives the
// same draws on every machine and compiler (bit for bit; the readings then
// differ only as far as the true values given differ).
#ifndef KRO_TOOLS_PANEL_KRO_INSTRUMENT_H
#define KRO_TOOLS_PANEL_KRO_INSTRUMENT_H

#include <cstdint>
#include <string>

#include "engine/kro_types.h"

struct KroInstrumentStruct {
    double sigma;   // relative deviation per component: 0.001 for 0.1 %
    double floor;   // deviation of the dark offset per component, cd/m2
    uint64_t seed;  // the generator's seed
};

// The two noise levels of the accuracy benchmark: a good colorimeter on
// bright patches (0.1 %, 0.003 cd/m2) and a spectrometer or a colorimeter
// in fast mode (0.3 %, 0.01 cd/m2).
constexpr KroInstrumentStruct kKroInstrumentGood = {0.001, 0.003, 1};
constexpr KroInstrumentStruct kKroInstrumentFast = {0.003, 0.01, 1};

// True when the instrument reads exactly (sigma and floor both 0).
bool KROInstrumentExact(const KroInstrumentStruct& instrument);

// Parses the text of --noise: "SIGMA,FLOOR" with SIGMA in percent (0.1 is
// 0.1 %) and FLOOR in cd/m2, both finite and at least 0; SIGMA below 100.
// False with `message` (what is wrong with the text) otherwise; `instrument`
// keeps its seed.
bool KROInstrumentFromText(const std::string& text, KroInstrumentStruct* instrument,
                           std::string* message);

// Parses the text of --seed: decimal digits only, 0 .. 2^64 - 1. False with
// `message` otherwise.
bool KROInstrumentSeedFromText(const std::string& text, uint64_t* seed, std::string* message);

// The instrument of a command's --noise and --seed (null when not given):
// exact without --noise, seed 1 without --seed. False with `message`
// ("--noise: ..." or "--seed: ...", or --seed given without --noise).
bool KROInstrumentFromOptions(const std::string* noise, const std::string* seed,
                              KroInstrumentStruct* instrument, std::string* message);

// The reader: one instrument with its generator's state. Readings are drawn
// in the order they are asked for, each taking seven normal deviates (c,
// e_X, e_Y, e_Z, f_X, f_Y, f_Z), so a sequence of readings repeats exactly
// for the same seed and the same sequence of patches.
class KroInstrumentReader {
public:
    explicit KroInstrumentReader(const KroInstrumentStruct& instrument);

    // One reading of a patch of true XYZ `xyz` (cd/m2). An exact instrument
    // returns `xyz` itself and draws nothing.
    KroTripleStruct ReadXyz(const KroTripleStruct& xyz);

    // One reading of a patch of true xyY: converted to XYZ, read, and back
    // to xyY; a reading whose X + Y + Z is not above 0 keeps the patch's
    // chromaticity with Y = 0. An exact instrument returns `xyy` itself.
    KroTripleStruct ReadXyy(const KroTripleStruct& xyy);

    // A standard normal deviate (mean 0, variance 1) from the generator.
    double Normal();

    // A uniform deviate in (0, 1), 53 bits.
    double Uniform();

private:
    uint64_t Next();

    KroInstrumentStruct instrument_;
    uint64_t state_[4];
    bool haveSpare_ = false;
    double spare_ = 0.0;
};

// Disturbances of the bench, beside the instrument's noise: the panel and
// the room are not still. Each scales a reading's true XYZ (its luminance,
// not its chromaticity) before the instrument reads it. Chart k of a loop
// is the 104 patches for k = 0, the chart of pass k for k >= 1:
//   warm-up  every chart k >= warmUpFrom reads 1 + warmUp of the still
//            bench (the panel brightened between chart warmUpFrom - 1 and
//            chart warmUpFrom: 0.025 is 2.5 % brighter; from 2, between
//            pass 1 and pass 2; from 1, between the 104 patches and pass 1);
//   warming  chart k reads 1 + k warming (still warming at every pass: 2.5 %
//            per pass, 5 % at pass 2);
//   drift    reading i of a chart of n readings reads 1 + drift i / (n - 1)
//            (0 at the first reading, drift at the last, in reading order:
//            the 104 patches in patch order, a chart in chart order);
//   outlier  the first repeated reading of white in every refinement chart
//            reads 1 + outlier (one reading off among the repeats).
// All 0: the still bench. The instrument draws the same deviates whatever
// the disturbance, so a disturbed loop and the still one of the same seed
// differ by the disturbance alone.
struct KroBenchDisturbanceStruct {
    double warmUp;
    int32_t warmUpFrom;
    double warming;
    double drift;
    double outlier;
};

constexpr KroBenchDisturbanceStruct kKroBenchStill = {0.0, 0, 0.0, 0.0, 0.0};

// The factor of reading `index` (0-based) of `count` in chart `chart` of a
// loop (not the outlier, which KRORunRefineLoopOn places).
double KROBenchFactor(const KroBenchDisturbanceStruct& bench, int32_t chart, int32_t index,
                      int32_t count);

// A disturbance of the benchmarks by name: "still", "warm-up" (2.5 %
// brighter from pass 2 on), "warm-up-early" (2.5 % brighter from pass 1 on,
// after the 104 patches), "warming" (2.5 % per pass), "drift" (2.5 % within
// each chart) or "outlier" (5 % on one white repeat). False for another
// name.
bool KROBenchDisturbanceByName(const std::string& name, KroBenchDisturbanceStruct* bench);

// The bench of kro simulate's --warm-up and --drift (null when not given):
// every reading brighter by the --warm-up percentage, and a drift from 0 at
// the first reading to the --drift percentage at the last, in reading
// order (KROBenchFactor of chart 0: warmUpFrom 0). Each a decimal number
// of percent above -50 and below 50. False with `message` ("--warm-up: ..."
// or "--drift: ...") otherwise; the still bench without either.
bool KROBenchFromOptions(const std::string* warmUp, const std::string* drift,
                         KroBenchDisturbanceStruct* bench, std::string* message);

// The natural logarithm of a finite x > 0, by additions, multiplications
// and divisions only (the same bits on every machine), within a few units
// in the last place of std::log. NaN for x <= 0 or not finite.
double KROPortableLog(double x);

#endif  // KRO_TOOLS_PANEL_KRO_INSTRUMENT_H
