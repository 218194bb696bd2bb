// ICC display profiles through LittleCMS.
#include "colour/kro_icc.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "colour/kro_lcms_context.h"
#include "engine/kro_layout.h"
#include "io/kro_file.h"

// Reads an RGB profile into one XYZ triple per grid node, and writes a table as a device-link
// profile held in memory. Reading goes from file bytes to a LittleCMS handle, then to a transform
// run over the nodes, then to plausibility checks on the numbers that came out. Once the handles
// exist, a failure skips the later stages but still reaches the release code at the end. Each
// LittleCMS entry point makes its own KroLcmsContext, whose first recorded error supplies the
// detail of its messages. The scaling here takes 4095 to 65535 and 2048 (32775.502) to 32776.
int32_t KROIccEntryOfCode(int32_t code) {
    return KRORoundHalfUp(static_cast<double>(code) * 65535.0 / 4095.0);
}

#if defined(KRO_HAVE_LCMS2)

namespace {

// An ASCII text tag (multi-localized, en-US) into the profile.
bool KROWriteTextTag(cmsContext context, cmsHPROFILE profile, cmsTagSignature tag,
                     const std::string& text) {
    // The text object belongs to this function: cmsWriteTag stores its own copy in the profile, so
    // the object is freed whether or not the write worked.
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
    // Both arrays are flat, with node i at 3i to 3i + 2. LittleCMS takes floating-point RGB as
    // 0..1, so code 4095 becomes 1.0.
    std::vector<double> rgb(3 * kKroNodeCount);
    std::vector<double> out(3 * kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct c = KRONodeCodes(i);
        rgb[3 * i] = static_cast<double>(c.c0) / 4095.0;
        rgb[3 * i + 1] = static_cast<double>(c.c1) / 4095.0;
        rgb[3 * i + 2] = static_cast<double>(c.c2) / 4095.0;
    }
    // The size argument counts pixels, here nodes, and not doubles.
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
    // *bytes must come in empty: the data is appended to it, and the size limit counts what it
    // already holds.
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
        // Comparing with the room left avoids adding past the limit, and the subtraction cannot
        // wrap because the stored size never passes the maximum. A file of exactly 67108864 bytes
        // is accepted; one byte more sets tooLong and is not stored.
        tooLong = got > kKroIccMaxBytes - bytes->size();
        if (!tooLong) {
            bytes->append(buffer, got);
        }
    }
    // fread gives 0 both at the end of the file and on an error, and only ferror tells them apart.
    // errno is copied before fclose, which may change it.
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

// The chromaticity of X, Y, Z is one a display's white may have.
bool KROPlausibleWhite(double X, double Y, double Z, std::string* text) {
    // A sum that is zero, negative or NaN fails the test and gives (0, 0), avoiding a division by
    // it. The text is written even for a refused white, since the callers quote it. X, Y, Z of
    // 0.9642, 1, 0.8249 give "(0.3457, 0.3585)".
    const double sum = X + Y + Z;
    const double x = sum > 0.0 ? X / sum : 0.0;
    const double y = sum > 0.0 ? Y / sum : 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%.4f, %.4f)", x, y);
    *text = buffer;
    return std::isfinite(sum) && sum > 0.0 && x >= 0.2 && x <= 0.5 && y >= 0.2 && y <= 0.5;
}

// The golden set a profile gives is one of a display: see KROIccNodeXyz.
bool KROPlausibleNodes(cmsHPROFILE profile, const std::vector<KroTripleStruct>& xyz,
                       std::string* problem) {
    const KroTripleStruct& white = xyz[static_cast<size_t>(kKroWhiteNode)];
    // White comes first because every node is divided by its Y below. The negated comparison also
    // refuses NaN.
    const double whiteY = white.c1;
    if (!(whiteY > 0.0) || !std::isfinite(whiteY)) {
        *problem = "the profile's white has no luminance";
        return false;
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& node = xyz[static_cast<size_t>(i)];
        // Scaling by the white's Y makes the tolerance a fraction of white whatever units the
        // profile uses. With a white Y of 0.9, a node Y of 0.92 becomes 1.022 and is refused,
        // being over 1.01.
        const double v[3] = {node.c0 / whiteY, node.c1 / whiteY, node.c2 / whiteY};
        const KroCodeStruct c = KRONodeCodes(i);
        const std::string codes = "node " + std::to_string(i) + " (codes " + std::to_string(c.c0) +
                                  ", " + std::to_string(c.c1) + ", " + std::to_string(c.c2) + ")";
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
            v[0] < -kKroGoldenYTolerance || v[1] < -kKroGoldenYTolerance ||
            v[2] < -kKroGoldenYTolerance) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "XYZ (%.6g, %.6g, %.6g)", v[0], v[1], v[2]);
            *problem = "not a display profile: " + codes + " gives " + buffer +
                       " (white Y 1), not finite or below 0";
            return false;
        }
        // Only Y has an upper limit. X and Z may rightly exceed the white's Y, as Z does for a D65
        // white (about 1.089).
        if (v[1] > 1.0 + kKroGoldenYTolerance) {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "%.6g", v[1]);
            *problem = "not a display profile: " + codes + " gives Y " + buffer +
                       ", above the white's 1";
            return false;
        }
    }
    std::string chromaticity;
    if (!KROPlausibleWhite(white.c0, white.c1, white.c2, &chromaticity)) {
        *problem = "not a display profile: its white " + chromaticity +
                   " is no display's white (x and y in 0.2..0.5)";
        return false;
    }
    // The tag's memory belongs to the profile, so it is not freed here and the profile must still
    // be open. A profile without the tag passes on its computed white alone.
    const cmsCIEXYZ* tag = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    if (tag != nullptr &&
        (!KROPlausibleWhite(tag->X, tag->Y, tag->Z, &chromaticity) || !(tag->Y >= 0.5) ||
         !(tag->Y <= 2.0))) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "(%.6g, %.6g, %.6g)", tag->X, tag->Y, tag->Z);
        *problem = std::string("not a display profile: its white point tag XYZ ") + buffer +
                   ", chromaticity " + chromaticity + ", is no display's white (Y near 1, x "
                   "and y in 0.2..0.5)";
        return false;
    }
    return true;
}

// The warning of a profile class that describes no display.
std::string KROClassWarning(cmsHPROFILE profile) {
    // An unsuitable class is only reported, not refused, since the nodes have already passed the
    // checks by then. Other classes give an empty string.
    switch (cmsGetDeviceClass(profile)) {
        case cmsSigInputClass:
            return "an input-class profile (a scanner's or a camera's), not a display's";
        case cmsSigOutputClass:
            return "an output-class profile (a printer's), not a display's";
        default:
            return std::string();
    }
}

}  // namespace

// *xyz is filled before the plausibility checks run, so after a false return it may hold the
// refused values; callers must go by the result.
bool KROIccNodeXyz(const std::string& path, std::vector<KroTripleStruct>* xyz,
                   std::string* problem, std::string* warning) {
    // Emptied before the first return, so no failure leaves an older warning behind.
    if (warning != nullptr) {
        warning->clear();
    }
    KroLcmsContext context;
    if (context.Get() == nullptr) {
        *problem = "cannot start LittleCMS";
        return false;
    }
    std::string bytes;
    if (!KROReadProfileFile(path, &bytes, problem)) {
        return false;
    }
    // This must come before the transform is created, because LittleCMS reads the adaptation state
    // then. Its default, full adaptation, would leave the colours relative to the D50 connection
    // space.
    cmsSetAdaptationStateTHR(context.Get(), 0.0);
    bool ok = true;
    // The size limit on the file makes the cast to 32 bits lossless.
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
        // Without optimization LittleCMS evaluates the profile's own curves, matrices or tables
        // and does not replace them with a resampled approximation. The one-pixel cache would gain
        // nothing, as no two nodes share a colour.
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
        // cmsDoTransform returns nothing, so a fault during the run can show only as an error
        // recorded in the context.
        if (!context.FirstError().empty()) {
            *problem = "LittleCMS reports a fault in the profile's transform" + KROReason(context);
            ok = false;
        }
    }
    if (ok) {
        ok = KROPlausibleNodes(profile, *xyz, problem);
        if (ok && warning != nullptr) {
            *warning = KROClassWarning(profile);
        }
    }
    // The context was declared first and so is destroyed last, after the handles made in it are
    // released here.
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

bool KROIccDeviceLink(const KroLutStruct* lut, const std::string& description,
                      const std::string& version, std::string* bytes, std::string* problem) {
    KroLcmsContext context;
    if (context.Get() == nullptr) {
        *problem = "cannot start LittleCMS";
        return false;
    }
    // Three entries per node, in node order, which is the order the CLUT stage expects: the last
    // input channel varies fastest.
    std::vector<cmsUInt16Number> table(3 * static_cast<size_t>(kKroNodeCount));
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            // Clamping has to precede the scaling: a code of 4096 would scale to 65551, which a
            // 16-bit entry would wrap to 15.
            table[3 * static_cast<size_t>(i) + static_cast<size_t>(j)] =
                static_cast<cmsUInt16Number>(KROIccEntryOfCode(KROClampedCode(KROCodeAt(lut->node[i], j))));
        }
    }
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(context.Get());
    cmsPipeline* pipeline = cmsPipelineAlloc(context.Get(), 3, 3);
    // Both are allocated before either is tested, and the release code below copes with one of
    // them being null.
    bool ok = profile != nullptr && pipeline != nullptr;
    if (ok) {
        cmsSetProfileVersion(profile, 2.4);
        cmsSetDeviceClass(profile, cmsSigLinkClass);
        cmsSetColorSpace(profile, cmsSigRgbData);
        // In a device link the connection-space field holds the output colour space, hence RGB on
        // both sides.
        cmsSetPCS(profile, cmsSigRgbData);
        cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
        // Version 2 (which every reader takes) stores A2B0 as lut16Type:
        // input curves, the CLUT, output curves; both curves are the
        // identity.
        cmsStage* stages[3] = {
            cmsStageAllocToneCurves(context.Get(), 3, nullptr),
            cmsStageAllocCLut16bit(context.Get(), kKroAxisNodes, 3, 3, table.data()),
            cmsStageAllocToneCurves(context.Get(), 3, nullptr)};
        // An inserted stage belongs to the pipeline and is freed with it; a stage that was not
        // inserted is freed here. After one failure ok stays false, so the remaining stages are
        // freed too. If the CLUT is null, the first curves stay in the pipeline and the last ones
        // are released here.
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
    // The chain stops at the first failure, so a null profile or pipeline never reaches
    // cmsWriteTag.
    ok = ok && cmsWriteTag(profile, cmsSigAToB0Tag, pipeline) != 0 &&
         KROWriteTextTag(context.Get(), profile, cmsSigProfileDescriptionTag, description) &&
         KROWriteTextTag(context.Get(), profile, cmsSigCopyrightTag, "Written by kro " + version);
    cmsUInt32Number size = 0;
    // With a null buffer LittleCMS only reports the size needed. The tags must all be written by
    // now, or the size would not cover them.
    ok = ok && cmsSaveProfileToMem(profile, nullptr, &size) != 0 && size > 0;
    if (ok) {
        // The string is sized first so that the second call has that many writable bytes. If that
        // call fails, *bytes is not emptied.
        bytes->assign(static_cast<size_t>(size), '\0');
        ok = cmsSaveProfileToMem(profile, &(*bytes)[0], &size) != 0;
        bytes->resize(static_cast<size_t>(size));
    }
    // Freed after success as well, because the profile keeps its own copy of the pipeline.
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

// The signature matches the LittleCMS build, so callers compile unchanged; *bytes is left alone.
bool KROIccDeviceLink(const KroLutStruct*, const std::string&, const std::string&, std::string*,
                      std::string* problem) {
    *problem = "this kro was built without LittleCMS 2: no ICC profiles";
    return false;
}

bool KROIccNodeXyz(const std::string&, std::vector<KroTripleStruct>*, std::string* problem,
                   std::string*) {
    *problem = "this kro was built without LittleCMS 2: no ICC profiles";
    return false;
}

#endif  // KRO_HAVE_LCMS2
