// Benchmarks of libkro_sw: a whole generation on the bundled example (fast
// and straightforward forms), one node solve, one forward prediction, the
// tetrahedral lookup of a whole table and of 1,000,000 pseudo-random triples
// beside LittleCMS 2 on the same inputs, and the blend pass beside memcpy of
// the same table. After the usual table, a summary prints the medians of the
// pairs side by side with their ratios.
//
//   bash scripts/run_bench.sh        (one core, five repetitions)
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "engine/kro_correction.h"
#include "engine/kro_lookup.h"
#include "engine/kro_panel.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"
#include "io/kro_filerw.h"

namespace {

// Times pairs of forms of the same work on one set of shared data, then prints each pair's ratio.
// The main function prepares that data once behind gData before a benchmark runs, so reading
// files, generating the table and building the LittleCMS transform stay out of the timings. The
// benchmark bodies allocate their outputs before the timed loop and take their inputs from gData.
// The reporter files the measured times under the benchmark's function name, and the summary looks
// them up by the same names as strings, so a renamed benchmark needs its string in PrintSummary
// changed too.
constexpr int32_t kRandomTriples = 1000000;
// A fixed seed with std::mt19937, whose sequence the C++ standard defines, gives the same triples
// in each run, so timings and the largest difference can be compared between runs.
constexpr uint32_t kRandomSeed = 20240808u;

// Everything the benchmarks share, prepared once before they run.
struct KroBenchDataStruct {
    KroGoldenStruct golden;
    KroMeasureStruct measure;
    // Gamma and primaries are both derived from measure during preparation; the node solve and
    // prediction benchmarks read them from here.
    KroTripleStruct gamma;
    KroMatrixStruct primaries;
    KroLutStruct table;                         // generated from the example
    std::vector<KroCodeStruct> randomTriples;   // uniform in 0..4095
    std::vector<uint16_t> tableInput16;         // the table's entries, 16-bit
    std::vector<uint16_t> randomInput16;        // the random triples, 16-bit
    // Owned by this struct in name only: no destructor frees it, so main deletes the transform
    // before it deletes the struct.
    cmsHTRANSFORM peer = nullptr;               // LittleCMS on the same table
    int32_t peerLargestDifference = 0;          // codes, over the 1M triples
};

// Null until KROBenchPrepare has run. Registering a benchmark does not call its body, so nothing
// reads the pointer before main has filled it.
KroBenchDataStruct* gData = nullptr;

// Does not return. Callers rely on this and go on without a further check, for example using a
// pipeline right after testing it for null.
void KROBenchFail(const std::string& what) {
    std::fprintf(stderr, "kro_bench: %s\n", what.c_str());
    std::exit(1);
}

// Accepts the file only if it yields exactly count values; a shorter read ends the program just as
// an unreadable file does, so the benchmarks never run on a partly filled set.
void KROBenchReadXyy(const std::string& name, KroTripleStruct* values, int32_t count) {
    const std::string path = std::string(KRO_BENCH_DATA_DIR) + "/" + name;
    int32_t read = 0;
    KroFileErrorStruct error = {};
    if (KROReadXyyFile(path.c_str(), values, count, &read, &error) != 1 || read != count) {
        KROBenchFail("cannot read " + path);
    }
}

// A 12-bit code on the 16-bit scale by bit replication: 0 stays 0 and 4095
// becomes 65535. Inputs and table entries of the peer both go this way.
uint16_t KROBenchTo16(int32_t code) {
    // The mask keeps the low 12 bits, so the code must already lie in 0..4095: 4096 would wrap to
    // 0 instead of being clamped.
    const uint32_t c = static_cast<uint32_t>(code) & 4095u;
    // The top four bits of the code are repeated in the low four bits of the result. For 2048 this
    // is 32768 | 8 = 32776.
    return static_cast<uint16_t>((c << 4) | (c >> 8));
}

// Packs the triples as c0, c1, c2 without gaps, the layout that TYPE_RGB_16 and the 16-bit CLUT
// expect. Triple i starts at index 3 * i, so the 4913 table entries become 14739 values.
std::vector<uint16_t> KROBenchTriplesTo16(const KroCodeStruct* triples, size_t count) {
    std::vector<uint16_t> out(count * 3);
    for (size_t i = 0; i < count; ++i) {
        out[3 * i] = KROBenchTo16(triples[i].c0);
        out[3 * i + 1] = KROBenchTo16(triples[i].c1);
        out[3 * i + 2] = KROBenchTo16(triples[i].c2);
    }
    return out;
}

// A device link holding the table as a 17x17x17 16-bit CLUT (channel 0
// slowest, as in the table's node order), transformed RGB 16 to RGB 16 and
// kept on its 17-point grid.
cmsHTRANSFORM KROBenchPeerTransform(const KroLutStruct& table) {
    const std::vector<uint16_t> grid = KROBenchTriplesTo16(table.node, kKroNodeCount);
    // LittleCMS copies the grid values into the stage, so the local vector may go out of scope
    // when the function returns.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, kKroAxisNodes, 3, 3, grid.data());
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    if (clut == nullptr || pipeline == nullptr ||
        !cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut)) {
        KROBenchFail("LittleCMS: cannot build the CLUT pipeline");
    }
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    // The version is set before the tag is written because LittleCMS chooses the type of an AToB
    // tag by the profile version.
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigRgbData);
    cmsSetHeaderRenderingIntent(link, INTENT_PERCEPTUAL);
    // Writing the tag stores a duplicate of the pipeline, which is why the original is freed just
    // below. Freeing it also frees the CLUT stage inserted into it.
    if (!cmsWriteTag(link, cmsSigAToB0Tag, pipeline)) {
        KROBenchFail("LittleCMS: cannot write the device link");
    }
    cmsPipelineFree(pipeline);
    // The white fixup is turned off because it could alter the table's white entry, and the
    // one-pixel cache because repeated inputs would otherwise skip the interpolation being timed.
    const cmsUInt32Number flags =
        cmsFLAGS_GRIDPOINTS(17) | cmsFLAGS_NOWHITEONWHITEFIXUP | cmsFLAGS_NOCACHE;
    // With a device link the single profile describes the whole conversion, so the output profile
    // is null. The finished transform no longer needs the profile, which can be closed at once;
    // the caller owns the transform.
    cmsHTRANSFORM transform =
        cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL, flags);
    cmsCloseProfile(link);
    if (transform == nullptr) {
        KROBenchFail("LittleCMS: cannot create the transform");
    }
    return transform;
}

// The order matters: gamma and primaries need the measured patches, the generation needs both data
// sets, and the 16-bit inputs and the peer transform need the finished table.
void KROBenchPrepare() {
    gData = new KroBenchDataStruct();
    KroBenchDataStruct& d = *gData;
    KROBenchReadXyy("goldendata.csv", d.golden.node, kKroNodeCount);
    KROBenchReadXyy("copydata.csv", d.measure.patch, kKroPatchCount);
    KROSetTargetWhite(0.299, 0.315);
    KROEstimateGamma(&d.measure, &d.gamma);
    KROBuildPrimariesMatrix(&d.measure, &d.primaries);
    if (KROGenerateCorrectionLut(&d.golden, &d.measure, &d.table) != 1) {
        KROBenchFail("the example does not generate");
    }

    std::mt19937 random(kRandomSeed);
    d.randomTriples.resize(kRandomTriples);
    for (KroCodeStruct& q : d.randomTriples) {
        // The generator returns 32 random bits; dropping 20 keeps the top 12, a uniform value in
        // 0..4095 with no modulo bias.
        q.c0 = static_cast<int32_t>(random() >> 20);
        q.c1 = static_cast<int32_t>(random() >> 20);
        q.c2 = static_cast<int32_t>(random() >> 20);
    }
    d.tableInput16 = KROBenchTriplesTo16(d.table.node, kKroNodeCount);
    d.randomInput16 = KROBenchTriplesTo16(d.randomTriples.data(), d.randomTriples.size());
    d.peer = KROBenchPeerTransform(d.table);

    // Sanity: both lookups interpolate the same table, so their results
    // differ by the peer's slightly different node spacing and rounding only.
    std::vector<KroCodeStruct> ours(d.randomTriples.size());
    KROLutApplyArray(d.randomTriples.data(), kRandomTriples, d.table.node, ours.data());
    std::vector<uint16_t> theirs(d.randomInput16.size());
    cmsDoTransform(d.peer, d.randomInput16.data(), theirs.data(), kRandomTriples);
    for (size_t i = 0; i < ours.size(); ++i) {
        const int32_t mine[3] = {ours[i].c0, ours[i].c1, ours[i].c2};
        for (int32_t j = 0; j < 3; ++j) {
            // Scales the 16-bit result back to 12 bits, rounding to nearest. For 32776, (32776 *
            // 4095 + 32767) / 65535 gives 2048, the code it came from. The largest product, 65535
            // * 4095, is about 268 million and fits in 32 bits.
            const int32_t peer = (theirs[3 * i + j] * 4095 + 32767) / 65535;
            // Keeps the largest difference of a single channel over all triples. The value is
            // reported in the summary, not tested against a limit.
            d.peerLargestDifference = std::max(d.peerLargestDifference, std::abs(peer - mine[j]));
        }
    }
}

// A target the panel can show (the prediction at some codes) with its
// linear drive, as the generator hands a node to the solver.
void KROBenchNodeTarget(KroTripleStruct* target, KroTripleStruct* drive) {
    // Starting from a prediction at known codes gives a target that some codes do reproduce, so
    // the solver is not timed on an unreachable colour.
    const KroTripleStruct codes = {1900.0, 2600.0, 900.0};
    KROPredictXyz(&gData->measure, &codes, &gData->gamma, target);
    KROSolveMatrix(target, &gData->primaries, drive);
}

// ---------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------

void BM_Generation(benchmark::State& state) {
    auto lut = std::make_unique<KroLutStruct>();
    for (auto _ : state) {
        KROGenerateCorrectionLut(&gData->golden, &gData->measure, lut.get());
        // Tells the compiler that memory may be read here, so the table written in this iteration
        // counts as used and its stores cannot be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Generation)->Unit(benchmark::kMillisecond);

void BM_GenerationStraightforward(benchmark::State& state) {
    auto lut = std::make_unique<KroLutStruct>();
    // The white is passed explicitly here, whereas the call in BM_Generation takes no such
    // parameter. It is read when the benchmark runs, after KROBenchPrepare has set the target
    // white.
    const KroGenerationParamStruct params = {targetWhite.x, targetWhite.y, 0};
    for (auto _ : state) {
        KROGenerateCorrectionStraightforward(&gData->golden, &gData->measure, &params, lut.get(),
                                             nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GenerationStraightforward)->Unit(benchmark::kMillisecond);

void BM_SolveNode(benchmark::State& state) {
    KroTripleStruct target;
    KroTripleStruct drive;
    KROBenchNodeTarget(&target, &drive);
    for (auto _ : state) {
        // The solver gets the drive through a pointer, so a fresh copy makes each iteration start
        // from the same values whatever the solver writes there. The small cost of the copy is
        // part of the timing, in both forms alike.
        KroTripleStruct d = drive;
        KroCodeStruct out = {0, 0, 0};
        KROSolveNode(&gData->measure, &target, &gData->gamma, &d, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SolveNode)->Unit(benchmark::kMicrosecond);

void BM_SolveNodeStraightforward(benchmark::State& state) {
    KroTripleStruct target;
    KroTripleStruct drive;
    KROBenchNodeTarget(&target, &drive);
    // Same target, starting drive and copying as in BM_SolveNode, so the ratio of the two medians
    // compares the solvers alone.
    for (auto _ : state) {
        KroTripleStruct d = drive;
        KroCodeStruct out = {0, 0, 0};
        KROSolveNodeStraightforward(&gData->measure, &target, &gData->gamma, &d, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SolveNodeStraightforward)->Unit(benchmark::kMicrosecond);

// Predictions cycle through 64 code triples spread over the cube.
const KroTripleStruct* KROBenchPredictionCodes() {
    static KroTripleStruct codes[64];
    for (int32_t i = 0; i < 64; ++i) {
        // The multipliers are odd, so within one channel the 64 whole parts are all different
        // modulo 4096. For i = 5 they give 789.25, 3909.5 and 1457.75. The added fractions make
        // sure that no code is a whole number.
        codes[i] = {static_cast<double>((i * 977) % 4096) + 0.25,
                    static_cast<double>((i * 1601) % 4096) + 0.5,
                    static_cast<double>((i * 2749) % 4096) + 0.75};
    }
    return codes;
}

void BM_PredictXyz(benchmark::State& state) {
    const KroTripleStruct* codes = KROBenchPredictionCodes();
    KroPanelContextStruct panel;
    // The context is built once, outside the timed loop, so the fast form's figure leaves out this
    // setup. The straightforward form receives the measurements and gamma with each call instead.
    KROInitPanelContext(&gData->measure, &gData->gamma, &panel);
    int32_t i = 0;
    for (auto _ : state) {
        KroTripleStruct xyz;
        KROPredictXyzFast(&panel, &codes[i], &xyz);
        benchmark::DoNotOptimize(xyz);
        // Wraps from 63 to 0 without a division; the mask works because the number of triples is a
        // power of two and must change together with the array size.
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_PredictXyz)->Unit(benchmark::kNanosecond);

void BM_PredictXyzStraightforward(benchmark::State& state) {
    const KroTripleStruct* codes = KROBenchPredictionCodes();
    int32_t i = 0;
    for (auto _ : state) {
        KroTripleStruct xyz;
        KROPredictXyz(&gData->measure, &codes[i], &gData->gamma, &xyz);
        benchmark::DoNotOptimize(xyz);
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_PredictXyzStraightforward)->Unit(benchmark::kNanosecond);

// ---------------------------------------------------------------------------
// Lookup, with LittleCMS on the same inputs
// ---------------------------------------------------------------------------

void KROBenchPerLookup(benchmark::State& state, int64_t lookups) {
    state.SetItemsProcessed(state.iterations() * lookups);
    // The library multiplies the value by the iterations, divides by the elapsed time and inverts
    // the result. One million lookups in 5 ms per iteration give 0.001 / 0.005 = 0.2, inverted to
    // 5 ns per lookup.
    state.counters["ns_per_lookup"] = benchmark::Counter(
        static_cast<double>(lookups) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LookupTable(benchmark::State& state) {
    std::vector<KroCodeStruct> out(kKroNodeCount);
    for (auto _ : state) {
        // The table serves both as the lookup table and as the list of inputs: its 4913 entries
        // are themselves looked up. The peer benchmark uses the same entries from tableInput16.
        KROLutApply(gData->table.node, gData->table.node, out.data());
        benchmark::ClobberMemory();
    }
    KROBenchPerLookup(state, kKroNodeCount);
}
BENCHMARK(BM_LookupTable)->Unit(benchmark::kMicrosecond);

void BM_LookupTablePeer(benchmark::State& state) {
    std::vector<uint16_t> out(gData->tableInput16.size());
    for (auto _ : state) {
        // The size argument counts pixels, not 16-bit values, so it is the node count although the
        // buffers hold three times as many elements.
        cmsDoTransform(gData->peer, gData->tableInput16.data(), out.data(), kKroNodeCount);
        benchmark::ClobberMemory();
    }
    KROBenchPerLookup(state, kKroNodeCount);
}
BENCHMARK(BM_LookupTablePeer)->Unit(benchmark::kMicrosecond);

void BM_LookupRandom(benchmark::State& state) {
    std::vector<KroCodeStruct> out(gData->randomTriples.size());
    for (auto _ : state) {
        KROLutApplyArray(gData->randomTriples.data(), kRandomTriples, gData->table.node,
                         out.data());
        benchmark::ClobberMemory();
    }
    KROBenchPerLookup(state, kRandomTriples);
}
BENCHMARK(BM_LookupRandom)->Unit(benchmark::kMillisecond);

// Same inputs as BM_LookupRandom, but with one call per triple, so comparing the two shows what
// the array form gains. It appears in the usual table and not in the summary.
void BM_LookupRandomOneByOne(benchmark::State& state) {
    std::vector<KroCodeStruct> out(gData->randomTriples.size());
    const KroCodeStruct* in = gData->randomTriples.data();
    for (auto _ : state) {
        for (int32_t i = 0; i < kRandomTriples; ++i) {
            KROLutTetrahedral(in[i], gData->table.node, &out[i]);
        }
        benchmark::ClobberMemory();
    }
    KROBenchPerLookup(state, kRandomTriples);
}
BENCHMARK(BM_LookupRandomOneByOne)->Unit(benchmark::kMillisecond);

void BM_LookupRandomPeer(benchmark::State& state) {
    std::vector<uint16_t> out(gData->randomInput16.size());
    for (auto _ : state) {
        // Converting the triples to 16 bits was done during preparation, so this figure covers the
        // transform alone.
        cmsDoTransform(gData->peer, gData->randomInput16.data(), out.data(), kRandomTriples);
        benchmark::ClobberMemory();
    }
    KROBenchPerLookup(state, kRandomTriples);
}
BENCHMARK(BM_LookupRandomPeer)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Blend, with memcpy of the same table
// ---------------------------------------------------------------------------

struct KroBenchRecordsStruct {
    KroPointParamStruct start;
    KroPointParamStruct end;
    KroPointParamStruct out;
};

// Fills start with the identity table, where each node holds its own input codes, and end with the
// generated table. The blend thus runs between no correction and the full one, on realistic
// values.
std::unique_ptr<KroBenchRecordsStruct> KROBenchBlendRecords() {
    auto r = std::make_unique<KroBenchRecordsStruct>();
    for (int32_t n = 0; n < kKroNodeCount; ++n) {
        const KroCodeStruct& e = gData->table.node[n];
        const KroCodeStruct own = KRONodeCodes(n);
        const int32_t identity[3] = {own.c0, own.c1, own.c2};
        const int32_t generated[3] = {e.c0, e.c1, e.c2};
        for (int32_t j = 0; j < 3; ++j) {
            r->start.krolut[n][j] = static_cast<uint32_t>(identity[j]);
            r->end.krolut[n][j] = static_cast<uint32_t>(generated[j]);
        }
    }
    return r;
}

void BM_Blend(benchmark::State& state) {
    // The records are built before the loop and their inputs stay the same, so each iteration
    // repeats the same blend into the same output.
    std::unique_ptr<KroBenchRecordsStruct> r = KROBenchBlendRecords();
    for (auto _ : state) {
        KROLutInterpolation(&r->out, &r->start, &r->end, 0.0f, 1.0f, 0.37f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Blend)->Unit(benchmark::kMicrosecond);

void BM_BlendMemcpy(benchmark::State& state) {
    std::unique_ptr<KroBenchRecordsStruct> r = KROBenchBlendRecords();
    for (auto _ : state) {
        // Hands the record's address to the compiler as used elsewhere. Together with
        // ClobberMemory this keeps the copy, whose result is never read, from being optimised
        // away.
        benchmark::DoNotOptimize(&r->start);
        std::memcpy(&r->out, &r->start, sizeof r->out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlendMemcpy)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Reporter: the usual console table, then the pairs side by side
// ---------------------------------------------------------------------------

class KroBenchReporter : public benchmark::ConsoleReporter {
public:
    // Called by the library with the finished runs of a benchmark, possibly several times. It
    // collects the times in nanoseconds and then passes the runs on, so the console output stays
    // as usual. Runs that ended in an error are left out of the summary but still printed.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            // The adjusted time is in the run's own unit, which differs between benchmarks, so it
            // is converted first: 2.5 in milliseconds becomes 2.5e6 ns.
            const double ns = run.GetAdjustedRealTime() * KROUnitToNs(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                // With repetitions the library delivers its own median as an aggregate run; the
                // mean and other aggregates are ignored so that they do not mix with the samples.
                if (run.aggregate_name == "median") {
                    median_[name] = ns;
                }
            } else {
                samples_[name].push_back(ns);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Needs the times gathered by ReportRuns, so it is called after the benchmarks have finished.
    // Medians are held in nanoseconds and scaled for printing. Ratios divide the slower form's
    // time by ours, so above 1 means ours is faster, except for the blend, which is given as a
    // multiple of memcpy.
    void PrintSummary(int32_t peerLargestDifference) const {
        std::printf("\nSummary (median real time, one core)\n");
        const double fast = Median("BM_Generation");
        const double straight = Median("BM_GenerationStraightforward");
        std::printf("  generation of the example: %8.2f ms, straightforward %8.2f ms: %.2fx faster\n",
                    fast * 1e-6, straight * 1e-6, straight / fast);
        const double solve = Median("BM_SolveNode");
        const double solveStraight = Median("BM_SolveNodeStraightforward");
        std::printf("  one node solve:            %8.2f us, straightforward %8.2f us: %.2fx faster\n",
                    solve * 1e-3, solveStraight * 1e-3, solveStraight / solve);
        const double predict = Median("BM_PredictXyz");
        const double predictStraight = Median("BM_PredictXyzStraightforward");
        std::printf("  one prediction:            %8.1f ns, straightforward %8.1f ns: %.2fx faster\n",
                    predict, predictStraight, predictStraight / predict);
        PrintLookup("whole table (4913 triples)", "BM_LookupTable", "BM_LookupTablePeer",
                    kKroNodeCount);
        PrintLookup("1,000,000 random triples  ", "BM_LookupRandom", "BM_LookupRandomPeer",
                    kRandomTriples);
        std::printf("  lookup results: LittleCMS within %d code(s) of ours (1M triples); path %s\n",
                    peerLargestDifference, KROLutApplyPath());
        const double blend = Median("BM_Blend");
        const double copy = Median("BM_BlendMemcpy");
        std::printf("  blend pass:                %8.2f us, memcpy of the table %6.2f us: %.2fx memcpy\n",
                    blend * 1e-3, copy * 1e-3, blend / copy);
    }

private:
    static double KROUnitToNs(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1.0;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kSecond: return 1e9;
        }
        return 1.0;
    }

    // Prefers the median the library computed and falls back to the collected samples, as when
    // there was a single repetition and no aggregates.
    double Median(const std::string& name) const {
        const auto m = median_.find(name);
        if (m != median_.end()) {
            return m->second;
        }
        const auto s = samples_.find(name);
        if (s == samples_.end() || s->second.empty()) {
            // A benchmark that did not run, for instance because a filter excluded it, yields NaN.
            // The NaN carries through the ratios, so the summary shows nan there instead of a
            // misleading number.
            return 0.0 / 0.0;
        }
        std::vector<double> v = s->second;
        std::sort(v.begin(), v.end());
        const size_t k = v.size() / 2;
        // Five samples give the third smallest; four give the mean of the second and third.
        return (v.size() % 2 == 1) ? v[k] : 0.5 * (v[k - 1] + v[k]);
    }

    void PrintLookup(const char* label, const char* ours, const char* peer, int64_t count) const {
        // A median covers one iteration, that is count lookups: 49130 ns over the 4913 nodes is 10
        // ns per lookup.
        const double mine = Median(ours) / static_cast<double>(count);
        const double theirs = Median(peer) / static_cast<double>(count);
        std::printf("  lookup, %s: %6.2f ns per lookup, LittleCMS %6.2f ns: %.2fx faster\n", label,
                    mine, theirs, theirs / mine);
    }

    std::map<std::string, double> median_;
    std::map<std::string, std::vector<double>> samples_;
};

}  // namespace

int main(int argc, char** argv) {
    // Removes the library's own flags from argv, so whatever is left over is unknown. That check
    // comes before the preparation, and a mistyped flag ends the program without the costly setup.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    KROBenchPrepare();
    KroBenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary(gData->peerLargestDifference);
    benchmark::Shutdown();
    // The summary has already read gData by now, and the transform handle is stored inside it, so
    // the transform has to go first and the struct last.
    cmsDeleteTransform(gData->peer);
    delete gData;
    return 0;
}
