// The kro Python module: the engine's generation, lookup and colour
// conversions and the two exported operations, over numpy arrays. The
// functions over the tool's modules are added by kro_python_tools.cpp.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "engine/kro_lookup.h"
#include "io/kro_validate.h"
#include "kro_python.h"
#include "ops/kro_op_apply.h"
#include "ops/kro_op_blend.h"
#include "ops/kro_op_white_point.h"
#include "ops/kro_op_generate.h"
#include "kro_sw.h"

namespace {

// ---------------------------------------------------------------------------
// generate
// ---------------------------------------------------------------------------

// What a generation found, from the generation core's result record.
struct KroPyGenerationResultStruct {
    // The py:: members are references to Python objects, so a record may be made, copied or
    // destroyed only while the GIL is held. That is why KROPyGenerate builds it after the
    // generation has taken the GIL back.
    double whiteLevel;
    py::tuple whiteCodes;
    double scale;
    py::tuple gamma;
    py::array primaries;
    int32_t unsolvedCount;
    int32_t clampedCount;
    // This array, clamped, identityFilled and target run in parallel: index i in each of them
    // describes node i of the table.
    py::array solver;
    py::array clamped;
    py::array identityFilled;
    py::array target;
    // This flag, whiteShown and warnings come from the operation's outer result, while the fields
    // above are copied from the generation record inside it.
    bool whiteMissed;
    py::tuple whiteShown;
    py::tuple warnings;
};

// Copies a finished generation into Python objects, field by field. It dereferences
// generated.generation without a test, so it must be called only after KROOpGenerate has returned
// true, and with the GIL held.
KroPyGenerationResultStruct KROPyGenerationResultOf(const KroGenerateResultStruct& generated) {
    const KroGenerationResultStruct& result = *generated.generation;
    KroPyGenerationResultStruct r;
    r.whiteMissed = generated.whiteMissed;
    r.whiteShown = py::make_tuple(generated.whiteShown.c0, generated.whiteShown.c1,
                                  generated.whiteShown.c2);
    // The number of warnings is not known beforehand and a tuple cannot grow, so they are gathered
    // in a list and frozen into a tuple after the loop.
    py::list warnings;
    for (const KroOpNoteStruct& note : generated.op.notes) {
        // Notes of another kind are left out here, so they reach neither the record nor the
        // RuntimeWarnings that KROPyGenerate raises from it.
        if (note.kind == kKroNoteWarning) {
            warnings.append(KROPyText(note.text));
        }
    }
    r.warnings = py::tuple(warnings);
    r.whiteLevel = result.whiteLevel;
    r.whiteCodes = py::make_tuple(result.whiteCodes.c0, result.whiteCodes.c1, result.whiteCodes.c2);
    r.scale = result.scale;
    r.gamma = py::make_tuple(result.gamma.c0, result.gamma.c1, result.gamma.c2);
    // The new array's memory is not initialised; the double loop below has to write all nine
    // entries.
    py::array_t<double> primaries({3, 3});
    // The unchecked view compares the number of dimensions once, here, and then skips bounds
    // checks, so the loop limits must match the shape given above.
    auto m = primaries.mutable_unchecked<2>();
    for (py::ssize_t row = 0; row < 3; ++row) {
        for (py::ssize_t column = 0; column < 3; ++column) {
            m(row, column) = result.primaries.m[row][column];
        }
    }
    r.primaries = primaries;
    r.unsolvedCount = result.unsolvedCount;
    r.clampedCount = result.clampedCount;
    // The three arrays and the vector have one entry per node and start at the same length as the
    // loop below, which writes through unchecked views. With 17 nodes on an axis the last index is
    // 289 * 16 + 17 * 16 + 16 = 4912.
    py::array_t<int8_t> solver(kKroNodeCount);
    py::array_t<bool> clamped(kKroNodeCount);
    py::array_t<bool> filled(kKroNodeCount);
    // The targets are first gathered in one contiguous run, because KROPyTriplesArray takes a
    // pointer and a count.
    std::vector<KroTripleStruct> target(kKroNodeCount);
    auto s = solver.mutable_unchecked<1>();
    auto c = clamped.mutable_unchecked<1>();
    auto f = filled.mutable_unchecked<1>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // The narrowing keeps the value only within -128..127. Scripts compare these entries with
        // the SOLVER_* attributes of the module, so a solver constant added later has to stay in
        // that range.
        s(i) = static_cast<int8_t>(result.node[i].solver);
        // The comparison turns the record's flag into a real bool, whatever non-zero value it
        // holds.
        c(i) = result.node[i].clamped != 0;
        f(i) = result.node[i].identityFilled != 0;
        target[static_cast<size_t>(i)] = result.node[i].target;
    }
    r.solver = solver;
    r.clamped = clamped;
    r.identityFilled = filled;
    r.target = KROPyTriplesArray(target.data(), kKroNodeCount);
    return r;
}

// Runs in a fixed order: convert the arguments, validate both sets, generate without the GIL,
// build the record, give the warnings, return the pair (table, record). The conversions read
// Python objects and must therefore be finished before the GIL is released; what the generation
// gets are plain C++ structs.
py::tuple KROPyGenerate(py::handle goldenValue, py::handle measureValue, py::handle targetWhite) {
    // The sets live on the heap and their unique_ptrs free them on each way out, including the
    // exceptions thrown below.
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    KROPyGoldenOf(goldenValue, "golden", golden.get());
    KROPyMeasureOf(measureValue, "measure", measure.get());
    // None, the default of the Python signature, selects the engine's default white; another value
    // is parsed, and a problem with it is reported under the argument's Python name.
    const KroXyStruct white = targetWhite.is_none()
                                  ? kKroDefaultTargetWhite
                                  : KROPyTargetWhiteOf(targetWhite, "target_white");
    // Both checks share this record. It is read right after the check that failed, before the
    // other could overwrite it.
    KroValidationStruct validation;
    // The golden set is checked first, so when both sets are bad the caller hears of the golden
    // one and meets the other on the next call.
    if (!KROValidateGoldenSet(golden.get(), &validation)) {
        throw py::value_error(KROPyGoldenProblem("golden", *golden, validation));
    }
    if (!KROValidateMeasureSet(measure.get(), &validation)) {
        throw py::value_error(KROPyMeasureProblem("measure", *measure, validation));
    }
    // Declared outside the block below, because that block exists just to limit how long the GIL
    // is released, and the result is needed afterwards.
    KroGenerateResultStruct result;
    bool generated = false;
    {
        // The generation reads nothing but its arguments: other threads run on.
        py::gil_scoped_release release;
        // No Python object may be touched in this block. A library log line is still possible,
        // since __android_log_print takes the GIL for itself. The destructor of release takes the
        // GIL back at the closing brace, also when an exception leaves the block.
        generated = KROOpGenerate(*golden, *measure, white, "measure", &result);
    }
    if (!generated) {
        // The exception keeps its own copy of the text, so it outlives result, which is destroyed
        // as the stack unwinds.
        throw py::value_error(result.op.error);
    }
    // The tool's warnings (a target white the panel cannot show, nodes no
    // solver accepted or clamped, a golden white off the target) as
    // RuntimeWarnings, and in the result.
    KroPyGenerationResultStruct record = KROPyGenerationResultOf(result);
    // The texts are read back from the finished record, so the RuntimeWarnings and result.warnings
    // cannot differ except for the "generate: " prefix added here.
    for (const py::handle warning : record.warnings) {
        KROPyWarn("generate: " + warning.cast<std::string>());
    }
    // The record is moved into the Python object and must not be used after this line. The cast
    // relies on GenerationResult having been registered in the module's initialisation.
    return py::make_tuple(KROPyTableArray(*result.lut), py::cast(std::move(record)));
}

// ---------------------------------------------------------------------------
// blend and white_point: the exported operations
// ---------------------------------------------------------------------------

// The table of a blend or white point, with a RuntimeWarning for each
// warning of the operation (codes clamped into 0..4095: how many and where,
// in the words of the tool's warning, which the tool prints on standard
// error itself).
py::array_t<uint16_t> KROPyTableOf(const KroTableResultStruct& result, const char* function) {
    for (const KroOpNoteStruct& note : result.op.notes) {
        // The prefix names the Python function that was called, so a note of a blend reads "blend:
        // ..." and one of a white point "white_point: ...".
        KROPyWarn(std::string(function) + ": " + note.text);
    }
    return KROPyTableArray(*result.lut);
}

// A position of the blend as the exported operation takes it: a 32-bit
// float, the nearest to the number given. A number beyond the float range
// is refused (its conversion would be undefined); NaN and infinities pass
// as such, for the operation to refuse.
float KROPyPosition(py::handle value, const char* name) {
    const double v = KROPyNumberOf(value, name);
    // NaN is dealt with first because comparisons with it are false: the range test below would
    // not catch it.
    if (std::isnan(v)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    // This has to come before the range test. An infinity is also greater than FLT_MAX and would
    // be refused there instead of reaching the operation.
    if (std::isinf(v)) {
        return v > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    }
    // The comparison is made in double, before narrowing. FLT_MAX is about 3.4028e38, so 1e38
    // passes and 1e39 raises ValueError.
    if (std::fabs(v) > static_cast<double>(FLT_MAX)) {
        throw py::value_error(std::string(name) + ": " + py::repr(value).cast<std::string>() +
                              " is beyond the 32-bit float range");
    }
    // Narrowing can change the number: 0.1 becomes about 0.100000001, and a tiny value such as
    // 1e-50 becomes 0.
    return static_cast<float>(v);
}

// Converts the arguments from left to right, so the first bad one is the one reported, then hands
// plain structs and floats to the exported operation. The GIL stays held during the whole call.
py::array_t<uint16_t> KROPyBlend(py::handle startValue, py::handle endValue, py::handle a,
                                 py::handle b, py::handle x) {
    auto start = std::make_unique<KroLutStruct>();
    auto end = std::make_unique<KroLutStruct>();
    KROPyLutOf(startValue, "start", start.get());
    KROPyLutOf(endValue, "end", end.get());
    // Position a belongs to the table start and b to the table end; exchanging one pair without
    // the other would reverse the blend.
    const float startPosition = KROPyPosition(a, "a");
    const float endPosition = KROPyPosition(b, "b");
    const float current = KROPyPosition(x, "x");
    KroTableResultStruct result;
    // A false return is turned into one fixed message, whichever position was at fault. NaN and
    // infinities let through by KROPyPosition get the same message when the operation refuses
    // them.
    if (!KROOpBlend(*start, *end, startPosition, endPosition, current, &result)) {
        throw py::value_error(
            "positions rejected: a, b and x must not be negative and b must exceed a by at "
            "least 1e-5");
    }
    return KROPyTableOf(result, "blend");
}

// Works on a private copy of the table, so the caller's array keeps its values and the rewritten
// table comes back as a new one.
py::array_t<uint16_t> KROPyWhitePoint(py::handle table, py::handle matrixValue) {
    auto lut = std::make_unique<KroLutStruct>();
    KROPyLutOf(table, "table", lut.get());
    const KroPyCodesStruct matrix = KROPyCodesOf(matrixValue, "matrix");
    // The number of dimensions is tested first, so shape[0] is not read from an empty shape. The
    // three rows it then guarantees are the count that KROPyReadCodes is asked for and that rows
    // can hold.
    if (matrix.shape.size() != 2 || matrix.shape[0] != 3) {
        throw py::value_error("matrix: shape (3, 3) expected (nine integers, row by row)");
    }
    KroCodeStruct rows[3];
    KroPyCodeFaultStruct fault;
    // The limits are those of int32_t rather than 0..4095, because these are matrix entries and
    // not codes: -1 is accepted, 2147483648 is not.
    if (!KROPyReadCodes(matrix, 0, 3, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max(), rows, &fault)) {
        // The fault record is read only in this branch, after the reader has reported a failure.
        throw py::value_error(KROPyCodeFaultWhere(matrix, "matrix", fault) + ": " + fault.value +
                              " is not a 32-bit integer");
    }
    // The operation takes the matrix as one flat row-major array: row r, column c lands at 3 * r +
    // c, so row 1, column 2 is entry 5 and the diagonal is entries 0, 4 and 8.
    int32_t entries[9];
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            entries[3 * r + c] = KROCodeAt(rows[r], c);
        }
    }
    // Neither argument is null: the operation always takes them.
    KroTableResultStruct result;
    KROOpWhitePoint(*lut, entries, &result);
    return KROPyTableOf(result, "white_point");
}

// ---------------------------------------------------------------------------
// Conversions and layouts
// ---------------------------------------------------------------------------

py::array_t<uint16_t> KROPyNodeCodes() {
    // The vector index is the node number, so row i of the returned array belongs to node i, the
    // same order as the rows of a table.
    std::vector<KroCodeStruct> codes(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        codes[static_cast<size_t>(i)] = KRONodeCodes(i);
    }
    return KROPyCodesArray(codes.data(), kKroNodeCount);
}

// Equal axis indices give the gray diagonal. With node 289 a + 17 b + c, the step from one gray
// node to the next is 289 + 17 + 1 = 307, so the result runs 0, 307, 614 and on to 307 * 16 =
// 4912.
py::array_t<int32_t> KROPyGrayNodes() {
    py::array_t<int32_t> nodes(kKroAxisNodes);
    auto out = nodes.mutable_unchecked<1>();
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        out(k) = KRONodeIndex(k, k, k);
    }
    return nodes;
}

// The table is filled anew on each call, so a script that changes its array does not affect later
// calls.
py::array_t<uint16_t> KROPyIdentityTable() {
    auto lut = std::make_unique<KroLutStruct>();
    KROFillIdentityTable(lut.get());
    return KROPyTableArray(*lut);
}

}  // namespace

PYBIND11_MODULE(kro, m) {
    // Each docstring starts with the function's signature in Python's terms,
    // "name(arguments)\n--\n\n", which Python takes as the function's
    // __text_signature__ (inspect.signature, help(), IDEs: names and
    // defaults); pybind11's own (argument types "handle") would stand above
    // it. The types are in kro.pyi.
    py::options options;
    // The setting holds as long as options is alive and affects functions defined after it. It
    // must therefore stand before the first def and last to the end of the initialisation, which
    // also covers the functions added by KROPyDefineToolFunctions.
    options.disable_function_signatures();
    m.doc() =
        "The display-calibration engine of libkro_sw from Python: numpy arrays in,\n"
        "tables out, every result bit for bit the kro tool's.\n\n"
        "The table's domain: node 289 a + 17 b + c of a table stands, in the device's\n"
        "lookup (apply), at codes (256 a, 256 b, 256 c), axis index k at code 256 k,\n"
        "the last node at 4096, one above the top code 4095 (so the identity table\n"
        "maps 4095 to 4094); a node's own input codes, shown to measure it, are the\n"
        "same but 4095 for k = 16 (node_codes()). A .cube of write_cube states that\n"
        "domain (DOMAIN_MAX 4096/4095), so that other tools read it as apply does.\n\n"
        "Arrays: a golden set is (4913, 3) float64 xyY in node order (at each node's\n"
        "input codes; Y relative, white Y positive); a measurement set (104, 3)\n"
        "float64 xyY in patch order, Y in cd/m2; a table (4913, 3) uint16 of 12-bit\n"
        "codes (0..4095) in node order; measured colours are (N, 3) float64 XYZ in\n"
        "cd/m2. Any array numpy makes (lists too) is taken; a wrong dtype kind raises\n"
        "TypeError, a wrong shape or value ValueError, each naming the argument; a\n"
        "file the tool's readers refuse raises kro.InputError (a ValueError) naming\n"
        "the file, the line and the field, a file that cannot be opened the OSError\n"
        "of its errno (FileNotFoundError, PermissionError). The tool's warnings are\n"
        "RuntimeWarnings. Results pickle (GenerationResult; the summaries are dicts).\n"
        "The generation, the lookup and the figures release the GIL.\n"
        "The library's log lines go to the logging logger \"kro_sw\" (a call's summary\n"
        "at INFO, its lines of single table entries at DEBUG or below).";
    m.attr("__version__") = KRO_PYTHON_VERSION;
    // These attributes are taken from the engine's own constants, so a script that uses them
    // instead of literal numbers follows a change in the engine.
    m.attr("NODE_COUNT") = kKroNodeCount;
    m.attr("PATCH_COUNT") = kKroPatchCount;
    m.attr("CODE_MAX") = kKroCodeMax;
    m.attr("WHITE_NODE") = kKroWhiteNode;
    m.attr("DEFAULT_TARGET_WHITE") = py::make_tuple(kKroDefaultTargetWhite.x, kKroDefaultTargetWhite.y);
    // These are the values found in GenerationResult.solver, so result.solver == kro.SOLVER_NODE
    // gives a mask over the nodes.
    m.attr("SOLVER_NONE") = kKroSolverNone;
    m.attr("SOLVER_BLACK") = kKroSolverBlack;
    m.attr("SOLVER_WHITE") = kKroSolverWhite;
    m.attr("SOLVER_LOW_GRAY") = kKroSolverLowGray;
    m.attr("SOLVER_HIGH_GRAY") = kKroSolverHighGray;
    m.attr("SOLVER_NODE") = kKroSolverNode;
    KROPyDefineInputError(m);

    // No constructor is bound, so scripts get instances from generate or from unpickling. The
    // fields are read-only as attributes, but an attribute such as primaries hands out the stored
    // array itself, whose elements can still be changed in place.
    py::class_<KroPyGenerationResultStruct>(
        m, "GenerationResult",
        "What a generation found (the generation core's result record).\n\n"
        "white_level      float: the white level the white search found (cd/m2)\n"
        "white_codes      (c0, c1, c2): its codes, table entry 4912\n"
        "scale            float: white level / golden white Y\n"
        "gamma            (g0, g1, g2): per-channel gamma of the measurement set\n"
        "primaries        (3, 3) float64: columns the XYZ of patches 48, 12, 3\n"
        "unsolved_count   int: nodes no solver accepted (they keep their own codes)\n"
        "clamped_count    int: nodes whose solved codes were clamped into 0..4095\n"
        "solver           (4913,) int8: per node the kro.SOLVER_* that gave its codes\n"
        "clamped          (4913,) bool: per node, codes clamped into 0..4095\n"
        "identity_filled  (4913,) bool: per node, no solver: its own codes kept\n"
        "target           (4913, 3) float64: the xyY each node was solved for\n"
        "                 (luminance scaled, chromaticity gamut-clamped)\n"
        "white_missed     bool: the white the table shows (by the panel model) misses\n"
        "                 the target white by more than 0.002 in x or y (the target\n"
        "                 lies outside what the panel can show); also a RuntimeWarning\n"
        "white_shown      (x, y, Y): that white\n"
        "warnings         tuple of str: the tool's warnings of the generation, each\n"
        "                 also given as a RuntimeWarning (kro generate prints them)")
        .def_readonly("white_level", &KroPyGenerationResultStruct::whiteLevel)
        .def_readonly("white_codes", &KroPyGenerationResultStruct::whiteCodes)
        .def_readonly("scale", &KroPyGenerationResultStruct::scale)
        .def_readonly("gamma", &KroPyGenerationResultStruct::gamma)
        .def_readonly("primaries", &KroPyGenerationResultStruct::primaries)
        .def_readonly("unsolved_count", &KroPyGenerationResultStruct::unsolvedCount)
        .def_readonly("clamped_count", &KroPyGenerationResultStruct::clampedCount)
        .def_readonly("solver", &KroPyGenerationResultStruct::solver)
        .def_readonly("clamped", &KroPyGenerationResultStruct::clamped)
        .def_readonly("identity_filled", &KroPyGenerationResultStruct::identityFilled)
        .def_readonly("target", &KroPyGenerationResultStruct::target)
        .def_readonly("white_missed", &KroPyGenerationResultStruct::whiteMissed)
        .def_readonly("white_shown", &KroPyGenerationResultStruct::whiteShown)
        .def_readonly("warnings", &KroPyGenerationResultStruct::warnings)
        // Picklable (multiprocessing, joblib): its fields in the order above.
        .def(py::pickle(
            [](const KroPyGenerationResultStruct& r) {
                // The position in this tuple is the pickle format: whiteLevel is state[0],
                // warnings state[13]. A new field needs a place here, a matching read below and a
                // new count in the size test, and pickles written before the change will then be
                // refused.
                return py::make_tuple(r.whiteLevel, r.whiteCodes, r.scale, r.gamma, r.primaries,
                                      r.unsolvedCount, r.clampedCount, r.solver, r.clamped,
                                      r.identityFilled, r.target, r.whiteMissed, r.whiteShown,
                                      r.warnings);
            },
            [](const py::tuple& state) {
                // The count is checked before the indexed reads, so a state of another length
                // raises ValueError and not an error about some index.
                if (state.size() != 14) {
                    throw py::value_error("GenerationResult: a state of 14 fields expected");
                }
                KroPyGenerationResultStruct r;
                // Each cast also checks the type: a field that cannot be converted throws, and no
                // half-filled record reaches Python.
                r.whiteLevel = state[0].cast<double>();
                r.whiteCodes = state[1].cast<py::tuple>();
                r.scale = state[2].cast<double>();
                r.gamma = state[3].cast<py::tuple>();
                r.primaries = state[4].cast<py::array>();
                r.unsolvedCount = state[5].cast<int32_t>();
                r.clampedCount = state[6].cast<int32_t>();
                r.solver = state[7].cast<py::array>();
                r.clamped = state[8].cast<py::array>();
                r.identityFilled = state[9].cast<py::array>();
                r.target = state[10].cast<py::array>();
                r.whiteMissed = state[11].cast<bool>();
                r.whiteShown = state[12].cast<py::tuple>();
                // Unpickling restores the texts without raising them again as RuntimeWarnings, so
                // a result passed between processes warns just once, where it was generated.
                r.warnings = state[13].cast<py::tuple>();
                return r;
            }))
        .def("__repr__", [](const KroPyGenerationResultStruct& r) {
            // snprintf writes at most 159 characters and the terminator. An extremely large white
            // level would cut the text short rather than run past the buffer.
            char text[160];
            // The tuple entries are Python objects and cannot go through a variadic call, so each
            // code is cast to int to match its %d.
            std::snprintf(text, sizeof text,
                          "GenerationResult(white_level=%.4f, white_codes=(%d, %d, %d), "
                          "unsolved_count=%d, clamped_count=%d)",
                          r.whiteLevel, r.whiteCodes[0].cast<int>(), r.whiteCodes[1].cast<int>(),
                          r.whiteCodes[2].cast<int>(), r.unsolvedCount, r.clampedCount);
            return std::string(text);
        });

    // The names given here are also the ones KROPyGenerate puts into its error messages; renaming
    // an argument means changing both.
    m.def("generate", &KROPyGenerate, py::arg("golden"), py::arg("measure"),
          py::arg("target_white") = py::none(),
          "generate(golden, measure, target_white=None)\n--\n\n"
          "The correction table that makes the measured panel show the golden colours,\n"
          "with golden white on the brightest white the panel reaches at the target\n"
          "white chromaticity, as kro generate makes it (nodes no solver accepts keep\n"
          "their own codes).\n\n"
          "golden        (4913, 3) float64: golden xyY in node order (Y relative)\n"
          "measure       (104, 3) float64: measured xyY in patch order, Y in cd/m2\n"
          "target_white  (x, y), \"d65\" (0.3127, 0.3290) or \"d50\" (0.3457, 0.3585);\n"
          "              default kro.DEFAULT_TARGET_WHITE (0.299, 0.315)\n\n"
          "Returns table, a (4913, 3) uint16 array of 12-bit codes, and result, a\n"
          "kro.GenerationResult; the tool's warnings (a target white the panel misses:\n"
          "result.white_missed) are RuntimeWarnings too. Both sets are checked first as the tool checks them\n"
          "(ValueError naming the patch or node); ValueError when the panel reaches no\n"
          "white at the target chromaticity. Releases the GIL while it generates.");
    // The arguments after kw_only must be given by name, so apply(table, codes, 8) raises
    // TypeError. An example of the scaling described below, for bits=8: 128 gives floor(128 * 4095
    // / 255 + 1/2) = floor(2056.03) = 2056, and code 2056 goes back to floor(128.03 + 1/2) = 128.
    m.def("apply", &KROPyApplyTable, py::arg("table"), py::arg("codes"), py::kw_only(),
          py::arg("bits") = py::none(), py::arg("out") = py::none(), py::arg("clip") = false,
          "apply(table, codes, *, bits=None, out=None, clip=False)\n--\n\n"
          "Maps code triples through a table by tetrahedral interpolation, as kro apply\n"
          "does: the device's lookup, nodes at codes 0, 256, ..., 3840 and 4096 (the top\n"
          "code 4095 lies just below the last), so the identity table maps 4095 to 4094.\n"
          "The .cube of kro.write_cube states this domain (DOMAIN_MAX 4096/4095): other\n"
          "tools given code / 4095 read it within one code of apply.\n\n"
          "table  (4913, 3) integer codes in 0..4095 (uint16 as kro makes them)\n"
          "codes  (..., 3): one triple, (N, 3), an image (H, W, 3); any layout.\n"
          "       Integers (any integer dtype) of `bits` bits: bits=None is 12 (12-bit\n"
          "       codes), except for 8-bit integers (uint8, int8), where it must be given;\n"
          "       bits 8 to 16 are scaled to 12-bit codes as floor(v * 4095 / (2^bits - 1)\n"
          "       + 1/2) and the results back as floor(c * (2^bits - 1) / 4095 + 1/2)\n"
          "       (halves up, exact in integers; bits=12 leaves them as they are).\n"
          "       Or float32 / float64 in 0..1: code floor(v * 4095 + 1/2), results\n"
          "       code / 4095 in the same dtype.\n"
          "out    an array to write the result into (C-contiguous, writable, of the\n"
          "       result's shape and dtype), returned; else a new one\n"
          "clip   False: a value outside the range (0 .. 2^bits - 1, or 0..1) raises\n"
          "       ValueError naming it (out then holds part of the result); True: such\n"
          "       values are clamped into it (kro apply clamps). NaN is always refused.\n\n"
          "Returns the mapped codes, the shape of codes: uint16 (uint8 for bits=8) or\n"
          "the float dtype given. Vectorised: one call for any number of triples, the\n"
          "GIL released meanwhile, so threads map parts of an image at once.");
    // By the formula below, with a = 0, b = 10 and x = 5 the weight is 0.5, so a code going from
    // 100 to 203 becomes 151.5, truncated to 151. With x = 20 the weight is 2 and the same code
    // becomes 306, beyond both tables.
    m.def("blend", &KROPyBlend, py::arg("start"), py::arg("end"), py::arg("a"), py::arg("b"),
          py::arg("x"),
          "blend(start, end, a, b, x)\n--\n\n"
          "The table of the setting x between (or beyond) the tables start, at the\n"
          "setting a, and end, at b: the exported KROLutInterpolation, each code of\n"
          "start moved towards end by the weight (x - a) / (b - a) in 32-bit float and\n"
          "truncated, as kro blend does.\n\n"
          "start, end  (4913, 3) integer codes in 0..4095\n"
          "a, b, x     numbers, each rounded to the nearest 32-bit float; none may be\n"
          "            negative and b must exceed a by at least 1e-5 (ValueError)\n\n"
          "Returns a (4913, 3) uint16 table; codes the blend puts outside 0..4095\n"
          "(extrapolating) are clamped into the range with a RuntimeWarning.");
    // By the formula below, a diagonal entry of 4095 leaves a level as it is, while 4000 turns
    // level 256 into floor(250.06 + 0.5) = 250.
    m.def("white_point", &KROPyWhitePoint, py::arg("table"), py::arg("matrix"),
          "white_point(table, matrix)\n--\n\n"
          "The table with its 16 gray nodes above black rewritten for a white\n"
          "correction matrix: the exported KROLutSetWhitePoint, as kro white-point does.\n"
          "Channel j of the gray node at level L becomes floor(m[j][j] / 4095 * L + 0.5).\n\n"
          "table   (4913, 3) integer codes in 0..4095\n"
          "matrix  (3, 3) integers (int32), row-major; only the diagonal is used\n\n"
          "Returns a new (4913, 3) uint16 table; codes outside 0..4095 are clamped into\n"
          "the range with a RuntimeWarning.");
    // The lambda supplies what KROPyConvertTriples needs besides the array: the argument's name
    // and the engine function for one triple. For example (1, 1, 2) has s = 4 and becomes (0.25,
    // 0.25, 1).
    m.def(
        "xyz_to_xyy",
        [](py::handle xyz) { return KROPyConvertTriples(xyz, "xyz", KROXyyOfXyz); },
        py::arg("xyz"),
        "xyz_to_xyy(xyz)\n--\n\n"
        "The engine's conversion of XYZ to xyY, (X / s, Y / s, Y) with s = (X + Y) + Z\n"
        "((0, 0, 0) for a sum of exactly 0), on a (..., 3) float64 array; returns xyY in\n"
        "the same shape.");
    // Undoes the conversion above where x and y are not 0: (0.25, 0.25, 1) gives (1, 1, 2) again.
    // A colour with x = 0 does not survive the round trip, since it comes back as (0, 0, 0)
    // whatever its Y.
    m.def(
        "xyy_to_xyz",
        [](py::handle xyy) { return KROPyConvertTriples(xyy, "xyy", KROXyzOfXyy); },
        py::arg("xyy"),
        "xyy_to_xyz(xyy)\n--\n\n"
        "The engine's conversion of xyY to XYZ, ((x Y) / y, Y, (Y ((1 - x) - y)) / y)\n"
        "((0, 0, 0) for x or y of exactly 0), on a (..., 3) float64 array; returns XYZ in\n"
        "the same shape.");
    // The last axis runs fastest: row 1 is (0, 0, 256), row 17 is (0, 256, 0) and row 289 is (256,
    // 0, 0).
    m.def("node_codes", &KROPyNodeCodes,
          "node_codes()\n--\n\n"
          "Every node's own input codes, (4913, 3) uint16 in node order: node\n"
          "289 a + 17 b + c at (256 a, 256 b, 256 c), 4095 for axis index 16 (the codes\n"
          "shown to measure it; the lookup places axis index 16 at 4096).");
    m.def("gray_nodes", &KROPyGrayNodes,
          "gray_nodes()\n--\n\n"
          "The 17 nodes of the gray axis, black (0) to white (4912), (17,) int32.");
    m.def("identity_table", &KROPyIdentityTable,
          "identity_table()\n--\n\n"
          "The identity table, every node its own codes (node_codes()), (4913, 3) uint16.");

    // Adds its functions to the same module object, and must be called before options goes out of
    // scope for the docstring setting to hold for them too.
    KROPyDefineToolFunctions(m);
}
