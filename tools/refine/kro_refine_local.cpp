// The measured offsets: what the chart read, less the model at the same
// codes, where the model does not describe the panel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "colour/kro_lcms.h"
#include "engine/kro_layout.h"
#include "engine/kro_types.h"
#include "refine/kro_refine_stages.h"

namespace {

// The refinement chart's lattice: every fourth node index along each axis.
constexpr int32_t kLatticeStep = 4;
constexpr int32_t kLatticeLevels = (kKroAxisNodes - 1) / kLatticeStep + 1;
// The share of a quadratic's miss counted as the error of an offset
// between the lattice's levels: the lattice's largest second difference
// around a cell overstates the bend inside it.
constexpr double kBendShare = 0.5;

// The offset of a reading relative to the model's scale at its codes.
KroTripleStruct KRORelativeOffset(const KroShownStruct& on, const KroReadingStruct& r) {
    const KroTripleStruct codes = KROCodesAsTriple(r.codes);
    const KroTripleStruct shown = on.Shown(codes);
    const KroTripleStruct scale = on.model->Scale(shown);
    return {(r.xyz.c0 - shown.c0) / scale.c0, (r.xyz.c1 - shown.c1) / scale.c1,
            (r.xyz.c2 - shown.c2) / scale.c2};
}

// A lattice node's place in the lattice's values.
size_t KROLatticeAt(const int32_t at[3]) {
    return static_cast<size_t>((at[0] * kLatticeLevels + at[1]) * kLatticeLevels + at[2]);
}

// The second difference of the lattice's values along `axis` at `at` (at
// the nearest node inside along that axis for one on its ends).
KroTripleStruct KROSecondDifference(const std::vector<KroTripleStruct>& value, const int32_t at[3],
                                    int32_t axis) {
    int32_t mid[3] = {at[0], at[1], at[2]};
    mid[axis] = std::max(1, std::min(kLatticeLevels - 2, mid[axis]));
    int32_t below[3] = {mid[0], mid[1], mid[2]};
    int32_t above[3] = {mid[0], mid[1], mid[2]};
    below[axis] -= 1;
    above[axis] += 1;
    const KroTripleStruct& a = value[KROLatticeAt(below)];
    const KroTripleStruct& b = value[KROLatticeAt(mid)];
    const KroTripleStruct& c = value[KROLatticeAt(above)];
    return {a.c0 - 2.0 * b.c0 + c.c0, a.c1 - 2.0 * b.c1 + c.c1, a.c2 - 2.0 * b.c2 + c.c2};
}

// The lattice cell around node indices `index` (0..16 each): its lower
// corner's levels and the node's place in it along each axis (0..1).
void KROLatticeCell(const int32_t index[3], int32_t lower[3], double f[3]) {
    for (int32_t j = 0; j < 3; ++j) {
        lower[j] = std::min(kLatticeLevels - 2, index[j] / kLatticeStep);
        f[j] = static_cast<double>(index[j] - lower[j] * kLatticeStep) /
               static_cast<double>(kLatticeStep);
    }
}

// The lattice's values trilinear at node indices `index` (0..16 each).
KroTripleStruct KROLatticeValue(const std::vector<KroTripleStruct>& value, const int32_t index[3]) {
    int32_t lower[3];
    double f[3];
    KROLatticeCell(index, lower, f);
    KroTripleStruct v = {0.0, 0.0, 0.0};
    for (int32_t corner = 0; corner < 8; ++corner) {
        double w = 1.0;
        int32_t at[3];
        for (int32_t j = 0; j < 3; ++j) {
            const int32_t up = (corner >> j) & 1;
            w *= up != 0 ? f[j] : 1.0 - f[j];
            at[j] = lower[j] + up;
        }
        const KroTripleStruct& c = value[KROLatticeAt(at)];
        v = {v.c0 + w * c.c0, v.c1 + w * c.c1, v.c2 + w * c.c2};
    }
    return v;
}

}  // namespace

namespace {

// The chart's lattice read through lut: each node's offset relative to the
// model's scale and the CIEDE2000 its readings' noise makes. False when a
// lattice node was not read.
bool KROLatticeOffsets(const KroRefineRunStruct& run, const KroShownStruct& on,
                       const KroReadingDeviationStruct& deviation, const KroTripleStruct& white,
                       std::vector<KroTripleStruct>* relative, std::vector<double>* noise) {
    const size_t count = static_cast<size_t>(kLatticeLevels * kLatticeLevels * kLatticeLevels);
    relative->assign(count, {0.0, 0.0, 0.0});
    noise->assign(count, 0.0);
    for (int32_t a = 0; a < kLatticeLevels; ++a) {
        for (int32_t b = 0; b < kLatticeLevels; ++b) {
            for (int32_t c = 0; c < kLatticeLevels; ++c) {
                const int32_t node =
                    KRONodeIndex(a * kLatticeStep, b * kLatticeStep, c * kLatticeStep);
                const int32_t k = run.set.chartReading[static_cast<size_t>(node)];
                if (k < 0) {
                    return false;
                }
                const KroReadingStruct& r = run.set.reading[static_cast<size_t>(k)];
                const int32_t at[3] = {a, b, c};
                (*relative)[KROLatticeAt(at)] = KRORelativeOffset(on, r);
                (*noise)[KROLatticeAt(at)] =
                    KROReadingErrorDeviation(deviation, r.xyz, r.count, white);
            }
        }
    }
    return true;
}

// Per gray level (0..16), how far the gray node's reading's relative
// offset lies from the lattice's there; `read` false where the chart did
// not read that gray node.
struct KroGrayPullStruct {
    bool read[kKroAxisNodes];
    KroTripleStruct pull[kKroAxisNodes];
};
KroGrayPullStruct KROGrayPullOf(const KroRefineRunStruct& run, const KroShownStruct& on,
                                const std::vector<KroTripleStruct>& relative) {
    KroGrayPullStruct out = {};
    for (int32_t g = 0; g < kKroAxisNodes; ++g) {
        const int32_t k = run.set.chartReading[static_cast<size_t>(KRONodeIndex(g, g, g))];
        out.read[g] = k >= 0;
        if (k >= 0) {
            const int32_t grayIndex[3] = {g, g, g};
            const KroTripleStruct r = KRORelativeOffset(on, run.set.reading[static_cast<size_t>(k)]);
            const KroTripleStruct l = KROLatticeValue(relative, grayIndex);
            out.pull[g] = {r.c0 - l.c0, r.c1 - l.c1, r.c2 - l.c2};
        }
    }
    return out;
}

// The relative offset at node indices `index` the chart did not read: the
// lattice's trilinear around it, pulled toward the nearest gray node's
// reading near the gray axis (read at every node: in full on the axis,
// none a lattice step away from it).
KroTripleStruct KROOffsetBetween(const KroGrayPullStruct& gray,
                                 const std::vector<KroTripleStruct>& relative,
                                 const int32_t index[3]) {
    KroTripleStruct rel = KROLatticeValue(relative, index);
    const int32_t g = KRORoundHalfUp(static_cast<double>(index[0] + index[1] + index[2]) / 3.0);
    int32_t offAxis = 0;
    for (int32_t j = 0; j < 3; ++j) {
        offAxis = std::max(offAxis, std::abs(index[j] - g));
    }
    if (gray.read[g] && offAxis < kLatticeStep) {
        const KroTripleStruct& d = gray.pull[g];
        const double w = 1.0 - static_cast<double>(offAxis) / static_cast<double>(kLatticeStep);
        rel = {rel.c0 + w * d.c0, rel.c1 + w * d.c1, rel.c2 + w * d.c2};
    }
    return rel;
}

// How far the relative offset between the lattice's levels at `index` may
// be off, per component: the offset is known only as far as it is linear
// there, and a quadratic with the lattice's largest second difference
// around the cell misses a linear interpolation by f (1 - f) / 2 of it
// along each axis (f the node's place in the cell), kBendShare of that.
// `noise`: the largest of the cell's readings' noise.
KroTripleStruct KROBetweenMiss(const std::vector<KroTripleStruct>& relative,
                               const std::vector<double>& latticeNoise, const int32_t index[3],
                               double* noise) {
    int32_t lower[3];
    double f[3];
    KROLatticeCell(index, lower, f);
    double bend[3][3] = {};  // per axis, per component
    *noise = 0.0;
    for (int32_t corner = 0; corner < 8; ++corner) {
        int32_t at[3];
        for (int32_t j = 0; j < 3; ++j) {
            at[j] = lower[j] + ((corner >> j) & 1);
        }
        *noise = std::max(*noise, latticeNoise[KROLatticeAt(at)]);
        for (int32_t axis = 0; axis < 3; ++axis) {
            const KroTripleStruct d = KROSecondDifference(relative, at, axis);
            for (int32_t j = 0; j < 3; ++j) {
                bend[axis][j] = std::max(bend[axis][j], std::fabs(KROTripleAt(d, j)));
            }
        }
    }
    KroTripleStruct miss = {0.0, 0.0, 0.0};
    for (int32_t axis = 0; axis < 3; ++axis) {
        const double share = kBendShare * 0.5 * f[axis] * (1.0 - f[axis]);
        miss = {miss.c0 + share * bend[axis][0], miss.c1 + share * bend[axis][1],
                miss.c2 + share * bend[axis][2]};
    }
    return miss;
}

}  // namespace

void KROLocalOffsets(const KroRefineRunStruct& run, const KroRefineModel& model,
                     const KroReadingDeviationStruct& deviation, double heldOutRatio,
                     const KroTripleStruct& white, KroLocalOffsetsStruct* out) {
    *out = KroLocalOffsetsStruct();
    if (!run.chartGiven || !(heldOutRatio > kKroLocalRatio)) {
        return;
    }
    const KroShownStruct on = {&model, kKroLocalForward, {0.0, 0.0, 0.0}};
    std::vector<KroTripleStruct> relative;
    std::vector<double> latticeNoise;
    if (!KROLatticeOffsets(run, on, deviation, white, &relative, &latticeNoise)) {
        return;
    }
    const KroGrayPullStruct gray = KROGrayPullOf(run, on, relative);
    out->active = true;
    out->offset.assign(kKroNodeCount, {0.0, 0.0, 0.0});
    out->noise.assign(kKroNodeCount, 0.0);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const size_t at = static_cast<size_t>(i);
        const KroTripleStruct codes = KROCodesAsTriple(run.lut->node[i]);
        const KroTripleStruct shown = on.Shown(codes);
        const int32_t k = run.set.chartReading[at];
        if (k >= 0) {
            // Read here: its own offset, exactly.
            const KroReadingStruct& r = run.set.reading[static_cast<size_t>(k)];
            out->offset[at] = {r.xyz.c0 - shown.c0, r.xyz.c1 - shown.c1, r.xyz.c2 - shown.c2};
            out->noise[at] = KROReadingErrorDeviation(deviation, r.xyz, r.count, white);
            continue;
        }
        const int32_t index[3] = {KRONodeAxisIndex(i, 0), KRONodeAxisIndex(i, 1),
                                  KRONodeAxisIndex(i, 2)};
        const KroTripleStruct rel = KROOffsetBetween(gray, relative, index);
        double noise = 0.0;
        const KroTripleStruct miss = KROBetweenMiss(relative, latticeNoise, index, &noise);
        const KroTripleStruct scale = model.Scale(shown);
        out->offset[at] = {scale.c0 * rel.c0, scale.c1 * rel.c1, scale.c2 * rel.c2};
        const KroTripleStruct there = {shown.c0 + out->offset[at].c0,
                                       shown.c1 + out->offset[at].c1,
                                       shown.c2 + out->offset[at].c2};
        const KroTripleStruct away = {there.c0 + scale.c0 * miss.c0, there.c1 + scale.c1 * miss.c1,
                                      there.c2 + scale.c2 * miss.c2};
        const double between = KRODeltaE2000(&white, &there, &away);
        out->noise[at] = std::sqrt(noise * noise + between * between);
    }
}

KroTripleStruct KROMeasuredOffset(const KroRefineRunStruct& run, const KroRefineModel& model,
                                  const KroReadingDeviationStruct& deviation, int32_t i) {
    const int32_t k = run.set.chartReading[static_cast<size_t>(i)];
    if (k < 0 || model.Misfit().reading.empty()) {
        return {0.0, 0.0, 0.0};
    }
    const KroReadingStruct& r = run.set.reading[static_cast<size_t>(k)];
    const KroTripleStruct codes = KROCodesAsTriple(r.codes);
    const KroTripleStruct shown = model.Shown(codes);
    const KroTripleStruct scale = model.Scale(model.Base(codes));
    double misfit[3];
    KROMisfitVariance(model.Misfit(), codes, misfit);
    double m[3];
    double n[3];
    for (int32_t j = 0; j < 3; ++j) {
        const double s = KROTripleAt(scale, j);
        m[j] = misfit[j] * s * s;
        n[j] = KROReadingVariance(deviation, std::max(0.0, KROTripleAt(r.xyz, j))) /
               static_cast<double>(std::max(1, r.count));
    }
    KroTripleStruct offset = {0.0, 0.0, 0.0};
    if (i == kKroWhiteNode) {
        // The white's colour is all it is solved for: one share for its
        // three components (their variances relative to the model's scale
        // summed), so that a change of the reading's luminance does not
        // turn into a change of its colour.
        double mw = 0.0;
        double nw = 0.0;
        for (int32_t j = 0; j < 3; ++j) {
            const double s = KROTripleAt(scale, j);
            mw += m[j] / (s * s);
            nw += n[j] / (s * s);
        }
        if (mw > nw) {
            const double share = mw / (mw + nw);
            offset = {share * (r.xyz.c0 - shown.c0), share * (r.xyz.c1 - shown.c1),
                      share * (r.xyz.c2 - shown.c2)};
        }
        return offset;
    }
    for (int32_t j = 0; j < 3; ++j) {
        // A model's error within the reading's noise is as likely the
        // held-out readings' own scatter: the model keeps the node.
        if (m[j] > n[j]) {
            const double miss = KROTripleAt(r.xyz, j) - KROTripleAt(shown, j);
            KROSetTripleAt(&offset, j, m[j] / (m[j] + n[j]) * miss);
        }
    }
    return offset;
}

KroShownStruct KROLocalShownAt(const KroRefineModel& model, const KroLocalOffsetsStruct& local,
                               int32_t i) {
    if (!local.active) {
        return {&model, false, {0.0, 0.0, 0.0}};
    }
    return {&model, kKroLocalForward, local.offset[static_cast<size_t>(i)]};
}
