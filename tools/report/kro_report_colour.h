// Colours as a report shows them: included only by the report's sources
// (tools/report/) and their tests.
//
// A swatch or a picture shows a colour relative to the white the panel is
// meant to show: that white becomes the sRGB white, every colour adapted
// with it (Bradford, through LittleCMS) and converted to sRGB by
// LittleCMS's sRGB profile. A colour sRGB cannot hold (outside its gamut,
// or brighter than the white, by more than 1 % of a channel) is clipped
// and flagged. The picture is
// embedded as a PNG in a data URI, written here (stored deflate blocks, no
// compression library).
#ifndef KRO_REPORT_COLOUR_H
#define KRO_REPORT_COLOUR_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"

namespace kro_report {

// An 8-bit sRGB colour, and whether it was clipped into sRGB.
struct Srgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    bool outside;
};

// "#rrggbb".
std::string Hex(const Srgb& colour);

// XYZ (cd/m²) to sRGB relative to one white.
class SrgbConverter {
public:
    // `whiteXyz`: the white that becomes sRGB white, Y above 0.
    explicit SrgbConverter(const KroTripleStruct& whiteXyz);
    ~SrgbConverter();
    SrgbConverter(const SrgbConverter&) = delete;
    SrgbConverter& operator=(const SrgbConverter&) = delete;

    Srgb Convert(const KroTripleStruct& xyz) const;
    Srgb ConvertXyy(const KroTripleStruct& xyy) const;
    std::vector<Srgb> ConvertAll(const std::vector<KroTripleStruct>& xyz) const;

private:
    KroTripleStruct white_;
    void* transform_;  // the LittleCMS transform, XYZ (D50, double) to sRGB (double)
};

// A PNG image (8-bit RGB, rows top to bottom) as a "data:image/png;base64,"
// URI.
std::string PngDataUri(int32_t width, int32_t height, const std::vector<Srgb>& pixels);

}  // namespace kro_report

#endif  // KRO_REPORT_COLOUR_H
