// The three charts by name.
#include "interchange/kro_chart_names.h"

namespace {

// Indexed by chart kind, so the order must follow the values of kKroChartMeasure, kKroChartVerify
// and kKroChartRefine (0, 1, 2).
constexpr const char* kKroChartNames[] = {"measure", "verify", "refine"};

}  // namespace

bool KROChartKindByName(const std::string& name, int32_t* kind, std::string* problem) {
    for (int32_t k = kKroChartMeasure; k <= kKroChartRefine; ++k) {
        if (name == kKroChartNames[k]) {
            *kind = k;
            return true;
        }
    }
    *problem = "'" + name + "' is no chart (measure, verify or refine)";
    return false;
}

const char* KROChartName(int32_t kind) {
    // The range check keeps the index inside the table; a kind outside it gives an empty string,
    // not null.
    return kind >= kKroChartMeasure && kind <= kKroChartRefine ? kKroChartNames[kind] : "";
}
