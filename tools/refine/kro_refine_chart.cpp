// The refinement chart's rows: its nodes and the repeated readings.
#include "refine/kro_refine_chart.h"

#include <cstdio>

#include "engine/kro_layout.h"
#include "refine/kro_refine.h"

namespace {

constexpr int32_t kGray1 = 1 * kKroGrayStride;
constexpr int32_t kGray2 = 2 * kKroGrayStride;

// The repeats in the order they are read: white every other repeat or more
// often, black and the two grays in turn between (the grays from the sixth
// on, when the chart has read them once).
constexpr int32_t kW = kKroWhiteNode;
constexpr int32_t kRepeatNodes[kKroRefineChartRepeats] = {
    kW, 0,      kW, kW, kW,     kGray1, kW, kGray2, kW, kW, 0,      kW, kW, kGray1, kW,
    kW, kGray2, kW, kW, 0,      kW,     kW, kGray1, kW, kW, kGray2, kW, kW, kW,
};

}  // namespace

std::vector<KroRefineChartRowStruct> KRORefineChartRows() {
    const std::vector<int32_t> nodes = KRORefineChartNodes();
    const int64_t count = static_cast<int64_t>(nodes.size());
    std::vector<KroRefineChartRowStruct> rows;
    int32_t next = 0;  // the next repeat
    for (int64_t i = 0; i < count; ++i) {
        rows.push_back({nodes[static_cast<size_t>(i)], false});
        // Repeat k follows node row k N / 30 (rows counted from 1; after the
        // first when that is 0).
        while (next < kKroRefineChartRepeats &&
               (next + 1) * count / (kKroRefineChartRepeats + 1) <= i + 1) {
            rows.push_back({kRepeatNodes[next], true});
            ++next;
        }
    }
    return rows;
}

std::vector<int32_t> KRORefineChartRowNodes() {
    std::vector<int32_t> nodes;
    for (const KroRefineChartRowStruct& row : KRORefineChartRows()) {
        nodes.push_back(row.node);
    }
    return nodes;
}

std::string KRORefineTableFingerprint(const KroLutStruct& lut) {
    uint64_t hash = 14695981039346656037ULL;
    auto add = [&hash](uint32_t byte) {
        hash ^= static_cast<uint64_t>(byte & 0xffu);
        hash *= 1099511628211ULL;
    };
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            const uint32_t code = static_cast<uint32_t>(KROCodeAt(lut.node[i], j)) & 0xffffu;
            add(code);
            add(code >> 8);
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
    return text;
}
