// File errors and the atomic writer: for src/io/, the tools, tests, benchmarks and fuzz targets.
//
// Every file the library or the tool writes goes through this writer. The
// output path is resolved first, as the kernel would resolve it: the folder
// of each name is opened by the kernel (its own link rules apply to every
// folder on the way), and a symbolic link as the last name is followed,
// link by link, to its final target (which need not exist yet, its folder
// must) unless it is one the kernel's protected_symlinks rule would not
// follow (a link in a sticky world-writable folder owned by neither the
// folder's owner nor the caller: refused with EACCES). When that target is
// an existing character device or FIFO, it is written where it is and never
// replaced, provided it was named directly or through links of the caller
// or root only; a block device is never written. Otherwise the new contents
// go to a temporary file with a short name (".kro-XXXXXX") in the target's
// folder, created there without following links, are flushed to the disk,
// and replace the target by a rename only when complete, so a failed write
// leaves the old file as it was and no temporary file behind; a replaced
// file keeps its permission bits (the temporary file is 0600 until then),
// a new one gets 0666 less the umask. A directory is never replaced.
#ifndef KRO_IO_KRO_FILE_H
#define KRO_IO_KRO_FILE_H

#include <cstdint>
#include <cstdio>

// What went wrong in a file operation, and where.
constexpr int32_t kKroFileOk = 0;
constexpr int32_t kKroFileOpenFailed = 1;      // cannot open (reading) or create (writing)
constexpr int32_t kKroFileReadFailed = 2;      // read error after opening
constexpr int32_t kKroFileNoFirstField = 3;    // a last line of commas only, without line end
constexpr int32_t kKroFileTooFewFields = 4;    // a line with fewer than three fields
constexpr int32_t kKroFileTooManyRecords = 5;  // more records than the destination holds
constexpr int32_t kKroFileWriteFailed = 6;     // a write or flush of the new file failed
constexpr int32_t kKroFileCloseFailed = 7;     // closing the new file failed
constexpr int32_t kKroFileRenameFailed = 8;    // the new file could not replace the old one
constexpr int32_t kKroFilePathTooLong = 9;     // no room for the temporary file's name
// Faults of a record's text, found by the readers' strict field parser.
constexpr int32_t kKroFileEmptyLine = 10;      // an empty line that is not the file's last
constexpr int32_t kKroFileTooManyFields = 11;  // a line with more than three fields
constexpr int32_t kKroFileEmptyField = 12;     // a field of nothing but blanks and tabs
constexpr int32_t kKroFileNotANumber = 13;     // a field that is not one finite decimal number
constexpr int32_t kKroFileNotAnInteger = 14;   // a table code that is no integer in int32
constexpr int32_t kKroFileLineTooLong = 15;    // a line of more than 4912 characters
// An input that is not a regular file (a FIFO, a socket, a device other
// than standard input, a directory): refused before anything is read, so
// that a FIFO cannot hold the reader and a device is never read from.
constexpr int32_t kKroFileNotRegular = 16;
// An output the writer refuses to write (its `text` says why: "a block
// device", "a device or FIFO reached through another user's link").
constexpr int32_t kKroFileRefusedTarget = 17;

// Room for the echoed text of a field, its terminating NUL included.
constexpr int32_t kKroFileTextSize = 48;

struct KroFileErrorStruct {
    int32_t kind;         // one of kKroFile*
    int32_t line;         // line of the file, counted from 1; 0 when no line is concerned
    int32_t systemError;  // errno of a failed system call, else 0
    int32_t field;        // field of the line concerned, counted from 1; else 0
    int32_t fieldCount;   // fields found on the line (kKroFileTooFewFields,
                          // kKroFileTooManyFields); else 0
    // The field's text less its surrounding blanks and tabs (kKroFileNotANumber,
    // kKroFileNotAnInteger), NUL-terminated: control characters and the
    // backslash escaped ("\t", "\r", "\\", "\xHH"), cut with "..." when
    // longer than the room; else empty.
    char text[kKroFileTextSize];
};

// Opens the input file `path` for reading ("rb"): opened without blocking
// (a FIFO without a writer does not hold the call), then refused unless it
// is a regular file or the very file of standard input (whatever it is:
// "/dev/stdin" names it), and only then read in the usual blocking way.
// The stream on success; null with *error (`error` may be null)
// kKroFileOpenFailed (with errno) or kKroFileNotRegular (its `text` the
// kind of file: "a FIFO", "a socket", "a character device", "a block
// device", "a directory").
std::FILE* KROOpenInputFile(const char* path, KroFileErrorStruct* error);

// Sets *error's kind, line and systemError; `field`, `fieldCount` and
// `text` are cleared. Does nothing when `error` is null.
void KROSetFileError(KroFileErrorStruct* error, int32_t kind, int32_t line, int32_t systemError);

constexpr int32_t kKroPathBufferSize = 4096;  // PATH_MAX of Linux and Android

// A file being written: `file` takes the new contents. `path` is the final
// target (symbolic links followed). `inPlace` is 1 when that target is
// written where it is (a device, a FIFO); else `temp` names the temporary
// file that replaces it on commit.
struct KroAtomicFileStruct {
    std::FILE* file;
    int32_t inPlace;
    char path[kKroPathBufferSize];
    char temp[kKroPathBufferSize];
    // The target's folder as the kernel opened it (-1 when none is open):
    // the temporary file is made, renamed and removed in it.
    int folder;
};

// Resolves `path` and opens what takes the new contents into *atomic: the
// temporary file in the target's folder, or the target itself when it is
// an existing file that is not a regular one. 1 on success (*error, when
// not null, kKroFileOk); the caller then writes to atomic->file and ends
// with KROAtomicCommit or KROAtomicAbandon. 0 with *error set (`error` may
// be null), atomic->file null and nothing created: kKroFileOpenFailed (with
// errno; ENOENT for an empty path, ELOOP for more than 40 links or a cycle,
// EACCES for a link the kernel's protection refuses), kKroFilePathTooLong,
// kKroFileRenameFailed (EISDIR) when the target is a directory, or
// kKroFileRefusedTarget.
int32_t KROAtomicOpen(const char* path, KroAtomicFileStruct* atomic, KroFileErrorStruct* error);

// Ends a file opened by KROAtomicOpen: flushes the new contents to the
// disk, closes the file and renames it over the path. 1 on success; 0 with
// *error set (`error` may be null: kKroFileWriteFailed, kKroFileCloseFailed
// or kKroFileRenameFailed with errno), the temporary file removed and the
// old file untouched. `failedLine` (0 for none) names a line whose write
// already failed: the file is then abandoned with kKroFileWriteFailed, that
// line and `systemError`. A target written in place is flushed and
// closed, never synced, renamed or removed (what was written stays
// written). Either way atomic->file is closed and null afterwards.
int32_t KROAtomicCommit(KroAtomicFileStruct* atomic, int32_t failedLine, int32_t systemError,
                        KroFileErrorStruct* error);

// Gives up an opened file: the temporary file is closed and removed, the
// old file untouched; a target written in place is closed. Does nothing
// when atomic->file is null (never opened, or already committed or
// abandoned).
void KROAtomicAbandon(KroAtomicFileStruct* atomic);

#endif  // KRO_IO_KRO_FILE_H
