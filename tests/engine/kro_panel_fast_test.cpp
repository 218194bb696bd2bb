// The forward model's fast path against KROPredictXyz, bit for bit: single
// predictions from the panel context, and the four predictions of a Newton
// evaluation with and without the solve's cache of warped codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_samples.h"
#include "engine/kro_panel.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string Describe(const KroTripleStruct& t) {
    std::ostringstream out;
    out << std::hexfloat << "(" << t.c0 << ", " << t.c1 << ", " << t.c2 << ")";
    return out.str();
}

// Codes of one channel: grid codes, both sides of every cell boundary, the
// ends, the evaluation's step targets, out-of-range codes, NaN and
// infinities, and a coarse regular sweep.
std::vector<double> SweepCodes() {
    std::vector<double> codes = {0.0,    -0.0,   1e-300, 0.5,    1.0,    64.0,   127.75,
                                 1364.0, 1365.0, 2047.5, 2048.0, 2729.0, 2730.0, 3967.0,
                                 4094.5, 4095.0, -1.0,   -128.0, 4096.0, 5000.0, 1e9,
                                 kNaN,   kInf,   -kInf};
    for (const double boundary : {1365.0, 2730.0, 4095.0}) {
        codes.push_back(std::nextafter(boundary, 0.0));
        codes.push_back(std::nextafter(boundary, 1e9));
    }
    for (double q = 37.3; q < 4095.0; q += 311.7) {
        codes.push_back(q);
    }
    return codes;
}

// The evaluation's finite-difference step of a code.
double StepOf(double v) {
    if (v >= 2048.0) {
        return -128.0;
    }
    if (v > 0.0) {
        return 128.0;
    }
    return (v == 0.0) ? 64.0 : 0.0;
}

struct GammaCase {
    const char* name;
    KroTripleStruct gamma;
};

// Exponent 1 and 3 keep the sign of a zero code through pow.
const GammaCase kGammaCases[] = {
    {"2.2 each", {2.2, 2.2, 2.2}},
    {"linear", {1.0, 1.0, 1.0}},
    {"mixed", {2.4, 1.8, 3.0}},
    {"below one", {0.45, 0.8, 1.35}},
};

std::vector<KroTripleStruct> Gammas(const KroMeasureStruct& measure) {
    std::vector<KroTripleStruct> gammas;
    for (const GammaCase& c : kGammaCases) {
        gammas.push_back(c.gamma);
    }
    KroTripleStruct estimated;
    KROEstimateGamma(&measure, &estimated);
    gammas.push_back(estimated);
    return gammas;
}

TEST(KroPanelFast, SinglePredictionsMatchTheModel) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    const std::vector<double> codes = SweepCodes();
    for (const KroTripleStruct& gamma : Gammas(measure)) {
        SCOPED_TRACE(Describe(gamma));
        KroPanelContextStruct context;
        KROInitPanelContext(&measure, &gamma, &context);
        int64_t mismatches = 0;
        for (const double q0 : codes) {
            for (const double q1 : codes) {
                for (const double q2 : codes) {
                    const KroTripleStruct q = {q0, q1, q2};
                    KroTripleStruct expected;
                    KroTripleStruct actual;
                    KROPredictXyz(&measure, &q, &gamma, &expected);
                    KROPredictXyzFast(&context, &q, &actual);
                    if (!KROSameBits(expected, actual) && mismatches++ == 0) {
                        ADD_FAILURE() << "codes " << Describe(q) << ": expected "
                                      << Describe(expected) << ", got " << Describe(actual);
                    }
                }
            }
        }
        EXPECT_EQ(0, mismatches);
    }
}

// The probes of every triple, with moves by the evaluation's steps (mostly
// within the cell) and to the next code of the sweep (mostly across cells).
// One cache serves the whole sweep, so its hits, misses and replacements
// are all exercised; a second run goes without a cache.
TEST(KroPanelFast, EvaluationProbesMatchTheModel) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    const std::vector<double> codes = SweepCodes();
    const size_t n = codes.size();
    for (const KroTripleStruct& gamma : Gammas(measure)) {
        SCOPED_TRACE(Describe(gamma));
        KroPanelContextStruct context;
        KROInitPanelContext(&measure, &gamma, &context);
        for (const bool cached : {true, false}) {
            KroWarpCacheStruct cache;
            KROInitWarpCache(&cache);
            int64_t mismatches = 0;
            for (size_t i0 = 0; i0 < n; ++i0) {
                for (size_t i1 = 0; i1 < n; ++i1) {
                    for (size_t i2 = 0; i2 < n; ++i2) {
                        const KroTripleStruct q = {codes[i0], codes[i1], codes[i2]};
                        const KroTripleStruct moves[2] = {
                            {q.c0 + StepOf(q.c0), q.c1 + StepOf(q.c1), q.c2 + StepOf(q.c2)},
                            {codes[(i0 + 1) % n], codes[(i1 + 7) % n], codes[(i2 + 3) % n]},
                        };
                        for (const KroTripleStruct& moved : moves) {
                            KroTripleStruct base;
                            KroTripleStruct probes[3];
                            KROPredictXyzProbes(&context, cached ? &cache : nullptr, &q, &moved,
                                                &base, probes);
                            KroTripleStruct expected;
                            KROPredictXyz(&measure, &q, &gamma, &expected);
                            bool same = KROSameBits(expected, base);
                            const KroTripleStruct probeCodes[3] = {
                                {moved.c0, q.c1, q.c2}, {q.c0, moved.c1, q.c2},
                                {q.c0, q.c1, moved.c2}};
                            for (int32_t j = 0; j < 3; ++j) {
                                KroTripleStruct probeExpected;
                                KROPredictXyz(&measure, &probeCodes[j], &gamma, &probeExpected);
                                same = same && KROSameBits(probeExpected, probes[j]);
                            }
                            if (!same && mismatches++ == 0) {
                                ADD_FAILURE() << "codes " << Describe(q) << " moved to "
                                              << Describe(moved);
                            }
                        }
                    }
                }
            }
            EXPECT_EQ(0, mismatches) << (cached ? "with" : "without") << " the cache";
        }
    }
}

}  // namespace
