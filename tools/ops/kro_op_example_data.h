// For kro example-data and the tests: the bundled example data, the
// measurement set read off the example virtual panel (KROVirtualPanelMeasure)
// and the golden set of the ideal target display (KROIdealGoldenSet).
#ifndef KRO_TOOLS_OPS_KRO_OP_EXAMPLE_DATA_H
#define KRO_TOOLS_OPS_KRO_OP_EXAMPLE_DATA_H

#include <memory>

#include "engine/kro_types.h"
#include "ops/kro_op_result.h"

struct KroExampleDataResultStruct {
    KroOpResultStruct op;
    std::unique_ptr<KroMeasureStruct> measure;
    std::unique_ptr<KroGoldenStruct> golden;
};

void KROOpExampleData(KroExampleDataResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_EXAMPLE_DATA_H
