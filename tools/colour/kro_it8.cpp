// CGATS files through LittleCMS's IT8 reader.
#include "colour/kro_it8.h"

#include <strings.h>

#include "colour/kro_lcms_context.h"

#if defined(KRO_HAVE_LCMS2)

namespace {

// The reader's text starts with the name it was given (none here) and the
// line: "Line 12, ..." becomes "line 12: ...".
std::string KRORefusalText(const std::string& refusal) {
    std::string reason = refusal;
    while (!reason.empty() && (reason[0] == ':' || reason[0] == ' ')) {
        reason.erase(0, 1);
    }
    if (reason.compare(0, 5, "Line ") == 0) {
        reason[0] = 'l';
        const size_t comma = reason.find(", ");
        if (comma != std::string::npos) {
            reason.replace(comma, 2, ": ");
        }
    }
    return "not a CGATS file the reader accepts" +
           (reason.empty() ? std::string() : ": " + reason);
}

// The header of a loaded file; false with `problem` when it has no fields.
bool KROTableOf(cmsHANDLE it8, KroIt8TableStruct* table, std::string* problem) {
    cmsIT8SetTable(it8, 0);
    table->sheetType = cmsIT8GetSheetType(it8) != nullptr ? cmsIT8GetSheetType(it8) : "";
    while (!table->sheetType.empty() &&
           (table->sheetType.back() == ' ' || table->sheetType.back() == '\t' ||
            table->sheetType.back() == '\r')) {
        table->sheetType.pop_back();
    }
    // The reader hands back a count and no names when the file gives
    // NUMBER_OF_FIELDS without BEGIN_DATA_FORMAT.
    char** fields = nullptr;
    const int fieldCount = cmsIT8EnumDataFormat(it8, &fields);
    if (fieldCount <= 0 || fields == nullptr) {
        *problem = "a CGATS file without fields (no BEGIN_DATA_FORMAT)";
        return false;
    }
    for (int f = 0; f < fieldCount; ++f) {
        if (fields[f] == nullptr) {
            *problem = "field " + std::to_string(f + 1) +
                       " has no name (BEGIN_DATA_FORMAT names fewer than NUMBER_OF_FIELDS)";
            return false;
        }
        // CGATS names are matched without regard to case: a name given
        // twice would leave one of its columns unread.
        for (int g = 0; g < f; ++g) {
            if (strcasecmp(fields[g], fields[f]) == 0) {
                *problem = "field " + std::to_string(f + 1) + " (" + fields[f] +
                           ") named twice (also field " + std::to_string(g + 1) + ")";
                return false;
            }
        }
        table->fields.push_back(fields[f]);
    }
    return true;
}

}  // namespace

bool KROLoadIt8(const std::string& header, KroIt8TableStruct* table, std::string* problem) {
    *table = KroIt8TableStruct();
    KroLcmsContext context;
    if (context.Get() == nullptr) {
        *problem = "cannot start the CGATS reader";
        return false;
    }
    cmsHANDLE it8 =
        cmsIT8LoadFromMem(context.Get(), header.data(), static_cast<cmsUInt32Number>(header.size()));
    // The reader can report an error and still give a handle: any report
    // refuses the file, before and after the table is taken.
    if (it8 == nullptr || !context.FirstError().empty()) {
        *problem = KRORefusalText(context.FirstError());
        if (it8 != nullptr) {
            cmsIT8Free(it8);
        }
        return false;
    }
    bool ok = KROTableOf(it8, table, problem);
    if (ok && !context.FirstError().empty()) {
        *problem = KRORefusalText(context.FirstError());
        ok = false;
    }
    cmsIT8Free(it8);
    if (!ok) {
        *table = KroIt8TableStruct();
    }
    return ok;
}

#else

bool KROLoadIt8(const std::string&, KroIt8TableStruct* table, std::string* problem) {
    *table = KroIt8TableStruct();
    *problem = "this kro was built without LittleCMS 2: no CGATS files";
    return false;
}

#endif  // KRO_HAVE_LCMS2
