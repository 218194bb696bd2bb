// Included only by the sources of tools/colour: a LittleCMS context that
// keeps the first error LittleCMS reports through it, the one error handler
// of the tool.
#ifndef KRO_TOOLS_COLOUR_KRO_LCMS_CONTEXT_H
#define KRO_TOOLS_COLOUR_KRO_LCMS_CONTEXT_H

#if defined(KRO_HAVE_LCMS2)

#include <lcms2.h>

#include <string>

// A LittleCMS context whose error handler keeps the first report (later
// ones are dropped: the first names the cause). Not copyable: the handler
// finds the text through the context's user data, this object.
class KroLcmsContext {
public:
    // Creates the context; Get() is null when LittleCMS could not.
    KroLcmsContext();
    ~KroLcmsContext();
    KroLcmsContext(const KroLcmsContext&) = delete;
    KroLcmsContext& operator=(const KroLcmsContext&) = delete;

    // The context for the THR functions; null when it could not be created.
    cmsContext Get() const { return context_; }
    // The first error reported through the context, on one line (control
    // characters escaped); empty when none was.
    const std::string& FirstError() const { return firstError_; }

private:
    static void KeepFirst(cmsContext context, cmsUInt32Number code, const char* text);

    std::string firstError_;
    cmsContext context_;
};

#endif  // KRO_HAVE_LCMS2

#endif  // KRO_TOOLS_COLOUR_KRO_LCMS_CONTEXT_H
