// The LittleCMS context that keeps its first error.
#include "colour/kro_lcms_context.h"

#include <cstdio>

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
    if (owner == nullptr || !owner->firstError_.empty() || text == nullptr) {
        return;
    }
    // One line, as every message of the tool: trailing line ends and blanks
    // dropped, other control characters (from the file LittleCMS quotes)
    // written as "\xHH".
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' ||
                             line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    for (char ch : line) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            owner->firstError_ += hex;
        } else {
            owner->firstError_ += ch;
        }
    }
    if (owner->firstError_.empty()) {
        owner->firstError_ = "an error without text";
    }
}

#endif  // KRO_HAVE_LCMS2
