// Colours as a report shows them: sRGB through LittleCMS, and the PNG
// encoder of the embedded picture.
#include "report/kro_report_colour.h"

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/kro_colour.h"

namespace kro_report {

namespace {

// An sRGB channel more than 1 % outside 0..1 counts as clipped: less is
// not to be seen on a swatch, and a white a hair off the reference white
// would otherwise always count as brighter than it.
#if defined(KRO_HAVE_LCMS2)
constexpr double kOutside = 0.01;

// An 8-bit sRGB code of a channel value, clipped into 0..1 (NaN gives 0).
uint8_t Channel(double v) {
    const double clipped = std::min(1.0, std::max(0.0, v));
    return static_cast<uint8_t>(KRORoundHalfUp(clipped * 255.0));
}
#endif

std::array<uint32_t, 256> CrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

// CRC-32 of PNG chunks (ISO 3309 polynomial, reflected), of bytes from `from` on.
uint32_t Crc32(const std::string& bytes, size_t from) {
    static const std::array<uint32_t, 256> table = CrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc = table[(crc ^ static_cast<uint8_t>(bytes[i])) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void Put32(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>((v >> 24) & 0xFFu));
    out->push_back(static_cast<char>((v >> 16) & 0xFFu));
    out->push_back(static_cast<char>((v >> 8) & 0xFFu));
    out->push_back(static_cast<char>(v & 0xFFu));
}

void Chunk(std::string* png, const char* type, const std::string& data) {
    Put32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png->size();
    png->append(type, 4);
    png->append(data);
    Put32(png, Crc32(*png, start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string StoredZlib(const std::string& raw) {
    std::string z("\x78\x01", 2);
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? '\x01' : '\x00');
        z.push_back(static_cast<char>(n & 0xFFu));
        z.push_back(static_cast<char>((n >> 8) & 0xFFu));
        z.push_back(static_cast<char>(~n & 0xFFu));
        z.push_back(static_cast<char>((~n >> 8) & 0xFFu));
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1;
    uint32_t b = 0;
    for (char ch : raw) {
        a = (a + static_cast<uint8_t>(ch)) % 65521u;
        b = (b + a) % 65521u;
    }
    Put32(&z, (b << 16) | a);
    return z;
}

std::string Base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = static_cast<uint8_t>(bytes[i]);
        const uint32_t b1 = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0u;
        const uint32_t b2 = i + 2 < bytes.size() ? static_cast<uint8_t>(bytes[i + 2]) : 0u;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out.push_back(kDigits[(v >> 18) & 63u]);
        out.push_back(kDigits[(v >> 12) & 63u]);
        out.push_back(i + 1 < bytes.size() ? kDigits[(v >> 6) & 63u] : '=');
        out.push_back(i + 2 < bytes.size() ? kDigits[v & 63u] : '=');
    }
    return out;
}

}  // namespace

std::string Hex(const Srgb& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

SrgbConverter::SrgbConverter(const KroTripleStruct& whiteXyz) : white_(whiteXyz), transform_(nullptr) {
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

SrgbConverter::~SrgbConverter() {
#if defined(KRO_HAVE_LCMS2)
    if (transform_ != nullptr) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
    }
#endif
}

std::vector<Srgb> SrgbConverter::ConvertAll(const std::vector<KroTripleStruct>& xyz) const {
    std::vector<Srgb> out(xyz.size(), Srgb{128, 128, 128, true});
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
            if (!(c[k] >= -kOutside && c[k] <= 1.0 + kOutside)) {
                outside = true;
            }
        }
        out[i] = {Channel(c[0]), Channel(c[1]), Channel(c[2]), outside};
    }
#endif
    return out;
}

Srgb SrgbConverter::Convert(const KroTripleStruct& xyz) const {
    return ConvertAll({xyz}).front();
}

Srgb SrgbConverter::ConvertXyy(const KroTripleStruct& xyy) const {
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, xyy.c0, xyy.c1, xyy.c2);
    return Convert(xyz);
}

std::string PngDataUri(int32_t width, int32_t height, const std::vector<Srgb>& pixels) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(&header, static_cast<uint32_t>(width));
    Put32(&header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    Chunk(&png, "IHDR", header);
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back('\0');  // filter type 0 for every row
        for (int32_t x = 0; x < width; ++x) {
            const Srgb& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                   static_cast<size_t>(x)];
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
        }
    }
    Chunk(&png, "IDAT", StoredZlib(raw));
    Chunk(&png, "IEND", std::string());
    return "data:image/png;base64," + Base64(png);
}

}  // namespace kro_report
