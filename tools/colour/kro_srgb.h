// For the report's pictures (report/kro_report_colour.h): colours as sRGB
// for swatches and pictures, through LittleCMS.
//
// A swatch or a picture shows a colour relative to the white the panel is
// meant to show: that white becomes the sRGB white, every colour adapted
// with it (Bradford, through LittleCMS) and converted to sRGB by
// LittleCMS's sRGB profile. A colour sRGB cannot hold (outside its gamut,
// or brighter than the white, by more than 1 % of a channel) is clipped
// and flagged.
#ifndef KRO_TOOLS_COLOUR_KRO_SRGB_H
#define KRO_TOOLS_COLOUR_KRO_SRGB_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"

// An 8-bit sRGB colour, and whether it was clipped into sRGB.
struct KroSrgbStruct {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    bool outside;
};

// "#rrggbb" of the colour.
std::string KROSrgbHex(const KroSrgbStruct& colour);

// XYZ (cd/m²) to sRGB relative to one white. Without LittleCMS, or with a
// white whose Y is not above 0, every colour comes out mid gray (128, 128,
// 128) and flagged as outside.
class KroSrgbConverter {
public:
    // `whiteXyz`: the white that becomes sRGB white, Y above 0.
    explicit KroSrgbConverter(const KroTripleStruct& whiteXyz);
    ~KroSrgbConverter();
    KroSrgbConverter(const KroSrgbConverter&) = delete;
    KroSrgbConverter& operator=(const KroSrgbConverter&) = delete;

    // One XYZ colour, one xyY colour, or a list of XYZ colours (in order).
    KroSrgbStruct Convert(const KroTripleStruct& xyz) const;
    KroSrgbStruct ConvertXyy(const KroTripleStruct& xyy) const;
    std::vector<KroSrgbStruct> ConvertAll(const std::vector<KroTripleStruct>& xyz) const;

private:
    // Both are read only where LittleCMS is built in.
    [[maybe_unused]] KroTripleStruct white_;
    [[maybe_unused]] void* transform_;  // the LittleCMS transform, XYZ (D50, double) to sRGB (double)
};

#endif  // KRO_TOOLS_COLOUR_KRO_SRGB_H
