// Arrays in and out of the kro Python module, texts and errors.
#include <cmath>
#include <cstring>
#include <limits>

#include "colour/kro_chromaticity.h"
#include "engine/kro_layout.h"
#include "kro_python.h"

namespace {

// kro.InputError, made once with the module and kept for the process (a
// module's exception type is never released).
PyObject* gKroInputError = nullptr;

// The shape of an array as numpy prints it: "(104, 3)", "(3,)", "()".
std::string KROShapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        text += (d > 0 ? ", " : "") + std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// `value` as a numpy array (numpy.asarray), TypeError naming `name` when
// numpy makes none of it.
py::array KROAsArray(py::handle value, const char* name) {
    try {
        return py::module_::import("numpy").attr("asarray")(value);
    } catch (py::error_already_set& error) {
        throw py::type_error(std::string(name) + ": not an array (" + error.what() + ")");
    }
}

std::string KRODtypeText(const py::array& array) {
    return py::str(array.dtype()).cast<std::string>();
}

// The value of a code array's element as text, for a fault.
template <typename T>
std::string KROValueText(T value) {
    return std::to_string(value);
}

// Triples first .. first + n - 1 of a (count, 3) array of element type T.
template <typename T>
bool KROReadCodesOf(const py::array& rows, py::ssize_t first, py::ssize_t n, int64_t low,
                    int64_t high, KroCodeStruct* out, KroPyCodeFaultStruct* fault) {
    const char* base = static_cast<const char*>(rows.data());
    const py::ssize_t rowStride = rows.strides(0);
    const py::ssize_t channelStride = rows.strides(1);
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

}  // namespace

// ---------------------------------------------------------------------------
// Texts and errors
// ---------------------------------------------------------------------------

py::str KROPyText(const std::string& text) {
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
    type.attr("filename") = py::none();
    type.attr("line") = py::none();
    type.attr("field") = py::none();
    m.add_object("InputError", type);
}

void KROPyRaiseInputError(const std::string& message, const std::string& path, int32_t line,
                          int32_t field) {
    py::object error = py::handle(gKroInputError)(KROPyText(message));
    error.attr("filename") = py::module_::import("os").attr("fsdecode")(py::bytes(path));
    error.attr("line") = line > 0 ? py::object(py::int_(line)) : py::object(py::none());
    error.attr("field") = field > 0 ? py::object(py::int_(field)) : py::object(py::none());
    PyErr_SetObject(gKroInputError, error.ptr());
    throw py::error_already_set();
}

void KROPyRaiseOsError(int32_t systemError, const std::string& message) {
    py::object error = py::handle(PyExc_OSError)(systemError, KROPyText(message));
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

void KROPyWarn(const std::string& message) {
    py::module_::import("warnings").attr("warn")(KROPyText(message), py::handle(PyExc_RuntimeWarning),
                                                 2);
}

// ---------------------------------------------------------------------------
// Arrays in
// ---------------------------------------------------------------------------

py::array_t<double> KROPyRealArray(py::handle value, const char* name, py::ssize_t rows) {
    const py::array array = KROAsArray(value, name);
    const char kind = array.dtype().kind();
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

KroPyCodesStruct KROPyCodesOf(py::handle value, const char* name) {
    py::array array = KROAsArray(value, name);
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(name) + ": an array of integer codes expected, not of dtype " +
                             KRODtypeText(array));
    }
    if (array.ndim() < 1 || array.shape(array.ndim() - 1) != 3) {
        throw py::value_error(std::string(name) + ": shape (..., 3) expected (code triples), not " +
                              KROShapeText(array));
    }
    if (!array.dtype().attr("isnative").cast<bool>()) {
        array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
    }
    KroPyCodesStruct codes;
    codes.shape.assign(array.shape(), array.shape() + array.ndim());
    codes.count = array.size() / 3;
    // A view where the layout allows, else one copy.
    codes.rows = array.attr("reshape")(codes.count, 3);
    return codes;
}

bool KROPyReadCodes(const KroPyCodesStruct& codes, py::ssize_t first, py::ssize_t n, int64_t low,
                    int64_t high, KroCodeStruct* out, KroPyCodeFaultStruct* fault) {
    const py::dtype dtype = codes.rows.dtype();
    const bool isSigned = dtype.kind() == 'i';
    switch (dtype.itemsize()) {
        case 1:
            return isSigned ? KROReadCodesOf<int8_t>(codes.rows, first, n, low, high, out, fault)
                            : KROReadCodesOf<uint8_t>(codes.rows, first, n, low, high, out, fault);
        case 2:
            return isSigned ? KROReadCodesOf<int16_t>(codes.rows, first, n, low, high, out, fault)
                            : KROReadCodesOf<uint16_t>(codes.rows, first, n, low, high, out, fault);
        case 4:
            return isSigned ? KROReadCodesOf<int32_t>(codes.rows, first, n, low, high, out, fault)
                            : KROReadCodesOf<uint32_t>(codes.rows, first, n, low, high, out, fault);
        default:
            return isSigned ? KROReadCodesOf<int64_t>(codes.rows, first, n, low, high, out, fault)
                            : KROReadCodesOf<uint64_t>(codes.rows, first, n, low, high, out, fault);
    }
}

std::string KROPyCodeFaultWhere(const KroPyCodesStruct& codes, const char* name,
                                const KroPyCodeFaultStruct& fault) {
    // The triple's index in the leading axes, last axis fastest.
    std::vector<py::ssize_t> index(codes.shape.size() - 1);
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
    if (!KROPyReadCodes(codes, 0, kKroNodeCount, 0, kKroCodeMax, lut->node, &fault)) {
        throw py::value_error(std::string(name) + ": node " + std::to_string(fault.row) + ": code " +
                              fault.value + " of channel " + std::to_string(fault.channel) +
                              " outside 0..4095");
    }
}

double KROPyNumberOf(py::handle value, const char* name) {
    if (PyNumber_Check(value.ptr()) == 0 || PyComplex_Check(value.ptr())) {
        throw py::type_error(std::string(name) + ": a number expected, not " +
                             std::string(Py_TYPE(value.ptr())->tp_name));
    }
    const double number = PyFloat_AsDouble(value.ptr());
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
