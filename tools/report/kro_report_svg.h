// Included only by the report's sources (tools/report) and their tests: SVG
// charts of the reports.
//
// Each chart is one inline <svg> element, drawn from plain values: the
// histogram of a set of colour differences, curves against the gray axis's
// 17 levels, and the xy diagram of a generation. Also the text helpers the
// charts and the pages share.
#ifndef KRO_TOOLS_REPORT_KRO_REPORT_SVG_H
#define KRO_TOOLS_REPORT_KRO_REPORT_SVG_H

#include <string>
#include <utility>
#include <vector>

#include "engine/kro_types.h"
#include "report/kro_report.h"


// printf into a string.
std::string KROFmt(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Text with &, <, > and " escaped for HTML text and attribute values; the
// text made valid UTF-8 first (KROValidUtf8: U+FFFD for each ill-formed
// sequence), control bytes shown as messages show them ("\t", "\x01").
std::string KROEscape(const std::string& text);

// Histogram of colour differences in fixed bins (0.25 to 10, and above),
// counts of `unit` ("nodes", "patches") on a logarithmic axis and on every bar.
std::string KROHistogramSvg(const std::vector<double>& values, const std::string& label,
                         const std::string& unit = "nodes");

// One curve of a level chart: (input gray level, value) points; a dashed
// curve (a target) is drawn without its points.
struct KroSeriesStruct {
    std::string name;
    const char* colour;
    std::vector<std::pair<double, double>> points;
    bool dashed = false;
};

// Curves against the input gray level (0 to 4095), with the y axis from y0
// to y1 ticked every yStep and a zero line when 0 is inside; `identity` adds
// the dashed line y = x. The legend sits above the plot area.
std::string KROLevelChart(const std::string& cls, const std::string& label,
                       const std::vector<KroSeriesStruct>& series, double y0, double y1, double yStep,
                       const char* yFormat, const std::string& yLabel, bool identity);

// The tone response on logarithmic axes: the luminance of each gray level,
// target (dashed) against shown (`shownName`, "predicted" or "measured").
std::string KROToneChart(const std::vector<KroToneLevelStruct>& levels, const std::string& shownName);

// The effective gamma of each gray level, target against shown.
std::string KROGammaChart(const std::vector<KroToneLevelStruct>& levels, const std::string& shownName);

// The CIE xy diagram of a verification, zoomed to its colours: the
// spectrum locus, the target and measured primaries' triangles, and for
// each drawn patch (indices into `patches`) its target joined to its
// measured colour, coloured by its difference against the limits.
std::string KROChromaticitySvg(const std::vector<KroFigurePatchStruct>& patches,
                            const std::vector<int32_t>& drawn,
                            const std::vector<KroReferenceColourStruct>& reference, KroXyStruct white,
                            const KroLimitsStruct& limits);

// The chromaticity error in u'v' (measured - target) of every patch whose
// target luminance is at least minY, as dots around 0 coloured by
// difference, with rings at 0.002 and 0.004; the few beyond the 98th
// percentile's range drawn on the frame's edge.
std::string KRODeltaUvSvg(const std::vector<KroFigurePatchStruct>& patches, const KroLimitsStruct& limits,
                       double minY);

// The CIE xy diagram of a generation: the spectrum locus, the primaries'
// triangle, the golden targets the gamut clamp kept and those it moved,
// the target white and the measured white.
std::string KROXyDiagramSvg(const KroGenerationFiguresStruct& figures);

// The CIE 1976 u′v′ diagram of gamuts: the spectrum locus and each
// triangle (its primaries' xy, drawn in u′v′) in its colour, dashed or
// solid, named in the legend.
struct KroGamutTriangleStruct {
    std::string name;
    const char* colour;
    KroXyStruct primary[3];
    bool dashed;
    double width;
};
std::string KROGamutDiagramSvg(const std::vector<KroGamutTriangleStruct>& triangles);


#endif  // KRO_TOOLS_REPORT_KRO_REPORT_SVG_H
