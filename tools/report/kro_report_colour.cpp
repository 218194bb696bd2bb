// The PNG encoder of the report's embedded pictures.
#include "report/kro_report_colour.h"

#include <algorithm>
#include <array>


namespace {

// Builds a PNG in memory and returns it as text that can be put straight into a page. Pixels
// become rows of raw bytes, those rows become a zlib stream, each chunk is framed with its length
// and checksum, and the finished file is base64 encoded. The helpers append to a growing string,
// so the order of calls is the byte order of the file: signature, header, image data, end chunk.
// The checksum table is computed once, on first use.
std::array<uint32_t, 256> KROCrcTable() {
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
uint32_t KROCrc32(const std::string& bytes, size_t from) {
    static const std::array<uint32_t, 256> table = KROCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc = table[(crc ^ static_cast<uint8_t>(bytes[i])) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void KROPut32(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>((v >> 24) & 0xFFu));
    out->push_back(static_cast<char>((v >> 16) & 0xFFu));
    out->push_back(static_cast<char>((v >> 8) & 0xFFu));
    out->push_back(static_cast<char>(v & 0xFFu));
}

void KROPngChunk(std::string* png, const char* type, const std::string& data) {
    KROPut32(png, static_cast<uint32_t>(data.size()));
    // The checksum covers the chunk type and data but not the length, so the start is taken after
    // the length has been written.
    const size_t start = png->size();
    png->append(type, 4);
    png->append(data);
    KROPut32(png, KROCrc32(*png, start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string KROStoredZlib(const std::string& raw) {
    std::string z("\x78\x01", 2);
    size_t at = 0;
    // A stored block holds at most 65535 bytes, so 70000 raw bytes give blocks of 65535 and 4465,
    // the second marked last. Testing at the end still writes one final block of length 0 for
    // empty input.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? '\x01' : '\x00');
        z.push_back(static_cast<char>(n & 0xFFu));
        z.push_back(static_cast<char>((n >> 8) & 0xFFu));
        // The length is repeated as its complement, low byte first: 4465 (0x1171) is written as 71
        // 11 8E EE.
        z.push_back(static_cast<char>(~n & 0xFFu));
        z.push_back(static_cast<char>((~n >> 8) & 0xFFu));
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes closes the stream, high byte first, unlike the block
    // lengths. Reducing at each step keeps both sums below 65521, so they fit in 16 bits each.
    uint32_t a = 1;
    uint32_t b = 0;
    for (char ch : raw) {
        a = (a + static_cast<uint8_t>(ch)) % 65521u;
        b = (b + a) % 65521u;
    }
    KROPut32(&z, (b << 16) | a);
    return z;
}

std::string KROBase64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = static_cast<uint8_t>(bytes[i]);
        // Missing bytes of the last group count as zero and their digits become padding: the
        // single byte 0xFF gives "/w==".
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

std::string KROPngDataUri(int32_t width, int32_t height, const std::vector<KroSrgbStruct>& pixels) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    KROPut32(&header, static_cast<uint32_t>(width));
    KROPut32(&header, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    KROPngChunk(&png, "IHDR", header);
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back('\0');  // filter type 0 for every row
        for (int32_t x = 0; x < width; ++x) {
            // Pixels are read row by row, so the vector must hold at least width * height entries.
            const KroSrgbStruct& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                   static_cast<size_t>(x)];
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
        }
    }
    KROPngChunk(&png, "IDAT", KROStoredZlib(raw));
    KROPngChunk(&png, "IEND", std::string());
    return "data:image/png;base64," + KROBase64(png);
}

