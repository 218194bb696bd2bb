// For kro simulate (kro_cmd_simulate.cpp): the instrument options of both
// simulate forms. (The chart form of kro simulate, KROCmdSimulateChart, is
// registered in cli/kro_commands.def.)
#ifndef KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H
#define KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H

#include <string>

#include "cli/kro_command.h"
#include "panel/kro_instrument.h"

// The --noise and --seed options of both forms of kro simulate.
extern const KroOptionSpecStruct kKroNoiseOption;
extern const KroOptionSpecStruct kKroSeedOption;

// The instrument of those options (KROInstrumentFromOptions): exact without
// --noise. False with `message` naming the option.
bool KROSimulateInstrument(const KroArgsStruct& args, KroInstrumentStruct* instrument,
                           std::string* message);

#endif  // KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H
