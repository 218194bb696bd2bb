/*
 * libkro_sw: the exported face of the display colour-correction library.
 *
 * Two operations on caller-owned 17x17x17 look-up tables. Both work in
 * place on the records they are given, keep no pointer after they return,
 * trace their work in the Android log under the tag "kro_sw", and return
 * 0 on success or -1 for a rejected call. A rejected call leaves every
 * record untouched.
 *
 * Valid C and C++.
 */
#ifndef KRO_SW_H
#define KRO_SW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Number of nodes of a table: 17 per axis. */
#define KRO_SW_NODE_COUNT 4913

/*
 * A table in node order: node i = 289*a + 17*b + c for axis indices
 * a, b, c in 0..16 (axis index k stands for code 256*k, and 4095 for
 * k = 16). Entry i holds the output codes of channels 0, 1 and 2 for that
 * node, normally in 0..4095. The library touches nothing but krolut.
 */
typedef struct KroPointParamStruct {
    uint32_t krolut[KRO_SW_NODE_COUNT][3];
} KroPointParamStruct;

/*
 * Fills all 4913 entries of outputKRO with the linear blend of startKRO and
 * endKRO at the weight t = (currentValue - startValue) / (endValue -
 * startValue), computed in 32-bit float and not clamped (a position outside
 * the interval extrapolates). Each code s of startKRO and e of endKRO gives
 * t * (e - s) + s, where e - s is the 32-bit wrap-around difference read as
 * signed, with float rounding after the multiply and after the add; the sum
 * is truncated toward zero and saturated to 0..4294967295 (negative and NaN
 * give 0).
 *
 * Rejected (-1, nothing written): any null table; a negative or non-finite
 * position; endValue not above startValue by at least 1e-5.
 * outputKRO may be the same record as startKRO or endKRO.
 * Logs its arguments first (verbose), then entries 4910 to 4912 of the
 * three tables (verbose), or one error line for a rejected call.
 */
int32_t KROLutInterpolation(KroPointParamStruct *outputKRO,
                            const KroPointParamStruct *startKRO,
                            const KroPointParamStruct *endKRO,
                            float startValue, float endValue,
                            float currentValue);

/*
 * Rewrites the 16 gray nodes 307*k (k = 1..16) of inputKROPoint: channel j
 * of the node at level L (256*k, or 4095 for k = 16) becomes
 * floor(m_jj / 4095 * L + 0.5) in double, m_jj being the diagonal entries of
 * the row-major 3x3 whiteCorrectMatrix (nine integers; the others are only
 * logged). Results are not clamped: a negative code is stored as its
 * two's-complement bits. The black node and every node off the gray axis
 * keep their codes, and the new codes do not depend on the old ones.
 *
 * Rejected (-1, nothing written, one error line): a null table, then a null
 * matrix. Otherwise logs entries 0, 1, 2 and 4910 to 4912 (debug), the
 * matrix and each gray node before and after (info).
 */
int32_t KROLutSetWhitePoint(KroPointParamStruct *inputKROPoint,
                            const int32_t *whiteCorrectMatrix);

#ifdef __cplusplus
}
#endif

#endif /* KRO_SW_H */
