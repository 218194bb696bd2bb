/*
 * A program outside the project that uses the installed libkro_sw: it blends
 * two tables, rewrites the gray axis of the result for a white matrix and
 * checks the codes and return values. The test command builds it against
 * the installed package, with CMake (find_package) and with pkg-config.
 *
 * Exit status 0 when every check holds, 1 otherwise (the first failed check
 * is named on standard error).
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <kro_sw.h>

static KroPointParamStruct startTable;
static KroPointParamStruct endTable;
static KroPointParamStruct blended;

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok && failures++ == 0) {
        fprintf(stderr, "kro_consumer: %s\n", what);
    }
}

int main(void) {
    static const int32_t matrix[9] = {4095, 0, 0, 0, 2048, 0, 0, 0, 1024};
    int n, j, k;

    for (n = 0; n < KRO_SW_NODE_COUNT; ++n) {
        for (j = 0; j < 3; ++j) {
            startTable.krolut[n][j] = 100u;
            endTable.krolut[n][j] = 4000u;
        }
    }

    /* Position 15 between 10 and 20: half way, 100 + 0.5 * 3900 = 2050. */
    check(KROLutInterpolation(&blended, &startTable, &endTable, 10.0f, 20.0f, 15.0f) == 0,
          "KROLutInterpolation did not return 0");
    for (n = 0; n < KRO_SW_NODE_COUNT; ++n) {
        for (j = 0; j < 3; ++j) {
            check(blended.krolut[n][j] == 2050u, "blend: a code is not 2050");
        }
    }

    /* The 16 gray nodes 307k take channel j = floor(m_jj / 4095 * L + 0.5),
     * L = 256k (4095 for k = 16); every other node keeps its code. */
    check(KROLutSetWhitePoint(&blended, matrix) == 0, "KROLutSetWhitePoint did not return 0");
    for (k = 1; k <= 16; ++k) {
        const double level = k == 16 ? 4095.0 : 256.0 * k;
        for (j = 0; j < 3; ++j) {
            const double m = (double)matrix[4 * j];
            const uint32_t expected = (uint32_t)floor(m / 4095.0 * level + 0.5);
            check(blended.krolut[307 * k][j] == expected, "white point: a gray node is wrong");
        }
    }
    check(blended.krolut[0][0] == 2050u && blended.krolut[1][2] == 2050u &&
              blended.krolut[4912 - 1][1] == 2050u,
          "white point: a node off the gray axis changed");
    check(blended.krolut[4912][0] == 4095u && blended.krolut[4912][1] == 2048u &&
              blended.krolut[4912][2] == 1024u,
          "white point: the white node is wrong");

    /* Rejected calls return -1 and write nothing. */
    {
        KroPointParamStruct before;
        memcpy(&before, &blended, sizeof before);
        check(KROLutInterpolation(&blended, &startTable, &endTable, 20.0f, 10.0f, 15.0f) == -1,
              "an empty interval was not rejected");
        check(KROLutSetWhitePoint(&blended, NULL) == -1, "a null matrix was not rejected");
        check(memcmp(&before, &blended, sizeof before) == 0, "a rejected call wrote");
    }

    if (failures != 0) {
        return 1;
    }
    printf("kro_consumer: blend and white point as expected\n");
    return 0;
}
