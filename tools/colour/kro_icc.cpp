// ICC display profiles through LittleCMS.
#include "colour/kro_icc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "colour/kro_lcms_context.h"
#include "engine/kro_layout.h"
#include "io/kro_file.h"

#if defined(KRO_HAVE_LCMS2)

namespace {

// ": <LittleCMS's text>", or nothing when it gave none.
std::string KROReason(const KroLcmsContext& context) {
    return context.FirstError().empty() ? std::string() : ": " + context.FirstError();
}

// Every node's device RGB through `transform` to XYZ.
void KRONodesThrough(cmsHTRANSFORM transform, std::vector<KroTripleStruct>* xyz) {
    std::vector<double> rgb(3 * kKroNodeCount);
    std::vector<double> out(3 * kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct c = KRONodeCodes(i);
        rgb[3 * i] = static_cast<double>(c.c0) / 4095.0;
        rgb[3 * i + 1] = static_cast<double>(c.c1) / 4095.0;
        rgb[3 * i + 2] = static_cast<double>(c.c2) / 4095.0;
    }
    cmsDoTransform(transform, rgb.data(), out.data(), kKroNodeCount);
    xyz->assign(static_cast<size_t>(kKroNodeCount), KroTripleStruct{0.0, 0.0, 0.0});
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        (*xyz)[static_cast<size_t>(i)] = KroTripleStruct{out[3 * i], out[3 * i + 1], out[3 * i + 2]};
    }
}

// The most a profile file may hold: display profiles are a few kilobytes
// to a few megabytes.
constexpr size_t kKroIccMaxBytes = 64u << 20;

// The whole profile file, read by the tool itself (a regular file only, so
// that a FIFO or a device never holds or feeds the read). False with
// `problem` when it cannot be read.
bool KROReadProfileFile(const std::string& path, std::string* bytes, std::string* problem) {
    KroFileErrorStruct error;
    std::FILE* file = KROOpenInputFile(path.c_str(), &error);
    if (file == nullptr) {
        *problem = error.kind == kKroFileNotRegular
                       ? std::string("not a regular file (") + error.text + "): give a file"
                       : std::string("cannot open: ") + std::strerror(error.systemError);
        return false;
    }
    char buffer[65536];
    size_t got = 0;
    bool tooLong = false;
    while (!tooLong && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        tooLong = got > kKroIccMaxBytes - bytes->size();
        if (!tooLong) {
            bytes->append(buffer, got);
        }
    }
    const bool failed = !tooLong && std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (tooLong) {
        *problem = "more than " + std::to_string(kKroIccMaxBytes) +
                   " bytes, the most a profile may hold";
        return false;
    }
    if (failed) {
        *problem = std::string("read error: ") + std::strerror(readError);
        return false;
    }
    return true;
}

}  // namespace

bool KROIccNodeXyz(const std::string& path, std::vector<KroTripleStruct>* xyz,
                   std::string* problem) {
    KroLcmsContext context;
    if (context.Get() == nullptr) {
        *problem = "cannot start LittleCMS";
        return false;
    }
    std::string bytes;
    if (!KROReadProfileFile(path, &bytes, problem)) {
        return false;
    }
    cmsSetAdaptationStateTHR(context.Get(), 0.0);
    bool ok = true;
    cmsHPROFILE profile = cmsOpenProfileFromMemTHR(context.Get(), bytes.data(),
                                                   static_cast<cmsUInt32Number>(bytes.size()));
    cmsHPROFILE xyzProfile = cmsCreateXYZProfileTHR(context.Get());
    cmsHTRANSFORM transform = nullptr;
    if (profile == nullptr) {
        *problem = "not an ICC profile LittleCMS reads" + KROReason(context);
        ok = false;
    } else if (cmsGetColorSpace(profile) != cmsSigRgbData) {
        *problem = "not an RGB profile";
        ok = false;
    } else {
        transform = cmsCreateTransformTHR(context.Get(), profile, TYPE_RGB_DBL, xyzProfile,
                                          TYPE_XYZ_DBL, INTENT_ABSOLUTE_COLORIMETRIC,
                                          cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        if (transform == nullptr) {
            *problem = "no absolute colorimetric transform from this profile" + KROReason(context);
            ok = false;
        }
    }
    if (ok && !context.FirstError().empty()) {
        // A profile LittleCMS opened with complaints is not trusted.
        *problem = "LittleCMS reports a fault in the profile" + KROReason(context);
        ok = false;
    }
    if (ok) {
        KRONodesThrough(transform, xyz);
        if (!context.FirstError().empty()) {
            *problem = "LittleCMS reports a fault in the profile's transform" + KROReason(context);
            ok = false;
        }
    }
    if (transform != nullptr) {
        cmsDeleteTransform(transform);
    }
    if (profile != nullptr) {
        cmsCloseProfile(profile);
    }
    if (xyzProfile != nullptr) {
        cmsCloseProfile(xyzProfile);
    }
    return ok;
}

#else

bool KROIccNodeXyz(const std::string&, std::vector<KroTripleStruct>*, std::string* problem) {
    *problem = "this kro was built without LittleCMS 2: no ICC profiles";
    return false;
}

#endif  // KRO_HAVE_LCMS2
