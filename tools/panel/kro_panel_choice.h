// For the operations that show colours on a built-in panel (simulate, the
// chart form of simulate) and the front doors that name one (--panel, the
// Python module's panel=): a built-in panel by name.
//
// The names are those of the virtual panels (panel/kro_virtual_panel.h, in
// their order) and "ideal", the ideal target display of the bundled golden
// set (panel/kro_ideal_display.h).
#ifndef KRO_TOOLS_PANEL_KRO_PANEL_CHOICE_H
#define KRO_TOOLS_PANEL_KRO_PANEL_CHOICE_H

#include <string>

#include "engine/kro_types.h"
#include "panel/kro_virtual_panel.h"

// A built-in panel: a virtual panel, or the ideal target display.
struct KroPanelChoiceStruct {
    bool ideal = false;           // the ideal target display
    KroVirtualPanelStruct panel;  // the virtual panel when not ideal
};

// The panel of `name`. False with `problem` ("'NAME' is no built-in panel
// (example, interacting, low-gamma, ideal)") when there is none; `choice`
// is then the example panel.
bool KROPanelChoiceByName(const std::string& name, KroPanelChoiceStruct* choice,
                          std::string* problem);

// What the panel shows at a code triple: xyY, and XYZ (the ideal display's
// xyY converted by the engine's conversion).
KroTripleStruct KROPanelChoiceXyy(const KroPanelChoiceStruct& choice, const KroCodeStruct& codes);
KroTripleStruct KROPanelChoiceXyz(const KroPanelChoiceStruct& choice, const KroCodeStruct& codes);

#endif  // KRO_TOOLS_PANEL_KRO_PANEL_CHOICE_H
