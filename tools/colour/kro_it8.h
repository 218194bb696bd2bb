// For the CGATS reader (inputs/kro_cgats_reader.h) alone: the IT8/CGATS
// loading of LittleCMS.
#ifndef KRO_TOOLS_COLOUR_KRO_IT8_H
#define KRO_TOOLS_COLOUR_KRO_IT8_H

#include <map>
#include <string>
#include <vector>

// The first table of a CGATS file as LittleCMS's IT8 reader gives it.
struct KroIt8TableStruct {
    std::string sheetType;                       // the identifier, e.g. "CTI3"
    std::map<std::string, std::string> keywords;  // keyword -> value (quotes removed)
    std::vector<std::string> fields;              // field names in column order
    // Per data set: the text of every field (empty when the set lacks it)
    // and whether it had one at all.
    std::vector<std::vector<std::string>> values;
    std::vector<std::vector<bool>> present;
};

// Loads the first table of the CGATS text `text` (a whole file) into
// `table`. False with `problem` when LittleCMS refuses it or it has no
// fields or no data sets, and always without LittleCMS; `problem` is what is
// wrong, without the file's name ("not a CGATS file the reader accepts:
// line 12: ...", "a CGATS file without fields (no BEGIN_DATA_FORMAT)").
bool KROLoadIt8(const std::string& text, KroIt8TableStruct* table, std::string* problem);

#endif  // KRO_TOOLS_COLOUR_KRO_IT8_H
