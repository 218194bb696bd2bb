// The tools' linear algebra: for the virtual panel (tools/panel) and the
// refinement (tools/refine). Small dense solves, the Cholesky factor and
// solve of a symmetric positive definite system, and the rows of a
// weighted least-squares fit added to its normal equations. Every routine
// keeps the order of its double operations fixed (the results are the same
// bits on every machine).
#ifndef KRO_TOOLS_COLOUR_KRO_MATRIX_H
#define KRO_TOOLS_COLOUR_KRO_MATRIX_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Solves m x = b by Cramer's rule (m row-major: m[r][c] multiplies unknown
// c in equation r), each unknown the determinant with column c replaced by
// b over det(m). Returns false, `x` untouched, when det(m) is 0 or not
// finite, or when an unknown comes out NaN or infinite.
bool KROSolve3(const double m[3][3], const double b[3], double x[3]);

// Solves the 2 x 2 system m x = b by Cramer's rule:
//   x0 = (b0 m11 - m01 b1) / det,  x1 = (m00 b1 - b0 m10) / det,
//   det = m00 m11 - m01 m10.
// Returns false, `x` untouched, when |det| is not above 0 (0 or NaN).
bool KROSolve2(const double m[2][2], const double b[2], double x[2]);

// Factors the symmetric n x n matrix `a` (row-major; only its lower
// triangle is read) as L L^T in place: L in the lower triangle, the upper
// triangle set to 0. A pivot that is not positive fails the factor (false,
// `a` partly overwritten) unless `semidefinite`: then its column of L is
// left 0 (no variance left along it) and the factor goes on.
bool KROCholeskyFactor(double* a, size_t n, bool semidefinite);

// Solves the symmetric positive definite n x n system a x = b (row-major)
// by Cholesky; on success `a` holds its inverse when `inverse` is true
// (else its Cholesky factor), and `b` the solution. False when a pivot is
// not positive (`a` and `b` then partly overwritten).
bool KROSolveSymmetric(std::vector<double>* a, std::vector<double>* b, size_t n, bool inverse);

// One weighted row of a least-squares fit added to its normal equations
// (the n x n matrix `a`, row-major, and the right side `b`): the row's
// unknowns idx[0..m) with coefficients c[0..m), observed `value` at weight
// `weight`:
//   a[idx_i][idx_j] += weight c_i c_j,   b[idx_i] += weight c_i value.
// `b` may be null (a penalty row: only the matrix).
void KROAddNormalRow(std::vector<double>* a, std::vector<double>* b, size_t n,
                     const int32_t* idx, const double* c, int32_t m, double weight,
                     double value);

#endif  // KRO_TOOLS_COLOUR_KRO_MATRIX_H
