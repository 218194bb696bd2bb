// Arrays in and out of the kro Python module, texts and errors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "colour/kro_chromaticity.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "ops/kro_op_apply.h"
#include "kro_python.h"

namespace {

// kro.InputError, made once with the module and kept for the process (a
// module's exception type is never released).
PyObject* gKroInputError = nullptr;

// The shape of an array as numpy prints it: "(104, 3)", "(3,)", "()".
std::string KROShapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        // The separator goes before every axis but the first, so an array of shape (104, 3) gives
        // "(104, 3)" with no comma left at the end.
        text += (d > 0 ? ", " : "") + std::to_string(array.shape(d));
    }
    // A Python tuple of one element is written with a trailing comma, so one axis of length 3 ends
    // as "(3,)". An array without axes skips the loop and gives "()".
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// `value` as a numpy array (numpy.asarray), TypeError naming `name` when
// numpy makes none of it.
py::array KROAsArray(py::handle value, const char* name) {
    try {
        return py::module_::import("numpy").attr("asarray")(value);
    } catch (py::error_already_set& error) {
        // The type of numpy's exception is dropped here, but its text is kept in brackets after
        // the argument's name, so the cause can still be read.
        throw py::type_error(std::string(name) + ": not an array (" + error.what() + ")");
    }
}

// The dtype as Python's str() gives it, for instance "complex128", for the messages that refuse an
// array.
std::string KRODtypeText(const py::array& array) {
    return py::str(array.dtype()).cast<std::string>();
}

// The value of a code array's element as text, for a fault.
template <typename T>
std::string KROValueText(T value) {
    // An 8-bit element is promoted to int by the overload choice, so a uint8 of 200 reads "200"
    // and not as a character.
    return std::to_string(value);
}

// Triples first .. first + n - 1 of a (count, 3) array of element type T.
// Reads only the record's plain members: no Python object.
template <typename T>
bool KROReadCodesOf(const KroPyCodesStruct& codes, py::ssize_t first, py::ssize_t n, int64_t low,
                    int64_t high, KroCodeStruct* out, KroPyCodeFaultStruct* fault) {
    const char* base = codes.data;
    const py::ssize_t rowStride = codes.rowStride;
    const py::ssize_t channelStride = codes.channelStride;
    for (py::ssize_t i = 0; i < n; ++i) {
        int32_t code[3];
        for (int32_t c = 0; c < 3; ++c) {
            T value;
            std::memcpy(&value, base + (first + i) * rowStride + c * channelStride, sizeof value);
            // Compared in the element's own type's signedness: a negative
            // value is below every low bound at or above 0.
            const bool below = std::numeric_limits<T>::is_signed
                                   ? static_cast<int64_t>(value) < low
                                   : (low > 0 && static_cast<uint64_t>(value) < static_cast<uint64_t>(low));
            const bool above = std::numeric_limits<T>::is_signed
                                   ? static_cast<int64_t>(value) > high
                                   : static_cast<uint64_t>(value) > static_cast<uint64_t>(high);
            if (below || above) {
                *fault = {first + i, c, KROValueText(value)};
                return false;
            }
            code[c] = static_cast<int32_t>(value);
        }
        out[i] = {code[0], code[1], code[2]};
    }
    return true;
}

// The errno of a file a reader could not open: its message says so
// ("<path>: cannot open: <reason>") and the file does not open now either
// (read-only, without blocking on a FIFO, closed at once); 0 otherwise, so
// that a file that opens (a directory, a file of another kind) stays an
// input error.
int32_t KROOpenFailure(const std::string& message, const std::string& path) {
    if (message.find(": cannot open") == std::string::npos) {
        return 0;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return errno;
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts and errors
// ---------------------------------------------------------------------------

py::str KROPyText(const std::string& text) {
    // Bytes that are not valid UTF-8 become escapes, so a stray byte 0xFF shows as the four
    // characters \xff. A message that quotes a damaged file or an odd file name can therefore
    // still be raised.
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                             "backslashreplace");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(decoded);
}

std::string KROPyPath(py::handle path, const char* name) {
    const py::bytes bytes = py::module_::import("os").attr("fsencode")(path);
    std::string text = bytes.cast<std::string>();
    if (text.find('\0') != std::string::npos) {
        throw py::value_error(std::string(name) + ": a path holding a NUL byte names no file");
    }
    return text;
}

void KROPyCheckTextArgument(const std::string& text, const char* name) {
    if (text.find('\0') != std::string::npos) {
        throw py::value_error(std::string(name) + ": a text holding a NUL byte");
    }
}

std::string KROPyTextArgument(py::handle text, const char* name) {
    std::string value = py::str(text).cast<std::string>();
    KROPyCheckTextArgument(value, name);
    return value;
}

// Makes the exception type and adds it to the module. It has to run before KROPyRaiseInputError,
// which calls the type through the global.
void KROPyDefineInputError(py::module_& m) {
    gKroInputError = PyErr_NewExceptionWithDoc(
        "kro.InputError",
        "An input file the tool's readers refuse (a ValueError).\n\n"
        "str() is the tool's message, \"<file>: line N: what is wrong\". Attributes:\n"
        "filename (str), line (int, 1-based, or None when no single line is at\n"
        "fault) and field (int, 1-based, or None).",
        PyExc_ValueError, nullptr);
    if (gKroInputError == nullptr) {
        throw py::error_already_set();
    }
    py::handle type(gKroInputError);
    // None on the class itself gives the three attributes a value even on an InputError made in
    // Python without them; KROPyRaiseInputError sets its own on the instance.
    type.attr("filename") = py::none();
    type.attr("line") = py::none();
    type.attr("field") = py::none();
    // add_object takes a reference of its own, so the one held by the global stays valid even if a
    // script deletes the name from the module.
    m.add_object("InputError", type);
}

void KROPyRaiseInputError(const std::string& message, const std::string& path, int32_t line,
                          int32_t field) {
    const int32_t systemError = line == 0 ? KROOpenFailure(message, path) : 0;
    if (systemError != 0) {
        // Python's OSError picks the subclass of the errno (FileNotFoundError,
        // PermissionError, NotADirectoryError, ...).
        const py::object filename = py::module_::import("os").attr("fsdecode")(py::bytes(path));
        py::object error = py::handle(PyExc_OSError)(systemError, KROPyText(message), filename);
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw py::error_already_set();
    }
    py::object error = py::handle(gKroInputError)(KROPyText(message));
    error.attr("filename") = py::module_::import("os").attr("fsdecode")(py::bytes(path));
    error.attr("line") = line > 0 ? py::object(py::int_(line)) : py::object(py::none());
    error.attr("field") = field > 0 ? py::object(py::int_(field)) : py::object(py::none());
    PyErr_SetObject(gKroInputError, error.ptr());
    throw py::error_already_set();
}

void KROPyRaiseOsError(int32_t systemError, const std::string& message) {
    py::object error = py::handle(PyExc_OSError)(systemError, KROPyText(message));
    // Calling OSError with an error number can give a subclass, such as FileNotFoundError for
    // ENOENT. The type is therefore taken from the object made, so that scripts can catch the
    // narrower class.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// Under a warnings filter of "error", Python raises the warning as an exception. It leaves here as
// a C++ exception, and the caller's result is then not returned.
void KROPyWarn(const std::string& message) {
    py::module_::import("warnings").attr("warn")(KROPyText(message), py::handle(PyExc_RuntimeWarning),
                                                 2);
}

// ---------------------------------------------------------------------------
// Arrays in
// ---------------------------------------------------------------------------

py::array_t<double> KROPyRealArray(py::handle value, const char* name, py::ssize_t rows) {
    // A negative `rows` accepts any number of rows, 0 included; otherwise the count must match.
    // The result may share memory with the caller's array, so it is for reading.
    const py::array array = KROAsArray(value, name);
    const char kind = array.dtype().kind();
    // Booleans, complex numbers, strings and object arrays are refused here by kind, before a
    // conversion to float64 could turn them into numbers.
    if (kind != 'f' && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(name) + ": an array of real numbers (float64) expected, " +
                             "not of dtype " + KRODtypeText(array));
    }
    if (array.ndim() != 2 || array.shape(1) != 3 || (rows >= 0 && array.shape(0) != rows)) {
        const std::string wanted = rows >= 0 ? "(" + std::to_string(rows) + ", 3)" : "(N, 3)";
        throw py::value_error(std::string(name) + ": shape " + wanted + " expected, not " +
                              KROShapeText(array));
    }
    // float64 in native byte order is read where it lies; anything else is
    // converted once.
    return py::array_t<double>::ensure(array);
}

// Writes one triple per row of `array`, so `triples` must have room for all of them. The callers
// for the fixed sets get this from the row count they pass to KROPyRealArray.
void KROPyTriplesOf(const py::array_t<double>& array, KroTripleStruct* triples) {
    const auto values = array.unchecked<2>();
    for (py::ssize_t i = 0; i < values.shape(0); ++i) {
        triples[i] = {values(i, 0), values(i, 1), values(i, 2)};
    }
}

void KROPyGoldenOf(py::handle value, const char* name, KroGoldenStruct* golden) {
    KROPyTriplesOf(KROPyRealArray(value, name, kKroNodeCount), golden->node);
}

void KROPyMeasureOf(py::handle value, const char* name, KroMeasureStruct* measure) {
    KROPyTriplesOf(KROPyRealArray(value, name, kKroPatchCount), measure->patch);
}

namespace {

// The record of an array of triples whose dtype kind and shape (..., 3)
// were checked: its values as (count, 3) in native byte order, read by
// plain members.
KroPyCodesStruct KROTriplesLayout(py::array array, const char* name) {
    if (!array.dtype().attr("isnative").cast<bool>()) {
        array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
    }
    KroPyCodesStruct codes;
    codes.shape.assign(array.shape(), array.shape() + array.ndim());
    codes.count = array.size() / 3;
    // A view where the layout allows, else one copy.
    codes.rows = array.attr("reshape")(codes.count, 3);
    // What the values are read by, taken now, with the GIL held.
    const py::dtype dtype = codes.rows.dtype();
    codes.data = static_cast<const char*>(codes.rows.data());
    codes.rowStride = codes.rows.strides(0);
    codes.channelStride = codes.rows.strides(1);
    codes.isFloat = dtype.kind() == 'f';
    codes.isSigned = dtype.kind() == 'i';
    codes.itemSize = dtype.itemsize();
    const bool sized = codes.isFloat ? codes.itemSize == 4 || codes.itemSize == 8
                                     : codes.itemSize == 1 || codes.itemSize == 2 ||
                                           codes.itemSize == 4 || codes.itemSize == 8;
    if (!sized) {
        throw py::type_error(std::string(name) +
                             (codes.isFloat ? ": float32 or float64 (in 0..1)"
                                            : ": integers of 1, 2, 4 or 8 bytes") +
                             " expected, not of dtype " + KRODtypeText(codes.rows));
    }
    return codes;
}

}  // namespace

KroPyCodesStruct KROPyCodesOf(py::handle value, const char* name) {
    const py::array array = KROAsArray(value, name);
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(name) + ": an array of integer codes expected, not of dtype " +
                             KRODtypeText(array));
    }
    if (array.ndim() < 1 || array.shape(array.ndim() - 1) != 3) {
        throw py::value_error(std::string(name) + ": shape (..., 3) expected (code triples), not " +
                              KROShapeText(array));
    }
    return KROTriplesLayout(array, name);
}

bool KROPyReadCodes(const KroPyCodesStruct& codes, py::ssize_t first, py::ssize_t n, int64_t low,
                    int64_t high, KroCodeStruct* out, KroPyCodeFaultStruct* fault) {
    const bool s = codes.isSigned;
    switch (codes.itemSize) {
        case 1:
            return s ? KROReadCodesOf<int8_t>(codes, first, n, low, high, out, fault)
                     : KROReadCodesOf<uint8_t>(codes, first, n, low, high, out, fault);
        case 2:
            return s ? KROReadCodesOf<int16_t>(codes, first, n, low, high, out, fault)
                     : KROReadCodesOf<uint16_t>(codes, first, n, low, high, out, fault);
        case 4:
            return s ? KROReadCodesOf<int32_t>(codes, first, n, low, high, out, fault)
                     : KROReadCodesOf<uint32_t>(codes, first, n, low, high, out, fault);
        default:
            return s ? KROReadCodesOf<int64_t>(codes, first, n, low, high, out, fault)
                     : KROReadCodesOf<uint64_t>(codes, first, n, low, high, out, fault);
    }
}

std::string KROPyCodeFaultWhere(const KroPyCodesStruct& codes, const char* name,
                                const KroPyCodeFaultStruct& fault) {
    // The triple's index in the leading axes, last axis fastest.
    std::vector<py::ssize_t> index(codes.shape.size() - 1);
    // For shape (2, 4, 3), row 6 and channel 1, the last leading axis gets 6 % 4 = 2 and the first
    // gets 6 / 4 = 1, so the text is "codes[1, 2, 1]". A single triple of shape (3,) has no
    // leading axes and gives "codes[1]". No divisor is 0, since an array with a faulty row has no
    // empty axis.
    py::ssize_t rest = fault.row;
    for (size_t d = index.size(); d-- > 0;) {
        index[d] = rest % codes.shape[d];
        rest /= codes.shape[d];
    }
    std::string where = std::string(name) + "[";
    for (py::ssize_t i : index) {
        where += std::to_string(i) + ", ";
    }
    return where + std::to_string(fault.channel) + "]";
}

void KROPyLutOf(py::handle value, const char* name, KroLutStruct* lut) {
    const KroPyCodesStruct codes = KROPyCodesOf(value, name);
    if (codes.shape.size() != 2 || codes.shape[0] != kKroNodeCount) {
        throw py::value_error(std::string(name) + ": shape (4913, 3) expected (a table), not " +
                              KROShapeText(KROAsArray(value, name)));
    }
    KroPyCodeFaultStruct fault;
    // Codes outside the 12-bit range are refused here, not clamped. The nodes read before the
    // fault are already in `lut`, so it must not be used after the exception.
    if (!KROPyReadCodes(codes, 0, kKroNodeCount, 0, kKroCodeMax, lut->node, &fault)) {
        throw py::value_error(std::string(name) + ": node " + std::to_string(fault.row) + ": code " +
                              fault.value + " of channel " + std::to_string(fault.channel) +
                              " outside 0..4095");
    }
}

double KROPyNumberOf(py::handle value, const char* name) {
    // Complex numbers are ruled out by a test of their own, for a clear message with the
    // argument's name. Strings fail the number check.
    if (PyNumber_Check(value.ptr()) == 0 || PyComplex_Check(value.ptr())) {
        throw py::type_error(std::string(name) + ": a number expected, not " +
                             std::string(Py_TYPE(value.ptr())->tp_name));
    }
    const double number = PyFloat_AsDouble(value.ptr());
    // -1.0 is a valid number as well as the error mark, so the pending Python error decides. An
    // int too large for a double, such as 10**400, ends here with Python's OverflowError.
    if (number == -1.0 && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    return number;
}

std::vector<double> KROPyNumbersOf(py::handle value, const char* name, py::ssize_t count,
                                   const char* what) {
    const py::array array = KROAsArray(value, name);
    const char kind = array.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(name) + ": " + std::to_string(count) + " numbers " +
                             what + " expected, not of dtype " + KRODtypeText(array));
    }
    if (array.ndim() != 1 || array.shape(0) != count) {
        throw py::value_error(std::string(name) + ": " + std::to_string(count) + " numbers " +
                              what + " expected, not shape " + KROShapeText(array));
    }
    const auto numbers = py::array_t<double>::ensure(array).unchecked<1>();
    std::vector<double> values(static_cast<size_t>(count));
    for (py::ssize_t i = 0; i < count; ++i) {
        values[static_cast<size_t>(i)] = numbers(i);
    }
    return values;
}

KroXyStruct KROPyChromaticityOf(py::handle value, const char* name) {
    const std::vector<double> xy = KROPyNumbersOf(value, name, 2, "(x, y)");
    const KroXyStruct white = {xy[0], xy[1]};
    if (!KROIsWhiteChromaticity(white)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%.17g, %.17g)", white.x, white.y);
        throw py::value_error(std::string(name) + ": " + text + " " + kKroNoChromaticityText);
    }
    return white;
}

KroXyStruct KROPyTargetWhiteOf(py::handle value, const char* name) {
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        KroXyStruct white = {0.0, 0.0};
        if (!KRONamedWhite(text, &white)) {
            throw py::value_error(std::string(name) + ": '" + KROEscapedText(text) +
                                  "' is neither d65, d50 nor a chromaticity (x, y)");
        }
        return white;
    }
    return KROPyChromaticityOf(value, name);
}

// ---------------------------------------------------------------------------
// Arrays out
// ---------------------------------------------------------------------------

py::array_t<uint16_t> KROPyCodesArray(const KroCodeStruct* codes, py::ssize_t count) {
    py::array_t<uint16_t> array({count, static_cast<py::ssize_t>(3)});
    auto out = array.mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < count; ++i) {
        out(i, 0) = static_cast<uint16_t>(codes[i].c0);
        out(i, 1) = static_cast<uint16_t>(codes[i].c1);
        out(i, 2) = static_cast<uint16_t>(codes[i].c2);
    }
    return array;
}

py::array_t<uint16_t> KROPyTableArray(const KroLutStruct& lut) {
    return KROPyCodesArray(lut.node, kKroNodeCount);
}

// Also a copy, at full double precision; a `count` of 0 gives an array of shape (0, 3).
py::array_t<double> KROPyTriplesArray(const KroTripleStruct* triples, py::ssize_t count) {
    py::array_t<double> array({count, static_cast<py::ssize_t>(3)});
    auto out = array.mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < count; ++i) {
        out(i, 0) = triples[i].c0;
        out(i, 1) = triples[i].c1;
        out(i, 2) = triples[i].c2;
    }
    return array;
}

// ---------------------------------------------------------------------------
// apply
// ---------------------------------------------------------------------------

namespace {

// Triples looked up per step: the inputs and outputs of one step stay in
// the cache, and memory does not grow with the call.
constexpr py::ssize_t kKroApplyChunk = 4096;

// What the values of an image are and how they become 12-bit codes and back:
// integers of `bits` (0 .. 2^bits - 1) or floats in 0..1; plain values, so
// that the lookup runs without the GIL.
struct KroApplyScaleStruct {
    int32_t bits;                  // integers: their depth (0 for floats)
    int64_t max;                   // integers: the largest value, 2^bits - 1
    bool clip;                     // values outside the range clamped, else refused
    std::vector<int32_t> codeOf;   // integers of bits other than 12: value -> 12-bit code
    std::vector<int32_t> valueOf;  // integers of bits other than 12: 12-bit code -> value
    std::vector<float> float32Of;  // float32: 12-bit code -> the float32 nearest code / 4095
    std::vector<double> float64Of; // float64: 12-bit code -> code / 4095
};

// floor(v * to / from + 1/2) in integers (v, to, from at most 2^16, exact):
// halves round up.
int64_t KROScaled(int64_t v, int64_t to, int64_t from) {
    return (2 * v * to + from) / (2 * from);
}

// Whether `value` lies in the range of the values (0..max, or 0..1 for
// floats; NaN never does).
template <typename T>
bool KROApplyInRange(T value, int64_t max) {
    if constexpr (std::is_floating_point_v<T>) {
        return value >= T(0) && value <= T(1);
    } else if constexpr (std::numeric_limits<T>::is_signed) {
        return value >= 0 && static_cast<int64_t>(value) <= max;
    } else {
        return static_cast<uint64_t>(value) <= static_cast<uint64_t>(max);
    }
}

// The 12-bit code of a float value v: floor(v * 4095 + 1/2) of v clamped
// into 0..1 (NaN, which is refused, gives 0 here), the halves rounded up.
// The converted number lies in 0.5..4095.5, where the truncation is the
// floor and the conversion is defined for every v.
inline int32_t KROUnitCode(double v) {
    const double unit = v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0;
    return static_cast<int32_t>(unit * 4095.0 + 0.5);
}

// The 12-bit code of `value`, clamped into the range first (NaN is refused
// before: none comes here).
template <typename T, bool Scaled>
int32_t KROApplyCodeOf(T value, const KroApplyScaleStruct& scale) {
    if constexpr (std::is_floating_point_v<T>) {
        return KROUnitCode(static_cast<double>(value));
    } else {
        const int64_t v = KROApplyInRange(value, scale.max) ? static_cast<int64_t>(value)
                          : std::numeric_limits<T>::is_signed && value < 0 ? 0
                                                                            : scale.max;
        if constexpr (Scaled) {
            return scale.codeOf[static_cast<size_t>(v)];
        } else {
            return static_cast<int32_t>(v);
        }
    }
}

// What is wrong with a value outside the range, for the message.
template <typename T>
std::string KROApplyFaultText(T value, const KroApplyScaleStruct& scale) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(value)) {
            return "nan is not a number";
        }
        char text[64];
        std::snprintf(text, sizeof text, sizeof(T) == 4 ? "%.9g" : "%.17g",
                      static_cast<double>(value));
        return std::string(text) + " outside 0..1 (clip=True clamps)";
    } else {
        return KROValueText(value) + " outside 0.." + std::to_string(scale.max) + " (bits=" +
               std::to_string(scale.bits) + "; clip=True clamps)";
    }
}

// Triples first .. first + n - 1 of `codes` (element type T) as 12-bit codes:
// false at the first value outside the range that is not clipped (NaN
// always), with *fault.
template <typename T, bool Scaled>
bool KROApplyRead(const KroPyCodesStruct& codes, py::ssize_t first, py::ssize_t n,
                  const KroApplyScaleStruct& scale, KroCodeStruct* in,
                  KroPyCodeFaultStruct* fault) {
    const char* base = codes.data + first * codes.rowStride;
    const py::ssize_t rowStride = codes.rowStride;
    const py::ssize_t channelStride = codes.channelStride;
    bool inRange = true;
    for (py::ssize_t i = 0; i < n; ++i) {
        T value[3];
        for (int32_t c = 0; c < 3; ++c) {
            std::memcpy(&value[c], base + i * rowStride + c * channelStride, sizeof(T));
        }
        inRange = inRange && KROApplyInRange(value[0], scale.max) &&
                  KROApplyInRange(value[1], scale.max) && KROApplyInRange(value[2], scale.max);
        in[i] = {KROApplyCodeOf<T, Scaled>(value[0], scale),
                 KROApplyCodeOf<T, Scaled>(value[1], scale),
                 KROApplyCodeOf<T, Scaled>(value[2], scale)};
    }
    if (inRange) {
        return true;
    }
    // Some value lies outside: the first that may not, if any.
    for (py::ssize_t i = 0; i < n; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            T value;
            std::memcpy(&value, base + i * rowStride + c * channelStride, sizeof(T));
            bool refused = !scale.clip && !KROApplyInRange(value, scale.max);
            if constexpr (std::is_floating_point_v<T>) {
                refused = refused || std::isnan(value);
            }
            if (refused) {
                *fault = {first + i, c, KROApplyFaultText(value, scale)};
                return false;
            }
        }
    }
    return true;
}

template <typename T>
bool KROApplyReadOf(const KroPyCodesStruct& codes, py::ssize_t first, py::ssize_t n,
                    const KroApplyScaleStruct& scale, KroCodeStruct* in,
                  KroPyCodeFaultStruct* fault) {
    return scale.codeOf.empty() ? KROApplyRead<T, false>(codes, first, n, scale, in, fault)
                                : KROApplyRead<T, true>(codes, first, n, scale, in, fault);
}

bool KROApplyReadAny(const KroPyCodesStruct& codes, py::ssize_t first, py::ssize_t n,
                     const KroApplyScaleStruct& scale, KroCodeStruct* in,
                  KroPyCodeFaultStruct* fault) {
    if (codes.isFloat) {
        return codes.itemSize == 4 ? KROApplyRead<float, false>(codes, first, n, scale, in, fault)
                                   : KROApplyRead<double, false>(codes, first, n, scale, in, fault);
    }
    const bool s = codes.isSigned;
    switch (codes.itemSize) {
        case 1:
            return s ? KROApplyReadOf<int8_t>(codes, first, n, scale, in, fault)
                     : KROApplyReadOf<uint8_t>(codes, first, n, scale, in, fault);
        case 2:
            return s ? KROApplyReadOf<int16_t>(codes, first, n, scale, in, fault)
                     : KROApplyReadOf<uint16_t>(codes, first, n, scale, in, fault);
        case 4:
            return s ? KROApplyReadOf<int32_t>(codes, first, n, scale, in, fault)
                     : KROApplyReadOf<uint32_t>(codes, first, n, scale, in, fault);
        default:
            return s ? KROApplyReadOf<int64_t>(codes, first, n, scale, in, fault)
                     : KROApplyReadOf<uint64_t>(codes, first, n, scale, in, fault);
    }
}

// Looked-up codes (each in 0..4095) into out[0 .. 3n - 1] as U: integers in
// the values' depth, floats code / 4095 (computed in double, then the
// nearest U).
template <typename U, bool Scaled>
U KROApplyValueOf(int32_t code, const KroApplyScaleStruct& scale) {
    if constexpr (std::is_same_v<U, float>) {
        return scale.float32Of[static_cast<size_t>(code)];
    } else if constexpr (std::is_same_v<U, double>) {
        return scale.float64Of[static_cast<size_t>(code)];
    } else if constexpr (Scaled) {
        return static_cast<U>(scale.valueOf[static_cast<size_t>(code)]);
    } else {
        return static_cast<U>(code);
    }
}

template <typename U, bool Scaled>
void KROApplyWriteOf(const KroCodeStruct* looked, py::ssize_t n, const KroApplyScaleStruct& scale,
                     U* out) {
    for (py::ssize_t i = 0; i < n; ++i) {
        out[3 * i] = KROApplyValueOf<U, Scaled>(looked[i].c0, scale);
        out[3 * i + 1] = KROApplyValueOf<U, Scaled>(looked[i].c1, scale);
        out[3 * i + 2] = KROApplyValueOf<U, Scaled>(looked[i].c2, scale);
    }
}

template <typename U>
void KROApplyWrite(const KroCodeStruct* looked, py::ssize_t n, const KroApplyScaleStruct& scale,
                   U* out) {
    if (scale.valueOf.empty()) {
        KROApplyWriteOf<U, false>(looked, n, scale, out);
    } else {
        KROApplyWriteOf<U, true>(looked, n, scale, out);
    }
}

// The depth of integer values: bits=None is 12, but for 8-bit integers,
// which are as likely an 8-bit image as 12-bit codes, it must be said.
int32_t KROApplyBitsOf(py::handle bits, const KroPyCodesStruct& codes) {
    if (codes.isFloat) {
        if (!bits.is_none()) {
            throw py::value_error("bits: for integer codes only (float codes are 0..1)");
        }
        return 0;
    }
    if (bits.is_none()) {
        if (codes.itemSize == 1) {
            throw py::value_error(
                "codes: 8-bit integers: give bits=8 for an 8-bit image (scaled to 12-bit codes) "
                "or bits=12 for 12-bit codes");
        }
        return 12;
    }
    if (PyLong_Check(bits.ptr()) == 0 || PyBool_Check(bits.ptr()) != 0) {
        throw py::type_error("bits: an integer expected, not " +
                             std::string(Py_TYPE(bits.ptr())->tp_name));
    }
    const long value = PyLong_AsLong(bits.ptr());
    if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        throw py::value_error("bits: 8 to 16 expected");
    }
    if (value < 8 || value > 16) {
        throw py::value_error("bits: 8 to 16 expected, not " + std::to_string(value));
    }
    return static_cast<int32_t>(value);
}

}  // namespace

py::array KROPyApplyTable(py::handle table, py::handle codesValue, py::handle bitsValue,
                          py::handle outValue, bool clip) {
    auto lut = std::make_unique<KroLutStruct>();
    KROPyLutOf(table, "table", lut.get());
    const py::array array = KROAsArray(codesValue, "codes");
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u' && kind != 'f') {
        throw py::type_error("codes: integer codes (any integer dtype, bits=) or float32, float64 "
                             "in 0..1 expected, not of dtype " + KRODtypeText(array));
    }
    if (array.ndim() < 1 || array.shape(array.ndim() - 1) != 3) {
        throw py::value_error("codes: shape (..., 3) expected (code triples), not " +
                              KROShapeText(array));
    }
    KroPyCodesStruct codes = KROTriplesLayout(array, "codes");
    const int32_t bits = KROApplyBitsOf(bitsValue, codes);
    KroApplyScaleStruct scale;
    scale.bits = bits;
    scale.max = codes.isFloat ? 1 : (int64_t{1} << bits) - 1;
    scale.clip = clip;
    if (codes.isFloat) {
        for (int32_t c = 0; c <= kKroCodeMax; ++c) {
            const double v = static_cast<double>(c) / 4095.0;
            scale.float64Of.push_back(v);
            scale.float32Of.push_back(static_cast<float>(v));
        }
    }
    if (bits != 0 && bits != 12) {
        scale.codeOf.resize(static_cast<size_t>(scale.max) + 1);
        for (int64_t v = 0; v <= scale.max; ++v) {
            scale.codeOf[static_cast<size_t>(v)] =
                static_cast<int32_t>(KROScaled(v, kKroCodeMax, scale.max));
        }
        scale.valueOf.resize(kKroCodeMax + 1);
        for (int64_t c = 0; c <= kKroCodeMax; ++c) {
            scale.valueOf[static_cast<size_t>(c)] =
                static_cast<int32_t>(KROScaled(c, scale.max, kKroCodeMax));
        }
    }

    // The result: floats in the dtype given, integers uint8 for 8 bits, else uint16.
    const py::module_ numpy = py::module_::import("numpy");
    const py::dtype outType = codes.isFloat ? codes.rows.dtype()
                                            : py::dtype(bits == 8 ? "uint8" : "uint16");
    py::array out;
    if (outValue.is_none()) {
        out = py::array(outType, codes.shape);
    } else {
        if (!py::isinstance<py::array>(outValue)) {
            throw py::type_error("out: a numpy array expected, not " +
                                 std::string(Py_TYPE(outValue.ptr())->tp_name));
        }
        out = py::reinterpret_borrow<py::array>(outValue);
        if (!out.dtype().equal(outType)) {
            throw py::type_error("out: dtype " + py::str(py::handle(outType)).cast<std::string>() +
                                 " expected (the result's), not " + KRODtypeText(out));
        }
        const std::vector<py::ssize_t> shape(out.shape(), out.shape() + out.ndim());
        if (shape != codes.shape) {
            throw py::value_error("out: shape " + KROShapeText(array) +
                                  " expected (the codes'), not " + KROShapeText(out));
        }
        if (!(out.flags() & py::array::c_style) || !out.writeable()) {
            throw py::value_error("out: a writable C-contiguous array expected");
        }
        // Written over while the values are read: the values are read from a copy.
        if (numpy.attr("may_share_memory")(out, codes.rows).cast<bool>()) {
            const std::vector<py::ssize_t> given = codes.shape;
            codes = KROTriplesLayout(codes.rows.attr("copy")(), "codes");
            codes.shape = given;
        }
    }
    void* outData = out.mutable_data();

    std::vector<KroCodeStruct> in(kKroApplyChunk);
    std::vector<KroCodeStruct> looked(kKroApplyChunk);
    KroPyCodeFaultStruct fault;
    bool read = true;
    {
        // Plain values from here on: no Python object is touched.
        py::gil_scoped_release release;
        for (py::ssize_t first = 0; first < codes.count; first += kKroApplyChunk) {
            const py::ssize_t n =
                codes.count - first < kKroApplyChunk ? codes.count - first : kKroApplyChunk;
            read = KROApplyReadAny(codes, first, n, scale, in.data(), &fault);
            if (!read) {
                break;
            }
            KROOpApplyCodes(*lut, in.data(), static_cast<int32_t>(n), looked.data());
            const py::ssize_t at = 3 * first;
            if (codes.isFloat && codes.itemSize == 4) {
                KROApplyWrite(looked.data(), n, scale, static_cast<float*>(outData) + at);
            } else if (codes.isFloat) {
                KROApplyWrite(looked.data(), n, scale, static_cast<double*>(outData) + at);
            } else if (bits == 8) {
                KROApplyWrite(looked.data(), n, scale, static_cast<uint8_t*>(outData) + at);
            } else {
                KROApplyWrite(looked.data(), n, scale, static_cast<uint16_t*>(outData) + at);
            }
        }
    }
    if (!read) {
        throw py::value_error(KROPyCodeFaultWhere(codes, "codes", fault) + ": " + fault.value);
    }
    return out;
}
