// Colours as sRGB through LittleCMS.
#include "colour/kro_srgb.h"

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include <algorithm>
#include <cstdio>

#include "engine/kro_colour.h"

namespace {

#if defined(KRO_HAVE_LCMS2)
// An sRGB channel more than 1 % outside 0..1 counts as clipped: less is
// not to be seen on a swatch, and a white a hair off the reference white
// would otherwise always count as brighter than it.
constexpr double kKroOutside = 0.01;

// An 8-bit sRGB code of a channel value, clipped into 0..1 (NaN gives 0).
uint8_t KROChannel(double v) {
    const double clipped = std::min(1.0, std::max(0.0, v));
    return static_cast<uint8_t>(KRORoundHalfUp(clipped * 255.0));
}
#endif

}  // namespace

std::string KROSrgbHex(const KroSrgbStruct& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

KroSrgbConverter::KroSrgbConverter(const KroTripleStruct& whiteXyz)
    : white_(whiteXyz), transform_(nullptr) {
#if defined(KRO_HAVE_LCMS2)
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Floating point throughout and no optimisation, so that colours outside
    // sRGB come out outside 0..1 instead of clipped.
    transform_ = cmsCreateTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_RGB_DBL,
                                    INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    cmsCloseProfile(xyz);
    cmsCloseProfile(srgb);
#endif
}

KroSrgbConverter::~KroSrgbConverter() {
#if defined(KRO_HAVE_LCMS2)
    if (transform_ != nullptr) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
    }
#endif
}

std::vector<KroSrgbStruct> KroSrgbConverter::ConvertAll(
    const std::vector<KroTripleStruct>& xyz) const {
    std::vector<KroSrgbStruct> out(xyz.size(), KroSrgbStruct{128, 128, 128, true});
#if defined(KRO_HAVE_LCMS2)
    if (transform_ == nullptr || !(white_.c1 > 0.0)) {
        return out;
    }
    // Relative to the white (its Y 1), adapted from it to the D50 of the
    // profile connection space.
    const cmsCIEXYZ white = {white_.c0 / white_.c1, 1.0, white_.c2 / white_.c1};
    std::vector<double> pcs(xyz.size() * 3);
    for (size_t i = 0; i < xyz.size(); ++i) {
        const cmsCIEXYZ v = {xyz[i].c0 / white_.c1, xyz[i].c1 / white_.c1, xyz[i].c2 / white_.c1};
        cmsCIEXYZ adapted = v;
        cmsAdaptToIlluminant(&adapted, &white, cmsD50_XYZ(), &v);
        pcs[3 * i] = adapted.X;
        pcs[3 * i + 1] = adapted.Y;
        pcs[3 * i + 2] = adapted.Z;
    }
    std::vector<double> rgb(xyz.size() * 3);
    if (!xyz.empty()) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), pcs.data(), rgb.data(),
                       static_cast<cmsUInt32Number>(xyz.size()));
    }
    for (size_t i = 0; i < xyz.size(); ++i) {
        const double* c = &rgb[3 * i];
        bool outside = false;
        for (int k = 0; k < 3; ++k) {
            if (!(c[k] >= -kKroOutside && c[k] <= 1.0 + kKroOutside)) {
                outside = true;
            }
        }
        out[i] = {KROChannel(c[0]), KROChannel(c[1]), KROChannel(c[2]), outside};
    }
#endif
    return out;
}

KroSrgbStruct KroSrgbConverter::Convert(const KroTripleStruct& xyz) const {
    return ConvertAll({xyz}).front();
}

KroSrgbStruct KroSrgbConverter::ConvertXyy(const KroTripleStruct& xyy) const {
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, xyy.c0, xyy.c1, xyy.c2);
    return Convert(xyz);
}
