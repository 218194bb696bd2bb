// The tools' linear algebra: Cramer's rule for 2 x 2 and 3 x 3 systems, the
// Cholesky factor, solve and inverse, the normal equations' rows.
#include "colour/kro_matrix.h"

#include <cmath>

namespace {

// Solves small dense systems directly and larger symmetric ones by factoring. KROSolve3 takes four
// determinants from KRODeterminant, one of the matrix and one for each unknown, while KROSolve2
// writes its formulas out. KROAddNormalRow sums observations into the row-major layout
// KROSolveSymmetric takes, which factors through KROCholeskyFactor, substitutes twice and, on
// request, turns the factor into the inverse. The work is done in the caller's storage, nothing is
// kept between calls, and a solver reports failure by returning false.
double KRODeterminant(const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

}  // namespace

bool KROSolve3(const double m[3][3], const double b[3], double x[3]) {
    const double d = KRODeterminant(m);
    // Written as a negated comparison because NaN compares false: a NaN determinant is refused
    // along with 0.
    if (!(std::fabs(d) > 0.0) || !std::isfinite(d)) {
        return false;
    }
    // Collected apart from `x`, so that a failure leaves `x` as it was and `x` may be the same
    // array as `b`.
    double result[3];
    for (int c = 0; c < 3; ++c) {
        double a[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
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

// For m = {{2, 1}, {1, 3}} and b = {3, 5}, det is 5, x0 = (9 - 5) / 5 = 0.8 and x1 = (10 - 3) / 5
// = 1.4. `x` must not share storage with `b`: x[0] is written before b[0] is read for x[1].
bool KROSolve2(const double m[2][2], const double b[2], double x[2]) {
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (!(std::fabs(det) > 0.0)) {
        return false;
    }
    x[0] = (b[0] * m[1][1] - m[0][1] * b[1]) / det;
    x[1] = (m[0][0] * b[1] - b[0] * m[1][0]) / det;
    return true;
}

// Works column by column, each using the finished columns to its left. {{4, 2}, {2, 5}} gives 2
// and 2 / 2 = 1 in column 0, then sqrt(5 - 1 * 1) = 2.
bool KROCholeskyFactor(double* m, size_t n, bool semidefinite) {
    for (size_t j = 0; j < n; ++j) {
        double d = m[j * n + j];
        for (size_t k = 0; k < j; ++k) {
            d -= m[j * n + k] * m[j * n + k];
        }
        if (!(d > 0.0)) {
            if (!semidefinite) {
                return false;
            }
            // Zeroing the whole column, diagonal included, makes its products vanish from later
            // columns, and the `continue` avoids dividing by a zero pivot.
            for (size_t i = j; i < n; ++i) {
                m[i * n + j] = 0.0;
            }
            continue;
        }
        const double l = std::sqrt(d);
        m[j * n + j] = l;
        for (size_t i = j + 1; i < n; ++i) {
            double v = m[i * n + j];
            const double* ri = &m[i * n];
            const double* rj = &m[j * n];
            for (size_t k = 0; k < j; ++k) {
                v -= ri[k] * rj[k];
            }
            m[i * n + j] = v / l;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            m[i * n + j] = 0.0;
        }
    }
    return true;
}

bool KROSolveSymmetric(std::vector<double>* a, std::vector<double>* b, size_t n, bool inverse) {
    std::vector<double>& m = *a;
    // The sizes are tested before the factor writes anything, and `b` is not touched until the
    // factor has succeeded. Its pivots are then above 0, so the divisions by the diagonal below
    // cannot divide by 0.
    if (m.size() < n * n || b->size() < n || !KROCholeskyFactor(m.data(), n, false)) {
        return false;
    }
    std::vector<double>& x = *b;
    for (size_t i = 0; i < n; ++i) {
        double v = x[i];
        for (size_t k = 0; k < i; ++k) {
            v -= m[i * n + k] * x[k];
        }
        x[i] = v / m[i * n + i];
    }
    // Back substitution with L^T, read from the lower triangle as m[k][i]. The test decrements `i`
    // after comparing, which lets an unsigned index run down to 0 and stop.
    for (size_t i = n; i-- > 0;) {
        double v = x[i];
        for (size_t k = i + 1; k < n; ++k) {
            v -= m[k * n + i] * x[k];
        }
        x[i] = v / m[i * n + i];
    }
    if (!inverse) {
        return true;
    }
    // X = L^-1 row by row (X[i][j] for j <= i), then m^-1 = X^T X:
    // (m^-1)[i][j] = sum over k >= max(i, j) of X[k][i] X[k][j], summed from
    // the rows of X^T.
    std::vector<double> inv(n * n, 0.0);
    // Row i of L X = I: subtract the rows already solved, add the unit diagonal, divide by the
    // pivot. L = {{2, 0}, {1, 2}} gives rows {0.5, 0} and {-0.25, 0.5}.
    for (size_t i = 0; i < n; ++i) {
        double* xi = &inv[i * n];
        for (size_t k = 0; k < i; ++k) {
            const double l = m[i * n + k];
            const double* xk = &inv[k * n];
            for (size_t j = 0; j <= k; ++j) {
                xi[j] -= l * xk[j];
            }
        }
        xi[i] += 1.0;
        const double d = m[i * n + i];
        for (size_t j = 0; j <= i; ++j) {
            xi[j] /= d;
        }
    }
    std::vector<double> t(n * n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        for (size_t i = 0; i <= k; ++i) {
            t[i * n + k] = inv[k * n + i];
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const double* ti = &t[i * n];
        for (size_t j = 0; j <= i; ++j) {
            const double* tj = &t[j * n];
            double v = 0.0;
            // Starting at i is enough because j <= i and X is lower triangular, so earlier terms
            // are 0. This overwrites the factor, which is no longer needed once X is complete.
            for (size_t k = i; k < n; ++k) {
                v += ti[k] * tj[k];
            }
            m[i * n + j] = v;
            m[j * n + i] = v;
        }
    }
    return true;
}

// Adds to what is already there, so the caller clears `a` and `b` before the first row. Indices
// are not checked and must lie in 0..n-1. An unknown listed twice acts as one with the summed
// coefficient: coefficients 1 and 2 add weight * (1 + 2 + 2 + 4) = 9 weight to its diagonal.
void KROAddNormalRow(std::vector<double>* a, std::vector<double>* b, size_t n,
                     const int32_t* idx, const double* c, int32_t m, double weight,
                     double value) {
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t j = 0; j < m; ++j) {
            (*a)[static_cast<size_t>(idx[i]) * n + static_cast<size_t>(idx[j])] +=
                weight * c[i] * c[j];
        }
        if (b != nullptr) {
            (*b)[static_cast<size_t>(idx[i])] += weight * c[i] * value;
        }
    }
}
