// The exported record's codes and the table files' codes.
#include "commands/kro_record_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kro_layout.h"

// Codes move between the table's channels c0, c1, c2 and the record's rows of three, node for node
// with the same index. The way in is a plain cast; the way back clamps each code into
// 0..kKroCodeMax and gathers what it changed. That account is returned as text, which
// KRORecordToLut turns into a warning while the clamped table stands.
void KROLutToRecord(const KroLutStruct& lut, KroPointParamStruct* record) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        record->krolut[i][0] = static_cast<uint32_t>(lut.node[i].c0);
        record->krolut[i][1] = static_cast<uint32_t>(lut.node[i].c1);
        record->krolut[i][2] = static_cast<uint32_t>(lut.node[i].c2);
    }
}

std::string KRORecordToLutClamping(const KroPointParamStruct& record, bool codesSigned,
                                   KroLutStruct* lut) {
    constexpr size_t kListed = 8;
    int32_t clampedCodes = 0;
    std::vector<int32_t> nodes;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        bool clamped = false;
        for (int32_t j = 0; j < 3; ++j) {
            const uint32_t code = record.krolut[i][j];
            // Same bits read as two's complement for the signed view.
            int32_t asSigned;
            std::memcpy(&asSigned, &code, sizeof asSigned);
            // 64 bits hold both views of a code: 0xFFFFFFFF is -1 when signed and kept as 0, or
            // 4294967295 when unsigned and kept as 4095.
            const int64_t value = codesSigned ? asSigned : static_cast<int64_t>(code);
            const int64_t kept = value < 0 ? 0 : (value > kKroCodeMax ? kKroCodeMax : value);
            KROSetCodeAt(&lut->node[i], j, static_cast<int32_t>(kept));
            if (kept != value) {
                // Codes are counted per channel but nodes once each: a node with two clamped
                // channels adds 2 to the count and one entry to the list.
                ++clampedCodes;
                clamped = true;
            }
        }
        if (clamped) {
            nodes.push_back(i);
        }
    }
    if (clampedCodes == 0) {
        return std::string();
    }
    std::string list;
    for (size_t k = 0; k < nodes.size() && k < kListed; ++k) {
        list += (k > 0 ? ", " : "") + std::to_string(nodes[k]);
    }
    // With nine clamped nodes the list shows eight and the dots, while the count in the text still
    // says 9.
    if (nodes.size() > kListed) {
        list += ", ...";
    }
    return std::to_string(clampedCodes) + " code(s) outside 0..4095 clamped into the range, in " +
           std::to_string(nodes.size()) + " node(s): " + list;
}

void KRORecordToLut(const KroPointParamStruct& record, bool codesSigned, const char* command,
                    KroLutStruct* lut) {
    const std::string clamping = KRORecordToLutClamping(record, codesSigned, lut);
    if (!clamping.empty()) {
        std::fprintf(stderr, "kro %s: warning: %s\n", command, clamping.c_str());
    }
}
