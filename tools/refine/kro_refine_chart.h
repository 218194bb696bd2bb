// For refine/ and the layers above it, the tests and the benchmarks.
// The refinement chart as it is measured: the rows an instrument reads, one
// after another. Every node of KRORefineChartNodes once, in node order, and
// repeated readings of the nodes whose noise matters most, spread through
// the chart:
//   white (4095, 4095, 4095)  20 more readings: every target's luminance
//                             is scaled to white and the white is solved
//                             from its readings, so one reading's noise
//                             there moves every node;
//   black                     3 more: the floor of the instrument is all of
//                             a black reading and sets the panel's offset;
//   gray nodes 1 and 2        3 more each: the floor is a large share of
//   (codes 256 and 512)       their reading, and they anchor the tone
//                             curves near black.
// The repeats take every row the 137 nodes leave of the 166 a chart may
// hold.
// Repeats give the refinement readings to average and tell it the
// instrument's deviation; spread through the chart rather than read in a
// row, they also average a drift of the instrument or the panel. The
// chart, the loop of the virtual panels and the charts written for an
// instrument (kro patches --chart refine) all take this one layout.
#ifndef KRO_TOOLS_REFINE_KRO_REFINE_CHART_H
#define KRO_TOOLS_REFINE_KRO_REFINE_CHART_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"

// One row of the chart: the node shown (through the table to refine) and
// whether it is a repeated reading of a node the chart already holds.
struct KroRefineChartRowStruct {
    int32_t node;
    bool repeat;
};

// Repeated readings in the chart, and the most rows it may hold (150 nodes'
// worth and 16 repeats: the 137 nodes and 29 repeats).
constexpr int32_t kKroRefineChartRepeats = 29;
constexpr int32_t kKroRefineChartRowsMax = 166;

// The rows in measuring order: the chart's N nodes in node order, the k-th
// repeat (k = 1 .. 29) placed after node row k N / 30 (rounded down), so
// the repeats are evenly spread and none comes first or last; white every
// other repeat or more often, black and the two grays in turn between.
std::vector<KroRefineChartRowStruct> KRORefineChartRows();

// The nodes of KRORefineChartRows, row by row (a repeated node appears as
// many times as it is read).
std::vector<int32_t> KRORefineChartRowNodes();

// The fingerprint of a table, which a chart shown through it carries
// (kro patches --lut writes it in the chart's header as the keyword
// kKroTableFingerprintKeyword) so that the refinement can tell the table
// a measured chart was shown through: "fnv1a64:" and 16 hexadecimal digits
// of the 64-bit FNV-1a hash of its 4913 entries, each code as two bytes,
// low byte first, in node order.
constexpr const char* kKroTableFingerprintKeyword = "KRO_TABLE_FINGERPRINT";
std::string KRORefineTableFingerprint(const KroLutStruct& lut);

#endif  // KRO_TOOLS_REFINE_KRO_REFINE_CHART_H
