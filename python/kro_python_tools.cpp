// The kro Python module's functions over the tool's modules: the tool's
// readers with their messages, the table writer, the verification figures,
// the refinement, the virtual panels, the golden sets of ideal displays, the
// .cube and .3dl files of kro export and kro import, CIELAB and CIEDE2000.
//
// Every call into tools/ is in this file, each function a thin layer that
// takes the arrays, calls the tool's function with the tool's records and
// hands back its results and messages; the tool's option names become the
// arguments' names ("--white-luminance" is white_luminance).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "colour/kro_figures.h"
#include "colour/kro_hdr.h"
#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_luminance.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_problems.h"
#include "inputs/kro_sets.h"
#include "inputs/kro_text_file.h"
#include "interchange/kro_chart_names.h"
#include "interchange/kro_charts.h"
#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"
#include "kro_python.h"
#include "ops/kro_op_export.h"
#include "ops/kro_op_golden.h"
#include "ops/kro_op_import.h"
#include "ops/kro_op_simulate.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_instrument.h"
#include "panel/kro_panel_choice.h"
#include "panel/kro_virtual_panel.h"
#include "ops/kro_op_refine.h"
#include "ops/kro_op_verify.h"
#include "ops/kro_record.h"
#include "refine/kro_refine.h"

namespace {

// ---------------------------------------------------------------------------
// The tool's messages
// ---------------------------------------------------------------------------

// The tool's message about a set given as an array, with the argument's
// name for the file and no line: the rest names the patch or node.
std::string KROPyArrayProblem(KroInputErrorStruct error) {
    // The record comes by value, so clearing its line here leaves the caller's copy as it was. The
    // path field holds the argument's name in such a record, which is why the ordinary message
    // text can be used for an array.
    error.line = 0;
    return KROInputErrorText(error);
}

// A message of the tool that names its option "--name" as the argument
// `name` (the tool's option "--white-luminance" is white_luminance).
std::string KROPyOptionNamed(const std::string& message, const std::string& name) {
    // For the name "white_luminance" the loop builds the option "--white-luminance". The two
    // leading dashes pass through it unchanged, since only underscores are replaced.
    std::string option = "--" + name;
    for (char& c : option) {
        c = c == '_' ? '-' : c;
    }
    // Only a message that begins with the option is rewritten; one that mentions the option
    // further on, or not at all, is handed back as it came. So "--white-luminance: 0 ..." becomes
    // "white_luminance: 0 ...", with the text after the option kept to the letter.
    if (message.compare(0, option.size(), option) != 0) {
        return message;
    }
    return name + message.substr(option.size());
}

// Raises kro.InputError for a reader's error record.
[[noreturn]] void KROPyRaiseReaderError(const KroInputErrorStruct& error) {
    // The path, line and field go along beside the finished text, so the Python exception can
    // carry them separately and a caller need not parse the message.
    KROPyRaiseInputError(KROInputErrorText(error), error.path, error.line, error.field);
}

// The tool's reports and refinement need LittleCMS for their colour
// differences; without it (a build that found no lcms2) they refuse.
void KROPyRequireColour(const char* what) {
    // The test is made when a function is called and not when the module loads, so the functions
    // that need no colour conversion, such as the table reader and writer, still work in a build
    // without the library. pybind11 turns the runtime_error into Python's RuntimeError.
    if (!KROColourAvailable()) {
        throw std::runtime_error(std::string("this kro was built without LittleCMS 2: ") + what);
    }
}

// ---------------------------------------------------------------------------
// Readers and the writer
// ---------------------------------------------------------------------------

py::array_t<uint16_t> KROPyReadTable(py::handle pathValue) {
    // The path argument is converted before anything is allocated or opened, so a wrong type is
    // reported as the argument's fault and not as a file's.
    const std::string path = KROPyPath(pathValue, "path");
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadLut(path, lut.get(), &error)) {
        KROPyRaiseReaderError(error);
    }
    return KROPyTableArray(*lut);
}

// Takes the same course as the table reader: the tool's reader fills a record on the heap and, on
// failure, an error record that becomes kro.InputError. An array is made only from a set the
// reader accepted.
py::array_t<double> KROPyReadGolden(py::handle pathValue) {
    const std::string path = KROPyPath(pathValue, "path");
    auto golden = std::make_unique<KroGoldenStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadGolden(path, golden.get(), &error)) {
        KROPyRaiseReaderError(error);
    }
    return KROPyTriplesArray(golden->node, kKroNodeCount);
}

// The optional luminance is checked first, so a bad argument is reported before the file is
// opened. Without it the options record keeps its defaults, and the reader has only the file to go
// by.
py::array_t<double> KROPyReadMeasurement(py::handle pathValue, py::handle whiteLuminance) {
    const std::string path = KROPyPath(pathValue, "path");
    KroLuminanceOptionsStruct luminance;
    if (!whiteLuminance.is_none()) {
        const double value = KROPyNumberOf(whiteLuminance, "white_luminance");
        if (!KROIsWhiteLuminance(value)) {
            // Seventeen significant digits are enough to tell any two doubles apart. The longest
            // such text, as in -2.2250738585072014e-308, has 24 characters, so 32 bytes hold it
            // with its terminator.
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", value);
            // Two messages for one failed check: a finite number gets the tool's own wording of
            // the range, while nan and the infinities are quoted as what they print as and called
            // not finite.
            throw py::value_error(std::isfinite(value)
                                      ? "white_luminance: " + std::string(text) + " " +
                                            kKroNoLuminanceText
                                      : "white_luminance: '" + std::string(text) +
                                            "' is not a finite number");
        }
        // The flag must be set together with the value, since it is what distinguishes a given
        // luminance from the record's default.
        luminance.hasWhiteLuminance = true;
        luminance.whiteLuminance = value;
    }
    auto measure = std::make_unique<KroMeasureStruct>();
    KroInputErrorStruct error;
    if (!KROReadMeasurementFile(path, luminance, measure.get(), &error)) {
        KROPyRaiseReaderError(error);
    }
    return KROPyTriplesArray(measure->patch, kKroPatchCount);
}

// The table is checked and copied into a C++ record while the GIL is held; the file is then
// written from that record alone. A table that fails the checks therefore never reaches the
// writer, and the file at the path is not touched.
void KROPyWriteTable(py::handle pathValue, py::handle table) {
    const std::string path = KROPyPath(pathValue, "path");
    auto lut = std::make_unique<KroLutStruct>();
    KROPyLutOf(table, "table", lut.get());
    KroFileErrorStruct error;
    int32_t written = 0;
    {
        // No Python object may be used inside this block, because another thread may be running
        // Python code meanwhile. The error is kept in a plain record and raised after the block,
        // when the GIL is held again.
        py::gil_scoped_release release;
        written = KROWriteTableFile(path.c_str(), lut->node, kKroNodeCount, &error);
    }
    if (!written) {
        KROPyRaiseOsError(error.systemError, KROFileErrorText(path, error));
    }
}

// ---------------------------------------------------------------------------
// .cube and .3dl files: kro export and kro import
// ---------------------------------------------------------------------------

// A .cube (or .3dl) file as kro import reads it: the grid of any size
// sampled at the 17 nodes (the import operation).
py::array_t<uint16_t> KROPyReadInterchange(py::handle pathValue, bool cube) {
    // Reading, parsing and sampling run as one chain in which `read` stays true only while each
    // step succeeds. The first failure leaves its cause in `error`, the later steps are skipped,
    // and the exception is raised once the GIL is back.
    const std::string path = KROPyPath(pathValue, "path");
    std::string text;
    KroInputErrorStruct error;
    KroGridStruct grid;
    KroImportResultStruct result;
    bool read = false;
    {
        py::gil_scoped_release release;
        // The same size limit is used for both formats, although its name speaks of .cube only.
        // Changing it changes what read_3dl accepts too.
        read = KROReadTextFile(path, kKroCubeMaxBytes, &text, &error);
        if (read) {
            error = KROInputError(path, 0, 0, "");
            read = cube ? KROParseCubeGrid(text, &grid, &error)
                        : KROParse3dlGrid(text, &grid, &error);
        }
        // The sampling runs only on a grid that parsed. The table in `result` is dereferenced
        // further down, which is sound only because a failed read raises before that line.
        if (read) {
            KROOpImport(grid, &result);
        }
    }
    if (!read) {
        KROPyRaiseReaderError(error);
    }
    return KROPyTableArray(*result.lut);
}

// `text` written to `path` through the atomic writer (OSError with the
// tool's message when it fails: the old file then stays as it was).
void KROPyWriteText(const std::string& path, const std::string& text) {
    // Callers must hold the GIL: the function releases it for the writing and needs it again to
    // raise. Calling it from inside another gil_scoped_release block would break that.
    KroFileErrorStruct error;
    int32_t written = 0;
    {
        py::gil_scoped_release release;
        KroAtomicFileStruct atomic;
        // When the file cannot be opened, `written` keeps its 0 and the open call's error record
        // is the one reported. Nothing is committed then.
        if (KROAtomicOpen(path.c_str(), &atomic, &error)) {
            // fwrite reports a short write by its count, so the whole length is compared. An empty
            // text writes 0 of 0 bytes and counts as whole.
            const bool whole = std::fwrite(text.data(), 1, text.size(), atomic.file) == text.size();
            // The commit is called after a failed write too, with 1 and the errno, so that it can
            // end the operation as a failure instead of leaving the opened file hanging. errno is
            // read directly after fwrite, before another library call can change it.
            written = KROAtomicCommit(&atomic, whole ? 0 : 1, whole ? 0 : errno, &error);
        }
    }
    if (!written) {
        KROPyRaiseOsError(error.systemError, KROFileErrorText(path, error));
    }
}

// The points per axis of a .cube file: None for 17 (not given), else a
// whole number of 2..129.
int32_t KROPyGridSizeOf(py::handle value, bool* given) {
    *given = !value.is_none();
    // `given` tells an omitted size from an explicit 17. Both yield the same grid, but the .cube
    // export treats them differently: only a size that was given can bring back an interpolation
    // figure.
    if (!*given) {
        return kKroAxisNodes;
    }
    const py::object integral = py::module_::import("numbers").attr("Integral");
    // Python's bool is a subclass of int and would pass the Integral test, so it is refused by
    // name first. Testing against numbers.Integral instead of int lets NumPy's integer scalars
    // through, while a float such as 33.0 is a TypeError even though its value is whole.
    if (py::isinstance<py::bool_>(value) || !py::isinstance(value, integral)) {
        throw py::type_error("size: a whole number of 2 to 129 expected, not " +
                             py::repr(value).cast<std::string>());
    }
    // operator.index turns a NumPy integer or another integral type into a true Python int, which
    // the C call below requires.
    const py::object number = py::module_::import("operator").attr("index")(value);
    int overflow = 0;
    // A number beyond long long, say 2**70, sets `overflow` and returns -1 without raising. It
    // thus ends in the same ValueError as 1 or 130, and not in Python's OverflowError.
    const long long size = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0 || size < kKroGridSizeMin || size > kKroGridSizeMax) {
        throw py::value_error("size: " + py::repr(value).cast<std::string>() +
                              " is no whole number of 2 to 129");
    }
    // The range check has already confined the value to 2..129, so the narrowing cannot lose
    // anything.
    return static_cast<int32_t>(size);
}

// Both the table and the size are checked before the export runs, and the file is opened only when
// its whole text exists in memory. A refused argument therefore leaves an existing file alone.
py::object KROPyWriteCube(py::handle pathValue, py::handle table, py::handle sizeValue,
                          const std::string& title) {
    const std::string path = KROPyPath(pathValue, "path");
    auto lut = std::make_unique<KroLutStruct>();
    KROPyLutOf(table, "table", lut.get());
    bool given = false;
    const int32_t size = KROPyGridSizeOf(sizeValue, &given);
    KroExportResultStruct result;
    {
        py::gil_scoped_release release;
        // `given` is passed beside the size because the size alone cannot say whether 17 was asked
        // for. The operation answers through `result.stated` whether it has a figure to report.
        KROOpExport(*lut, kKroExportCube, size, given, title, KRO_PYTHON_VERSION, &result);
    }
    // Placed after the block on purpose: the text writer releases the GIL itself and raises on
    // failure, and both need the GIL to be held on entry.
    KROPyWriteText(path, result.text);
    // The two branches are wrapped as py::object because a conditional expression needs one common
    // type, and a float and None have none of their own.
    return result.stated ? py::object(py::float_(result.largest)) : py::object(py::none());
}

// The mesh is fixed at the 17 nodes with no size marked as given, so there is no resampling and no
// figure to return; the result's text is all that is used. The title is passed empty, as this
// function has no argument for one.
void KROPyWrite3dl(py::handle pathValue, py::handle table) {
    const std::string path = KROPyPath(pathValue, "path");
    auto lut = std::make_unique<KroLutStruct>();
    KROPyLutOf(table, "table", lut.get());
    KroExportResultStruct result;
    KROOpExport(*lut, kKroExport3dl, kKroAxisNodes, false, "", KRO_PYTHON_VERSION, &result);
    KROPyWriteText(path, result.text);
}

// The result is a new array of four axes, unlike the flat (4913, 3) tables elsewhere in the
// module.
py::array_t<uint16_t> KROPyResample(py::handle table, py::handle sizeValue) {
    auto lut = std::make_unique<KroLutStruct>();
    KROPyLutOf(table, "table", lut.get());
    bool given = false;
    // `given` is needed only to satisfy the call. An explicit None is taken as 17 here, although
    // the argument itself has no default.
    const int32_t size = KROPyGridSizeOf(sizeValue, &given);
    std::vector<KroCodeStruct> codes;
    {
        py::gil_scoped_release release;
        codes = KROOpResampleTable(*lut, size);
    }
    // The array is sized from `size` and filled from `codes`, so the operation must return exactly
    // size cubed triples. At the largest size, 129, that is 2146689 triples or 6440067 numbers.
    py::array_t<uint16_t> out(std::vector<py::ssize_t>{size, size, size, 3});
    uint16_t* o = out.mutable_data();
    // The triples are copied in the order the operation gives them, and the array is in C order,
    // so triple i lands at r, g, b with i = (r * size + g) * size + b. For size 17, index [1, 0,
    // 2] is triple 289 + 2 = 291; blue runs fastest.
    for (size_t i = 0; i < codes.size(); ++i) {
        // Rounded and clamped into 0..4095 by the operation.
        o[3 * i] = static_cast<uint16_t>(codes[i].c0);
        o[3 * i + 1] = static_cast<uint16_t>(codes[i].c1);
        o[3 * i + 2] = static_cast<uint16_t>(codes[i].c2);
    }
    return out;
}

// ---------------------------------------------------------------------------
// CIELAB and CIEDE2000
// ---------------------------------------------------------------------------

// A white XYZ: three finite numbers above 0.
KroTripleStruct KROPyWhiteOf(py::handle value) {
    const std::vector<double> w = KROPyNumbersOf(value, "white", 3, "(X, Y, Z)");
    for (double v : w) {
        // Zero is refused as well as negative numbers because CIELAB divides each colour component
        // by the white's. One bad component is enough to refuse the triple.
        if (!(std::isfinite(v) && v > 0.0)) {
            throw py::value_error("white: X, Y and Z must be finite and above 0");
        }
    }
    return KroTripleStruct{w[0], w[1], w[2]};
}

// The work goes in four steps: check each argument's type and last axis, broadcast the two
// together, pack them into contiguous float64 triples, then run a plain loop without the GIL. Only
// the last step touches the colour library.
py::array_t<double> KROPyDeltaE2000(py::handle lab1, py::handle lab2) {
    KROPyRequireColour("no colour differences");
    const py::module_ numpy = py::module_::import("numpy");
    for (const auto& arg : {std::make_pair(lab1, "lab1"), std::make_pair(lab2, "lab2")}) {
        const py::array a = numpy.attr("asarray")(arg.first);
        const char kind = a.dtype().kind();
        // The type is tested on the array as given, before the conversion to float64 below. That
        // conversion would quietly accept arrays of bool or of numeric strings, so testing
        // afterwards would find nothing to refuse.
        if (kind != 'f' && kind != 'i' && kind != 'u') {
            throw py::type_error(std::string(arg.second) +
                                 ": an array of real numbers (float64) expected, not of dtype " +
                                 py::str(a.dtype()).cast<std::string>());
        }
        // The number of axes is tested first, and the || stops there for a scalar: an array with
        // no axes has no last axis whose length could be asked for.
        if (a.ndim() < 1 || a.shape(a.ndim() - 1) != 3) {
            throw py::value_error(std::string(arg.second) +
                                  ": shape (..., 3) expected (L*, a*, b* triples)");
        }
    }
    py::tuple both;
    try {
        // Both last axes are 3 by now, so broadcasting can only stretch the leading ones. Shapes
        // (5, 1, 3) and (4, 3) both become (5, 4, 3).
        both = numpy.attr("broadcast_arrays")(numpy.attr("asarray")(lab1, "float64"),
                                              numpy.attr("asarray")(lab2, "float64"));
    } catch (py::error_already_set&) {
        throw py::value_error("lab1, lab2: shapes that do not broadcast together");
    }
    // Broadcast arrays are views that may repeat one element through a stride of zero. The loop
    // below steps through memory as packed triples, so it needs these contiguous copies; reading
    // the views by pointer would run past their data.
    const py::array_t<double> a = numpy.attr("ascontiguousarray")(both[0], "float64");
    const py::array_t<double> b = numpy.attr("ascontiguousarray")(both[1], "float64");
    // Every axis but the last is kept, so (5, 4, 3) gives differences of shape (5, 4). Two single
    // triples give an empty shape, which is an array without axes holding one number, and the
    // count below is then 1.
    std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim() - 1);
    py::array_t<double> delta(shape);
    const py::ssize_t count = a.size() / 3;
    const double* pa = a.data();
    const double* pb = b.data();
    double* out = delta.mutable_data();
    {
        // The three raw pointers were taken beforehand, and the local arrays that own the memory
        // outlive the block. The loop can therefore run without the GIL as long as it uses nothing
        // but the pointers. With no triples it does not run, and the empty array is returned.
        py::gil_scoped_release release;
        for (py::ssize_t i = 0; i < count; ++i) {
            const KroTripleStruct x = {pa[3 * i], pa[3 * i + 1], pa[3 * i + 2]};
            const KroTripleStruct y = {pb[3 * i], pb[3 * i + 1], pb[3 * i + 2]};
            out[i] = KRODeltaE2000OfLab(&x, &y);
        }
    }
    return delta;
}

// ---------------------------------------------------------------------------
// Results as dicts
// ---------------------------------------------------------------------------

// A value of an operation's record as Python has it: None for null or a
// number that is not finite, bool, int, float, str, a dict of a record's
// fields (those of the dict's form, by their dict names), a list.
py::object KROPyValueOf(const KroValueStruct& v);

// Works in mutual recursion with KROPyValueOf: a field whose value is itself a record comes back
// here, so nested records become nested dicts. Fields not marked for the dict form are left out,
// and a field with no dict name goes by its ordinary name.
py::dict KROPyDictOf(const std::vector<KroFieldStruct>& fields) {
    py::dict d;
    for (const KroFieldStruct& field : fields) {
        if ((field.forms & kKroFormDict) != 0) {
            d[KROPyText(field.dictName.empty() ? field.name : field.dictName)] =
                KROPyValueOf(field.value);
        }
    }
    return d;
}

// Each call converts one value and descends into records and lists, so the depth of the recursion
// is that of the record. It builds Python objects throughout and must run with the GIL held.
py::object KROPyValueOf(const KroValueStruct& v) {
    switch (v.kind) {
        case kKroValueBool:
            return py::bool_(v.flag);
        case kKroValueInteger:
            return py::int_(v.integer);
        // A nan or an infinity becomes None, so a caller tests for a missing figure with `is None`
        // and not with isnan.
        case kKroValueNumber:
            return std::isfinite(v.number) ? py::object(py::float_(v.number)) : py::object(py::none());
        case kKroValueText:
            return KROPyText(v.text);
        case kKroValueRecord:
            return KROPyDictOf(v.fields);
        case kKroValueList: {
            py::list list(v.items.size());
            // Records of one field list (a patch a record) share their keys.
            std::vector<py::str> keys;
            // The key strings are made once from the first record and reused for the others. For a
            // list of 4913 patches this spares building the same strings 4913 times over. When the
            // first item is not a record, `keys` stays empty.
            if (!v.items.empty() && v.items[0].kind == kKroValueRecord) {
                for (const KroFieldStruct& field : v.items[0].fields) {
                    keys.push_back(KROPyText(field.dictName.empty() ? field.name : field.dictName));
                }
            }
            for (size_t i = 0; i < v.items.size(); ++i) {
                const KroValueStruct& item = v.items[i];
                // Sharing is decided anew for every item: it must be a record with as many fields
                // as the first, and each field must agree in both names at the same position. An
                // item that differs anywhere goes through the general conversion instead, so a
                // mixed list still comes out right, only more slowly.
                bool shared = item.kind == kKroValueRecord && item.fields.size() == keys.size();
                for (size_t k = 0; shared && k < keys.size(); ++k) {
                    shared = item.fields[k].name == v.items[0].fields[k].name &&
                             item.fields[k].dictName == v.items[0].fields[k].dictName;
                }
                if (!shared) {
                    list[i] = KROPyValueOf(item);
                    continue;
                }
                py::dict d;
                for (size_t k = 0; k < keys.size(); ++k) {
                    const KroFieldStruct& field = item.fields[k];
                    // The form is read from the item's own field and not from the first record's,
                    // because the comparison above covers the names only. Two records that share
                    // their keys may thus still differ in which of them appear.
                    if ((field.forms & kKroFormDict) != 0) {
                        d[keys[k]] = KROPyValueOf(field.value);
                    }
                }
                list[i] = d;
            }
            return list;
        }
        // Null values end here, as does any kind without a case of its own; a new kind would show
        // up in Python as None until it is given one.
        default:
            return py::none();
    }
}

// The value of a record's field `name` (one the operation always writes).
const KroValueStruct& KROPyFieldOf(const KroRecordStruct& record, const char* name) {
    // The search goes by the field's own name, not its dict name, and takes the first match. The
    // reference returned points into the record, so the record must outlive its use.
    for (const KroFieldStruct& field : record.fields) {
        if (field.name == name) {
            return field.value;
        }
    }
    // Reached when the operation's record and the names used here no longer agree, which is a
    // mismatch in the program and not in the caller's input. Python sees it as a RuntimeError.
    throw std::logic_error(std::string("no field ") + name);
}

// ---------------------------------------------------------------------------
// verify
// ---------------------------------------------------------------------------

KroLimitsStruct KROPyCriteriaOf(py::handle value) {
    const std::vector<double> l = KROPyNumbersOf(value, "criteria", 3, "(mean, max, white)");
    // Finiteness is tested before the sign, because a nan compares false with everything and would
    // slip through the test for negative limits. A limit of 0 is allowed.
    if (!(std::isfinite(l[0]) && std::isfinite(l[1]) && std::isfinite(l[2]))) {
        throw py::value_error("criteria: the limits must be finite");
    }
    if (l[0] < 0.0 || l[1] < 0.0 || l[2] < 0.0) {
        throw py::value_error("criteria: the limits must not be negative");
    }
    return KroLimitsStruct{l[0], l[1], l[2]};
}

// Arguments become the verify operation's input record in one of two forms: a full node set when
// codes is None, else a chart of patches with codes. The operation then fills figures and a
// record, from which the array and the summary dict are drawn. All checks on the Python side come
// before the GIL is released.
py::tuple KROPyVerify(py::handle goldenValue, py::handle measuredValue, py::handle codesValue,
                      py::handle criteriaValue, bool details, const std::string& metric) {
    if (metric != "de2000" && metric != "itp") {
        throw py::value_error("metric: '" + KROEscapedText(metric) +
                              "' is neither de2000 nor itp");
    }
    KROPyRequireColour("no colour differences");
    auto golden = std::make_unique<KroGoldenStruct>();
    KROPyGoldenOf(goldenValue, "golden", golden.get());
    KroValidationStruct validation;
    // The golden set is checked as a whole once it has been copied, and the message names the
    // offending row through KROPyGoldenProblem. Later steps rely on a valid set.
    if (!KROValidateGoldenSet(golden.get(), &validation)) {
        throw py::value_error(KROPyGoldenProblem("golden", *golden, validation));
    }
    const bool given = !criteriaValue.is_none();
    // The limits and the fact that they were given travel separately. The operation can then still
    // apply what it does by default, such as the nominal limits of the node form, when the caller
    // gave none.
    const KroLimitsStruct criteria = given ? KROPyCriteriaOf(criteriaValue) : kKroLimitsRecommended;
    const bool nodeForm = codesValue.is_none();
    // In the node form the number of rows must be 4913; the -1 accepts any number for a chart,
    // whose length is compared with that of its codes further down.
    const py::array_t<double> xyzArray =
        KROPyRealArray(measuredValue, "measured_xyz", nodeForm ? kKroNodeCount : -1);
    const py::ssize_t count = xyzArray.shape(0);
    std::vector<KroTripleStruct> xyz(static_cast<size_t>(count));
    KROPyTriplesOf(xyzArray, xyz.data());
    std::vector<KroTripleStruct> xyy(static_cast<size_t>(count));
    for (size_t i = 0; i < xyz.size(); ++i) {
        // Both forms work on xyY from here on. Mind the change of position: Y is the second
        // component of an XYZ triple and the third, c2, of an xyY triple, which is why the checks
        // below look at c2.
        xyy[i] = KROXyyOfXyz(xyz[i]);
    }

    KroVerifyInputStruct input;
    input.golden = golden.get();
    input.nodeForm = nodeForm;
    input.criteria = criteria;
    input.criteriaGiven = given;
    input.measuredName = "measured_xyz";
    input.sources = {"golden", "measured_xyz", "", {}, {}, KRO_PYTHON_VERSION};
    input.patchRecords = details;
    if (metric == "itp") {
        // The criteria are the limits of the metric in force, as kro verify
        // --metric itp takes --criteria.
        input.metric = kKroMetricItp;
        // With criteria=(5, 15, 1) and metric="itp", the three numbers go to itpLimits, while the
        // CIEDE2000 criteria just set are put back to the recommended ones and marked as not
        // given. Without this reset the dE_ITP limits would also be applied to the CIEDE2000
        // figures, which are still computed.
        if (given) {
            input.itpLimits = criteria;
        }
        input.criteria = kKroLimitsRecommended;
        input.criteriaGiven = false;
    }
    if (nodeForm) {
        // As kro verify reads a node set: finite, Y not negative, white Y above 0.
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            const KroTripleStruct& v = xyy[static_cast<size_t>(i)];
            // A nan or an infinity in the XYZ is caught here after the conversion to xyY, and the
            // node's index in the array is reported. All nodes are checked before the single test
            // of the white.
            if (!std::isfinite(v.c0) || !std::isfinite(v.c1) || !std::isfinite(v.c2) ||
                v.c2 < 0.0) {
                throw py::value_error("measured_xyz: node " + std::to_string(i) +
                                      ": x, y and Y must be finite and Y not negative");
            }
        }
        // Node 4912 is the last of 17 * 17 * 17 = 4913, the white. Its Y is the scale for the
        // golden luminances, so a panel whose white reads zero cannot be compared.
        if (!(xyy[kKroWhiteNode].c2 > 0.0)) {
            throw py::value_error("measured_xyz: node 4912: white Y must be above 0");
        }
        // The vector is moved and not copied, so `xyy` must not be read after this line. The chart
        // branch below still uses it, but only one of the two branches runs.
        input.nodes = std::move(xyy);
    } else {
        const KroPyCodesStruct codes = KROPyCodesOf(codesValue, "codes");
        // The count alone would not do: codes of shape (2, 3, 3) hold six triples and would match
        // six measured rows, yet have no plain row order. Two axes are therefore required as well.
        if (codes.shape.size() != 2 || codes.count != count) {
            throw py::value_error("codes: shape (" + std::to_string(count) +
                                  ", 3) expected, one triple per row of measured_xyz");
        }
        std::vector<KroCodeStruct> triples(static_cast<size_t>(count));
        KroPyCodeFaultStruct fault;
        // On failure `fault` holds the position and the text of the first bad value, and the
        // message is built from these. `triples` is not used in that case.
        if (!KROPyReadCodes(codes, 0, count, 0, kKroCodeMax, triples.data(), &fault)) {
            throw py::value_error(KROPyCodeFaultWhere(codes, "codes", fault) + ": code " +
                                  fault.value + " outside 0..4095");
        }
        // Each row a patch of no known line: the messages name its row ("data set").
        std::vector<KroMeasuredPatchStruct> measured(static_cast<size_t>(count));
        for (size_t i = 0; i < measured.size(); ++i) {
            KroMeasuredPatchStruct& patch = measured[i];
            patch.codes = triples[i];
            patch.xyy = xyy[i];
            // The patch's XYZ is computed back from its xyY and not taken from the argument, so
            // the two fields of a patch agree with each other, as fromXyy says they do.
            patch.xyz = KROXyzOfXyy(xyy[i]);
            patch.fromXyy = true;
            patch.line = 0;
            patch.set = static_cast<int32_t>(i);
        }
        // Taken as they are: no reading moved onto the real colours' edge,
        // no repeat averaged.
        input.chart = std::move(measured);
        // This flag and the chart go together: the readings are handed over as the caller's own,
        // so that each input row keeps its place and the returned array can be matched with it.
        input.chartAsRead = false;
    }
    auto result = std::make_unique<KroVerifyResultStruct>();
    bool done = false;
    {
        py::gil_scoped_release release;
        done = KROOpVerify(input, result.get());
    }
    // The operation reports a refusal by returning false with its text in result.error, so the
    // figures and the record may be read only below this point.
    if (!done) {
        throw py::value_error(result->result.error);
    }
    const KroVerifyFiguresStruct& figures = result->figures;
    // The array is as long as the patches the operation returned, one difference each, in their
    // order. It stays CIEDE2000 whichever metric decides the verdict.
    py::array_t<double> delta(static_cast<py::ssize_t>(figures.patches.size()));
    auto d = delta.mutable_unchecked<1>();
    for (size_t i = 0; i < figures.patches.size(); ++i) {
        d(static_cast<py::ssize_t>(i)) = figures.patches[i].delta;
    }
    // The summary in the fields of kro verify --json (the same record): its
    // summary with its other sections beside it; its white (the CIELAB
    // white) as white_xyY.
    const KroRecordStruct& record = result->record;
    // The dict starts from the record's summary section, and the other sections are then added as
    // entries beside its fields. A section that bore the name of a summary field would replace it,
    // so new names here must not clash.
    py::dict summary = KROPyDictOf(KROPyFieldOf(record, "summary").fields);
    for (const char* section : {"form", "scale", "criteria", "black_white", "gray_balance",
                                "gamut", "metric"}) {
        summary[section] = KROPyValueOf(KROPyFieldOf(record, section));
    }
    summary["white_xyY"] = KROPyValueOf(KROPyFieldOf(record, "white"));
    summary["passed"] = result->passed;
    // The same `details` flag was passed on as patchRecords, so the field is looked up only when
    // the operation was asked to write it.
    if (details) {
        summary["patches"] = KROPyValueOf(KROPyFieldOf(record, "patches"));
    }
    return py::make_tuple(delta, summary);
}

// ---------------------------------------------------------------------------
// refine
// ---------------------------------------------------------------------------

// The table nodes of a measured chart given as arrays, as refinement
// readings; patches that are no node are counted in *ignored, as kro refine
// ignores them.
std::vector<KroRefineMeasuredStruct> KROPyRefineReadingsOf(py::handle codesValue,
                                                           py::handle xyzValue,
                                                           const std::string& codesName,
                                                           const std::string& xyzName,
                                                           int32_t* ignored) {
    // Serves the main chart and each earlier one. The two names are passed in so that a message
    // can say "earlier[0].chart_xyz: row 7" instead of leaving open which chart is meant.
    const py::array_t<double> xyzArray = KROPyRealArray(xyzValue, xyzName.c_str(), -1);
    const py::ssize_t count = xyzArray.shape(0);
    const KroPyCodesStruct codes = KROPyCodesOf(codesValue, codesName.c_str());
    if (codes.shape.size() != 2 || codes.count != count) {
        throw py::value_error(codesName + ": shape (" + std::to_string(count) +
                              ", 3) expected, one triple per row of " + xyzName);
    }
    std::vector<KroCodeStruct> triples(static_cast<size_t>(count));
    KroPyCodeFaultStruct fault;
    if (!KROPyReadCodes(codes, 0, count, 0, kKroCodeMax, triples.data(), &fault)) {
        throw py::value_error(KROPyCodeFaultWhere(codes, codesName.c_str(), fault) + ": code " +
                              fault.value + " outside 0..4095");
    }
    std::vector<KroTripleStruct> xyz(static_cast<size_t>(count));
    KROPyTriplesOf(xyzArray, xyz.data());
    std::vector<KroRefineMeasuredStruct> measured;
    for (size_t i = 0; i < xyz.size(); ++i) {
        const KroTripleStruct& v = xyz[i];
        // These triples are still XYZ, so Y is c1 here. The test comes before the node test, which
        // means that a patch with a nan is refused even when it would have been ignored as no
        // node.
        if (!std::isfinite(v.c0) || !std::isfinite(v.c1) || !std::isfinite(v.c2) || v.c1 < 0.0) {
            throw py::value_error(xyzName + ": row " + std::to_string(i) +
                                  ": the measured colour must be finite, its Y not negative");
        }
        const int32_t node = KRONodeOfCodes(triples[i]);
        if (node < 0) {
            // The counter is added to and never reset here, so that one counter can run over
            // several charts. The caller has to start it at a known value.
            ++*ignored;
            continue;
        }
        // A node measured more than once is pushed once per reading, in the chart's order. Nothing
        // is merged at this stage.
        measured.push_back({node, v});
    }
    return measured;
}

// The refinement's parameter record from keyword options, one option per
// member (snake case of its name): target_white=(x, y); deviation=(relative,
// floor), the instrument's reading deviation, which makes it given.
KroRefineParamStruct KROPyRefineParamsOf(const py::kwargs& options) {
    // The defaults are the target white and a reading deviation marked as not given, so an empty
    // set of options yields a complete record.
    KroRefineParamStruct params = {kKroDefaultTargetWhite, false, kKroDefaultReadingDeviation};
    for (const auto& item : options) {
        const std::string name = KROPyTextArgument(item.first, "refine's option name");
        if (name == "target_white") {
            params.targetWhite = KROPyTargetWhiteOf(item.second, "target_white");
        } else if (name == "deviation") {
            // The rule of kro refine's --reading-deviation, on the record's
            // relative deviation (the option's percent / 100).
            const std::vector<double> d =
                KROPyNumbersOf(item.second, "deviation", 2, "(relative, floor)");
            // The pair is given as fractions: a deviation of 0.2 % is 0.002, where the tool's
            // command line would take 0.2. Values outside the allowed range raise with the tool's
            // own wording of it.
            if (!KROIsReadingDeviation(d[0], d[1])) {
                throw py::value_error(std::string("deviation: (relative, floor) with ") +
                                      kKroReadingDeviationRange);
            }
            params.deviationGiven = true;
            // The source marker is stored with the two numbers, next to the flag set above it, so
            // that the summary can report where the deviation came from.
            params.deviation = {d[0], d[1], kKroDeviationGiven};
        } else if (name != "earlier") {
            // The name "earlier" is let through silently, as KROPyRefine reads it itself. Any
            // other name is refused, so a misspelled option does not pass unnoticed with the
            // default in force. A new option needs a branch here and a place in this message.
            throw py::type_error("refine: unknown option '" + name +
                                 "' (options: target_white, deviation, earlier)");
        }
    }
    return params;
}

// Options are read first, then the arrays are copied and both sets validated, then the charts are
// turned into readings. The refinement runs only when all of that has passed, and it returns a new
// table; the caller's array is not written to.
py::tuple KROPyRefine(py::handle goldenValue, py::handle measureValue, py::handle table,
                      py::handle chartCodes, py::handle chartXyz, const py::kwargs& options) {
    KROPyRequireColour("no colour differences");
    auto input = std::make_unique<KroRefineInputStruct>();
    input->params = KROPyRefineParamsOf(options);
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    KROPyGoldenOf(goldenValue, "golden", golden.get());
    KROPyMeasureOf(measureValue, "measure", measure.get());
    KROPyLutOf(table, "table", lut.get());
    KroValidationStruct validation;
    if (!KROValidateGoldenSet(golden.get(), &validation)) {
        throw py::value_error(KROPyGoldenProblem("golden", *golden, validation));
    }
    if (!KROValidateMeasureSet(measure.get(), &validation)) {
        throw py::value_error(KROPyMeasureProblem("measure", *measure, validation));
    }
    // A reference into the input record, handed to every call that reads a chart. With 3 ignored
    // patches in the main chart and 2 in an earlier one, the summary is given 5.
    int32_t& ignored = input->ignored;
    input->measured =
        KROPyRefineReadingsOf(chartCodes, chartXyz, "chart_codes", "chart_xyz", &ignored);
    // Earlier charts, oldest first: (table, chart_codes, chart_xyz) each,
    // the table the chart was measured through.
    std::vector<KroRefineChartStruct>& earlier = input->earlier;
    if (options.contains("earlier")) {
        const py::sequence charts = py::reinterpret_borrow<py::sequence>(options["earlier"]);
        // The position in the list is kept as the charts' order, which the refinement takes as
        // oldest first. The index also goes into the messages, counted from 0 as in Python.
        for (size_t k = 0; k < charts.size(); ++k) {
            const std::string where = "earlier[" + std::to_string(k) + "]";
            const py::tuple chart = py::reinterpret_borrow<py::object>(charts[k]).cast<py::tuple>();
            if (chart.size() != 3) {
                throw py::value_error(where + ": (table, chart_codes, chart_xyz) expected");
            }
            auto one = std::make_unique<KroRefineChartStruct>();
            KROPyLutOf(chart[0], (where + ".table").c_str(), &one->lut);
            one->measured = KROPyRefineReadingsOf(chart[1], chart[2], where + ".chart_codes",
                                                  where + ".chart_xyz", &ignored);
            // The chart holds a whole table, so it is built on the heap and moved into the vector
            // instead of being set up on the stack.
            earlier.push_back(std::move(*one));
        }
    }
    // The input record holds plain pointers to the three sets and owns none of them. The
    // unique_ptrs of this function must therefore live until KROOpRefine has returned.
    input->golden = golden.get();
    input->measure = measure.get();
    input->lut = lut.get();
    input->chartName = "chart";
    auto result = std::make_unique<KroRefineResultStruct>();
    bool done = false;
    {
        py::gil_scoped_release release;
        done = KROOpRefine(*input, result.get());
    }
    if (!done) {
        throw py::value_error(result->result.error);
    }
    // The summary's record, the one the JSON and CSV of kro refine are made of.
    return py::make_tuple(KROPyTableArray(result->refined), KROPyDictOf(result->record.fields));
}

// ---------------------------------------------------------------------------
// simulate
// ---------------------------------------------------------------------------

// The simulated instrument of noise=(sigma, floor) and seed: exact without
// noise; the rule of kro simulate's --noise on the record's relative sigma
// (the option's percent / 100).
KroInstrumentStruct KROPyInstrumentOf(py::handle noise, py::handle seedValue) {
    // Only a Python int, or a subclass of it, is taken as the seed; unlike the grid size, a NumPy
    // integer is a TypeError here. The type is tested first so that the conversion below can fail
    // only because of the range.
    if (PyLong_Check(seedValue.ptr()) == 0) {
        throw py::type_error("seed: an integer expected, not " +
                             std::string(Py_TYPE(seedValue.ptr())->tp_name));
    }
    const unsigned long long seed = PyLong_AsUnsignedLongLong(seedValue.ptr());
    // The conversion signals failure with the largest unsigned value, which is also the valid seed
    // 18446744073709551615. Only the pending Python error tells the two apart. It is cleared
    // before the ValueError replaces it, since a negative or too large seed would otherwise
    // surface as an OverflowError.
    if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        throw py::value_error("seed: an integer in 0..18446744073709551615 expected");
    }
    // The seed is checked even without noise, so a bad one is reported either way. Zero for both
    // deviations is what makes the instrument exact.
    if (noise.is_none()) {
        return KroInstrumentStruct{0.0, 0.0, seed};
    }
    const std::vector<double> n = KROPyNumbersOf(noise, "noise", 2, "(sigma, floor)");
    // Written as the negation of what is allowed, so that a nan fails it as well. Sigma is a
    // fraction: 0.1 % is 0.001, and a 1 meant as one percent is refused by the upper bound.
    if (!(n[0] >= 0.0 && n[0] < 1.0 && n[1] >= 0.0 && std::isfinite(n[1]))) {
        throw py::value_error("noise: (sigma, floor) with 0 <= sigma < 1 (relative) and "
                              "floor >= 0 (cd/m2) expected");
    }
    return KroInstrumentStruct{n[0], n[1], seed};
}

// Returns one of two things: without a chart, the XYZ of all nodes as a single array; with one, a
// pair of codes and XYZ. The panel and the instrument are resolved before that choice, so their
// errors are the same in both cases.
py::object KROPySimulate(py::handle table, const std::string& panelName, py::handle chartValue,
                         py::handle noise, py::handle seed) {
    KROPyCheckTextArgument(panelName, "panel");
    KroPanelChoiceStruct panel;
    std::string problem;
    if (!KROPanelChoiceByName(panelName, &panel, &problem)) {
        throw py::value_error("panel: " + problem);
    }
    const KroInstrumentStruct instrument = KROPyInstrumentOf(noise, seed);
    const bool corrected = !table.is_none();
    // The record is allocated in either case but filled only when a table was given. Whether it
    // may be used is told by `corrected`, not by the pointer.
    auto lut = std::make_unique<KroLutStruct>();
    if (corrected) {
        KROPyLutOf(table, "table", lut.get());
    }
    if (chartValue.is_none()) {
        if (!corrected) {
            // Calling simulate() with no arguments ends here, because both the table and the chart
            // default to None and the node form has no uncorrected variant.
            throw py::value_error(
                "table: the panel is shown every node through a table (give one, "
                "kro.identity_table() for the panel uncorrected), or a chart");
        }
        // kro simulate reads the nodes' xyY: no instrument on the XYZ given here.
        if (!KROInstrumentExact(instrument)) {
            // Giving noise=(0, 0) does not end here: it makes the same exact instrument as None,
            // so only noise that would alter the readings is refused.
            throw py::value_error("noise: the instrument reads charts (give chart=...)");
        }
        KroSimulateNodesResultStruct result;
        KROOpSimulateNodes(panel, *lut, instrument, &result);
        return KROPyTriplesArray(result.xyz->node, kKroNodeCount);
    }
    int32_t kind = kKroChartMeasure;
    // The name decides `kind`; the value set above is only a start and is not used when the name
    // is unknown.
    if (!KROChartKindByName(KROPyTextArgument(chartValue, "chart"), &kind, &problem)) {
        throw py::value_error("chart: " + problem);
    }
    // Read in chart order, as kro simulate --chart reads them.
    KroSimulateChartResultStruct result;
    // A null table tells the operation to show the chart uncorrected. Passing the unfilled record
    // instead would send the codes through a table nobody gave.
    KROOpSimulateChart(kind, panel, panelName, corrected ? lut.get() : nullptr, instrument, "",
                       &result);
    std::vector<KroCodeStruct> codes;
    for (const KroChartPatchStruct& patch : result.chart) {
        codes.push_back(patch.codes);
    }
    const py::ssize_t count = static_cast<py::ssize_t>(result.chart.size());
    // Both arrays are built with one count and in one order, so row i of the XYZ is the reading of
    // row i of the codes. That is the form verify and refine expect for a chart.
    return py::make_tuple(KROPyCodesArray(codes.data(), count),
                          KROPyTriplesArray(result.xyz.data(), count));
}

// ---------------------------------------------------------------------------
// golden_set
// ---------------------------------------------------------------------------

// The numbers of an option of kro golden given as numbers, flattened, and
// how a message shows them ("x,y,...", 17 digits; "gamma:G" for a transfer).
std::vector<double> KROPyOptionNumbers(py::handle value, bool transfer, std::string* shown) {
    // Flattening lets the caller group the numbers freely: three (x, y) pairs and a plain list of
    // six give the same six values, and a bare number gives one. How many are right is left to the
    // function that takes them.
    const py::array_t<double> numbers = py::array_t<double>::ensure(
        py::module_::import("numpy").attr("asarray")(value, "float64").attr("reshape")(-1));
    *shown = transfer ? "gamma:" : "";
    std::vector<double> values;
    const auto n = numbers.unchecked<1>();
    for (py::ssize_t i = 0; i < n.shape(0); ++i) {
        char number[32];
        // The text is for messages only and shows the double that was received: a gamma of 2.2
        // appears as gamma:2.2000000000000002. The values themselves are stored unrounded beside
        // it.
        std::snprintf(number, sizeof number, "%.17g", n(i));
        *shown += (i > 0 ? "," : "") + std::string(number);
        values.push_back(n(i));
    }
    return values;
}

// A message of kro golden with the option named as the argument.
[[noreturn]] void KROPyGoldenRefused(std::string message) {
    for (const char* option : {"primaries", "transfer", "white"}) {
        // At most one of the three turns changes the message. Once its leading option has been
        // replaced, it no longer begins with two dashes and the remaining names cannot match.
        message = KROPyOptionNamed(message, option);
    }
    throw py::value_error(message);
}

// The HDR part of golden_set as kro golden takes it (transfer "pq" or
// "hlg" with peak_luminance, black_luminance, roll_off, mastering_peak):
// false for another transfer, when none of them may be given.
bool KROPyGoldenHdrOf(py::handle transfer, py::handle peakLuminance, py::handle blackLuminance,
                      py::handle whiteLuminance, py::handle rollOff, py::handle masteringPeak,
                      KroHdrTransfer* hdr, double* peak, double* black, bool* rolled,
                      double* mastering) {
    // A transfer given as a number yields an empty text and so counts as not HDR, without an
    // error: it is a valid gamma for the caller to handle.
    const std::string text =
        py::isinstance<py::str>(transfer) ? transfer.cast<std::string>() : std::string();
    if (text != "pq" && text != "hlg") {
        // black_luminance and white_luminance are missing from this test because they also belong
        // to "bt1886"; KROPyGoldenSet checks them for that case.
        if (!peakLuminance.is_none() || !rollOff.is_none() || !masteringPeak.is_none()) {
            throw py::value_error(
                "peak_luminance, roll_off and mastering_peak go with transfer \"pq\" or "
                "\"hlg\"");
        }
        // On this path none of the output arguments has been written, so the caller's starting
        // values stand.
        return false;
    }
    *hdr = text == "pq" ? KroHdrTransfer::kPq : KroHdrTransfer::kHlg;
    if (peakLuminance.is_none()) {
        throw py::value_error("transfer \"" + text +
                              "\" needs peak_luminance (the panel's peak, cd/m2)");
    }
    if (!whiteLuminance.is_none()) {
        throw py::value_error(
            "white_luminance goes with transfer \"bt1886\"; an HDR golden set's white is "
            "peak_luminance");
    }
    // Earlier tests have settled that the transfer is one of the two, so this one only has to
    // separate HLG, which takes neither option.
    if (*hdr == KroHdrTransfer::kHlg && (!rollOff.is_none() || !masteringPeak.is_none())) {
        throw py::value_error(
            "roll_off and mastering_peak go with transfer \"pq\" (HLG has no mastering peak)");
    }
    *peak = KROPyNumberOf(peakLuminance, "peak_luminance");
    *black = blackLuminance.is_none() ? 0.0 : KROPyNumberOf(blackLuminance, "black_luminance");
    *mastering = masteringPeak.is_none() ? kKroPqPeak
                                         : KROPyNumberOf(masteringPeak, "mastering_peak");
    *rolled = *hdr == KroHdrTransfer::kPq;
    // At this point `rolled` holds the default, true for pq and false for hlg, and the mastering
    // peak is set. HLG cannot enter this branch, as a roll_off given with it was refused above.
    if (!rollOff.is_none()) {
        // A roll_off that is not a string is replaced by "?", which matches neither name and so
        // ends in the ValueError below instead of a cast error.
        const std::string r =
            py::isinstance<py::str>(rollOff) ? rollOff.cast<std::string>() : std::string("?");
        if (r != "bt2390" && r != "none") {
            throw py::value_error("roll_off: '" + KROEscapedText(r) +
                                  "' is neither bt2390 nor none");
        }
        *rolled = r == "bt2390";
        // The mastering peak is where the roll-off starts from, so giving it together with "none"
        // is contradictory and refused instead of being ignored.
        if (!*rolled && !masteringPeak.is_none()) {
            throw py::value_error("mastering_peak goes with roll_off \"bt2390\"");
        }
    }
    return true;
}

// The arguments are turned into one display description, then the operation computes the nodes
// from it. Primaries, transfer and white may each be text, numbers or, where a default exists,
// None. The HDR options are settled first and decide which way the rest goes.
py::array_t<double> KROPyGoldenSet(py::handle primaries, py::handle transfer, py::handle white,
                                   py::handle blackLuminance, py::handle whiteLuminance,
                                   py::handle peakLuminance, py::handle rollOff,
                                   py::handle masteringPeak) {
    KroHdrTransfer hdr = KroHdrTransfer::kPq;
    double peak = 0.0;
    double hdrBlack = 0.0;
    bool rolled = true;
    double mastering = kKroPqPeak;
    // Must run before the primaries and the white are read, because their defaults depend on it:
    // bt2020 and D65 for an HDR set, srgb and the target white otherwise.
    const bool hdrOn = KROPyGoldenHdrOf(transfer, peakLuminance, blackLuminance, whiteLuminance,
                                        rollOff, masteringPeak, &hdr, &peak, &hdrBlack, &rolled,
                                        &mastering);
    // Each part as kro golden takes its text, or as numbers (no text in
    // between: the text shown is for the message only).
    KroXyStruct primary[3];
    int32_t curve = kKroTransferGamma;
    double gamma = 0.0;
    KroXyStruct whiteXy = kKroDefaultTargetWhite;
    std::string message;
    std::string shown;
    // PQ and HLG sets take BT.2020 primaries and a D65 white unless given.
    if (primaries.is_none()) {
        if (!KROIdealPrimariesFromText(hdrOn ? "bt2020" : "srgb", primary, &message)) {
            KROPyGoldenRefused(message);
        }
    } else if (py::isinstance<py::str>(primaries)) {
        if (!KROIdealPrimariesFromText(KROPyTextArgument(primaries, "primaries"), primary,
                                       &message)) {
            KROPyGoldenRefused(message);
        }
    } else if (!KROIdealPrimariesOf(KROPyOptionNumbers(primaries, false, &shown), primary)) {
        // Numbers go straight to the display functions. Only when these refuse them is the shown
        // text used, so that the message reads like the tool's own for the same values.
        KROPyGoldenRefused(KROIdealPrimariesProblem(shown));
    }
    // Remembered here because the check on the two luminances further down needs to know the name,
    // which the parsed curve and gamma are not asked for again.
    const bool bt1886 =
        py::isinstance<py::str>(transfer) && KROPyTextArgument(transfer, "transfer") == "bt1886";
    if (hdrOn) {
        // The transfer is set with the panel's levels below.
    } else if (py::isinstance<py::str>(transfer)) {
        // The names pq and hlg do not get this far, since the HDR branch above takes them. The
        // text "2.2" and the number 2.2 arrive by different branches but both set the gamma.
        if (!KROIdealTransferFromText(KROPyTextArgument(transfer, "transfer"), &curve, &gamma,
                                      &message)) {
            KROPyGoldenRefused(message);
        }
    } else if (!KROIdealGammaOf(KROPyOptionNumbers(transfer, true, &shown), &gamma)) {
        KROPyGoldenRefused(KROIdealTransferProblem(shown));
    }
    if (white.is_none()) {
        whiteXy = hdrOn ? KroXyStruct{0.3127, 0.3290} : kKroDefaultTargetWhite;
    } else if (py::isinstance<py::str>(white)) {
        if (!KROIdealWhiteFromText(KROPyTextArgument(white, "white"), &whiteXy, &message)) {
            KROPyGoldenRefused(message);
        }
    } else if (!KROIdealWhiteOf(KROPyOptionNumbers(white, false, &shown), &whiteXy)) {
        KROPyGoldenRefused(KROIdealWhiteProblem(shown));
    }
    KroIdealDisplayStruct display;
    // For an HDR set the curve and gamma are still their starting values here and serve only to
    // complete the display; the call for the HDR part below supplies the real transfer.
    if (!KROIdealDisplayOf(primary, curve, gamma, whiteXy, &display, &message)) {
        KROPyGoldenRefused(message);
    }
    if (hdrOn) {
        if (!KROIdealDisplaySetHdr(hdr, peak, hdrBlack, rolled, mastering, &display, &message)) {
            throw py::value_error("peak_luminance, black_luminance: " + message);
        }
        KroGoldenResultStruct result;
        // The black argument is null because an HDR display already received its black with the
        // peak. Two kinds of failure are told apart: a computed set that breaks the golden set's
        // rules is reported by its row, anything else by the operation's own text.
        if (!KROOpGoldenOfDisplay(display, nullptr, "golden_set", &result)) {
            if (result.invalid) {
                throw py::value_error(KROPyGoldenProblem("golden_set", *result.golden,
                                                         result.validation));
            }
            throw py::value_error(result.op.error);
        }
        return KROPyTriplesArray(result.golden->node, kKroNodeCount);
    }
    // BT.1886 with the panel's black, as kro golden takes the two luminances.
    if (blackLuminance.is_none() != whiteLuminance.is_none() ||
        (!blackLuminance.is_none() && !bt1886)) {
        // Three cases end here: black without white, white without black, and both with a transfer
        // other than "bt1886". With neither given, "bt1886" is still accepted and the set has no
        // panel black.
        throw py::value_error(
            "black_luminance and white_luminance go together, with transfer \"bt1886\"");
    }
    KroGoldenBlackStruct black = {0.0, 0.0};
    if (!blackLuminance.is_none()) {
        // Both are absolute, in cd/m2, and matter through their ratio: a black of 0.5 on a white
        // of 250 gives the black node a Y of 0.002.
        black.black = KROPyNumberOf(blackLuminance, "black_luminance");
        black.white = KROPyNumberOf(whiteLuminance, "white_luminance");
    }
    KroGoldenResultStruct result;
    // A null pointer, and not a pair of zeros, tells the operation that no panel black was given.
    if (!KROOpGoldenOfDisplay(display, blackLuminance.is_none() ? nullptr : &black, "golden_set",
                              &result)) {
        if (result.invalid) {
            throw py::value_error(KROPyGoldenProblem("golden_set", *result.golden,
                                                     result.validation));
        }
        throw py::value_error("black_luminance, white_luminance: " + result.op.error);
    }
    const auto golden = std::move(result.golden);
    return KROPyTriplesArray(golden->node, kKroNodeCount);
}

}  // namespace

// Defined outside the unnamed namespace, like KROPyGoldenProblem after it, so that other sources
// of the module can call it. `result` must come from a failed validation of this same set, since
// its index picks the row that is named.
std::string KROPyMeasureProblem(const char* name, const KroMeasureStruct& measure,
                                const KroValidationStruct& result) {
    // A patch named by its row of the array, as Python indexes it.
    const auto row = [](int32_t q) { return "row " + std::to_string(q); };
    // The row naming is used twice: for the patch at fault, and inside the rule's text for
    // whatever patch it mentions. An index of 12 gives "measure: row 12: ..." and counts from 0
    // throughout.
    return std::string(name) + ": " + row(result.index) + ": " +
           KROMeasureRuleProblem(measure, result, row);
}

std::string KROPyGoldenProblem(const char* name, const KroGoldenStruct& golden,
                               const KroValidationStruct& result) {
    // The argument's name takes the place of a file name in the tool's record, and the line is
    // then dropped, since an array has none.
    return KROPyArrayProblem(KROGoldenProblem(name, golden, result));
}

namespace {

void KROPyDefineInterchangeFunctions(py::module_& m) {
    // The lambda fixes the format flag, so the two Python readers share one implementation. Each
    // docstring opens with the call, a line of two dashes and a blank line, the form CPython reads
    // a signature from; keep it in step with the py::arg names and defaults.
    m.def(
        "read_cube", [](py::handle path) { return KROPyReadInterchange(path, true); },
        py::arg("path"),
        "read_cube(path)\n--\n\n"
        "A .cube file as kro import reads it: of any size 2..129, in the domain 0..1\n"
        "or 0..4096/4095 (kro's), the grid spanning the 17 nodes either way, sampled\n"
        "at the nodes by tetrahedral interpolation (size 17: the entries themselves,\n"
        "value x 4095 rounded). Returns a (4913, 3) uint16 table; kro.InputError with\n"
        "the tool's message (file, line, field) for a file it refuses, the OSError of\n"
        "its errno when it cannot be opened.");
    m.def(
        "read_3dl", [](py::handle path) { return KROPyReadInterchange(path, false); },
        py::arg("path"),
        "read_3dl(path)\n--\n\n"
        "A .3dl file as kro import reads it (its input mesh, the output depth it\n"
        "states), sampled at the 17 nodes. Returns a (4913, 3) uint16 table; errors as\n"
        "read_cube's.");
    // The default None for size is what makes the return value None as well; size=17 writes the
    // same grid but counts as given.
    m.def("write_cube", &KROPyWriteCube, py::arg("path"), py::arg("table"),
          py::arg("size") = py::none(), py::arg("title") = "",
          "write_cube(path, table, size=None, title=\"\")\n--\n\n"
          "Writes a table as kro export --format cube writes it, byte for byte (through\n"
          "the atomic writer): values code / 4095, red fastest, and the domain the\n"
          "device's lookup gives the nodes, DOMAIN_MAX 4096/4095 (node k at code\n"
          "256 k, the last at 4096), which OpenColorIO, ffmpeg and colour-science\n"
          "honour, so that they read code q, given as q / 4095, as kro.apply does.\n\n"
          "size   None: the 17 nodes; 2..129: resampled as kro.resample does\n"
          "title  the TITLE line (none when empty)\n\n"
          "Returns, for a size given, the largest difference in codes between the\n"
          "device's lookup and the file's grid interpolated alike (kro export's summary\n"
          "figure), else None.");
    m.def("write_3dl", &KROPyWrite3dl, py::arg("path"), py::arg("table"),
          "write_3dl(path, table)\n--\n\n"
          "Writes a table as kro export --format 3dl writes it: the input mesh 0 256\n"
          "... 3840 4095 (the format's mesh ends at the top code, so readers place node\n"
          "16 at 4095 where the device's lookup places it at 4096), then the 12-bit\n"
          "codes, blue fastest.");
    m.def("resample", &KROPyResample, py::arg("table"), py::arg("size"),
          "resample(table, size)\n--\n\n"
          "The table on a grid of size points per axis (2..129), as kro export --size\n"
          "writes it: point j at table position 16 j / (size - 1) nodes, by the\n"
          "tetrahedral interpolation of the device's lookup in double precision, each\n"
          "entry rounded half up to a code. Returns (size, size, size, 3) uint16\n"
          "indexed [r, g, b] (size 17: the table reshaped).");
    m.def(
        "xyz_to_lab",
        [](py::handle xyz, py::handle white) {
            KROPyRequireColour("no CIELAB");
            // The white is checked before the colours are looked at. The lambda below holds it by
            // reference, which is sound because the conversion is finished before this function
            // returns.
            const KroTripleStruct w = KROPyWhiteOf(white);
            return KROPyConvertTriples(xyz, "xyz", [&w](KroTripleStruct v) {
                return KROLabOf(&w, &v);
            });
        },
        py::arg("xyz"), py::arg("white"),
        "xyz_to_lab(xyz, white)\n--\n\n"
        "CIELAB (L*, a*, b*) of XYZ colours (..., 3) against the white XYZ (three\n"
        "numbers above 0, the colours' unit), as kro verify takes them (LittleCMS's\n"
        "conversion). Returns float64 of the same shape.");
    m.def(
        "lab_to_xyz",
        [](py::handle lab, py::handle white) {
            KROPyRequireColour("no CIELAB");
            const KroTripleStruct w = KROPyWhiteOf(white);
            // The lambda receives each triple as its own copy, so taking its address for the
            // library call does not touch the caller's array.
            return KROPyConvertTriples(lab, "lab", [&w](KroTripleStruct v) {
                return KROXyzOfLab(&w, &v);
            });
        },
        py::arg("lab"), py::arg("white"),
        "lab_to_xyz(lab, white)\n--\n\n"
        "XYZ of CIELAB colours (..., 3) against the white XYZ, in its unit: the\n"
        "inverse of xyz_to_lab. Returns float64 of the same shape.");
    m.def("delta_e2000", &KROPyDeltaE2000, py::arg("lab1"), py::arg("lab2"),
          "delta_e2000(lab1, lab2)\n--\n\n"
          "CIEDE2000 (kL = kC = kH = 1) between CIELAB colours, the difference kro\n"
          "verify computes: arrays (..., 3) of any shapes that broadcast together.\n"
          "Returns float64 of the broadcast shape less its last axis. Releases the GIL.");
}

}  // namespace

// Adds the functions to the module it is given and keeps no state of its own. The interchange
// functions sit in a separate function only to divide the long list; their order does not matter
// to Python.
void KROPyDefineToolFunctions(py::module_& m) {
    KROPyDefineInterchangeFunctions(m);
    m.def("read_table", &KROPyReadTable, py::arg("path"),
          "read_table(path)\n--\n\n"
          "A table file as kro reads it: 4913 lines c0,c1,c2 in node order, every code\n"
          "in 0..4095. Returns a (4913, 3) uint16 array. kro.InputError (a ValueError)\n"
          "with the tool's message, naming the file, the line and the field, when the\n"
          "file is no table; FileNotFoundError, PermissionError (OSError) when it cannot\n"
          "be opened.");
    m.def("read_golden", &KROPyReadGolden, py::arg("path"),
          "read_golden(path)\n--\n\n"
          "A golden set file as kro reads it: 4913 lines x,y,Y in node order, checked as\n"
          "the engine expects. Returns a (4913, 3) float64 xyY array (Y relative).\n"
          "kro.InputError naming the file, the line and the field otherwise.\n"
          "(A node set measured or simulated at every node, the same format, is read\n"
          "with it too when it passes the golden set's checks.)");
    m.def("read_measurement", &KROPyReadMeasurement, py::arg("path"),
          py::arg("white_luminance") = py::none(),
          "read_measurement(path, white_luminance=None)\n--\n\n"
          "A measurement set from any measurement file kro generate reads: the plain\n"
          "file of 104 lines x,y,Y in patch order, an instrument's CGATS file of the\n"
          "measurement chart (.ti3: RGB_R RGB_G RGB_B in percent of 4095, XYZ or xyY)\n"
          "or CSV with a header row (r,g,b codes and x,y,Y or X,Y,Z), the patches in any\n"
          "order. white_luminance (cd/m2) makes values normalised to white Y = 100\n"
          "absolute (a CGATS file's LUMINANCE_XYZ_CDM2 does it without). Returns a\n"
          "(104, 3) float64 xyY array, Y in cd/m2, checked as the engine expects;\n"
          "kro.InputError naming the file, the line and the field otherwise.");
    m.def("write_table", &KROPyWriteTable, py::arg("path"), py::arg("table"),
          "write_table(path, table)\n--\n\n"
          "Writes a (4913, 3) table of integer codes in 0..4095 as kro writes table\n"
          "files (\"%4d,%4d,%4d\" with CR LF, node order), byte for byte: through the\n"
          "atomic writer, so the old file stays as it was when the write fails\n"
          "(OSError with the tool's message).");
    // The metric is passed as text and checked in KROPyVerify, so a wrong name raises ValueError
    // there. With criteria None, the function can still tell default limits from the same numbers
    // given by hand.
    m.def("verify", &KROPyVerify, py::arg("golden"), py::arg("measured_xyz"),
          py::arg("codes") = py::none(), py::arg("criteria") = py::none(),
          py::arg("details") = false, py::arg("metric") = "de2000",
          "verify(golden, measured_xyz, codes=None, criteria=None, details=False,\n"
          "       metric=\"de2000\")\n--\n\n"
          "Measured colours of a corrected panel against the golden set, as kro verify\n"
          "computes them: golden luminances scaled to the measured white, CIEDE2000 in\n"
          "CIELAB relative to the golden white at the measured white's luminance.\n\n"
          "golden        (4913, 3) float64 golden xyY\n"
          "measured_xyz  (N, 3) float64 XYZ shown, cd/m2 (kro.simulate gives them);\n"
          "              converted to xyY by the engine's conversion\n"
          "codes         None: measured_xyz holds the 4913 nodes in node order (kro\n"
          "              verify's node form); else (N, 3) integer codes in 0..4095 of\n"
          "              each patch (a chart of any patches; it must hold white 4095,\n"
          "              4095, 4095): a node's codes are compared with its golden\n"
          "              target, codes between nodes with the tetrahedral\n"
          "              interpolation of the golden XYZ of their cell\n"
          "criteria      (mean, max, white) limits of the metric; default the\n"
          "              recommended CIEDE2000 limits (1, 3, 1), and for the node form\n"
          "              the nominal (1.5, 4, 2); dE_ITP 5, 15, 1\n\n"
          "details       True: the summary holds every patch's figures too\n"
          "metric        \"de2000\", or \"itp\" (kro verify --metric itp): the verdict and\n"
          "              passed on dE_ITP of ITU-R BT.2124 (measured_xyz absolute, cd/m2),\n"
          "              its figures in the summary's section metric, each patch's\n"
          "              dE_ITP among its figures; delta stays CIEDE2000\n\n"
          "Returns delta, (N,) float64, every patch's CIEDE2000, and summary, a dict\n"
          "in the field names of kro verify --json (see kro verify --help): its\n"
          "summary's count, mean, p95, max, max_patch (1-based), max_node, white,\n"
          "gray_mean, verdict (\"pass (recommended)\", ...), verdict_level (2 pass at\n"
          "the recommended or given limits, 1 at the nominal, 0 fail) and line (kro\n"
          "verify's summary line); beside them its sections form, scale, criteria,\n"
          "black_white, gray_balance, gamut, metric, white_xyY (the CIELAB white), and with\n"
          "details patches (a dict a patch); and passed (verdict_level above 0).\n"
          "Numbers are exact; a figure that is not a number is None.");
    // No py::arg stands for the options: pybind11 collects all other keywords into the py::kwargs
    // parameter, and unknown ones are refused by KROPyRefineParamsOf instead of by the binding.
    m.def("refine", &KROPyRefine, py::arg("golden"), py::arg("measure"), py::arg("table"),
          py::arg("chart_codes"), py::arg("chart_xyz"),
          "refine(golden, measure, table, chart_codes, chart_xyz, **options)\n--\n\n"
          "Corrects a finished table from a chart of table nodes shown on the panel\n"
          "through it and measured, as kro refine does (the refinement chart of\n"
          "kro.simulate(table, chart=\"refine\"), or any chart of nodes, white included).\n\n"
          "golden       (4913, 3) float64 golden xyY\n"
          "measure      (104, 3) float64 the measurement set the table was made from\n"
          "table        (4913, 3) integer codes: the table to refine\n"
          "chart_codes  (N, 3) integer codes of the chart's patches (node codes; other\n"
          "             patches are ignored), chart_xyz (N, 3) float64 XYZ measured\n"
          "             there, cd/m2; a node measured more than once is averaged\n"
          "options      the refinement's parameters: target_white=(x, y), \"d65\" or\n"
          "             \"d50\" (default 0.299, 0.315); deviation=(relative, floor), one\n"
          "             reading's deviation per X, Y, Z (0.002 for 0.2 %; 1e-5 .. 0.2) and\n"
          "             its floor in cd/m2 (0 .. 10) (kro refine --reading-deviation;\n"
          "             without it the readings tell\n"
          "             it, or the default); earlier=[(table, chart_codes,\n"
          "             chart_xyz), ...], earlier charts, oldest first, each with\n"
          "             the table it was measured through\n\n"
          "Returns the refined (4913, 3) uint16 table and a dict of the refinement's\n"
          "summary: readings, code_triples, measured_nodes, earlier_charts, deviation\n"
          "(relative, floor, source), before and after (the chart's nodes) and given\n"
          "and refined (all nodes predicted), each a figures dict as verify's,\n"
          "uncertainty, white_y_before, white_y_after, moved_nodes, damped_nodes,\n"
          "kept_nodes, line (kro refine's summary line) and ignored (patches that are\n"
          "no node). Releases the GIL while it refines.");
    // The seed has the fixed default 1, so two calls with the same noise and no seed give the same
    // readings; vary the seed to get independent ones.
    m.def("simulate", &KROPySimulate, py::arg("table") = py::none(),
          py::arg("panel") = "example", py::arg("chart") = py::none(),
          py::arg("noise") = py::none(), py::arg("seed") = 1,
          "simulate(table=None, panel=\"example\", chart=None, noise=None, seed=1)\n--\n\n"
          "What a built-in virtual panel shows, as kro simulate drives it. Panels:\n"
          "example (the panel of the bundled example data), interacting, low-gamma,\n"
          "drive-chroma, tone-bump, knee, power-limit, crosstalk, wide-gamut,\n"
          "narrow-gamut (kro simulate --help says what each models), ideal (the\n"
          "ideal target display of the bundled golden set).\n\n"
          "chart None: the panel is shown every node's table codes; returns (4913, 3)\n"
          "    float64 XYZ (cd/m2) in node order (kro.xyz_to_xyy of it is, bit for bit,\n"
          "    the xyY file kro simulate writes, for the panels with a black level).\n"
          "chart \"measure\", \"verify\" or \"refine\": the chart of kro patches, shown\n"
          "    uncorrected (table None) or through the table (a node's codes as its\n"
          "    entry, other codes through the tetrahedral lookup); returns (codes,\n"
          "    xyz): the chart's (N, 3) uint16 codes and the (N, 3) float64 XYZ\n"
          "    measured at each.\n"
          "noise  (sigma, floor): the chart read through kro simulate's instrument\n"
          "       (--noise), sigma the relative deviation per component (0.001 for\n"
          "       0.1 %), floor the dark offset's in cd/m2; seed the generator's (the\n"
          "       same seed gives the same readings everywhere). Charts only.");
    // Primaries and white default to None and not to their usual values, because what None means
    // depends on the transfer. Writing "srgb" here as the default would take bt2020 away from the
    // HDR sets.
    m.def("golden_set", &KROPyGoldenSet, py::arg("primaries") = py::none(),
          py::arg("transfer") = "2.2", py::arg("white") = py::none(),
          py::arg("black_luminance") = py::none(), py::arg("white_luminance") = py::none(),
          py::arg("peak_luminance") = py::none(), py::arg("roll_off") = py::none(),
          py::arg("mastering_peak") = py::none(),
          "golden_set(primaries=None, transfer=\"2.2\", white=None,\n"
          "           black_luminance=None, white_luminance=None, peak_luminance=None,\n"
          "           roll_off=None, mastering_peak=None)\n--\n\n"
          "The golden set of an ideal display, as kro golden writes it: the xyY shown\n"
          "at each node's input codes, white at Y = 1, black (white x, white y, 0).\n\n"
          "primaries  \"srgb\", \"bt709\", \"p3\", \"bt2020\", or six numbers x,y per channel;\n"
          "           default \"srgb\" (\"bt2020\" for pq and hlg)\n"
          "transfer   \"srgb\", \"2.2\", \"2.4\", \"bt1886\", \"lstar\", \"gamma:G\", or a\n"
          "           number (the gamma); \"pq\" (SMPTE ST 2084) or \"hlg\" (BT.2100) for\n"
          "           an HDR set of the panel's peak_luminance, relative to it\n"
          "white      \"d65\" or (x, y); default the target white (0.299, 0.315), d65\n"
          "           for pq and hlg\n"
          "black_luminance, white_luminance  with transfer \"bt1886\": the panel's black\n"
          "           and white luminance (cd/m2), which BT.1886 keeps (black Y = Lb / Lw)\n"
          "peak_luminance  with pq and hlg: the panel's peak, cd/m2 (the golden\n"
          "           white); black_luminance its black (default 0)\n"
          "roll_off   with pq: \"bt2390\" (the default: content above the peak rolled off\n"
          "           by the BT.2390 EETF from mastering_peak, default 10000 cd/m2) or\n"
          "           \"none\" (clipped)\n\n"
          "Returns a (4913, 3) float64 xyY array; the defaults give the bundled golden\n"
          "set. ValueError with the tool's message for a text that names nothing.");
}
