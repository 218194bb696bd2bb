// The kro Python module's shared pieces: for the module's sources in python/ only.
//
// Arrays come in as anything numpy takes (lists too) and are checked here
// once: their dtype kind (TypeError naming the argument) and shape
// (ValueError naming it), then read into the engine's records, which is
// the one copy the engine needs. Tables and codes leave as uint16 arrays
// (12-bit codes), colours as float64 arrays.
//
// The module is split by what it calls: kro_python_module.cpp binds the
// engine (src/engine, src/io, src/device), kro_python_tools.cpp everything
// that calls the tool's modules (readers and their messages, validation
// texts, verification, refinement, the virtual panels, golden sets, .cube
// and .3dl files, CIELAB and CIEDE2000), so
// that a change of the tool's interface is an edit of that file alone.
#ifndef KRO_PYTHON_KRO_PYTHON_H
#define KRO_PYTHON_KRO_PYTHON_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "io/kro_validate.h"

namespace py = pybind11;

// ---------------------------------------------------------------------------
// Texts and errors
// ---------------------------------------------------------------------------

// A message of the library or the tool as a Python string: UTF-8, any byte
// that is not (a path's, say) shown as a backslash escape.
py::str KROPyText(const std::string& text);

// A path argument `name` (str, bytes or os.PathLike) as the file system's
// bytes. A path holding a NUL byte names no file (the system would read
// the path only up to it): ValueError naming the argument, before any file
// is touched.
std::string KROPyPath(py::handle path, const char* name);

// A text argument `name` (a str) as UTF-8; ValueError naming the argument
// when it holds a NUL byte (no name or word of the tool does, and a
// message would end at it).
std::string KROPyTextArgument(py::handle text, const char* name);
// The same check on a text pybind11 has converted already.
void KROPyCheckTextArgument(const std::string& text, const char* name);

// Creates kro.InputError (a ValueError with the attributes filename, line
// and field) in module `m`; called once when the module is made.
void KROPyDefineInputError(py::module_& m);

// Raises kro.InputError with `message` (the tool's one line: "<path>: line
// N: ..."), its filename `path` and, when above 0, its line and field; but
// for a file that could not be opened the OSError of the errno
// (FileNotFoundError, PermissionError, ...), its strerror the message and
// its filename `path`.
[[noreturn]] void KROPyRaiseInputError(const std::string& message, const std::string& path,
                                       int32_t line, int32_t field);

// Raises OSError(systemError, message): a file that could not be written.
[[noreturn]] void KROPyRaiseOsError(int32_t systemError, const std::string& message);

// Warns with `message` (a RuntimeWarning).
void KROPyWarn(const std::string& message);

// ---------------------------------------------------------------------------
// Arrays in
// ---------------------------------------------------------------------------

// `value` as a float64 array of shape (rows, 3) (rows -1: any number of
// rows): real numbers (floating or integer dtype) converted to float64,
// which is exact for float16, float32 and integers up to 2^53; float64
// arrays are read where they are. TypeError for another dtype kind (bool,
// complex, object, text), ValueError for another shape, each naming `name`.
py::array_t<double> KROPyRealArray(py::handle value, const char* name, py::ssize_t rows);

// `value` of shape (..., 3) through `convert`, one triple at a time, into
// a float64 array of the same shape.
template <typename Convert>
py::array_t<double> KROPyConvertTriples(py::handle value, const char* name, Convert convert) {
    const py::array array = py::module_::import("numpy").attr("asarray")(value);
    const char kind = array.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(name) + ": an array of real numbers (float64) expected, " +
                             "not of dtype " + py::str(array.dtype()).cast<std::string>());
    }
    if (array.ndim() < 1 || array.shape(array.ndim() - 1) != 3) {
        throw py::value_error(std::string(name) + ": shape (..., 3) expected (colour triples)");
    }
    const std::vector<py::ssize_t> shape(array.shape(), array.shape() + array.ndim());
    const py::ssize_t count = array.size() / 3;
    const py::array_t<double> rows = py::array_t<double>::ensure(array.attr("reshape")(count, 3));
    const auto in = rows.unchecked<2>();
    py::array_t<double> converted(shape);
    double* out = converted.mutable_data();
    for (py::ssize_t i = 0; i < count; ++i) {
        const KroTripleStruct result = convert(KroTripleStruct{in(i, 0), in(i, 1), in(i, 2)});
        out[3 * i] = result.c0;
        out[3 * i + 1] = result.c1;
        out[3 * i + 2] = result.c2;
    }
    return converted;
}

// The rows of a float64 array of shape (n, 3) as triples.
void KROPyTriplesOf(const py::array_t<double>& array, KroTripleStruct* triples);

// A golden set (4913, 3) and a measurement set (104, 3) of xyY, read but not
// validated.
void KROPyGoldenOf(py::handle value, const char* name, KroGoldenStruct* golden);
void KROPyMeasureOf(py::handle value, const char* name, KroMeasureStruct* measure);

// Integer code arrays: shape (..., 3) (a table, one triple, an image), any
// integer dtype. TypeError for a dtype that is not integer, ValueError for
// a last axis that is not 3, each naming `name`.
//
// Everything the values are read by is taken from the array here, with the
// GIL held: `data`, the strides and the element type are plain values, so
// that KROPyReadCodes reads the values without touching a Python object
// (not even the dtype's reference count) and may run without the GIL.
// `rows` keeps the values alive; the record is made and destroyed with the
// GIL held.
struct KroPyCodesStruct {
    py::array rows;                  // the values as an (count, 3) array, native byte order
    std::vector<py::ssize_t> shape;  // the argument's own shape
    py::ssize_t count;               // its triples
    const char* data;                // rows' first value
    py::ssize_t rowStride;           // bytes from one triple to the next
    py::ssize_t channelStride;       // bytes from one channel to the next
    bool isFloat;                    // the element type: float32 or float64 (apply only),
    bool isSigned;                   // else a signed or unsigned integer
    py::ssize_t itemSize;            // of 1, 2, 4 or 8 bytes
};
KroPyCodesStruct KROPyCodesOf(py::handle value, const char* name);

// The first value of a code array outside the range asked for.
struct KroPyCodeFaultStruct {
    py::ssize_t row;     // triple (of the flattened array)
    int32_t channel;
    std::string value;   // its value as text
};

// Triples first .. first + n - 1 of `codes` into out[0 .. n - 1] as int32:
// true when every value lies in low..high (a subrange of int32); false at
// the first that does not, with *fault. Touches no Python object, so it
// may run with the GIL released.
bool KROPyReadCodes(const KroPyCodesStruct& codes, py::ssize_t first, py::ssize_t n, int64_t low,
                    int64_t high, KroCodeStruct* out, KroPyCodeFaultStruct* fault);

// "name[i, j, c]" of a fault, the triple's index in the argument's own shape.
std::string KROPyCodeFaultWhere(const KroPyCodesStruct& codes, const char* name,
                                const KroPyCodeFaultStruct& fault);

// A table (4913, 3) of integer codes, every code in 0..4095 (ValueError
// naming the node and the channel otherwise, as the tool refuses a table
// file).
void KROPyLutOf(py::handle value, const char* name, KroLutStruct* lut);

// A real number (int, float, numpy scalar; not a string): TypeError naming
// `name` otherwise.
double KROPyNumberOf(py::handle value, const char* name);

// `count` real numbers (a sequence or an array of that many): TypeError
// for another dtype kind, ValueError for another count, each naming `name`
// and saying what the numbers are (`what`: "(x, y)", "(mean, max, white)").
std::vector<double> KROPyNumbersOf(py::handle value, const char* name, py::ssize_t count,
                                   const char* what);

// A chromaticity (x, y): two real numbers with x > 0, y > 0 and x + y < 1,
// as the tool takes --target-white; ValueError naming `name` otherwise.
KroXyStruct KROPyChromaticityOf(py::handle value, const char* name);

// A target white as the tool takes --target-white: "d65" or "d50" (either
// case, KRONamedWhite), or a chromaticity (KROPyChromaticityOf); ValueError
// naming `name` for another text.
KroXyStruct KROPyTargetWhiteOf(py::handle value, const char* name);

// ---------------------------------------------------------------------------
// Arrays out
// ---------------------------------------------------------------------------

// A table as a (4913, 3) uint16 array; the codes must lie in 0..4095.
py::array_t<uint16_t> KROPyTableArray(const KroLutStruct& lut);
// `count` code triples in 0..4095 as a (count, 3) uint16 array.
py::array_t<uint16_t> KROPyCodesArray(const KroCodeStruct* codes, py::ssize_t count);
// `count` triples as a (count, 3) float64 array.
py::array_t<double> KROPyTriplesArray(const KroTripleStruct* triples, py::ssize_t count);

// ---------------------------------------------------------------------------
// apply
// ---------------------------------------------------------------------------

// kro.apply(table, codes, *, bits=None, out=None, clip=False): the lookup of
// code triples of any shape (..., 3) through a table, integers of `bits`
// (12 for None, which 8-bit integers must not leave to the default) scaled
// to and from 12-bit codes, or float32/float64 in 0..1; into `out` when
// given. The module's docstring of apply says the rules. The GIL is released
// while it looks up.
py::array KROPyApplyTable(py::handle table, py::handle codes, py::handle bits, py::handle out,
                          bool clip);

// ---------------------------------------------------------------------------
// The tool's modules (kro_python_tools.cpp)
// ---------------------------------------------------------------------------

// What a failed validation of a set given as the argument `name` means, in
// the tool's words, the patch named by its row (as Python indexes the
// array) or the node: "measure: row 63: white luminance Y 0.25 is not
// above 0.5 cd/m2 ...".
std::string KROPyMeasureProblem(const char* name, const KroMeasureStruct& measure,
                                const KroValidationStruct& result);
std::string KROPyGoldenProblem(const char* name, const KroGoldenStruct& golden,
                               const KroValidationStruct& result);

// The functions over the tool's modules: readers, writer, verify, refine,
// simulate, golden_set, the .cube and .3dl files, resample, CIELAB and
// CIEDE2000.
void KROPyDefineToolFunctions(py::module_& m);

#endif  // KRO_PYTHON_KRO_PYTHON_H
