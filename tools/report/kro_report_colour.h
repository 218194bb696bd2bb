// Included only by the report's pages (report/kro_report_html.cpp): colours
// as a report shows them.
//
// The sRGB colours come from colour/kro_srgb.h. The picture is embedded as
// a PNG in a data URI, written here (stored deflate blocks, no compression
// library).
#ifndef KRO_TOOLS_REPORT_KRO_REPORT_COLOUR_H
#define KRO_TOOLS_REPORT_KRO_REPORT_COLOUR_H

#include <cstdint>
#include <string>
#include <vector>

#include "colour/kro_srgb.h"


// A PNG image (8-bit RGB, rows top to bottom) as a "data:image/png;base64,"
// URI.
std::string KROPngDataUri(int32_t width, int32_t height, const std::vector<KroSrgbStruct>& pixels);


#endif  // KRO_TOOLS_REPORT_KRO_REPORT_COLOUR_H
