// The bundled example data.
#include "ops/kro_op_example_data.h"

#include "panel/kro_ideal_display.h"
#include "panel/kro_virtual_panel.h"

// Allocates both sets anew, owned by the result and replacing any it held, then has them filled;
// result->op is left untouched.
void KROOpExampleData(KroExampleDataResultStruct* result) {
    result->measure = std::make_unique<KroMeasureStruct>();
    result->golden = std::make_unique<KroGoldenStruct>();
    KROVirtualPanelMeasure(KROVirtualPanelExample(), result->measure.get());
    KROIdealGoldenSet(result->golden.get());
}
