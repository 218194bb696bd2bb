// For the commands that take a chart to show from a file (kro simulate
// --chart FILE.ti1) and the calibration session, which checks what an
// instrument read against what it was given: the codes of a chart to show,
// read back from a CGATS .ti1 file as kro patches writes it and display
// measurement software takes it.
//
// A .ti1 file holds RGB_R RGB_G RGB_B in percent of 4095 (each the nearest
// 12-bit code, within half a code) and, optionally, SAMPLE_ID; a patch shown
// through a table keeps its node there ("node-R-G-B", KRONodeSampleId).
#ifndef KRO_TOOLS_INPUTS_KRO_CHART_CODES_H
#define KRO_TOOLS_INPUTS_KRO_CHART_CODES_H

#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "inputs/kro_input_error.h"

// One patch of a chart to show.
struct KroChartCodesRowStruct {
    KroCodeStruct codes;   // the codes to show, 12-bit
    std::string sampleId;  // as the file writes it; empty when the file has none
    bool hasNode = false;  // SAMPLE_ID names a table node
    KroCodeStruct node = {0, 0, 0};
};

// Reads the chart. False with `error` (the file, the line, what is wrong)
// when the file is no CGATS file (the reader's bounds apply), has no RGB
// fields, a code is out of range or a SAMPLE_ID of the node form names no
// node; an empty chart is refused too.
bool KROReadChartCodes(const std::string& path, std::vector<KroChartCodesRowStruct>* rows,
                       KroInputErrorStruct* error);

#endif  // KRO_TOOLS_INPUTS_KRO_CHART_CODES_H
