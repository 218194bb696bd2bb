/* The exported header compiles as C99 and its two operations link from C
 * against the shared library with C linkage. Run, it makes two rejected calls
 * (null tables), which write nothing and return -1. */
#include <stddef.h>
#include <stdio.h>

#include "kro_sw.h"

int main(void) {
    static const int32_t matrix[9] = {4095, 0, 0, 0, 4095, 0, 0, 0, 4095};
    const int32_t blend = KROLutInterpolation(NULL, NULL, NULL, 0.0f, 1.0f, 0.5f);
    const int32_t white = KROLutSetWhitePoint(NULL, matrix);
    if (blend != -1 || white != -1) {
        fprintf(stderr, "unexpected results %d %d\n", (int)blend, (int)white);
        return 1;
    }
    return 0;
}
