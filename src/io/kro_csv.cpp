// The CSV readers and writers on any path: one parser and one writer serve
// the tool and the five fixed-path functions of the file-driven entry.
#include "io/kro_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kKroLineBufferSize = 4913;  // at most 4912 characters per read

// Next field of a line split at commas: commas before a field are skipped, a
// run of commas is one separator, so a field is never empty. Null when no
// field remains. Like strtok_r, it ends the field in place and keeps its
// position in *cursor, so concurrent reads do not disturb each other.
char* KROTokenNext(char** cursor) {
    char* s = *cursor;
    while (*s == ',') {
        ++s;
    }
    if (*s == '\0') {
        *cursor = s;
        return nullptr;
    }
    char* field = s;
    while (*s != '\0' && *s != ',') {
        ++s;
    }
    if (*s == ',') {
        *s = '\0';
        ++s;
    }
    *cursor = s;
    return field;
}

// The fields of one record: the three values of `text` (ended in place
// at the separators). kKroFileOk with `values` filled; kKroFileNoFirstField
// for a text of commas only (or none), kKroFileTooFewFields for fewer than
// three fields.
int32_t KROParseRecordText(char* text, double values[3]) {
    char* cursor = text;
    char* fields[3] = {KROTokenNext(&cursor), nullptr, nullptr};
    if (fields[0] == nullptr) {
        return kKroFileNoFirstField;
    }
    fields[1] = KROTokenNext(&cursor);
    fields[2] = fields[1] != nullptr ? KROTokenNext(&cursor) : nullptr;
    if (fields[2] == nullptr) {
        return kKroFileTooFewFields;
    }
    values[0] = std::atof(fields[0]);
    values[1] = std::atof(fields[1]);
    values[2] = std::atof(fields[2]);
    return kKroFileOk;
}

// The parser of all four readers. Each read of up to 4912 characters (a
// line, or the rest of an over-long one) is one record of three atof
// values, stored as truncated codes into `codes` or as doubles into
// `triples` (exactly one of them is non-null).
int32_t KROReadRecords(const char* path, KroCodeStruct* codes, KroTripleStruct* triples,
                       int32_t capacity, int32_t* count, KroFileErrorStruct* error) {
    int32_t stored = 0;
    if (count != nullptr) {
        *count = 0;
    }
    KROSetFileError(error, kKroFileOk, 0, 0);
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        KROSetFileError(error, kKroFileOpenFailed, 0, errno);
        return 0;
    }
    char buffer[kKroLineBufferSize];
    int32_t line = 1;
    int32_t result = 1;
    while (std::fgets(buffer, kKroLineBufferSize, file) != nullptr) {
        const int32_t recordLine = line;
        const size_t length = std::strlen(buffer);
        if (length > 0 && buffer[length - 1] == '\n') {
            ++line;
        }
        double values[3] = {0.0, 0.0, 0.0};
        const int32_t kind = KROParseRecordText(buffer, values);
        if (kind == kKroFileNoFirstField) {
            KROSetFileError(error, kKroFileNoFirstField, recordLine, 0);
            result = 0;
            break;
        }
        if (stored >= capacity) {
            KROSetFileError(error, kKroFileTooManyRecords, recordLine, 0);
            result = 0;
            break;
        }
        if (kind != kKroFileOk) {
            KROSetFileError(error, kind, recordLine, 0);
            result = 0;
            break;
        }
        const double v0 = values[0];
        const double v1 = values[1];
        const double v2 = values[2];
        if (codes != nullptr) {
            codes[stored].c0 = KROTruncateToInt(v0);
            codes[stored].c1 = KROTruncateToInt(v1);
            codes[stored].c2 = KROTruncateToInt(v2);
        } else {
            triples[stored].c0 = v0;
            triples[stored].c1 = v1;
            triples[stored].c2 = v2;
        }
        ++stored;
        if (count != nullptr) {
            *count = stored;
        }
    }
    if (result == 1 && std::ferror(file) != 0) {
        KROSetFileError(error, kKroFileReadFailed, line, errno);
        result = 0;
    }
    std::fclose(file);
    return result;
}

}  // namespace

int32_t KROReadTableFile(const char* path, KroCodeStruct* table, int32_t capacity,
                         int32_t* count, KroFileErrorStruct* error) {
    return KROReadRecords(path, table, nullptr, capacity, count, error);
}

int32_t KROReadXyyFile(const char* path, KroTripleStruct* values, int32_t capacity,
                       int32_t* count, KroFileErrorStruct* error) {
    return KROReadRecords(path, nullptr, values, capacity, count, error);
}

int32_t KROParseTableRecord(char* text, KroCodeStruct* record) {
    double values[3] = {0.0, 0.0, 0.0};
    const int32_t kind = KROParseRecordText(text, values);
    if (kind == kKroFileOk) {
        record->c0 = KROTruncateToInt(values[0]);
        record->c1 = KROTruncateToInt(values[1]);
        record->c2 = KROTruncateToInt(values[2]);
    }
    return kind;
}

namespace {

// The format of every table and xyY file: codes as "%4d,%4d,%4d\r\n" from
// `codes`, or xyY as "%.17g,%.17g,%.17g\r\n" (digits enough to read back
// exactly) from `triples`; exactly one of them is non-null.
int32_t KROPrintRecords(std::FILE* file, const KroCodeStruct* codes,
                        const KroTripleStruct* triples, int32_t count, int32_t* failedLine,
                        int32_t* systemError) {
    *failedLine = 0;
    *systemError = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int written =
            codes != nullptr
                ? std::fprintf(file, "%4d,%4d,%4d\r\n", codes[i].c0, codes[i].c1, codes[i].c2)
                : std::fprintf(file, "%.17g,%.17g,%.17g\r\n", triples[i].c0, triples[i].c1,
                               triples[i].c2);
        if (written < 0) {
            *failedLine = i + 1;
            *systemError = errno;
            return 0;
        }
    }
    return 1;
}

// The writer of every table and xyY file, through the atomic writer.
int32_t KROWriteRecords(const char* path, const KroCodeStruct* codes,
                        const KroTripleStruct* triples, int32_t count,
                        KroFileErrorStruct* error) {
    KroAtomicFileStruct atomic;
    if (!KROAtomicOpen(path, &atomic, error)) {
        return 0;
    }
    int32_t failedLine = 0;
    int32_t systemError = 0;
    KROPrintRecords(atomic.file, codes, triples, count, &failedLine, &systemError);
    return KROAtomicCommit(&atomic, failedLine, systemError, error);
}

}  // namespace

int32_t KROWriteTableFile(const char* path, const KroCodeStruct* table, int32_t count,
                          KroFileErrorStruct* error) {
    return KROWriteRecords(path, table, nullptr, count, error);
}

int32_t KROWriteXyyFile(const char* path, const KroTripleStruct* values, int32_t count,
                        KroFileErrorStruct* error) {
    return KROWriteRecords(path, nullptr, values, count, error);
}

int32_t KROPrintTableRecords(std::FILE* file, const KroCodeStruct* table, int32_t count,
                             int32_t* failedLine, int32_t* systemError) {
    return KROPrintRecords(file, table, nullptr, count, failedLine, systemError);
}

int32_t KROPrintXyyRecords(std::FILE* file, const KroTripleStruct* values, int32_t count,
                           int32_t* failedLine, int32_t* systemError) {
    return KROPrintRecords(file, nullptr, values, count, failedLine, systemError);
}
