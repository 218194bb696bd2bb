// The tools' 3x3 linear solve: for the virtual panel (tools/panel) and the
// refinement (tools/refine).
#ifndef KRO_TOOLS_COLOUR_KRO_MATRIX_H
#define KRO_TOOLS_COLOUR_KRO_MATRIX_H

// Solves m x = b by Cramer's rule (m row-major: m[r][c] multiplies unknown
// c in equation r), each unknown the determinant with column c replaced by
// b over det(m). Returns false, `x` untouched, when det(m) is 0 or not
// finite, or when an unknown comes out NaN or infinite.
bool KROSolve3(const double m[3][3], const double b[3], double x[3]);

#endif  // KRO_TOOLS_COLOUR_KRO_MATRIX_H
