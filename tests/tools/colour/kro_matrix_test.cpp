// The tools' linear algebra: the small solves, the Cholesky factor, solve
// and inverse, and the normal equations' rows, each on a table of systems
// with known answers.
#include "colour/kro_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct SymmetricCaseStruct {
    const char* name;
    size_t n;
    std::vector<double> a;         // row-major, symmetric
    std::vector<double> solution;  // x of a x = b (b = a x); empty: refused
};

// A known SPD system: b computed from the chosen x, x recovered and the
// inverse checked against its product with a (the identity); a singular
// or indefinite one refused.
TEST(KroMatrix, SymmetricSolveAndInverse) {
    const SymmetricCaseStruct cases[] = {
        {"1x1", 1, {4.0}, {0.5}},
        {"2x2 SPD", 2, {4.0, 2.0, 2.0, 3.0}, {1.0, -2.0}},
        {"3x3 SPD", 3, {6.0, 2.0, 1.0, 2.0, 5.0, 2.0, 1.0, 2.0, 4.0}, {1.0, 2.0, 3.0}},
        {"4x4 tridiagonal (a second-difference penalty plus a size prior)",
         4,
         {2.01, -1.0, 0.0, 0.0, -1.0, 2.01, -1.0, 0.0, 0.0, -1.0, 2.01, -1.0, 0.0, 0.0, -1.0,
          2.01},
         {0.25, -0.5, 1.0, 2.0}},
        {"singular (rank 1)", 2, {1.0, 1.0, 1.0, 1.0}, {}},
        {"indefinite", 2, {1.0, 2.0, 2.0, 1.0}, {}},
        {"zero pivot", 3, {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0}, {}},
        {"NaN", 1, {std::nan("")}, {}},
    };
    for (const SymmetricCaseStruct& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.n;
        std::vector<double> x = c.solution.empty() ? std::vector<double>(n, 1.0) : c.solution;
        std::vector<double> b(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                b[i] += c.a[i * n + j] * x[j];
            }
        }
        std::vector<double> a = c.a;
        const bool solved = KROSolveSymmetric(&a, &b, n, true);
        ASSERT_EQ(solved, !c.solution.empty());
        if (!solved) {
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(b[i], c.solution[i], 1e-12);
            for (size_t j = 0; j < n; ++j) {
                EXPECT_EQ(a[i * n + j], a[j * n + i]);  // the inverse is symmetric
                double product = 0.0;
                for (size_t k = 0; k < n; ++k) {
                    product += c.a[i * n + k] * a[k * n + j];
                }
                EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-12);
            }
        }
        // Without the inverse: the same solution, `a` holding L (L L^T = a).
        std::vector<double> f = c.a;
        std::vector<double> y(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                y[i] += c.a[i * n + j] * c.solution[j];
            }
        }
        ASSERT_TRUE(KROSolveSymmetric(&f, &y, n, false));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(y[i], c.solution[i], 1e-12);
            for (size_t j = 0; j < n; ++j) {
                double llt = 0.0;
                for (size_t k = 0; k < n; ++k) {
                    llt += f[i * n + k] * f[j * n + k];
                }
                EXPECT_NEAR(llt, c.a[i * n + j], 1e-12);
                if (j > i) {
                    EXPECT_EQ(f[i * n + j], 0.0);
                }
            }
        }
    }
}

// The semidefinite factor of a covariance: a column with no variance left
// stays 0 and the factor goes on; the strict one refuses it.
TEST(KroMatrix, CholeskyOfASemidefiniteCovariance) {
    struct {
        const char* name;
        double cov[9];
        double l[9];  // the expected factor
    } cases[] = {
        {"diagonal", {4.0, 0.0, 0.0, 0.0, 9.0, 0.0, 0.0, 0.0, 1.0},
         {2.0, 0.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 1.0}},
        {"a component without variance", {4.0, 0.0, 2.0, 0.0, 0.0, 0.0, 2.0, 0.0, 2.0},
         {2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0}},
        {"fully correlated", {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
         {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double l[9];
        std::copy(c.cov, c.cov + 9, l);
        ASSERT_TRUE(KROCholeskyFactor(l, 3, true));
        for (int k = 0; k < 9; ++k) {
            EXPECT_NEAR(l[k], c.l[k], 1e-15) << k;
        }
        double strict[9];
        std::copy(c.cov, c.cov + 9, strict);
        EXPECT_EQ(KROCholeskyFactor(strict, 3, false), std::string(c.name) == "diagonal");
    }
}

TEST(KroMatrix, SmallSolves) {
    struct {
        const char* name;
        double m[3][3];
        double x[3];
        bool solvable;
    } cases3[] = {
        {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1.0, -2.0, 3.0}, true},
        {"general", {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}}, {0.5, 1.5, -1.0}, true},
        {"singular", {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}, {1.0, 1.0, 1.0}, false},
    };
    for (const auto& c : cases3) {
        SCOPED_TRACE(c.name);
        double b[3];
        for (int r = 0; r < 3; ++r) {
            b[r] = c.m[r][0] * c.x[0] + c.m[r][1] * c.x[1] + c.m[r][2] * c.x[2];
        }
        double x[3] = {7.0, 7.0, 7.0};
        ASSERT_EQ(KROSolve3(c.m, b, x), c.solvable);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(x[r], c.solvable ? c.x[r] : 7.0, 1e-12);
        }
    }
    struct {
        const char* name;
        double m[2][2];
        double x[2];
        bool solvable;
    } cases2[] = {
        {"diagonal", {{2, 0}, {0, 4}}, {1.5, -0.25}, true},
        {"general", {{3, 1}, {2, 5}}, {2.0, -1.0}, true},
        {"near-singular but regular", {{1, 1}, {1, 1 + 1e-9}}, {1.0, 1.0}, true},
        {"singular", {{1, 2}, {2, 4}}, {1.0, 1.0}, false},
        {"NaN", {{std::nan(""), 0}, {0, 1}}, {1.0, 1.0}, false},
    };
    for (const auto& c : cases2) {
        SCOPED_TRACE(c.name);
        const double b[2] = {c.m[0][0] * c.x[0] + c.m[0][1] * c.x[1],
                             c.m[1][0] * c.x[0] + c.m[1][1] * c.x[1]};
        double x[2] = {7.0, 7.0};
        ASSERT_EQ(KROSolve2(c.m, b, x), c.solvable);
        for (int r = 0; r < 2; ++r) {
            EXPECT_NEAR(x[r], c.solvable ? c.x[r] : 7.0, 1e-6);
        }
    }
}

// Rows added to the normal equations give the least-squares solution: a
// line fitted to three weighted points, and a penalty row (no right side)
// pulling two unknowns together.
TEST(KroMatrix, NormalRows) {
    std::vector<double> a(4, 0.0);
    std::vector<double> b(2, 0.0);
    const int32_t idx[2] = {0, 1};
    // y = 1 + 2 t at t = 0, 1, 2, exactly: any weights give (1, 2).
    for (int t = 0; t < 3; ++t) {
        const double c[2] = {1.0, static_cast<double>(t)};
        KROAddNormalRow(&a, &b, 2, idx, c, 2, 1.0 + t, 1.0 + 2.0 * t);
    }
    EXPECT_EQ(a[0], 6.0);
    EXPECT_EQ(a[1], 8.0);
    EXPECT_EQ(a[2], 8.0);
    EXPECT_EQ(a[3], 14.0);
    ASSERT_TRUE(KROSolveSymmetric(&a, &b, 2, false));
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 2.0, 1e-12);
    // Two unknowns read 0 and 2 (weight 1 each) and a strong penalty on
    // their difference: both come out near their mean, 1.
    std::vector<double> p(4, 0.0);
    std::vector<double> q(2, 0.0);
    const int32_t one[1] = {0};
    const int32_t two[1] = {1};
    const double unit[1] = {1.0};
    KROAddNormalRow(&p, &q, 2, one, unit, 1, 1.0, 0.0);
    KROAddNormalRow(&p, &q, 2, two, unit, 1, 1.0, 2.0);
    const double difference[2] = {1.0, -1.0};
    KROAddNormalRow(&p, nullptr, 2, idx, difference, 2, 1e6, 0.0);
    EXPECT_EQ(q[0], 0.0);
    EXPECT_EQ(q[1], 2.0);
    ASSERT_TRUE(KROSolveSymmetric(&p, &q, 2, false));
    EXPECT_NEAR(q[0], 1.0, 1e-5);
    EXPECT_NEAR(q[1], 1.0, 1e-5);
}

}  // namespace
