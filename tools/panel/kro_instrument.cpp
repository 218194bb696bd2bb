// The simulated instrument: the reading model and its portable generator.
#include "panel/kro_instrument.h"

#include <cmath>
#include <cstdint>

#include "engine/kro_colour.h"
#include "io/kro_csv.h"

namespace {

// Turns one seed into well-mixed state words for the reader. The counter moves on by an odd
// constant, wrapping modulo 2^64, and the mixing is invertible, so successive calls give different
// words. The four-word state is therefore never all zero, a state xoshiro cannot leave, even for
// seed 0.
uint64_t SplitMix64(uint64_t* x) {
    *x += 0x9E3779B97F4A7C15ull;
    uint64_t z = *x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must be 1..63: with 0 the right shift would be by 64, which C++ leaves undefined. The callers
// use 7 and 45.
uint64_t RotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// One component read: true value times (1 + common + own) plus the offset,
// clipped at 0.
double KROReadComponent(double value, double common, double own, double offset) {
    // A value of 100 with common 0.01, own -0.005 and offset 0.02 reads 100 * 1.005 + 0.02 =
    // 100.52. Near black a negative offset can outweigh the value, hence the clip.
    const double read = value * (1.0 + common + own) + offset;
    return read > 0.0 ? read : 0.0;
}

}  // namespace

bool KROInstrumentExact(const KroInstrumentStruct& instrument) {
    // Exact comparison is meant for levels given as 0. The reader then returns its input unchanged
    // and draws nothing from the generator.
    return instrument.sigma == 0.0 && instrument.floor == 0.0;
}

bool KROInstrumentFromText(const std::string& text, KroInstrumentStruct* instrument,
                           std::string* message) {
    const size_t comma = text.find(',');
    // Exactly one comma is accepted, so each side can be handed to the number parser whole.
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
        *message = "'" + text + "' is not SIGMA,FLOOR (two numbers: percent, cd/m2)";
        return false;
    }
    double sigmaPercent = 0.0;
    double floor = 0.0;
    if (KROParseDecimalField(text.substr(0, comma).c_str(), &sigmaPercent) != kKroFileOk ||
        KROParseDecimalField(text.substr(comma + 1).c_str(), &floor) != kKroFileOk) {
        *message = "'" + text + "' is not SIGMA,FLOOR (two numbers: percent, cd/m2)";
        return false;
    }
    if (!(sigmaPercent >= 0.0 && sigmaPercent < 100.0)) {
        *message = "SIGMA '" + text.substr(0, comma) + "' is not a percentage in 0 .. below 100";
        return false;
    }
    if (!(floor >= 0.0)) {
        *message = "FLOOR '" + text.substr(comma + 1) + "' is below 0";
        return false;
    }
    // Stored only after both numbers have passed: "0.5,0.002" becomes a sigma of 0.005 and a floor
    // of 0.002. The seed is left alone.
    instrument->sigma = sigmaPercent / 100.0;
    instrument->floor = floor;
    return true;
}

bool KROInstrumentSeedFromText(const std::string& text, uint64_t* seed, std::string* message) {
    uint64_t value = 0;
    // Tells an empty text from the number 0. A character that is no digit sets it back to false,
    // so "12a" gets the same message as an empty text.
    bool any = false;
    for (char ch : text) {
        if (ch < '0' || ch > '9') {
            any = false;
            break;
        }
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. After
        // 1844674407370955161 a final 5 still fits, while for a 6 the limit drops to ...160 and
        // the text is refused.
        if (value > (UINT64_MAX - digit) / 10u) {
            *message = "'" + text + "' is beyond 18446744073709551615";
            return false;
        }
        value = value * 10u + digit;
        any = true;
    }
    if (!any) {
        *message = "'" + text + "' is not a whole number of 0 or more (decimal digits)";
        return false;
    }
    *seed = value;
    return true;
}

bool KROInstrumentFromOptions(const std::string* noise, const std::string* seed,
                              KroInstrumentStruct* instrument, std::string* message) {
    *instrument = KroInstrumentStruct{0.0, 0.0, 1};
    // A null pointer means the option was not given. A seed alone is an error because exact
    // readings would ignore it.
    if (noise == nullptr) {
        if (seed != nullptr) {
            *message = "--seed: only with --noise (without it every reading is exact)";
            return false;
        }
        return true;
    }
    std::string problem;
    if (!KROInstrumentFromText(*noise, instrument, &problem)) {
        *message = "--noise: " + problem;
        return false;
    }
    // Without a seed option the seed stays at the 1 set above, so noisy runs repeat by default.
    if (seed != nullptr && !KROInstrumentSeedFromText(*seed, &instrument->seed, &problem)) {
        *message = "--seed: " + problem;
        return false;
    }
    return true;
}

// The effects multiply, and each one that is 0 is skipped, so a still bench returns exactly 1.
double KROBenchFactor(const KroBenchDisturbanceStruct& bench, int32_t chart, int32_t index,
                      int32_t count) {
    double factor = 1.0;
    if (bench.warmUp != 0.0 && chart >= bench.warmUpFrom) {
        factor = factor * (1.0 + bench.warmUp);
    }
    // Grows with the chart number: at 0.025, chart 0 is unchanged and chart 2 reads 1.05 times as
    // much.
    if (bench.warming != 0.0) {
        factor = factor * (1.0 + static_cast<double>(chart) * bench.warming);
    }
    // Drift runs within a chart, from nothing at the first reading to its full size at the last:
    // 0.025 at index 2 of 5 gives 1.0125. A single reading has no span, and count - 1 would divide
    // by 0.
    if (bench.drift != 0.0 && count > 1) {
        const double position = static_cast<double>(index) / static_cast<double>(count - 1);
        factor = factor * (1.0 + bench.drift * position);
    }
    return factor;
}

// An unknown name returns false and leaves `bench` as it was.
bool KROBenchDisturbanceByName(const std::string& name, KroBenchDisturbanceStruct* bench) {
    if (name == "still") {
        *bench = kKroBenchStill;
    } else if (name == "warm-up") {
        *bench = KroBenchDisturbanceStruct{0.025, 2, 0.0, 0.0, 0.0};
    } else if (name == "warm-up-early") {
        *bench = KroBenchDisturbanceStruct{0.025, 1, 0.0, 0.0, 0.0};
    } else if (name == "warming") {
        *bench = KroBenchDisturbanceStruct{0.0, 0, 0.025, 0.0, 0.0};
    } else if (name == "drift") {
        *bench = KroBenchDisturbanceStruct{0.0, 0, 0.0, 0.025, 0.0};
    } else if (name == "outlier") {
        *bench = KroBenchDisturbanceStruct{0.0, 0, 0.0, 0.0, 0.05};
    } else {
        return false;
    }
    return true;
}

bool KROBenchFromOptions(const std::string* warmUp, const std::string* drift,
                         KroBenchDisturbanceStruct* bench, std::string* message) {
    *bench = kKroBenchStill;
    // Both options share one loop, and the two arrays must keep the same order so that a message
    // names the right option. A missing option keeps its 0.
    const std::string* texts[2] = {warmUp, drift};
    const char* names[2] = {"--warm-up", "--drift"};
    double values[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        if (texts[k] == nullptr) {
            continue;
        }
        double percent = 0.0;
        if (KROParseDecimalField(texts[k]->c_str(), &percent) != kKroFileOk ||
            !(percent > -50.0 && percent < 50.0)) {
            *message = std::string(names[k]) + ": '" + *texts[k] +
                       "' is not a percentage above -50 and below 50";
            return false;
        }
        values[k] = percent / 100.0;
    }
    *bench = KroBenchDisturbanceStruct{values[0], 0, 0.0, values[1], 0.0};
    return true;
}

// Uses frexp and plain arithmetic instead of std::log, whose last digits can differ between maths
// libraries and would change the noise for a given seed.
double KROPortableLog(double x) {
    if (!(x > 0.0) || !std::isfinite(x)) {
        return std::nan("");
    }
    // x = m 2^e with m in [sqrt(1/2), sqrt(2)); frexp is exact.
    int e = 0;
    double m = std::frexp(x, &e);
    // frexp gives m in [0.5, 1); doubling the lower part centres m on 1, where s is small. For x =
    // 1 it gives 0.5 and e = 1, which become 1 and 0, so the logarithm is exactly 0.
    if (m < 0.70710678118654752440) {
        m = m * 2.0;
        e = e - 1;
    }
    // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.1716: the series
    // s (1 + s^2 / 3 + s^4 / 5 + ...) to s^25 is below 1e-19 of its sum.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    // Horner's scheme from the innermost term outwards: the first pass gives 1/23 + s2 / 25, the
    // last adds the leading 1.
    double series = 1.0 / 25.0;
    for (int k = 11; k >= 0; --k) {
        series = 1.0 / static_cast<double>(2 * k + 1) + s2 * series;
    }
    // ln 2 split in two so that e ln2High is exact.
    constexpr double kLn2High = 6.93147180369123816490e-01;
    constexpr double kLn2Low = 1.90821492927058770002e-10;
    const double de = static_cast<double>(e);
    // The small parts are added together first, so that their digits are not lost against the
    // large one.
    return de * kLn2High + (de * kLn2Low + 2.0 * s * series);
}

// The whole state comes from the seed, so two readers with the same seed and the same calls give
// the same readings.
KroInstrumentReader::KroInstrumentReader(const KroInstrumentStruct& instrument)
    : instrument_(instrument) {
    uint64_t x = instrument.seed;
    for (uint64_t& word : state_) {
        word = SplitMix64(&x);
    }
}

uint64_t KroInstrumentReader::Next() {
    // xoshiro256**
    const uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
    // Taken before state_[1] changes. The XORs below also depend on their order, as later ones use
    // words already updated.
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = RotateLeft(state_[3], 45);
    return result;
}

double KroInstrumentReader::Uniform() {
    // Keeps the top 53 bits, as many as a double holds, and scales them by 2^53. The added half
    // keeps the result above 0.
    return (static_cast<double>(Next() >> 11) + 0.5) / 9007199254740992.0;
}

double KroInstrumentReader::Normal() {
    // Each accepted point yields two deviates. The second is handed out here without advancing the
    // generator.
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    // Marsaglia's polar method: a point uniform in the unit disc gives two
    // independent deviates.
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
        // Points of the square outside the disc, about 21 in 100, are drawn again. s = 0 is
        // refused too, because the factor divides by s and takes its logarithm; for s below 1 the
        // logarithm is negative and the root real.
        u = 2.0 * Uniform() - 1.0;
        v = 2.0 * Uniform() - 1.0;
        s = u * u + v * v;
    } while (!(s < 1.0) || s == 0.0);
    const double factor = std::sqrt(-2.0 * KROPortableLog(s) / s);
    spare_ = v * factor;
    haveSpare_ = true;
    return u * factor;
}

KroTripleStruct KroInstrumentReader::ReadXyz(const KroTripleStruct& xyz) {
    if (KROInstrumentExact(instrument_)) {
        return xyz;
    }
    // Common and per-component parts each carry half the relative variance.
    const double half = instrument_.sigma * std::sqrt(0.5);
    // One draw shared by all three components moves the luminance but not the chromaticity; the
    // own draws move both. With sigma 0.01 each part has 0.00707, and together 0.01. The order of
    // the seven draws fixes which deviate goes where, so changing it changes the readings of a
    // seed.
    const double common = half * Normal();
    const double own0 = half * Normal();
    const double own1 = half * Normal();
    const double own2 = half * Normal();
    // The offsets do not scale with the value, so they dominate in dark patches.
    const double offset0 = instrument_.floor * Normal();
    const double offset1 = instrument_.floor * Normal();
    const double offset2 = instrument_.floor * Normal();
    return KroTripleStruct{KROReadComponent(xyz.c0, common, own0, offset0),
                           KROReadComponent(xyz.c1, common, own1, offset1),
                           KROReadComponent(xyz.c2, common, own2, offset2)};
}

KroTripleStruct KroInstrumentReader::ReadXyy(const KroTripleStruct& xyy) {
    if (KROInstrumentExact(instrument_)) {
        return xyy;
    }
    // The noise model works on XYZ, so the colour is converted, read and converted back.
    const KroTripleStruct read = ReadXyz(KROXyzOfXyy(xyy));
    // When all three components are clipped to 0 there is no chromaticity to compute, so the true
    // x,y is returned with Y = 0.
    if (!(read.c0 + read.c1 + read.c2 > 0.0)) {
        return KroTripleStruct{xyy.c0, xyy.c1, 0.0};
    }
    return KROXyyOfXyz(read);
}
