// The codes of a chart to show, from a .ti1 file.
#include "inputs/kro_chart_codes.h"

#include <utility>

#include "inputs/kro_cgats_reader.h"
#include "inputs/kro_measured_chart.h"

// Turns the RGB percentages of a CGATS table into 12-bit codes, one row for each data set in file
// order. The columns are looked up once by name, then each set goes through the number, percentage
// and node checks, and the first failure ends the read with an error for that set. Rows gather in
// a local vector that replaces the caller's only after the last check, so a false return leaves
// `rows` as it was.
bool KROReadChartCodes(const std::string& path, std::vector<KroChartCodesRowStruct>* rows,
                       KroInputErrorStruct* error) {
    KroCgatsTableStruct table;
    if (!KROReadCgatsFile(path, &table, error)) {
        return false;
    }
    const int32_t rgb[3] = {KROCgatsFieldIndex(table, "RGB_R"), KROCgatsFieldIndex(table, "RGB_G"),
                            KROCgatsFieldIndex(table, "RGB_B")};
    if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0) {
        *error = KROInputError(path, 0, 0,
                               "no RGB_R, RGB_G and RGB_B fields: the patches' codes are unknown");
        return false;
    }
    const int32_t id = KROCgatsFieldIndex(table, "SAMPLE_ID");
    std::vector<KroChartCodesRowStruct> read;
    for (size_t set = 0; set < table.values.size(); ++set) {
        const int32_t s = static_cast<int32_t>(set);
        KroChartCodesRowStruct row;
        int32_t code[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            double percent = 0.0;
            std::string problem;
            // Column indexes count from 0 and the fields in errors from 1, hence the + 1 below: a
            // bad value in column 0 is reported as field 1.
            if (!KROCgatsFieldNumber(table, s, rgb[c], &percent, &problem)) {
                *error = KROCgatsSetError(path, table, s, rgb[c] + 1, problem);
                return false;
            }
            if (!KROPercentToCode(percent, &code[c])) {
                *error = KROCgatsSetError(path, table, s, rgb[c] + 1,
                                          "'" + table.values[set][static_cast<size_t>(rgb[c])] +
                                              "' is no percentage of 0..4095");
                return false;
            }
        }
        row.codes = KroCodeStruct{code[0], code[1], code[2]};
        // SAMPLE_ID is optional and `id` is -1 without it, so the sign has to be tested before the
        // cast to size_t.
        if (id >= 0 && table.present[set][static_cast<size_t>(id)]) {
            row.sampleId = table.values[set][static_cast<size_t>(id)];
            // The prefix alone commits an ID to the node form: "A1" stays a plain name with
            // hasNode false, while a "node-" ID that does not parse refuses the whole chart.
            if (row.sampleId.compare(0, 5, "node-") == 0) {
                if (!KROParseNodeSampleId(row.sampleId, &row.node)) {
                    *error = KROCgatsSetError(path, table, s, id + 1,
                                              "SAMPLE_ID '" + KROEscapedText(row.sampleId) +
                                                  "' names no table node");
                    return false;
                }
                row.hasNode = true;
            }
        }
        read.push_back(row);
    }
    if (read.empty()) {
        *error = KROInputError(path, 0, 0, "the chart holds no patch");
        return false;
    }
    *rows = std::move(read);
    return true;
}
