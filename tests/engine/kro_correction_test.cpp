// Correction engine: reference generations node for node, the generator's
// structural properties, the bounded white search and each solver's cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "engine/kro_correction.h"
#include "engine/kro_panel.h"
#include "io/kro_filerw.h"
#include "kro_same_bits.h"
#include "test_data.h"

namespace {

using KroCaseData = KroTestCase;

// The caller owns the loaded case, so a test may change its golden or measured values without
// touching another test's data.
std::unique_ptr<KroCaseData> KROLoadCase(const std::string& name) {
    return KROTestLoadCase(name);
}


// Used as poison in measurement sets and outputs: a result that depends on such a value turns NaN
// in turn.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gamma and primaries matrix as the generator builds them.
void KROPanelSetUp(const KroMeasureStruct& measure, KroTripleStruct* gamma,
                   KroMatrixStruct* primaries) {
    // CoreFillsTableAndResultRecord compares both results byte for byte with those recorded by the
    // generator, so this set-up has to stay the same as the generator's own.
    KROEstimateGamma(&measure, gamma);
    KROBuildPrimariesMatrix(&measure, primaries);
}

KroTripleStruct KROXyzOf(double x, double y, double lum) {
    KroTripleStruct xyz;
    KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, x, y, lum);
    return xyz;
}

// The checks are not fatal and report these lines, not the caller's, so loops that call this add a
// SCOPED_TRACE to name the case.
void KROExpectCodes(const KroCodeStruct& got, int32_t c0, int32_t c1, int32_t c2) {
    EXPECT_EQ(got.c0, c0);
    EXPECT_EQ(got.c1, c1);
    EXPECT_EQ(got.c2, c2);
}

// A measurement set of NaN patches: any patch a function reads shows.
KroMeasureStruct KRONaNSet() {
    KroMeasureStruct measure;
    for (KroTripleStruct& patch : measure.patch) {
        patch = KroTripleStruct{kNaN, kNaN, kNaN};
    }
    return measure;
}

// The target white is a global that the generator, the white search and their tests read. It is
// set before each test and put back to (0, 0) afterwards, the value for which the generator
// refuses to run, so no test depends on what an earlier one left there. Tests load their own
// panel.
class KroCorrectionTest : public ::testing::Test {
protected:
    void SetUp() override { KROSetTargetWhite(0.299, 0.315); }
    void TearDown() override { KROSetTargetWhite(0.0, 0.0); }

    // A reference case with the gamma and primaries the generator builds.
    bool LoadPanel(const std::string& name) {
        // Returns a bool instead of asserting, because gtest's fatal assertions only work in
        // functions returning void; callers wrap it in ASSERT_TRUE. The gamma and primaries belong
        // to the measurements as loaded, so a test that replaces data->measure afterwards must
        // call KROPanelSetUp again.
        data = KROLoadCase(name);
        if (data == nullptr) {
            return false;
        }
        KROPanelSetUp(data->measure, &gamma, &primaries);
        return true;
    }

    std::unique_ptr<KroCaseData> data;
    KroTripleStruct gamma = {0.0, 0.0, 0.0};
    KroMatrixStruct primaries = {};
};

// ---------------------------------------------------------------------------
// Reference generations
// ---------------------------------------------------------------------------

struct KroReferenceCase {
    const char* name;
    // The level that KROFindWhiteLevel ends on for this panel. It is compared bit by bit, so the
    // trailing digits matter.
    double whiteLevel;
};

const KroReferenceCase kReferenceCases[] = {
    {"a_near_ideal", 396.3200000000219},
    {"b_oled_typical", 467.2144440042091},
    {"e_noisy", 453.20860235971764},
};

// Both forms of the generation: the fast path the library uses, and the
// straightforward one that predicts through KROPredictXyz throughout.
struct KroGenerationForm {
    const char* name;
    // Returns 1 on success. It takes no target white, so each form has to get it from the global.
    int32_t (*generate)(const KroGoldenStruct*, const KroMeasureStruct*, KroLutStruct*);
};

const KroGenerationForm kGenerationForms[] = {
    {"fast", KROGenerateCorrectionLut},
    {"straightforward",
     [](const KroGoldenStruct* golden, const KroMeasureStruct* measure, KroLutStruct* lut) {
         // The straightforward form takes its white explicitly, so the adapter copies the global
         // set by the fixture. The 0 turns the identity fill off, and the null result pointer asks
         // for no record. The lambda captures nothing, which is what lets it convert to the plain
         // function pointer in the table.
         const KroGenerationParamStruct params = {targetWhite.x, targetWhite.y, 0};
         return KROGenerateCorrectionStraightforward(golden, measure, &params, lut, nullptr);
     }},
};

TEST_F(KroCorrectionTest, ReferenceGenerationsMatchNodeForNode) {
    for (const KroReferenceCase& reference : kReferenceCases) {
        for (const KroGenerationForm& form : kGenerationForms) {
            SCOPED_TRACE(testing::Message() << reference.name << ", " << form.name << " form");
            ASSERT_TRUE(LoadPanel(reference.name));
            auto lut = std::make_unique<KroLutStruct>();
            // Zeroed so that a node the generator skips compares as (0, 0, 0) and not as leftover
            // memory.
            std::memset(lut.get(), 0, sizeof(*lut));
            ASSERT_EQ(form.generate(&data->golden, &data->measure, lut.get()), 1);
            int32_t mismatches = 0;
            for (int32_t i = 0; i < kKroNodeCount; ++i) {
                if (!KROSameCodes(lut->node[i], data->expected.node[i])) {
                    // Only the first ten mismatches are printed, since a broken solver could
                    // otherwise print thousands of lines; the count below still covers the whole
                    // table.
                    if (mismatches < 10) {
                        ADD_FAILURE() << "node " << i << ": got (" << lut->node[i].c0 << ", "
                                      << lut->node[i].c1 << ", " << lut->node[i].c2 << "), want ("
                                      << data->expected.node[i].c0 << ", "
                                      << data->expected.node[i].c1 << ", "
                                      << data->expected.node[i].c2 << ")";
                    }
                    ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0);

            // The white level behind the scale factor, to the last bit, and the
            // white codes it stores; the search starts whatever `white` holds.
            double level = data->measure.patch[kKroPatchWhite].c2;
            KroCodeStruct white = {4095, 4095, 4095};
            // The level is both input and output: it goes in as the measured white's Y and comes
            // back as the level found.
            ASSERT_EQ(KROFindWhiteLevel(&data->measure, &gamma, &primaries, &level, &white), 1);
            EXPECT_TRUE(KROSameBits(level, reference.whiteLevel))
                << std::hexfloat << level << " want " << reference.whiteLevel;
            EXPECT_TRUE(KROSameCodes(white, data->expected.node[kKroWhiteNode]));
        }
    }
}


// ---------------------------------------------------------------------------
// The generation core: explicit parameters and the result record
// ---------------------------------------------------------------------------

// The core at the default white, with targetWhite set elsewhere, gives the
// reference table and a record of what it found: the level and codes of the
// white search, the set-up, and per node the solver and the clamped target.
TEST_F(KroCorrectionTest, CoreFillsTableAndResultRecord) {
    for (const KroReferenceCase& reference : kReferenceCases) {
        SCOPED_TRACE(reference.name);
        ASSERT_TRUE(LoadPanel(reference.name));
        KROSetTargetWhite(0.25, 0.26);  // the core must not read it
        auto lut = std::make_unique<KroLutStruct>();
        auto result = std::make_unique<KroGenerationResultStruct>();
        const KroGenerationParamStruct params = {0.299, 0.315, 0};
        ASSERT_EQ(KROGenerateCorrection(&data->golden, &data->measure, &params, lut.get(),
                                        result.get()),
                  1);
        EXPECT_EQ(std::memcmp(lut.get(), &data->expected, sizeof(KroLutStruct)), 0);
        EXPECT_TRUE(KROSameBits(result->whiteLevel, reference.whiteLevel));
        EXPECT_TRUE(KROSameCodes(result->whiteCodes, data->expected.node[kKroWhiteNode]));
        // The scale maps golden luminances to the panel: the level found divided by the golden
        // white's Y.
        EXPECT_TRUE(KROSameBits(result->scale,
                                reference.whiteLevel / data->golden.node[kKroWhiteNode].c2));
        EXPECT_EQ(std::memcmp(&result->gamma, &gamma, sizeof gamma), 0);
        EXPECT_EQ(std::memcmp(&result->primaries, &primaries, sizeof primaries), 0);
        EXPECT_EQ(result->unsolvedCount, 0);
        EXPECT_TRUE(KROSameBits(targetWhite.x, 0.25));

        // One counter for each solver value from kKroSolverNone to kKroSolverNode. The two fatal
        // range checks in the loop come first because the value is then used as an index.
        int32_t count[6] = {0, 0, 0, 0, 0, 0};
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            ASSERT_GE(result->node[i].solver, kKroSolverNone);
            ASSERT_LE(result->node[i].solver, kKroSolverNode);
            ++count[result->node[i].solver];
            EXPECT_EQ(result->node[i].identityFilled, 0);
        }
        // The gray nodes are the multiples of 307, from 0 to 16 * 307 for white. Nodes 307 and 614
        // go to the low-gray solver and the next thirteen, 921 to 4605, to the high-gray one. Node
        // 308 is one step off the axis and goes to the general solver.
        EXPECT_EQ(result->node[0].solver, kKroSolverBlack);
        EXPECT_EQ(result->node[kKroWhiteNode].solver, kKroSolverWhite);
        EXPECT_EQ(result->node[307].solver, kKroSolverLowGray);
        EXPECT_EQ(result->node[614].solver, kKroSolverLowGray);
        EXPECT_EQ(result->node[921].solver, kKroSolverHighGray);
        EXPECT_EQ(result->node[4605].solver, kKroSolverHighGray);
        EXPECT_EQ(result->node[308].solver, kKroSolverNode);
        EXPECT_EQ(count[kKroSolverLowGray], 2);
        EXPECT_EQ(count[kKroSolverHighGray], 13);
        // The 17 left out are the gray axis: one black, one white, two low and thirteen high.
        EXPECT_EQ(count[kKroSolverNode], kKroNodeCount - 17);

        // The white node's target is the target white at the level of the
        // step that reached 4095 (one step below the level found), and every
        // other target keeps the golden luminance times the scale.
        const KroTripleStruct& w = result->node[kKroWhiteNode].target;
        EXPECT_NEAR(w.c0, 0.299, 1e-12);
        EXPECT_NEAR(w.c1, 0.315, 1e-12);
        EXPECT_NEAR(w.c2, reference.whiteLevel - 0.1, 1e-9);
        for (int32_t i : {1, 308, 2000, 4605}) {
            EXPECT_NEAR(result->node[i].target.c2, data->golden.node[i].c2 * result->scale,
                        1e-9 * result->node[i].target.c2)
                << i;
        }
    }
}

// Nodes that no solver accepts: without the identity fill they keep the
// caller's contents, with it their own input codes; the record says which.
TEST_F(KroCorrectionTest, CoreMarksUnsolvedNodesAndFillsThem) {
    ASSERT_TRUE(LoadPanel("b_oled_typical"));
    // A golden Y of 0 off the gray axis leaves the node to no solver.
    data->golden.node[1].c2 = 0.0;
    // Two altered nodes, so that a count of 2 and an exact match on both indices are needed to
    // pass. With Y = 0 the relative error is NaN, and no iterate is accepted.
    data->golden.node[2000].c2 = 0.0;
    for (int32_t fill : {0, 1}) {
        SCOPED_TRACE(fill);
        auto lut = std::make_unique<KroLutStruct>();
        // The 7s are the caller's contents: without the fill they must still be there at the two
        // unsolved nodes, and nowhere else.
        for (KroCodeStruct& e : lut->node) {
            e = KroCodeStruct{7, 7, 7};
        }
        auto result = std::make_unique<KroGenerationResultStruct>();
        const KroGenerationParamStruct params = {0.299, 0.315, fill};
        ASSERT_EQ(KROGenerateCorrection(&data->golden, &data->measure, &params, lut.get(),
                                        result.get()),
                  1);
        EXPECT_EQ(result->unsolvedCount, 2);
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            const bool unsolved = i == 1 || i == 2000;
            EXPECT_EQ(result->node[i].solver == kKroSolverNone, unsolved) << i;
            EXPECT_EQ(result->node[i].identityFilled, unsolved && fill == 1 ? 1 : 0) << i;
            // Solved nodes must equal the reference whether or not the fill is on, so the fill may
            // touch only nodes that no solver accepted.
            const KroCodeStruct want = !unsolved ? data->expected.node[i]
                                       : fill    ? KRONodeCodes(i)
                                                 : KroCodeStruct{7, 7, 7};
            ASSERT_TRUE(KROSameCodes(lut->node[i], want)) << "node " << i;
        }
    }
}

// Generations at different target whites may run at once: each gives what
// it gives alone.
TEST_F(KroCorrectionTest, CoreGenerationsRunConcurrently) {
    ASSERT_TRUE(LoadPanel("a_near_ideal"));
    const KroGenerationParamStruct params[2] = {{0.299, 0.315, 1}, {0.31, 0.33, 1}};
    // The tables start uninitialised. Both parameter sets turn the identity fill on, so nodes
    // without a solution are written as well and the byte comparisons see defined values.
    KroLutStruct alone[2];
    for (int32_t k = 0; k < 2; ++k) {
        ASSERT_EQ(KROGenerateCorrection(&data->golden, &data->measure, &params[k], &alone[k],
                                        nullptr),
                  1);
    }
    // The two whites must give different tables; otherwise one generation using the other's white
    // would go unnoticed.
    EXPECT_NE(std::memcmp(&alone[0], &alone[1], sizeof(KroLutStruct)), 0);
    KroLutStruct together[2];
    // Each generation has its own table and parameters and shares only the const inputs. The join
    // must come before the comparison, as the thread is writing together[1] until then.
    std::thread other([&] {
        KROGenerateCorrection(&data->golden, &data->measure, &params[1], &together[1], nullptr);
    });
    KROGenerateCorrection(&data->golden, &data->measure, &params[0], &together[0], nullptr);
    other.join();
    for (int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(std::memcmp(&alone[k], &together[k], sizeof(KroLutStruct)), 0) << k;
    }
}

// ---------------------------------------------------------------------------
// Internal results of case b: near-gray model and node solves
// ---------------------------------------------------------------------------

KroCodeStruct KROCodesAt(const std::vector<double>& v, size_t first) {
    // Reads three neighbouring values without a bounds check; callers assert the size of the line
    // first.
    return KroCodeStruct{KROTruncateToInt(v[first]), KROTruncateToInt(v[first + 1]),
                         KROTruncateToInt(v[first + 2])};
}

TEST_F(KroCorrectionTest, CaseBInternalsMatchBitForBit) {
    ASSERT_TRUE(LoadPanel("b_oled_typical"));
    const std::vector<KroTestFixtureLine> lines =
        KROTestReadFixture(KROTestDataPath("engine/engine_b.txt"));
    // The total is checked here and the 300 model and 15 gray lines at the end, which leaves 61
    // lines for the level and node tags. Without these counts a shortened fixture could pass.
    ASSERT_EQ(lines.size(), 376u);
    const KroMeasureStruct* measure = &data->measure;

    int32_t models = 0;
    int32_t grays = 0;
    for (const KroTestFixtureLine& line : lines) {
        const std::vector<double>& v = line.values;
        if (line.tag == "level") {
            // The white codes are not compared here; ReferenceGenerationsMatchNodeForNode does
            // that.
            double level = measure->patch[kKroPatchWhite].c2;
            KroCodeStruct white = {0, 0, 0};
            KROFindWhiteLevel(measure, &gamma, &primaries, &level, &white);
            EXPECT_TRUE(KROSameBits(level, v[0]));
        } else if (line.tag == "model") {
            // Layout of a model line: three codes, then the xyY that the near-gray model gives for
            // them.
            ASSERT_EQ(v.size(), 6u);
            const KroCodeStruct q = KROCodesAt(v, 0);
            KroTripleStruct xyy;
            KROGrayModelXyy(measure, q, &xyy);
            EXPECT_TRUE(KROSameBits(xyy.c0, v[3]) && KROSameBits(xyy.c1, v[4]) &&
                        KROSameBits(xyy.c2, v[5]))
                << "model at (" << q.c0 << ", " << q.c1 << ", " << q.c2 << ")";
            ++models;
        } else if (line.tag == "node") {
            // Layout of a node line: node index, target XYZ, starting drive, then the three
            // expected codes.
            ASSERT_EQ(v.size(), 10u);
            const int32_t node = KROTruncateToInt(v[0]);
            const KroTripleStruct target = {v[1], v[2], v[3]};
            // Not const, because the solver may rescale the drive in place.
            KroTripleStruct drive = {v[4], v[5], v[6]};
            // No code is negative in the table, so a -1 left here means the solver accepted
            // nothing.
            KroCodeStruct out = {-1, -1, -1};
            KROSolveNode(measure, &target, &gamma, &drive, &out);
            EXPECT_TRUE(KROSameCodes(out, KROCodesAt(v, 7))) << "node " << node;
        } else {
            // Gray nodes: the labelled solver gives the stored codes, the
            // other gray solver does not, and the generator's table holds
            // them, so the node reached the labelled solver.
            ASSERT_EQ(v.size(), 7u);
            const int32_t node = KROTruncateToInt(v[0]);
            ASSERT_TRUE(KROIsGrayNode(node));
            const KroCodeStruct codes = KRONodeCodes(node);
            // On the gray axis the three codes are equal, so the first stands for all of them.
            const int32_t code = codes.c0;
            const KroTripleStruct target = {v[1], v[2], v[3]};
            KroCodeStruct low = {-1, -1, -1};
            KroCodeStruct high = {-1, -1, -1};
            KroCodeStruct dispatched = {-1, -1, -1};
            KROSolveLowGray(measure, codes, &target, &low);
            KROSolveHighGray(measure, codes, &target, &high);
            KROSolveGray(measure, codes, &target, &dispatched);
            const KroCodeStruct expected = KROCodesAt(v, 4);
            // Any tag not handled above lands in this branch, and whatever is not "low_gray"
            // counts as high gray. The check on the next line ties the tag to the code: up to 512
            // is low.
            const bool isLow = line.tag == "low_gray";
            EXPECT_EQ(isLow, code <= 512) << "node " << node;
            EXPECT_TRUE(KROSameCodes(isLow ? low : high, expected)) << "node " << node;
            EXPECT_FALSE(KROSameCodes(isLow ? high : low, expected)) << "node " << node;
            EXPECT_TRUE(KROSameCodes(dispatched, expected)) << "node " << node;
            EXPECT_TRUE(KROSameCodes(data->expected.node[node], expected)) << "node " << node;
            ++grays;
        }
    }
    EXPECT_EQ(models, 300);
    EXPECT_EQ(grays, 15);
}

// ---------------------------------------------------------------------------
// Generator
// ---------------------------------------------------------------------------

TEST_F(KroCorrectionTest, GeneratorStructuralProperties) {
    ASSERT_TRUE(LoadPanel("a_near_ideal"));
    // Golden entry 0 is never read; the table starts as garbage.
    data->golden.node[0] = KroTripleStruct{kNaN, kNaN, kNaN};
    // The fill pattern 0x5a makes node 0 a real check: its (0, 0, 0) has to be written by the
    // generator, since it does not come from the golden entry or from cleared memory.
    auto reference = std::make_unique<KroLutStruct>();
    std::memset(reference.get(), 0x5a, sizeof(*reference));
    ASSERT_EQ(KROGenerateCorrectionLut(&data->golden, &data->measure, reference.get()), 1);
    KroCodeStruct black = reference->node[0];
    KROExpectCodes(black, 0, 0, 0);
    const KroCodeStruct white = reference->node[kKroWhiteNode];
    // The white search stops when a channel reaches full scale, so at least one of the white codes
    // is 4095.
    EXPECT_TRUE(white.c0 == 4095 || white.c1 == 4095 || white.c2 == 4095);

    struct Variant {
        const char* what;
        double lumFactor;
        double whiteX;
        double whiteY;
    };
    const KroTripleStruct goldenWhite = data->golden.node[kKroWhiteNode];
    // Changes to the golden data that must leave the table the same byte for byte. A common factor
    // on Y cancels, because the scale divides by the golden white's Y: doubling each Y halves the
    // scale. Factors 2 and 4 are exact in binary floating point, so not even rounding changes. The
    // golden white's own x and y have no effect, as the target white takes their place.
    static const Variant kVariants[] = {
        {"golden Y x2", 2.0, goldenWhite.c0, goldenWhite.c1},
        {"golden Y x4", 4.0, goldenWhite.c0, goldenWhite.c1},
        {"golden white x, y moved", 1.0, 0.15, 0.6},
    };
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.what);
        auto golden = std::make_unique<KroGoldenStruct>(data->golden);
        for (KroTripleStruct& node : golden->node) {
            // Node 0 is NaN from above and stays NaN here, so the variants also check that it is
            // not read.
            node.c2 = node.c2 * variant.lumFactor;
        }
        golden->node[kKroWhiteNode].c0 = variant.whiteX;
        golden->node[kKroWhiteNode].c1 = variant.whiteY;
        auto lut = std::make_unique<KroLutStruct>();
        std::memset(lut.get(), 0, sizeof(*lut));
        ASSERT_EQ(KROGenerateCorrectionLut(golden.get(), &data->measure, lut.get()), 1);
        EXPECT_EQ(std::memcmp(lut.get(), reference.get(), sizeof(*lut)), 0);
    }
}

TEST_F(KroCorrectionTest, MeaninglessInputLeavesTableUntouched) {
    ASSERT_TRUE(LoadPanel("b_oled_typical"));
    struct Case {
        const char* what;
        double whiteX;
        double whiteY;
        double goldenWhiteY;
    };
    // Each case has one bad input. The first keeps a usable golden Y of 1, and the others keep a
    // valid target white, so a refusal can be traced to a single condition.
    static const Case kCases[] = {
        {"target white unset", 0.0, 0.0, 1.0},
        {"golden white Y zero", 0.299, 0.315, 0.0},
        {"golden white Y negative", 0.299, 0.315, -1.0},
        {"golden white Y NaN", 0.299, 0.315, std::numeric_limits<double>::quiet_NaN()},
        {"golden white Y infinite", 0.299, 0.315, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        KROSetTargetWhite(c.whiteX, c.whiteY);
        // Overwritten on each pass, so the order of the cases does not matter; the loaded value is
        // not restored within this test.
        data->golden.node[kKroWhiteNode].c2 = c.goldenWhiteY;
        auto lut = std::make_unique<KroLutStruct>();
        std::memset(lut.get(), 0x33, sizeof(*lut));
        // The copy is taken after the fill, so the comparison catches a write to any byte of the
        // table, even when the call reports failure.
        const auto before = std::make_unique<KroLutStruct>(*lut);
        EXPECT_EQ(KROGenerateCorrectionLut(&data->golden, &data->measure, lut.get()), 0);
        EXPECT_EQ(std::memcmp(lut.get(), before.get(), sizeof(*lut)), 0);
    }
}

TEST_F(KroCorrectionTest, TargetWhiteAndDefaults) {
    EXPECT_EQ(KROSetTargetWhite(0.31, 0.33), 1);
    EXPECT_EQ(targetWhite.x, 0.31);
    EXPECT_EQ(targetWhite.y, 0.33);
    // Seeded with 7 so that the zero expected in i0 must have been written. The default white it
    // returns is the same (0.299, 0.315) that the fixture sets.
    KroWhiteDefaultStruct defaults = {7, 7, 7.0, 7.0};
    EXPECT_EQ(KROInitWhiteDefault(&defaults), 1);
    EXPECT_EQ(defaults.i0, 0);
    EXPECT_EQ(defaults.i1, 1);
    EXPECT_EQ(defaults.x, 0.299);
    EXPECT_EQ(defaults.y, 0.315);
}

// ---------------------------------------------------------------------------
// White level search
// ---------------------------------------------------------------------------

TEST_F(KroCorrectionTest, WhiteSearchOnUnsolvableSetEndsAndFails) {
    ASSERT_TRUE(LoadPanel("b_oled_typical"));
    data->measure = KRONaNSet();
    KroMeasureStruct* measure = &data->measure;
    // The gamma and primaries from LoadPanel belong to the old measurements and have to be rebuilt
    // from the NaN set.
    KROPanelSetUp(*measure, &gamma, &primaries);
    double level = 400.0;
    // Starting at full scale checks that the search does not mistake the caller's codes for a step
    // that reached 4095.
    KroCodeStruct white = {4095, 4095, 4095};
    // With NaN measurements no step ever reaches full scale, so only the bound on the number of
    // steps ends the search. On failure the level must keep the caller's value.
    EXPECT_EQ(KROFindWhiteLevel(measure, &gamma, &primaries, &level, &white), 0);
    EXPECT_EQ(level, 400.0);
    // No solve accepted anything: the step's own codes, not the caller's.
    KROExpectCodes(white, 0, 0, 0);

    auto lut = std::make_unique<KroLutStruct>();
    std::memset(lut.get(), 0x44, sizeof(*lut));
    const auto before = std::make_unique<KroLutStruct>(*lut);
    // The target white and golden data are valid here, so the refusal comes from the failed
    // search, and it must come before anything is written to the table.
    EXPECT_EQ(KROGenerateCorrectionLut(&data->golden, measure, lut.get()), 0);
    EXPECT_EQ(std::memcmp(lut.get(), before.get(), sizeof(*lut)), 0);
}

TEST_F(KroCorrectionTest, WhiteSearchStopsAfterFirstStepAtFullScale) {
    ASSERT_TRUE(LoadPanel("b_oled_typical"));
    const KroMeasureStruct* measure = &data->measure;
    // At the channel-0 primary's chromaticity the trial white is far
    // brighter than that primary: the first solve drives channel 0 full.
    KROSetTargetWhite(measure->patch[kKroPatchPrimary0].c0, measure->patch[kKroPatchPrimary0].c1);
    // The search begins 100 below the measured white's Y and adds 0.1 after each step, so stopping
    // at the first step yields start - 100 + 0.1.
    const double start = measure->patch[kKroPatchWhite].c2;
    double level = start;
    KroCodeStruct white = {0, 0, 0};
    EXPECT_EQ(KROFindWhiteLevel(measure, &gamma, &primaries, &level, &white), 1);
    // The expected value uses the same order of operations as the search, subtract and then add,
    // because another order could round to a different last bit.
    EXPECT_TRUE(KROSameBits(level, (start - 100.0) + 0.1));
    EXPECT_EQ(white.c0, 4095);
}

// A dim white is searched at the resolution of a white of 100: the same
// panel at whites from 100 down to 0.6 finds its white level at the same
// part of the white (within the search's two steps of 0.1 at 100), the
// fixed step's 0.1 above it gone; whites above 100 walk the fixed levels
// (the reference cases' levels to the last bit, above).
TEST_F(KroCorrectionTest, WhiteSearchOfADimWhiteStepsInProportionToIt) {
    ASSERT_TRUE(LoadPanel("a_near_ideal"));
    const KroMeasureStruct native = data->measure;
    double reference = 0.0;
    for (const double white : {100.0, 60.0, 20.0, 5.0, 2.0, 1.0, 0.6}) {
        KroMeasureStruct& measure = data->measure;
        const double factor = white / native.patch[kKroPatchWhite].c2;
        for (int32_t p = 0; p < kKroPatchCount; ++p) {
            measure.patch[p] = native.patch[p];
            measure.patch[p].c2 = native.patch[p].c2 * factor;
        }
        KROPanelSetUp(measure, &gamma, &primaries);
        double level = measure.patch[kKroPatchWhite].c2;
        KroCodeStruct codes = {0, 0, 0};
        ASSERT_EQ(KROFindWhiteLevel(&measure, &gamma, &primaries, &level, &codes), 1) << white;
        const double part = level / measure.patch[kKroPatchWhite].c2;
        if (white == 100.0) {
            reference = part;
        }
        EXPECT_LE(std::fabs(part - reference), 0.002) << white << ": level " << level;
        EXPECT_TRUE(codes.c0 == 4095 || codes.c1 == 4095 || codes.c2 == 4095) << white;
    }
}

// ---------------------------------------------------------------------------
// Iterative node solver
// ---------------------------------------------------------------------------

TEST_F(KroCorrectionTest, NodeSolverDriveRescaleAndUnreachableTarget) {
    ASSERT_TRUE(LoadPanel("b_oled_typical"));
    const KroMeasureStruct* measure = &data->measure;
    const KroTripleStruct target = KROXyzOf(0.3, 0.32, 100.0);

    // The largest drive is above 1, so the solver divides the drive by it in place: (2, 1, 0.5) /
    // 2 = (1, 0.5, 0.25). The second call gets that result, whose largest value is already 1, and
    // must leave it alone and find the same codes.
    KroTripleStruct drive = {2.0, 1.0, 0.5};
    KroCodeStruct scaled = {-1, -1, -1};
    KROSolveNode(measure, &target, &gamma, &drive, &scaled);
    EXPECT_EQ(drive.c0, 1.0);
    EXPECT_EQ(drive.c1, 0.5);
    EXPECT_EQ(drive.c2, 0.25);
    KroCodeStruct unscaled = {-1, -1, -1};
    KROSolveNode(measure, &target, &gamma, &drive, &unscaled);
    EXPECT_EQ(drive.c0, 1.0);
    EXPECT_EQ(drive.c1, 0.5);
    EXPECT_EQ(drive.c2, 0.25);
    EXPECT_TRUE(KROSameCodes(scaled, unscaled));
    // Guards the comparison above: if neither call accepted an iterate, both would hold -1 and
    // match for no good reason.
    EXPECT_NE(scaled.c0, -1);

    // A target with Y = 0 makes every error NaN: nothing is accepted.
    const KroTripleStruct dark = {0.0, 0.0, 0.0};
    KroTripleStruct darkDrive = {0.0, 0.0, 0.0};
    // Three different values, so that a swap of channels would show as well as a write.
    KroCodeStruct untouched = {-7, -8, -9};
    KROSolveNode(measure, &dark, &gamma, &darkDrive, &untouched);
    KROExpectCodes(untouched, -7, -8, -9);
}

// ---------------------------------------------------------------------------
// Low-gray solver
// ---------------------------------------------------------------------------

// Synthetic panel whose x, y and Y are linear in the codes around (256, 256, 256).
KroTripleStruct KROLinearPanelXyy(double c0, double c1, double c2) {
    // Offsets from the base, where the colour is (0.30, 0.32, 2.0). Because the panel is linear,
    // one Newton step lands on the solution exactly, up to rounding.
    const double d0 = c0 - 256.0;
    const double d1 = c1 - 256.0;
    const double d2 = c2 - 256.0;
    return KroTripleStruct{0.30 + 0.0004 * d0 - 0.0001 * d1 - 0.0002 * d2,
                           0.32 - 0.0001 * d0 + 0.0005 * d1 - 0.0003 * d2,
                           2.0 + 0.01 * d0 + 0.03 * d1 + 0.004 * d2};
}

TEST_F(KroCorrectionTest, LowGrayNewtonStepOnLinearPanel) {
    struct Case {
        const char* what;
        double moved;  // code offset of the moved patches from the base
        KroCodeStruct expected;
    };
    // The solver treats its three moved patches as lying a fixed step below the base. When they
    // do, the step goes from 256 to the true codes (266, 251, 259). When they lie above, each
    // slope changes sign and the step goes the same distance the other way: 256 - 10, 256 + 5, 256
    // - 3.
    static const Case kCases[] = {
        {"moved patches below the base", -32.0, {266, 251, 259}},
        {"moved patches above the base", 32.0, {246, 261, 253}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        KroMeasureStruct measure = KRONaNSet();
        // A group is four patches: the base, then one with each channel moved in turn. The other
        // patches are NaN, so reading outside the group would spoil the result.
        measure.patch[64] = KROLinearPanelXyy(256.0, 256.0, 256.0);
        measure.patch[65] = KROLinearPanelXyy(256.0 + c.moved, 256.0, 256.0);
        measure.patch[66] = KROLinearPanelXyy(256.0, 256.0 + c.moved, 256.0);
        measure.patch[67] = KROLinearPanelXyy(256.0, 256.0, 256.0 + c.moved);
        // The offsets are (10, -5, 3), which gives x = 0.3039, y = 0.3156 and Y = 1.962.
        const KroTripleStruct colour = KROLinearPanelXyy(266.0, 251.0, 259.0);
        const KroTripleStruct target = KROXyzOf(colour.c0, colour.c1, colour.c2);
        KroCodeStruct out = {0, 0, 0};
        KROSolveLowGray(&measure, KroCodeStruct{256, 256, 256}, &target, &out);
        KROExpectCodes(out, c.expected.c0, c.expected.c1, c.expected.c2);
    }
}

// Four patches from `first` whose matrix is diagonal, -32/t on each channel,
// with the base at Y = 0: the channel-2 correction is exactly Y * t / 32.
void KROSetDiagonalGroup(KroMeasureStruct* measure, int32_t first) {
    // The values are exact in binary, so each difference from the base is exactly 32 and the
    // expected corrections carry no rounding from the matrix.
    measure->patch[first] = KroTripleStruct{0.25, 0.25, 0.0};
    measure->patch[first + 1] = KroTripleStruct{-31.75, 0.25, 0.0};
    measure->patch[first + 2] = KroTripleStruct{0.25, -31.75, 0.0};
    measure->patch[first + 3] = KroTripleStruct{0.25, 0.25, -32.0};
}

TEST_F(KroCorrectionTest, LowGrayGroupAndStepFromFirstCodeOnly) {
    struct Case {
        int32_t firstCode;
        int32_t firstPatch;
        double step;
    };
    // The cases sit on both sides of the limits: 764 and 765 for the change of step from 32 to 64,
    // 2294 and 2295 for 64 to 128. Codes far out of range use the first group, at patch 0, or the
    // last, at patch 100.
    static const Case kCases[] = {
        {256, 64, 32.0},   {512, 68, 32.0},    {764, 68, 32.0},
        {765, 72, 64.0},   {2294, 84, 64.0},   {2295, 86, 128.0},
        {4095, 100, 128.0}, {-100000, 0, 32.0}, {100000, 100, 128.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.firstCode);
        KroMeasureStruct measure = KRONaNSet();
        KROSetDiagonalGroup(&measure, c.firstPatch);
        const KroTripleStruct target = {4.0, 4.0, 4.0};
        KroCodeStruct out = {0, 0, 0};
        // The other two codes are 1000 in each case, so a choice made from them would pick the
        // wrong group and read NaN patches.
        KROSolveLowGray(&measure, KroCodeStruct{c.firstCode, 1000, 1000}, &target, &out);
        // With Y = 4 the correction is 4 * step / 32: the expected codes are 1004, 1008 and 1016
        // for steps of 32, 64 and 128.
        EXPECT_EQ(out.c2, KROTruncateToInt(1000.0 + 4.0 * c.step / 32.0));
    }
}

TEST_F(KroCorrectionTest, LowGrayRounding) {
    struct Case {
        double targetY;  // channel-2 correction at step 32
        KroCodeStruct codes;
        KroCodeStruct expected;
    };
    // The result is floor(code + correction + 0.5), capped at 4095. The negative case tells floor
    // from truncation: 256 - 259.6 + 0.5 = -3.1 becomes -4, where truncation would give -3.
    static const Case kCases[] = {
        {10.5, {256, 300, 256}, {256, 300, 267}},     // 266.5 rounds up
        {10.49, {256, 300, 256}, {256, 300, 266}},    // 266.49 rounds down
        {-259.6, {256, 300, 256}, {256, 300, -4}},    // -3.6: floor, no lower bound
        {3956.2, {256, 300, 256}, {256, 300, 4095}},  // 4212.2 capped
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.targetY);
        KroMeasureStruct measure = KRONaNSet();
        KROSetDiagonalGroup(&measure, 64);
        // X = Y = Z puts the target chromaticity at (1/3, 1/3).
        const KroTripleStruct target = {c.targetY, c.targetY, c.targetY};
        KroCodeStruct out = {0, 0, 0};
        KROSolveLowGray(&measure, c.codes, &target, &out);
        // Only channel 2 is compared, since it alone carries the correction under test; the other
        // two expected codes are not checked.
        EXPECT_EQ(out.c2, c.expected.c2);
    }

    // A singular group keeps the codes, capped at 4095, with no lower bound;
    // a NaN correction converts to 0.
    KroMeasureStruct flat;
    for (KroTripleStruct& patch : flat.patch) {
        patch = KroTripleStruct{0.3, 0.32, 5.0};
    }
    // With one colour in each patch the differences are zero and no correction can be solved for,
    // so the codes pass straight to the cap: 4212 becomes 4095, while -4 stays.
    const KroTripleStruct target = {1.0, 1.0, 1.0};
    KroCodeStruct out = {0, 0, 0};
    KROSolveLowGray(&flat, KroCodeStruct{256, 4212, -4}, &target, &out);
    KROExpectCodes(out, 256, 4095, -4);
    const KroTripleStruct black = {0.0, 0.0, 0.0};
    // Starts from the flat set and makes only the group at patch 64 solvable, so the zeros below
    // come from the black target and not from a singular matrix.
    KroMeasureStruct diagonal = flat;
    KROSetDiagonalGroup(&diagonal, 64);
    KROSolveLowGray(&diagonal, KroCodeStruct{256, 256, 256}, &black, &out);
    KROExpectCodes(out, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// High-gray solver
// ---------------------------------------------------------------------------

// Near-gray patches all of one colour: the model returns that colour
// everywhere and its Jacobian is singular.
KroMeasureStruct KROUniformGraySet(const KroTripleStruct& colour) {
    KroMeasureStruct measure;
    for (KroTripleStruct& patch : measure.patch) {
        patch = colour;
    }
    return measure;
}

TEST_F(KroCorrectionTest, HighGrayErrorAgainstTarget) {
    struct Case {
        const char* what;
        KroTripleStruct base;  // xyY of the uniform set
        double expected;
    };
    const double tx = 0.3;
    const double ty = 0.32;
    const double tY = 200.0;
    // A luminance miss counts relative to the target, |180 - 200| / 200 = 0.1. A chromaticity miss
    // counts as a distance, sqrt(0.003^2 + 0.004^2) = 0.005.
    static const Case kCases[] = {
        {"luminance 10 % low", {0.3, 0.32, 180.0}, 0.1},
        {"x off by 0.003, y by 0.004", {0.303, 0.324, 200.0}, 0.005},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const KroMeasureStruct measure = KROUniformGraySet(c.base);
        KroTripleStruct delta = {kNaN, kNaN, kNaN};
        double error = kNaN;
        // The error is measured at the codes passed in, so it is valid even when the Jacobian is
        // singular and the correction comes back as zero.
        KROGrayJacobian(&measure, KroCodeStruct{1024, 1024, 1024}, &delta, &error, tx, ty, tY);
        EXPECT_NEAR(error, c.expected, 1e-12);
        KROExpectCodes(KroCodeStruct{KROTruncateToInt(delta.c0), KROTruncateToInt(delta.c1),
                                     KROTruncateToInt(delta.c2)},
                       0, 0, 0);
    }
}

TEST_F(KroCorrectionTest, HighGrayStoresClampedIteratesOrNothing) {
    const KroMeasureStruct measure = KROUniformGraySet(KroTripleStruct{0.3, 0.32, 180.0});
    const KroTripleStruct target = KROXyzOf(0.3, 0.32, 200.0);
    // Singular Jacobian: the iterates stay put; 4096 is stored as 4095 and
    // -3 as 0 (an iterate of -3 would move to -2: (0 + -3) + 0.5 truncates).
    KroCodeStruct out = {-1, -1, -1};
    KROSolveHighGray(&measure, KroCodeStruct{4096, 1000, 2000}, &target, &out);
    KROExpectCodes(out, 4095, 1000, 2000);
    KROSolveHighGray(&measure, KroCodeStruct{-3, 1000, 2000}, &target, &out);
    KROExpectCodes(out, 0, 1000, 2000);

    // Error exactly 50 is not accepted: luminance 51 times the target's.
    const KroMeasureStruct bright = KROUniformGraySet(KroTripleStruct{0.3, 0.32, 51.0});
    // The limit is strict: an error of (51 - 1) / 1 = 50 is refused, so the solver must leave
    // these values as they are.
    KroCodeStruct untouched = {-7, -8, -9};
    const KroTripleStruct one = KROXyzOf(0.3, 0.32, 1.0);
    KROSolveHighGray(&bright, KroCodeStruct{1024, 1024, 1024}, &one, &untouched);
    KroTripleStruct delta;
    double error = 0.0;
    KroTripleStruct goal;
    KROXyzToXyy(&goal, one.c0, one.c1, one.c2);
    KROGrayJacobian(&bright, KroCodeStruct{1024, 1024, 1024}, &delta, &error, goal.c0, goal.c1,
                    goal.c2);
    // Confirms that the error is exactly 50. If it were slightly larger, the untouched codes would
    // say nothing about how the limit itself is treated.
    ASSERT_EQ(error, 50.0);
    KROExpectCodes(untouched, -7, -8, -9);

    // A black target gives NaN errors: nothing is accepted.
    const KroTripleStruct black = {0.0, 0.0, 0.0};
    KroCodeStruct kept = {-7, -8, -9};
    KROSolveHighGray(&measure, KroCodeStruct{1024, 1024, 1024}, &black, &kept);
    KROExpectCodes(kept, -7, -8, -9);
}

TEST_F(KroCorrectionTest, HighGrayStepFollowsThirdCode) {
    // The channel-2 probe of (300, 300, 300) moves by 32 and stays in the
    // band of patches 68..75; that of (800, 800, 800) moves by 128 into the
    // band of patches 76..83. Patches beyond the lowest band they should
    // reach are NaN.
    struct Case {
        int32_t code;
        // The first patch filled with NaN.
        int32_t firstUnread;
        // Whether the channel-2 correction should stay finite, meaning that no probe reached a NaN
        // patch.
        bool finite;
    };
    static const Case kCases[] = {
        {300, 76, true},   // a step of 128 would reach 428, band of 72..79
        {352, 76, true},   // 384 is still the lowest band
        {800, 80, false},  // 928 reads patches 76..83
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        KroMeasureStruct measure;
        for (int32_t i = 0; i < kKroPatchCount; ++i) {
            // The patterns with periods 4 and 3 and the rising luminance make neighbouring patches
            // differ, so the Jacobian is built from nonzero differences, unlike in the uniform
            // sets above.
            measure.patch[i] = i < c.firstUnread
                                   ? KroTripleStruct{0.30 + 0.001 * (i % 4), 0.32 - 0.001 * (i % 3),
                                                     10.0 + 2.0 * i}
                                   : KroTripleStruct{kNaN, kNaN, kNaN};
        }
        KroTripleStruct delta = {0.0, 0.0, 0.0};
        double error = kNaN;
        KROGrayJacobian(&measure, KroCodeStruct{c.code, c.code, c.code}, &delta, &error, 0.3, 0.32,
                        30.0);
        // The error uses only the unmoved codes. At 800 those read patches 72 to 79, all finite,
        // and only the probe at 928 reaches the NaN patches; that is why the error stays finite
        // while the correction does not.
        EXPECT_TRUE(std::isfinite(error));
        EXPECT_EQ(std::isfinite(delta.c2), c.finite);
    }
}

// ---------------------------------------------------------------------------
// Near-gray model
// ---------------------------------------------------------------------------

TEST_F(KroCorrectionTest, GrayGeometry) {
    // The four corners around centre c with offset d are (c, c-d, c+d), (c+d, c, c-d), (c, c+d,
    // c-d) and (c-d, c, c+d). Each sums to 3c, here 1152, so they lie in one plane across the gray
    // axis.
    KroCodeStruct corners[4];
    KROGrayGroupCodes(384, 128, corners);
    KROExpectCodes(corners[0], 384, 256, 512);
    KROExpectCodes(corners[1], 512, 384, 256);
    KROExpectCodes(corners[2], 384, 512, 256);
    KROExpectCodes(corners[3], 256, 384, 512);

    KROGrayGroupCodes(896, 128, corners);
    KroCodeStruct projected = {0, 0, 0};
    // The projection takes an equal share of the excess from each channel. The plane's sum is 3 *
    // 896 = 2688 and the codes sum to 3040, so each drops by 352 / 3 = 117.33: 1000 becomes 882.67
    // and rounds to 883.
    KROProjectCodeToPlane(corners, KroCodeStruct{1000, 1010, 1030}, &projected);
    KROExpectCodes(projected, 883, 893, 913);

    // Shift of exactly -1 on every channel: -0.5 and -1.5 truncate toward
    // zero after adding one half, to 0 and -1.
    KROGrayGroupCodes(0, 128, corners);
    KROProjectCodeToPlane(corners, KroCodeStruct{0, -1, 4}, &projected);
    KROExpectCodes(projected, 0, -1, 3);

    double fraction = 0.0;
    // The fraction is that of the foot of the perpendicular: the channels 5 and 7 are at right
    // angles to the line and do not count, which leaves 1 of 2.
    KROCodeLineFraction(KroCodeStruct{0, 0, 0}, KroCodeStruct{2, 0, 0}, KroCodeStruct{1, 5, 7},
                        &fraction);
    EXPECT_EQ(fraction, 0.5);
}

TEST_F(KroCorrectionTest, GrayModelReadsOnlyItsBand) {
    struct Case {
        KroCodeStruct codes;
        int32_t firstPatch;  // the band reads eight patches from here
    };
    // The third code alone picks the band: (3000, 3000, 384) reads the same patches as (384, 384,
    // 384). A band includes its upper limit, so 384 and 385 fall in different bands, as do 3456
    // and 3457. Codes past either end stay in the outermost band, starting at patch 68 or 96.
    static const Case kCases[] = {
        {{384, 384, 384}, 68},      {{385, 385, 385}, 72},      {{3456, 3456, 3456}, 92},
        {{3457, 3457, 3457}, 96},   {{4479, 4479, 4479}, 96},   {{-127, -127, -127}, 68},
        {{3000, 3000, 384}, 68},    {{4480, 4480, 4480}, 96},   {{6000, 6000, 6000}, 96},
        {{-128, -128, -128}, 68},   {{-2000, -2000, -2000}, 68},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.codes.c2);
        KroMeasureStruct measure;
        for (int32_t i = 0; i < kKroPatchCount; ++i) {
            const bool read = i >= c.firstPatch && i < c.firstPatch + 8;
            measure.patch[i] = read ? KroTripleStruct{0.31, 0.33, 50.0 + i}
                                    : KroTripleStruct{kNaN, kNaN, kNaN};
        }
        KroTripleStruct xyy;
        KROGrayModelXyy(&measure, c.codes, &xyy);
        EXPECT_TRUE(std::isfinite(xyy.c0) && std::isfinite(xyy.c1) && std::isfinite(xyy.c2));
        // Every patch of the band counts.
        for (int32_t i = c.firstPatch; i < c.firstPatch + 8; ++i) {
            // A fresh copy for each pass, so that just one patch of the band is NaN at a time and
            // each is shown to contribute by itself.
            KroMeasureStruct poisoned = measure;
            poisoned.patch[i] = KroTripleStruct{kNaN, kNaN, kNaN};
            KROGrayModelXyy(&poisoned, c.codes, &xyy);
            EXPECT_TRUE(std::isnan(xyy.c2)) << "patch " << i;
        }
    }

    // Codes at the integer limits stay within the outermost bands.
    KroMeasureStruct measure;
    // A uniform finite set, so that the extreme codes are the only unusual input.
    for (KroTripleStruct& patch : measure.patch) {
        patch = KroTripleStruct{0.31, 0.33, 50.0};
    }
    static const KroCodeStruct kExtremes[] = {
        {INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN},
        {INT32_MIN, INT32_MAX, 0},
        {0, INT32_MIN, INT32_MAX},
    };
    // No values are compared in this loop: it passes when the three calls return for each set of
    // codes. The interest lies in the integer arithmetic on the codes, where adding a probe step
    // to INT32_MAX or summing three such codes would overflow a 32-bit int.
    for (const KroCodeStruct& codes : kExtremes) {
        KroTripleStruct xyy;
        KROGrayModelXyy(&measure, codes, &xyy);
        KroTripleStruct delta;
        double error = 0.0;
        KROGrayJacobian(&measure, codes, &delta, &error, 0.3, 0.32, 100.0);
        KroCodeStruct out = {0, 0, 0};
        const KroTripleStruct target = KROXyzOf(0.3, 0.32, 100.0);
        KROSolveHighGray(&measure, codes, &target, &out);
    }
}

}  // namespace
