// For inputs/ and the layers above it (generate, report, refine), the tests
// and fuzz targets: a measurement set from any measurement file.
#ifndef KRO_TOOLS_INPUTS_KRO_MEASUREMENT_FILE_H
#define KRO_TOOLS_INPUTS_KRO_MEASUREMENT_FILE_H

#include <string>

#include "engine/kro_types.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_repeats.h"

// A measurement set from any measurement file: the plain file of 104 lines
// x,y,Y as the CSV readers read it (its Y multiplied by L / 100 when a white
// luminance is given), or a measured chart holding every patch of the
// measurement chart, in any order (other patches ignored). Checked as the engine expects; on failure `error` names
// the file and the line of the patch, with a hint on the unit when the
// white is too dark.
// A measured chart's repeated readings of a patch are averaged
// (KROAverageRepeats); `repeats`, when not null, says what was averaged.
bool KROReadMeasurementFile(const std::string& path, const KroLuminanceOptionsStruct& options,
                            KroMeasureStruct* measure, KroInputErrorStruct* error,
                            KroRepeatSummaryStruct* repeats = nullptr);

#endif  // KRO_TOOLS_INPUTS_KRO_MEASUREMENT_FILE_H
