/*
 * Makes one rejected call into libkro_sw.so, so that the library's error
 * line goes through whatever log library it was linked with. Built only
 * with KRO_USE_LIBLOG; the test command runs it and shows the line that
 * liblog wrote on standard error.
 *
 * Exit status 0 when the call was rejected with -1, 1 otherwise.
 */
#include <stdio.h>

#include "kro_sw.h"

static KroPointParamStruct startTable;
static KroPointParamStruct endTable;

int main(void) {
    /* No output table: the blend must refuse and write nothing. */
    const int32_t result =
        KROLutInterpolation(NULL, &startTable, &endTable, 0.0f, 1.0f, 0.5f);
    printf("KROLutInterpolation(NULL, ...) returned %d\n", (int)result);
    return result == -1 ? 0 : 1;
}
