// Code triples through a table.
#include "ops/kro_op_apply.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/kro_lookup.h"
#include "inputs/kro_input_error.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"

namespace {

constexpr int kKroLineRead = 1;
constexpr int kKroLineEnd = 0;       // no more lines
constexpr int kKroLineTooLong = -1;  // the rest of the line is left unread
constexpr int kKroLineError = -2;    // a read error; errno tells which

// Reads the next line of `file` into `line`, without its line end and
// ended by a NUL, its length in *length: LF, CR LF and CR each end a line,
// and the end of the file ends the last one. Reads at most one character
// past the bound.
int KROReadLine(std::FILE* file, char (&line)[kKroApplyLineMax + 1], size_t* length) {
    size_t n = 0;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            line[n] = '\0';
            *length = n;
            if (std::ferror(file) != 0) {
                return kKroLineError;
            }
            return n > 0 ? kKroLineRead : kKroLineEnd;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\r') {
                const int next = std::getc(file);
                if (next != '\n' && next != EOF) {
                    std::ungetc(next, file);
                }
            }
            line[n] = '\0';
            *length = n;
            return kKroLineRead;
        }
        if (n == kKroApplyLineMax) {
            line[n] = '\0';
            *length = n;
            return kKroLineTooLong;
        }
        line[n++] = static_cast<char>(c);
    }
}

// The text of line `number`: a byte-order mark before the first line
// skipped.
char* KROLineText(char* line, int32_t number) {
    return number == 1 && std::strncmp(line, "\xEF\xBB\xBF", 3) == 0 ? line + 3 : line;
}

// The record of line `number` (its text `line` of `length` bytes): false
// with the fault in *error.
bool KROApplyRecord(char* line, size_t length, int32_t number, KroCodeStruct* triple,
                    KroFileErrorStruct* error) {
    char* text = KROLineText(line, number);
    if (std::strlen(line) != length) {
        // A NUL byte: no number, in the field it stands in.
        KROSetFileError(error, kKroFileNotANumber, number, 0);
        error->field = 1 + static_cast<int32_t>(std::count(line, line + std::strlen(line), ','));
        return false;
    }
    if (KROParseTableRecord(text, triple, error) != kKroFileOk) {
        error->line = number;
        return false;
    }
    return true;
}

// True when what is left of the line's text is blanks and tabs only.
bool KROBlankLine(char* line, int32_t number) {
    const char* text = KROLineText(line, number);
    return text[std::strspn(text, " \t")] == '\0';
}

}  // namespace

bool KROOpApplyStream(const KroLutStruct& lut, std::FILE* in, const std::string& inPath,
                      std::FILE* out, KroApplyResultStruct* result) {
    char line[kKroApplyLineMax + 1];
    int32_t number = 0;
    KroFileErrorStruct error;
    size_t length = 0;
    for (int got = KROReadLine(in, line, &length); got != kKroLineEnd;
         got = KROReadLine(in, line, &length)) {
        ++number;
        if (got == kKroLineTooLong) {
            KROSetFileError(&error, kKroFileLineTooLong, number, 0);
            return result->op.Fail(kKroOpFailedInput, KROFileErrorText(inPath, error));
        }
        if (got == kKroLineError) {
            KROSetFileError(&error, kKroFileReadFailed, number, errno);
            return result->op.Fail(kKroOpFailedInput, KROFileErrorText(inPath, error));
        }
        if (std::strlen(line) == length && KROBlankLine(line, number)) {
            // A blank line ends the input when nothing follows it.
            if (KROReadLine(in, line, &length) == kKroLineEnd) {
                break;
            }
            KROSetFileError(&error, kKroFileEmptyLine, number, 0);
            return result->op.Fail(kKroOpFailedInput, KROFileErrorText(inPath, error));
        }
        KroCodeStruct triple = {0, 0, 0};
        if (!KROApplyRecord(line, length, number, &triple, &error)) {
            return result->op.Fail(kKroOpFailedInput, KROFileErrorText(inPath, error));
        }
        KroCodeStruct mapped = {0, 0, 0};
        KROLutTetrahedral(triple, lut.node, &mapped);
        if (!KROPrintTableRecords(out, &mapped, 1, &result->failedLine, &result->systemError)) {
            result->failedLine = number;
            break;
        }
        ++result->lines;
    }
    return true;
}

void KROOpApplyCodes(const KroLutStruct& lut, const KroCodeStruct* in, int32_t count,
                     KroCodeStruct* out) {
    KROLutApplyArray(in, count, lut.node, out);
}
