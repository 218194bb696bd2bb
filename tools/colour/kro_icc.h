// For kro golden (commands/kro_cmd_golden.cpp): reading an ICC
// display profile through LittleCMS.
#ifndef KRO_TOOLS_COLOUR_KRO_ICC_H
#define KRO_TOOLS_COLOUR_KRO_ICC_H

#include <string>
#include <vector>

#include "engine/kro_types.h"

// The XYZ an RGB display profile (the file `path`) gives each of the 4913
// nodes' device RGB (code / 4095), in node order: absolute colorimetric
// with the observer not adapted, so that the colours are the display's own
// (its white is the profile's white, not the D50 of the profile connection
// space), in the profile's units (white Y about 1). False with `problem`
// (what is wrong, without the file's name, with LittleCMS's own words when
// it gives some) when the file is no profile LittleCMS reads, no RGB profile
// or gives no such transform, and always without LittleCMS.
bool KROIccNodeXyz(const std::string& path, std::vector<KroTripleStruct>* xyz,
                   std::string* problem);

#endif  // KRO_TOOLS_COLOUR_KRO_ICC_H
