// A built-in panel by name.
#include "panel/kro_panel_choice.h"

#include "engine/kro_colour.h"
#include "panel/kro_ideal_display.h"

// Resolves a name to either the ideal display or a virtual panel, then answers colour queries by
// branching on the flag that the lookup stored.
bool KROPanelChoiceByName(const std::string& name, KroPanelChoiceStruct* choice,
                          std::string* problem) {
    choice->ideal = name == "ideal";
    // Filled in before the lookup because KROVirtualPanelByName writes its output only on a match;
    // "ideal" skips the lookup, so its choice carries this panel too, unused by the two colour
    // queries.
    choice->panel = KROVirtualPanelExample();
    if (!choice->ideal && !KROVirtualPanelByName(name.c_str(), &choice->panel)) {
        std::string names;
        for (const char* panelName : kKroVirtualPanelNames) {
            names += std::string(panelName) + ", ";
        }
        *problem = "'" + name + "' is no built-in panel (" + names + "ideal)";
        return false;
    }
    return true;
}

KroTripleStruct KROPanelChoiceXyy(const KroPanelChoiceStruct& choice, const KroCodeStruct& codes) {
    return choice.ideal ? KROIdealTargetXyy(codes) : KROVirtualPanelXyy(choice.panel, codes);
}

KroTripleStruct KROPanelChoiceXyz(const KroPanelChoiceStruct& choice, const KroCodeStruct& codes) {
    return choice.ideal ? KROXyzOfXyy(KROIdealTargetXyy(codes))
                        : KROVirtualPanelXyz(choice.panel, codes);
}
