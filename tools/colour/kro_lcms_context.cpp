// The LittleCMS context that keeps its first error.
#include "colour/kro_lcms_context.h"

#if defined(KRO_HAVE_LCMS2)

KroLcmsContext::KroLcmsContext() : context_(cmsCreateContext(nullptr, this)) {
    if (context_ != nullptr) {
        cmsSetLogErrorHandlerTHR(context_, KeepFirst);
    }
}

KroLcmsContext::~KroLcmsContext() {
    if (context_ != nullptr) {
        cmsDeleteContext(context_);
    }
}

void KroLcmsContext::KeepFirst(cmsContext context, cmsUInt32Number, const char* text) {
    KroLcmsContext* owner = static_cast<KroLcmsContext*>(cmsGetContextUserData(context));
    if (owner != nullptr && owner->firstError_.empty() && text != nullptr) {
        owner->firstError_ = text;
    }
}

#endif  // KRO_HAVE_LCMS2
