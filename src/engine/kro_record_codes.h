// The exported record's codes and the table's codes: for the tools and the
// Python module, which give tables to the exported operations and take
// them back, and their tests. Inline and not used by src/device/, so
// libkro_sw.so gains nothing from it.
//
// The exported record (kro_sw.h) holds a table as unsigned 32-bit codes;
// the blend stores them unsigned, the white point may store a negative
// code, read as signed 32-bit from the same bits. The table holds 12-bit
// codes (0..4095).
#ifndef KRO_ENGINE_KRO_RECORD_CODES_H
#define KRO_ENGINE_KRO_RECORD_CODES_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/kro_layout.h"
#include "engine/kro_types.h"
#include "kro_sw.h"

// The table's codes (each in 0..4095) as the record's unsigned codes.
inline void KROLutToRecord(const KroLutStruct& lut, KroPointParamStruct* record) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        record->krolut[i][0] = static_cast<uint32_t>(lut.node[i].c0);
        record->krolut[i][1] = static_cast<uint32_t>(lut.node[i].c1);
        record->krolut[i][2] = static_cast<uint32_t>(lut.node[i].c2);
    }
}

// What a record's codes took to become a table: how many codes lay outside
// 0..4095 and the nodes that held them, ascending.
struct KroRecordClampStruct {
    int32_t codes = 0;
    std::vector<int32_t> nodes;
};

// The record's codes as a table, each read as unsigned (`codesSigned`
// false) or as signed 32-bit (true) and clamped into 0..4095.
inline KroRecordClampStruct KRORecordToLut(const KroPointParamStruct& record, bool codesSigned,
                                           KroLutStruct* lut) {
    KroRecordClampStruct clamp;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        bool clamped = false;
        for (int32_t j = 0; j < 3; ++j) {
            const uint32_t code = record.krolut[i][j];
            // Same bits read as two's complement for the signed view.
            int32_t asSigned;
            std::memcpy(&asSigned, &code, sizeof asSigned);
            const int64_t value = codesSigned ? asSigned : static_cast<int64_t>(code);
            const int64_t kept = value < 0 ? 0 : (value > kKroCodeMax ? kKroCodeMax : value);
            KROSetCodeAt(&lut->node[i], j, static_cast<int32_t>(kept));
            if (kept != value) {
                ++clamp.codes;
                clamped = true;
            }
        }
        if (clamped) {
            clamp.nodes.push_back(i);
        }
    }
    return clamp;
}

#endif  // KRO_ENGINE_KRO_RECORD_CODES_H
