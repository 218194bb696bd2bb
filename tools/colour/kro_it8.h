// For the CGATS reader (inputs/kro_cgats_reader.h) alone: the IT8/CGATS
// loading of LittleCMS.
#ifndef KRO_TOOLS_COLOUR_KRO_IT8_H
#define KRO_TOOLS_COLOUR_KRO_IT8_H

#include <string>
#include <vector>

// The header of the first table of a CGATS file as LittleCMS's IT8 reader
// gives it: the identifier and the field names. Keywords and data are read
// by the CGATS reader itself (inputs/kro_cgats_reader.h): LittleCMS gives
// an empty quoted value as the string read before it, and allocates at
// most 32766 data sets.
struct KroIt8TableStruct {
    std::string sheetType;            // the identifier, e.g. "CTI3"
    std::vector<std::string> fields;  // field names in column order
};

// Loads the header of the CGATS text `header` (a file up to its first
// BEGIN_DATA) into `table`: its syntax checked by LittleCMS. False with
// `problem` when LittleCMS refuses it or it has no fields, and always
// without LittleCMS; `problem` is what is wrong, without the file's name
// ("not a CGATS file the reader accepts: line 12: ...", "a CGATS file
// without fields (no BEGIN_DATA_FORMAT)").
bool KROLoadIt8(const std::string& header, KroIt8TableStruct* table, std::string* problem);

#endif  // KRO_TOOLS_COLOUR_KRO_IT8_H
