// The CSV readers and writers on any path: one parser and one writer serve
// the tool and the five fixed-path functions of the file-driven entry.
//
// The parser is strict: a record is one line of exactly three
// comma-separated fields, each one finite decimal number (a 32-bit integer
// in a table file), read in the C locale whatever the process locale is, so
// that a mistake in a file is refused with its line and field instead of
// read as 0.
#include "io/kro_csv.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <locale.h>
#include <stdlib.h>

namespace {

constexpr int32_t kKroLineLimit = 4912;  // characters of a line, its '\n' not counted

bool KROIsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool KROIsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The C locale, made once (thread-safely, as a function-local static) and
// kept: the conversion of every field uses it, so a process locale with a
// decimal comma changes nothing. glibc hands out its static C locale object
// here, without allocating. Null when the locale could not be made.
locale_t KROCLocale() {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return cLocale;
}

// [*first, *last) less its leading and trailing blanks and tabs.
void KROTrim(const char** first, const char** last) {
    while (*first < *last && KROIsBlank(**first)) {
        ++*first;
    }
    while (*last > *first && KROIsBlank((*last)[-1])) {
        --*last;
    }
}

// True when [first, last) is exactly one decimal number: an optional sign,
// digits with at most one decimal point (at least one digit), and an
// optional exponent of 'e' or 'E', an optional sign and digits. No
// hexadecimal, no "inf" or "nan", no blanks.
bool KROIsDecimalSyntax(const char* first, const char* last) {
    const char* p = first;
    if (p < last && (*p == '+' || *p == '-')) {
        ++p;
    }
    int32_t digits = 0;
    while (p < last && KROIsDigit(*p)) {
        ++p;
        ++digits;
    }
    if (p < last && *p == '.') {
        ++p;
        while (p < last && KROIsDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < last && (*p == '+' || *p == '-')) {
            ++p;
        }
        const char* exponent = p;
        while (p < last && KROIsDigit(*p)) {
            ++p;
        }
        if (p == exponent) {
            return false;
        }
    }
    return p == last;
}

// Appends the escaped form of byte `c` to `out` (room for 4 more
// characters); returns how many were written.
int32_t KROEscapeByte(unsigned char c, char* out) {
    static const char kHex[] = "0123456789ABCDEF";
    if (c == '\\' || c == '\t' || c == '\r' || c == '\n') {
        out[0] = '\\';
        out[1] = c == '\\' ? '\\' : (c == '\t' ? 't' : (c == '\r' ? 'r' : 'n'));
        return 2;
    }
    if (c < 0x20 || c == 0x7F) {
        out[0] = '\\';
        out[1] = 'x';
        out[2] = kHex[c >> 4];
        out[3] = kHex[c & 0xF];
        return 4;
    }
    out[0] = static_cast<char>(c);
    return 1;
}

// The echoed text of a field into error->text: escaped, and cut with "..."
// (never inside an escape or a UTF-8 sequence) when it does not fit.
void KROSetFieldText(KroFileErrorStruct* error, const char* first, const char* last) {
    constexpr int32_t kRoom = kKroFileTextSize - 1;
    constexpr int32_t kCutRoom = kRoom - 3;
    char piece[4];
    int32_t total = 0;
    for (const char* p = first; p < last && total <= kRoom; ++p) {
        total += KROEscapeByte(static_cast<unsigned char>(*p), piece);
    }
    const int32_t room = total <= kRoom ? kRoom : kCutRoom;
    int32_t length = 0;
    for (const char* p = first; p < last; ++p) {
        const int32_t n = KROEscapeByte(static_cast<unsigned char>(*p), piece);
        if (length + n > room) {
            break;
        }
        std::memcpy(error->text + length, piece, static_cast<size_t>(n));
        length += n;
    }
    if (total > kRoom) {
        // Back to the start of a UTF-8 sequence that the cut left incomplete.
        int32_t lead = length;
        while (lead > 0 && (static_cast<unsigned char>(error->text[lead - 1]) & 0xC0) == 0x80) {
            --lead;
        }
        if (lead > 0) {
            const unsigned char c = static_cast<unsigned char>(error->text[lead - 1]);
            const int32_t size = c >= 0xF0 ? 4 : (c >= 0xE0 ? 3 : (c >= 0xC0 ? 2 : 1));
            if (size > 1 && lead - 1 + size > length) {
                length = lead - 1;
            }
        }
        std::memcpy(error->text + length, "...", 3);
        length += 3;
    }
    error->text[length] = '\0';
}

// A fault of field `field` (from 1) of a record, with its echoed text for
// the kinds that show it.
int32_t KROFieldFault(KroFileErrorStruct* error, int32_t kind, int32_t field, const char* first,
                      const char* last) {
    if (error != nullptr) {
        KROSetFileError(error, kind, 0, 0);
        error->field = field;
        if (kind == kKroFileNotANumber || kind == kKroFileNotAnInteger) {
            KROTrim(&first, &last);
            KROSetFieldText(error, first, last);
        }
    }
    return kind;
}

// One record from [text, text + length), a line without its line end. The
// byte at text[length] must be writable: fields are ended in place with a
// NUL for the conversion. kKroFileOk with the three values (as codes when
// `codes` is non-null, else as doubles into `triples`); otherwise the kind of
// fault, with the field, the field count or the text in *error (its line
// left 0), and nothing stored.
int32_t KROParseRecord(char* text, int32_t length, KroCodeStruct* codes, KroTripleStruct* triples,
                       KroFileErrorStruct* error) {
    // Where the first three fields begin and end; how many there are.
    char* begin[3] = {text, text, text};
    char* end[3] = {text, text, text};
    int32_t fields = 1;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == ',') {
            if (fields <= 3) {
                end[fields - 1] = text + i;
            }
            if (fields < 3) {
                begin[fields] = text + i + 1;
            }
            ++fields;
        }
    }
    if (fields <= 3) {
        end[fields - 1] = text + length;
    }
    if (fields != 3) {
        const int32_t kind = fields < 3 ? kKroFileTooFewFields : kKroFileTooManyFields;
        if (error != nullptr) {
            KROSetFileError(error, kind, 0, 0);
            error->fieldCount = fields;
        }
        return kind;
    }
    double values[3] = {0.0, 0.0, 0.0};
    int32_t integers[3] = {0, 0, 0};
    for (int32_t k = 0; k < 3; ++k) {
        char* last = end[k];
        if (std::memchr(begin[k], '\0', static_cast<size_t>(last - begin[k])) != nullptr) {
            return KROFieldFault(error, kKroFileNotANumber, k + 1, begin[k], last);
        }
        const char saved = *last;
        *last = '\0';
        const int32_t kind = codes != nullptr ? KROParseIntegerField(begin[k], &integers[k])
                                              : KROParseDecimalField(begin[k], &values[k]);
        *last = saved;
        if (kind != kKroFileOk) {
            return KROFieldFault(error, kind, k + 1, begin[k], last);
        }
    }
    if (codes != nullptr) {
        codes->c0 = integers[0];
        codes->c1 = integers[1];
        codes->c2 = integers[2];
    } else {
        triples->c0 = values[0];
        triples->c1 = values[1];
        triples->c2 = values[2];
    }
    if (error != nullptr) {
        KROSetFileError(error, kKroFileOk, 0, 0);
    }
    return kKroFileOk;
}

// The next line of `file` into `line` (room for kKroLineLimit + 2
// characters), without its '\n': its length; -1 at the end of the file with
// nothing read; kKroLineLimit + 1 for a line longer than kKroLineLimit (the
// rest of it unread). The stream is locked by the caller.
int32_t KROReadLine(std::FILE* file, char* line) {
    int32_t length = 0;
    int c = 0;
    while ((c = getc_unlocked(file)) != EOF) {
        if (c == '\n') {
            return length;
        }
        if (length == kKroLineLimit) {
            return kKroLineLimit + 1;
        }
        line[length++] = static_cast<char>(c);
    }
    return length == 0 ? -1 : length;
}

// The parser of all four readers: one record a line, stored as codes into
// `codes` or as doubles into `triples` (exactly one of them is non-null). A
// UTF-8 byte-order mark before the first line is skipped; the last line may
// be empty (blanks and tabs only), no other; a line may end in CR LF. The
// first fault ends the read.
int32_t KROReadRecords(const char* path, KroCodeStruct* codes, KroTripleStruct* triples,
                       int32_t capacity, int32_t* count, KroFileErrorStruct* error) {
    int32_t stored = 0;
    if (count != nullptr) {
        *count = 0;
    }
    KROSetFileError(error, kKroFileOk, 0, 0);
    if (KROCLocale() == locale_t{}) {
        KROSetFileError(error, kKroFileReadFailed, 0, errno != 0 ? errno : ENOMEM);
        return 0;
    }
    std::FILE* file = KROOpenInputFile(path, error);
    if (file == nullptr) {
        return 0;
    }
    // The stream is this call's own: one lock for the whole read.
    flockfile(file);
    char buffer[kKroLineLimit + 2];
    int32_t line = 0;
    int32_t result = 1;
    int32_t length = 0;
    while ((length = KROReadLine(file, buffer)) >= 0) {
        ++line;
        if (length > kKroLineLimit) {
            KROSetFileError(error, kKroFileLineTooLong, line, 0);
            result = 0;
            break;
        }
        char* text = buffer;
        if (line == 1 && length >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0) {
            text += 3;
            length -= 3;
        }
        if (length > 0 && text[length - 1] == '\r') {
            --length;
        }
        int32_t firstNonBlank = 0;
        while (firstNonBlank < length && KROIsBlank(text[firstNonBlank])) {
            ++firstNonBlank;
        }
        if (firstNonBlank == length) {
            // An empty line: the file's last one is accepted.
            const int next = getc_unlocked(file);
            if (next == EOF) {
                break;
            }
            KROSetFileError(error, kKroFileEmptyLine, line, 0);
            result = 0;
            break;
        }
        // A last line of commas only, without line end: no first field.
        bool commasOnly = true;
        for (int32_t i = 0; i < length && commasOnly; ++i) {
            commasOnly = text[i] == ',';
        }
        if (commasOnly && std::feof(file) != 0) {
            KROSetFileError(error, kKroFileNoFirstField, line, 0);
            result = 0;
            break;
        }
        if (stored >= capacity) {
            KROSetFileError(error, kKroFileTooManyRecords, line, 0);
            result = 0;
            break;
        }
        KroFileErrorStruct fault;
        const int32_t kind =
            KROParseRecord(text, length, codes != nullptr ? &codes[stored] : nullptr,
                           triples != nullptr ? &triples[stored] : nullptr, &fault);
        if (kind != kKroFileOk) {
            if (error != nullptr) {
                *error = fault;
                error->line = line;
            }
            result = 0;
            break;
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
    funlockfile(file);
    std::fclose(file);
    return result;
}

}  // namespace

int32_t KROParseDecimalField(const char* text, double* value) {
    const char* first = text;
    const char* last = text + std::strlen(text);
    KROTrim(&first, &last);
    if (first == last) {
        return kKroFileEmptyField;
    }
    const locale_t cLocale = KROCLocale();
    if (!KROIsDecimalSyntax(first, last) || cLocale == locale_t{}) {
        return kKroFileNotANumber;
    }
    // Correctly rounded, as atof and strtod are in glibc; a result too small
    // for a double is the nearest subnormal or zero, too large is refused.
    char* end = nullptr;
    const double parsed = strtod_l(first, &end, cLocale);
    if (end != last || !std::isfinite(parsed)) {
        return kKroFileNotANumber;
    }
    *value = parsed;
    return kKroFileOk;
}

int32_t KROParseIntegerField(const char* text, int32_t* value) {
    const char* first = text;
    const char* last = text + std::strlen(text);
    KROTrim(&first, &last);
    if (first == last) {
        return kKroFileEmptyField;
    }
    const char* p = first;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    const char* digits = p;
    // The magnitude, held below 2^32 so that it cannot overflow.
    int64_t magnitude = 0;
    while (p < last && KROIsDigit(*p)) {
        if (magnitude <= INT64_C(0xFFFFFFFF)) {
            magnitude = magnitude * 10 + (*p - '0');
        }
        ++p;
    }
    // A field that is no integer in int32 is at least "not an integer" when
    // it is a finite number, and "not a number" otherwise (a string of
    // digits too long for a double among them), as the xyY readers say.
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (p != last || p == digits || signedValue < INT32_MIN || signedValue > INT32_MAX) {
        double ignored = 0.0;
        return KROParseDecimalField(text, &ignored) == kKroFileOk ? kKroFileNotAnInteger
                                                                   : kKroFileNotANumber;
    }
    *value = static_cast<int32_t>(signedValue);
    return kKroFileOk;
}

int32_t KROReadTableFile(const char* path, KroCodeStruct* table, int32_t capacity,
                         int32_t* count, KroFileErrorStruct* error) {
    return KROReadRecords(path, table, nullptr, capacity, count, error);
}

int32_t KROReadXyyFile(const char* path, KroTripleStruct* values, int32_t capacity,
                       int32_t* count, KroFileErrorStruct* error) {
    return KROReadRecords(path, nullptr, values, capacity, count, error);
}

int32_t KROParseTableRecord(char* text, KroCodeStruct* record, KroFileErrorStruct* error) {
    const size_t length = std::strlen(text);
    if (std::strspn(text, ",") == length) {
        // Commas only, or nothing: no first field.
        KROSetFileError(error, kKroFileNoFirstField, 0, 0);
        return kKroFileNoFirstField;
    }
    if (length > static_cast<size_t>(kKroLineLimit)) {
        KROSetFileError(error, kKroFileLineTooLong, 0, 0);
        return kKroFileLineTooLong;
    }
    KroCodeStruct parsed = {0, 0, 0};
    const int32_t kind =
        KROParseRecord(text, static_cast<int32_t>(length), &parsed, nullptr, error);
    if (kind == kKroFileOk) {
        *record = parsed;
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
