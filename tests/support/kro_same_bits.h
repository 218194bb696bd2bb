// Bit-for-bit equality of doubles and triples: for the tests.
//
// Equal bits, not equal values: -0.0 differs from 0.0, and a NaN equals
// only a NaN of the same bits. The engine is bit-exact, so its tests compare
// its doubles this way. Code triples compare with KROSameCodes
// (engine/kro_layout.h).
#ifndef KRO_TESTS_KRO_SAME_BITS_H
#define KRO_TESTS_KRO_SAME_BITS_H

#include <cstdint>
#include <cstring>

#include "engine/kro_types.h"

// The bit pattern of a double.
inline uint64_t KROBits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// True when the two doubles have the same bits.
inline bool KROSameBits(double a, double b) {
    return KROBits(a) == KROBits(b);
}

// True when the two triples have the same bits, component by component.
inline bool KROSameBits(const KroTripleStruct& a, const KroTripleStruct& b) {
    return KROSameBits(a.c0, b.c0) && KROSameBits(a.c1, b.c1) && KROSameBits(a.c2, b.c2);
}

#endif  // KRO_TESTS_KRO_SAME_BITS_H
