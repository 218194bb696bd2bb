// Correlated colour temperature (Robertson) and Duv.
#include "colour/kro_cct.h"

#include <cmath>
#include <cstddef>

#include "colour/kro_lcms.h"

namespace {

// Robertson's isotemperature lines: reciprocal temperature (mired), the
// locus point (u, v) in the CIE 1960 diagram, and the line's slope t.
struct KroIsotempStruct {
    double mired;
    double u;
    double v;
    double t;
};

constexpr KroIsotempStruct kKroIsotemp[] = {
    {0.0, 0.18006, 0.26352, -0.24341},   {10.0, 0.18066, 0.26589, -0.25479},
    {20.0, 0.18133, 0.26846, -0.26876},  {30.0, 0.18208, 0.27119, -0.28539},
    {40.0, 0.18293, 0.27407, -0.30470},  {50.0, 0.18388, 0.27709, -0.32675},
    {60.0, 0.18494, 0.28021, -0.35156},  {70.0, 0.18611, 0.28342, -0.37915},
    {80.0, 0.18740, 0.28668, -0.40955},  {90.0, 0.18880, 0.28997, -0.44278},
    {100.0, 0.19032, 0.29326, -0.47888}, {125.0, 0.19462, 0.30141, -0.58204},
    {150.0, 0.19962, 0.30921, -0.70471}, {175.0, 0.20525, 0.31647, -0.84901},
    {200.0, 0.21142, 0.32312, -1.0182},  {225.0, 0.21807, 0.32909, -1.2168},
    {250.0, 0.22511, 0.33439, -1.4512},  {275.0, 0.23247, 0.33904, -1.7298},
    {300.0, 0.24010, 0.34308, -2.0637},  {325.0, 0.24792, 0.34655, -2.4681},
    {350.0, 0.25591, 0.34951, -2.9641},  {375.0, 0.26400, 0.35200, -3.5814},
    {400.0, 0.27218, 0.35407, -4.3633},  {425.0, 0.28039, 0.35577, -5.3762},
    {450.0, 0.28863, 0.35714, -6.7262},  {475.0, 0.29685, 0.35823, -8.5955},
    {500.0, 0.30505, 0.35907, -11.324},  {525.0, 0.31320, 0.35968, -15.628},
    {550.0, 0.32129, 0.36011, -23.325},  {575.0, 0.32931, 0.36038, -40.770},
    {600.0, 0.33724, 0.36051, -116.45},
};
constexpr size_t kKroIsotempCount = sizeof(kKroIsotemp) / sizeof(kKroIsotemp[0]);

// Signed distance of (u, v) from line k, positive on the side of higher
// temperatures' v for the table's negative slopes.
double KRODistanceToLine(size_t k, double u, double v) {
    const KroIsotempStruct& line = kKroIsotemp[k];
    return ((v - line.v) - (line.t * (u - line.u))) / std::sqrt(1.0 + (line.t * line.t));
}

// The locus point at `mired` by the quadratic through three neighbouring
// table points (Lagrange in mired), the three chosen around segment k..k+1.
void KROLocusAt(size_t k, double mired, double* u, double* v) {
    size_t first = k == 0 ? 0 : k - 1;
    if (first + 2 >= kKroIsotempCount) {
        first = kKroIsotempCount - 3;
    }
    const KroIsotempStruct& a = kKroIsotemp[first];
    const KroIsotempStruct& b = kKroIsotemp[first + 1];
    const KroIsotempStruct& c = kKroIsotemp[first + 2];
    const double wa = ((mired - b.mired) * (mired - c.mired)) / ((a.mired - b.mired) * (a.mired - c.mired));
    const double wb = ((mired - a.mired) * (mired - c.mired)) / ((b.mired - a.mired) * (b.mired - c.mired));
    const double wc = ((mired - a.mired) * (mired - b.mired)) / ((c.mired - a.mired) * (c.mired - b.mired));
    *u = ((wa * a.u) + (wb * b.u)) + (wc * c.u);
    *v = ((wa * a.v) + (wb * b.v)) + (wc * c.v);
}

}  // namespace

KroCctStruct KROCctOf(const KroXyStruct& xy) {
    const KroCctStruct none = {false, 0.0, 0.0};
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y)) {
        return none;
    }
    const double d = ((-2.0 * xy.x) + (12.0 * xy.y)) + 3.0;
    const double u = (4.0 * xy.x) / d;
    const double v = (6.0 * xy.y) / d;
    if (!std::isfinite(u) || !std::isfinite(v)) {
        return none;
    }
    double previous = KRODistanceToLine(0, u, v);
    for (size_t k = 1; k < kKroIsotempCount; ++k) {
        const double current = KRODistanceToLine(k, u, v);
        // The point lies between lines k - 1 and k where the distance changes
        // sign or meets 0 on line k; a point exactly on line 0 (infinite
        // temperature) is left out.
        if ((previous > 0.0 && current <= 0.0) || (previous < 0.0 && current >= 0.0)) {
            const double fraction = previous / (previous - current);
            const double lower = kKroIsotemp[k - 1].mired;
            const double mired = lower + (fraction * (kKroIsotemp[k].mired - lower));
            if (!(mired > 0.0)) {
                return none;
            }
            double locusU = 0.0;
            double locusV = 0.0;
            KROLocusAt(k - 1, mired, &locusU, &locusV);
            const double distance = std::hypot(u - locusU, v - locusV);
            return {true, 1e6 / mired, v < locusV ? -distance : distance};
        }
        previous = current;
    }
    return none;
}

KroGrayStepStruct KROGrayStepOf(const KroXyStruct& xy, const KroXyStruct& targetWhite) {
    return {KROCctOf(xy), KRODeltaUv(xy, targetWhite)};
}
