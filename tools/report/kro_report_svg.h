// SVG charts of the reports: included only by the report's sources (tools/report/).
//
// Each chart is one inline <svg> element, drawn from plain values: the
// histogram of a set of colour differences, curves against the gray axis's
// 17 levels, and the xy diagram of a generation. Also the text helpers the
// charts and the pages share.
#ifndef KRO_REPORT_SVG_H
#define KRO_REPORT_SVG_H

#include <string>
#include <utility>
#include <vector>

#include "engine/kro_types.h"
#include "report/kro_report.h"

namespace kro_report {

// printf into a string (at most 511 characters).
std::string Fmt(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Text with &, <, > and " escaped for HTML text and attribute values.
std::string Escape(const std::string& text);

// Histogram of colour differences in fixed bins (0.25 to 10, and above).
std::string HistogramSvg(const std::vector<double>& values, const std::string& label);

// One curve of a level chart: (input gray level, value) points.
struct Series {
    std::string name;
    const char* colour;
    std::vector<std::pair<double, double>> points;
};

// Curves against the input gray level (0 to 4095), with the y axis from y0
// to y1 ticked every yStep; `identity` adds the dashed line y = x.
std::string LevelChart(const std::string& cls, const std::string& label,
                       const std::vector<Series>& series, double y0, double y1, double yStep,
                       const char* yFormat, const std::string& yLabel, bool identity);

// The CIE xy diagram of a generation: the spectrum locus, the primaries'
// triangle, the golden targets the gamut clamp kept and those it moved,
// the target white and the measured white.
std::string XyDiagramSvg(const KroGenerationFigures& figures);

}  // namespace kro_report

#endif  // KRO_REPORT_SVG_H
