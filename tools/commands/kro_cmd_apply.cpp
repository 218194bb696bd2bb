// kro apply: maps code triples through a table by tetrahedral lookup.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_output.h"
#include "engine/kro_lookup.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_sets.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"

namespace {

// The longest line taken as one record, its line end not counted: what the
// library's readers take in one read.
constexpr size_t kKroApplyLineMax = 4912;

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

}  // namespace

const KroCommandSpecStruct kKroApplySpec = {
    "apply",
    "Maps every code triple of IN (lines c0,c1,c2; any number of them, a\n"
    "whole table too) through LUT by tetrahedral interpolation and writes the\n"
    "results, one line each, to OUT (- for standard output) as they are read.\n"
    "Inputs outside 0..4095 are clamped. Lines of IN end in LF, CR LF or CR;\n"
    "a line longer than 4912 characters is an error.",
    {
        {"lut", "L", "table to map through", true, kKroReadsFile},
        {"in", "I", "code triples, one per line", true, kKroReadsStream},
        {"out", "O", "file of the mapped triples", true},
    }};

int KROCmdApply(const KroArgsStruct& args) {
    std::string message;
    const std::string inPath = args.Get("in");
    const std::string outPath = args.Get("out");
    if (!KROCliCheckOutput("out", outPath, {{"lut", args.Get("lut")}, {"in", inPath}},
                           &message)) {
        return KROCliFail("apply", message);
    }
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct lutError;
    if (!KROInputReadLut(args.Get("lut"), lut.get(), &lutError)) {
        return KROCliFail("apply", KROInputErrorText(lutError));
    }
    KroFileErrorStruct error;
    std::FILE* in = std::fopen(inPath.c_str(), "rb");
    if (in == nullptr) {
        KROSetFileError(&error, kKroFileOpenFailed, 0, errno);
        return KROCliFail("apply", KROFileErrorText(inPath, error));
    }
    KroCliOutputStruct output;
    if (!KROCliOpenOutput(outPath, &output, &message)) {
        std::fclose(in);
        return KROCliFail("apply", message);
    }
    // One line in, one line out: memory stays the same however long IN is.
    // Lines are taken as the table reader takes them: a byte-order mark
    // before the first is skipped, a last line of blanks only is no record.
    char line[kKroApplyLineMax + 1];
    int32_t number = 0;
    int32_t failedLine = 0;
    int32_t systemError = 0;
    bool failed = false;
    size_t length = 0;
    for (int got = KROReadLine(in, line, &length); got != kKroLineEnd;
         got = KROReadLine(in, line, &length)) {
        ++number;
        if (got == kKroLineTooLong) {
            KROSetFileError(&error, kKroFileLineTooLong, number, 0);
            failed = true;
            break;
        }
        if (got == kKroLineError) {
            KROSetFileError(&error, kKroFileReadFailed, number, errno);
            failed = true;
            break;
        }
        char* text = line;
        if (number == 1 && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) {
            text += 3;
        }
        if (std::strlen(line) != length) {
            // A NUL byte: no number, in the field it stands in.
            KROSetFileError(&error, kKroFileNotANumber, number, 0);
            error.field = 1 + static_cast<int32_t>(std::count(line, line + std::strlen(line), ','));
            failed = true;
            break;
        }
        if (text[std::strspn(text, " \t")] == '\0') {
            // A blank line ends the input when nothing follows it.
            if (KROReadLine(in, line, &length) == kKroLineEnd) {
                break;
            }
            KROSetFileError(&error, kKroFileEmptyLine, number, 0);
            failed = true;
            break;
        }
        KroCodeStruct triple = {0, 0, 0};
        if (KROParseTableRecord(text, &triple, &error) != kKroFileOk) {
            error.line = number;
            failed = true;
            break;
        }
        KroCodeStruct mapped = {0, 0, 0};
        KROLutTetrahedral(triple, lut->node, &mapped);
        if (!KROPrintTableRecords(output.file, &mapped, 1, &failedLine, &systemError)) {
            failedLine = number;
            break;
        }
    }
    std::fclose(in);
    if (failed) {
        KROCliAbandonOutput(&output);
        return KROCliFail("apply", KROFileErrorText(inPath, error));
    }
    if (!KROCliCommitOutput(&output, failedLine, systemError, &message)) {
        return KROCliFail("apply", message);
    }
    return kKroExitOk;
}
