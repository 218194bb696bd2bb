// ICC display profiles through LittleCMS.
#include "colour/kro_icc.h"

#include <vector>

#include "colour/kro_lcms_context.h"
#include "engine/kro_layout.h"

int32_t KROIccEntryOfCode(int32_t code) {
    return KRORoundHalfUp(static_cast<double>(code) * 65535.0 / 4095.0);
}

#if defined(KRO_HAVE_LCMS2)

namespace {

// An ASCII text tag (multi-localized, en-US) into the profile.
bool KROWriteTextTag(cmsContext context, cmsHPROFILE profile, cmsTagSignature tag,
                     const std::string& text) {
    cmsMLU* mlu = cmsMLUalloc(context, 1);
    if (mlu == nullptr) {
        return false;
    }
    const bool ok = cmsMLUsetASCII(mlu, "en", "US", text.c_str()) != 0 &&
                    cmsWriteTag(profile, tag, mlu) != 0;
    cmsMLUfree(mlu);
    return ok;
}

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
    if (ok) {
        KRONodesThrough(transform, xyz);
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

bool KROIccDeviceLink(const KroLutStruct* lut, const std::string& description,
                      const std::string& version, std::string* bytes, std::string* problem) {
    KroLcmsContext context;
    if (context.Get() == nullptr) {
        *problem = "cannot start LittleCMS";
        return false;
    }
    std::vector<cmsUInt16Number> table(3 * static_cast<size_t>(kKroNodeCount));
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            table[3 * static_cast<size_t>(i) + static_cast<size_t>(j)] =
                static_cast<cmsUInt16Number>(KROIccEntryOfCode(KROClampedCode(KROCodeAt(lut->node[i], j))));
        }
    }
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(context.Get());
    cmsPipeline* pipeline = cmsPipelineAlloc(context.Get(), 3, 3);
    bool ok = profile != nullptr && pipeline != nullptr;
    if (ok) {
        cmsSetProfileVersion(profile, 2.4);
        cmsSetDeviceClass(profile, cmsSigLinkClass);
        cmsSetColorSpace(profile, cmsSigRgbData);
        cmsSetPCS(profile, cmsSigRgbData);
        cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
        // Version 2 (which every reader takes) stores A2B0 as lut16Type:
        // input curves, the CLUT, output curves; both curves are the
        // identity.
        cmsStage* stages[3] = {
            cmsStageAllocToneCurves(context.Get(), 3, nullptr),
            cmsStageAllocCLut16bit(context.Get(), kKroAxisNodes, 3, 3, table.data()),
            cmsStageAllocToneCurves(context.Get(), 3, nullptr)};
        for (cmsStage* stage : stages) {
            if (ok && stage != nullptr && cmsPipelineInsertStage(pipeline, cmsAT_END, stage) != 0) {
                continue;
            }
            ok = false;
            if (stage != nullptr) {
                cmsStageFree(stage);
            }
        }
    }
    ok = ok && cmsWriteTag(profile, cmsSigAToB0Tag, pipeline) != 0 &&
         KROWriteTextTag(context.Get(), profile, cmsSigProfileDescriptionTag, description) &&
         KROWriteTextTag(context.Get(), profile, cmsSigCopyrightTag, "Written by kro " + version);
    cmsUInt32Number size = 0;
    ok = ok && cmsSaveProfileToMem(profile, nullptr, &size) != 0 && size > 0;
    if (ok) {
        bytes->assign(static_cast<size_t>(size), '\0');
        ok = cmsSaveProfileToMem(profile, &(*bytes)[0], &size) != 0;
        bytes->resize(static_cast<size_t>(size));
    }
    if (pipeline != nullptr) {
        cmsPipelineFree(pipeline);
    }
    if (profile != nullptr) {
        cmsCloseProfile(profile);
    }
    if (!ok) {
        *problem = "LittleCMS could not write the device link" + KROReason(context);
    }
    return ok;
}

#else

bool KROIccDeviceLink(const KroLutStruct*, const std::string&, const std::string&, std::string*,
                      std::string* problem) {
    *problem = "this kro was built without LittleCMS 2: no ICC profiles";
    return false;
}

bool KROIccNodeXyz(const std::string&, std::vector<KroTripleStruct>*, std::string* problem) {
    *problem = "this kro was built without LittleCMS 2: no ICC profiles";
    return false;
}

#endif  // KRO_HAVE_LCMS2
