// For inputs/ and the layers above it (the readers, the option values of
// the panels and of the command line): a line or an option value split
// into its comma-separated fields or its blank-separated words.
#ifndef KRO_TOOLS_INPUTS_KRO_FIELDS_H
#define KRO_TOOLS_INPUTS_KRO_FIELDS_H

#include <string>
#include <vector>

// The fields of `text` between its commas, in order and untrimmed: one
// field more than there are commas (an empty text is one empty field).
std::vector<std::string> KROSplitCommas(const std::string& text);

// The words of `text` between runs of spaces and tabs, in order; none for
// a blank text.
std::vector<std::string> KROSplitWords(const std::string& text);

#endif  // KRO_TOOLS_INPUTS_KRO_FIELDS_H
