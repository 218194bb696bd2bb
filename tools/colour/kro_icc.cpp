// ICC display profiles through LittleCMS.
#include "colour/kro_icc.h"

#include "colour/kro_lcms_context.h"
#include "engine/kro_layout.h"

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

}  // namespace

bool KROIccNodeXyz(const std::string& path, std::vector<KroTripleStruct>* xyz,
                   std::string* problem) {
    KroLcmsContext context;
    if (context.Get() == nullptr) {
        *problem = "cannot start LittleCMS";
        return false;
    }
    cmsSetAdaptationStateTHR(context.Get(), 0.0);
    bool ok = true;
    cmsHPROFILE profile = cmsOpenProfileFromFileTHR(context.Get(), path.c_str(), "r");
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
