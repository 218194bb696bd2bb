// The tools' 3x3 linear solve by Cramer's rule.
#include "colour/kro_matrix.h"

#include <cmath>

namespace {

// Finds three unknowns from four 3x3 determinants: one of the whole matrix, then one for each
// unknown.
double KRODeterminant(const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

}  // namespace

bool KROSolve3(const double m[3][3], const double b[3], double x[3]) {
    const double d = KRODeterminant(m);
    // The negated comparison also refuses a NaN determinant, which a plain test for 0 would let
    // through.
    if (!(std::fabs(d) > 0.0) || !std::isfinite(d)) {
        return false;
    }
    double result[3];
    for (int c = 0; c < 3; ++c) {
        double a[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                // For c = 1, row r becomes m[r][0], b[r], m[r][2].
                a[r][k] = k == c ? b[r] : m[r][k];
            }
        }
        result[c] = KRODeterminant(a) / d;
    }
    if (!std::isfinite(result[0]) || !std::isfinite(result[1]) || !std::isfinite(result[2])) {
        return false;
    }
    x[0] = result[0];
    x[1] = result[1];
    x[2] = result[2];
    return true;
}
