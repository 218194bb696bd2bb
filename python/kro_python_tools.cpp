// The kro Python module's functions over the tool's modules: the tool's
// readers with their messages, the table writer, the verification figures,
// the refinement, the virtual panels and the golden sets of ideal displays.
//
// Every call into tools/ is in this file, each function a thin layer that
// takes the arrays, calls the tool's function with the tool's records and
// hands back its results and messages; the tool's option names become the
// arguments' names ("--white-luminance" is white_luminance).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/kro_options.h"
#include "colour/kro_figures.h"
#include "commands/kro_record_table.h"
#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_measurement_file.h"
#include "inputs/kro_problems.h"
#include "inputs/kro_sets.h"
#include "interchange/kro_charts.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"
#include "kro_python.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_instrument.h"
#include "panel/kro_virtual_panel.h"
#include "refine/kro_refine.h"
#include "report/kro_chart_verify.h"
#include "report/kro_report.h"

namespace {

// ---------------------------------------------------------------------------
// The tool's messages
// ---------------------------------------------------------------------------

// The tool's message about a set given as an array, with the argument's
// name for the file and no line: the rest names the patch or node.
std::string KROPyArrayProblem(KroInputErrorStruct error) {
    error.line = 0;
    return KROInputErrorText(error);
}

// A message of the tool that names its option "--name" as the argument
// `name` (the tool's option "--white-luminance" is white_luminance).
std::string KROPyOptionNamed(const std::string& message, const std::string& name) {
    std::string option = "--" + name;
    for (char& c : option) {
        c = c == '_' ? '-' : c;
    }
    if (message.compare(0, option.size(), option) != 0) {
        return message;
    }
    return name + message.substr(option.size());
}

// Raises kro.InputError for a reader's error record.
[[noreturn]] void KROPyRaiseReaderError(const KroInputErrorStruct& error) {
    KROPyRaiseInputError(KROInputErrorText(error), error.path, error.line, error.field);
}

// The tool's reports and refinement need LittleCMS for their colour
// differences; without it (a build that found no lcms2) they refuse.
void KROPyRequireColour(const char* what) {
    if (!KROColourAvailable()) {
        throw std::runtime_error(std::string("this kro was built without LittleCMS 2: ") + what);
    }
}

// ---------------------------------------------------------------------------
// Readers and the writer
// ---------------------------------------------------------------------------

py::array_t<uint16_t> KROPyReadTable(py::handle pathValue) {
    const std::string path = KROPyPath(pathValue);
    auto lut = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadLut(path, lut.get(), &error)) {
        KROPyRaiseReaderError(error);
    }
    return KROPyTableArray(*lut);
}

py::array_t<double> KROPyReadGolden(py::handle pathValue) {
    const std::string path = KROPyPath(pathValue);
    auto golden = std::make_unique<KroGoldenStruct>();
    KroInputErrorStruct error;
    if (!KROInputReadGolden(path, golden.get(), &error)) {
        KROPyRaiseReaderError(error);
    }
    return KROPyTriplesArray(golden->node, kKroNodeCount);
}

py::array_t<double> KROPyReadMeasurement(py::handle pathValue, py::handle whiteLuminance) {
    const std::string path = KROPyPath(pathValue);
    KroLuminanceOptionsStruct luminance;
    std::string message;
    if (!whiteLuminance.is_none()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g",
                      KROPyNumberOf(whiteLuminance, "white_luminance"));
        if (!KROParseWhiteLuminance(text, &luminance, &message)) {
            throw py::value_error(KROPyOptionNamed(message, "white_luminance"));
        }
    }
    auto measure = std::make_unique<KroMeasureStruct>();
    KroInputErrorStruct error;
    if (!KROReadMeasurementFile(path, luminance, measure.get(), &error)) {
        KROPyRaiseReaderError(error);
    }
    return KROPyTriplesArray(measure->patch, kKroPatchCount);
}

void KROPyWriteTable(py::handle pathValue, py::handle table) {
    const std::string path = KROPyPath(pathValue);
    auto lut = std::make_unique<KroLutStruct>();
    KROPyLutOf(table, "table", lut.get());
    KroFileErrorStruct error;
    int32_t written = 0;
    {
        py::gil_scoped_release release;
        written = KROWriteTableFile(path.c_str(), lut->node, kKroNodeCount, &error);
    }
    if (!written) {
        KROPyRaiseOsError(error.systemError, KROFileErrorText(path, error));
    }
}

// ---------------------------------------------------------------------------
// verify
// ---------------------------------------------------------------------------

KroLimitsStruct KROPyCriteriaOf(py::handle value) {
    const std::vector<double> l = KROPyNumbersOf(value, "criteria", 3, "(mean, max, white)");
    if (!(std::isfinite(l[0]) && std::isfinite(l[1]) && std::isfinite(l[2]))) {
        throw py::value_error("criteria: the limits must be finite");
    }
    if (l[0] < 0.0 || l[1] < 0.0 || l[2] < 0.0) {
        throw py::value_error("criteria: the limits must not be negative");
    }
    return KroLimitsStruct{l[0], l[1], l[2]};
}

py::tuple KROPyVerify(py::handle goldenValue, py::handle measuredValue, py::handle codesValue,
                      py::handle criteriaValue, bool details) {
    KROPyRequireColour("no colour differences");
    auto golden = std::make_unique<KroGoldenStruct>();
    KROPyGoldenOf(goldenValue, "golden", golden.get());
    KroValidationStruct validation;
    if (!KROValidateGoldenSet(golden.get(), &validation)) {
        throw py::value_error(KROPyGoldenProblem("golden", *golden, validation));
    }
    const bool given = !criteriaValue.is_none();
    const KroLimitsStruct criteria = given ? KROPyCriteriaOf(criteriaValue) : kKroLimitsRecommended;
    const bool nodeForm = codesValue.is_none();
    const py::array_t<double> xyzArray =
        KROPyRealArray(measuredValue, "measured_xyz", nodeForm ? kKroNodeCount : -1);
    const py::ssize_t count = xyzArray.shape(0);
    std::vector<KroTripleStruct> xyz(static_cast<size_t>(count));
    KROPyTriplesOf(xyzArray, xyz.data());
    std::vector<KroTripleStruct> xyy(static_cast<size_t>(count));
    for (size_t i = 0; i < xyz.size(); ++i) {
        xyy[i] = KROXyyOfXyz(xyz[i]);
    }

    std::vector<KroFigurePatchStruct> patches;
    if (nodeForm) {
        // As kro verify reads a node set: finite, Y not negative, white Y above 0.
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            const KroTripleStruct& v = xyy[static_cast<size_t>(i)];
            if (!std::isfinite(v.c0) || !std::isfinite(v.c1) || !std::isfinite(v.c2) ||
                v.c2 < 0.0) {
                throw py::value_error("measured_xyz: node " + std::to_string(i) +
                                      ": x, y and Y must be finite and Y not negative");
            }
        }
        if (!(xyy[kKroWhiteNode].c2 > 0.0)) {
            throw py::value_error("measured_xyz: node 4912: white Y must be above 0");
        }
        patches = KROVerifyNodePatches(xyy.data());
    } else {
        const KroPyCodesStruct codes = KROPyCodesOf(codesValue, "codes");
        if (codes.shape.size() != 2 || codes.count != count) {
            throw py::value_error("codes: shape (" + std::to_string(count) +
                                  ", 3) expected, one triple per row of measured_xyz");
        }
        std::vector<KroCodeStruct> triples(static_cast<size_t>(count));
        KroPyCodeFaultStruct fault;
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
            patch.xyz = KROXyzOfXyy(xyy[i]);
            patch.fromXyy = true;
            patch.line = 0;
            patch.set = static_cast<int32_t>(i);
        }
        KroInputErrorStruct error;
        if (!KROChartVerifyPatchesOf(measured, "measured_xyz", &patches, &error)) {
            throw py::value_error(KROInputErrorText(error));
        }
    }
    // The node form's verdict is at the recommended and the nominal limits
    // unless criteria are given; a chart's at one set of limits.
    const KroLimitsStruct nominal = nodeForm && !given ? kKroLimitsNominal : criteria;
    KroVerifyFiguresStruct figures;
    {
        py::gil_scoped_release release;
        KROVerifyFiguresOf(golden.get(), std::move(patches), nodeForm, criteria, nominal,
                           &figures);
    }
    py::array_t<double> delta(static_cast<py::ssize_t>(figures.patches.size()));
    auto d = delta.mutable_unchecked<1>();
    for (size_t i = 0; i < figures.patches.size(); ++i) {
        d(static_cast<py::ssize_t>(i)) = figures.patches[i].delta;
    }
    // The summary in the words of kro verify --json (its field names, its
    // exact numbers, null for NaN): the JSON's summary with its other
    // sections beside it; its white (the CIELAB white) as white_xyY.
    const KroReportSourcesStruct sources = {"golden", "measured_xyz", "", {}, {},
                                            KRO_PYTHON_VERSION};
    std::string json;
    {
        py::gil_scoped_release release;
        json = KROVerifyJson(figures, sources);
    }
    const py::dict data = py::module_::import("json").attr("loads")(KROPyText(json));
    py::dict summary(data["summary"]);
    for (const char* section : {"form", "scale", "criteria", "black_white", "gray_balance",
                                "gamut"}) {
        summary[section] = data[section];
    }
    summary["white_xyY"] = data["white"];
    summary["passed"] = figures.verdict > 0;
    if (details) {
        summary["patches"] = data["patches"];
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
        if (!std::isfinite(v.c0) || !std::isfinite(v.c1) || !std::isfinite(v.c2) || v.c1 < 0.0) {
            throw py::value_error(xyzName + ": row " + std::to_string(i) +
                                  ": the measured colour must be finite, its Y not negative");
        }
        const int32_t node = KRONodeOfCodes(triples[i]);
        if (node < 0) {
            ++*ignored;
            continue;
        }
        measured.push_back({node, v});
    }
    return measured;
}

// The refinement's parameter record from keyword options, one option per
// member (snake case of its name): target_white=(x, y); deviation=(relative,
// floor), the instrument's reading deviation, which makes it given.
KroRefineParamStruct KROPyRefineParamsOf(const py::kwargs& options) {
    KroRefineParamStruct params = {kKroDefaultTargetWhite, false, kKroDefaultReadingDeviation};
    for (const auto& item : options) {
        const std::string name = py::str(item.first).cast<std::string>();
        if (name == "target_white") {
            params.targetWhite = KROPyChromaticityOf(item.second, "target_white");
        } else if (name == "deviation") {
            // The rule of kro refine's --reading-deviation, on the record's
            // relative deviation (the option's percent / 100).
            const std::vector<double> d =
                KROPyNumbersOf(item.second, "deviation", 2, "(relative, floor)");
            if (!(d[0] >= 0.0 && d[0] < 1.0 && d[1] >= 0.0 && std::isfinite(d[1])) ||
                (d[0] == 0.0 && d[1] == 0.0)) {
                throw py::value_error("deviation: (relative, floor) with 0 <= relative < 1 and "
                                      "floor >= 0 (cd/m2), not both 0");
            }
            params.deviationGiven = true;
            params.deviation = {d[0], d[1], kKroDeviationGiven};
        } else if (name != "earlier") {
            throw py::type_error("refine: unknown option '" + name +
                                 "' (options: target_white, deviation, earlier)");
        }
    }
    return params;
}

// A figures summary (colour/kro_figures.h) as a dict; indices from 0, None
// for none.
py::dict KROPySummaryDict(const KroSummaryStruct& s) {
    py::dict d;
    d["count"] = s.count;
    d["mean"] = s.mean;
    d["p95"] = s.p95;
    d["max"] = s.max;
    d["max_index"] = s.maxIndex >= 0 ? py::object(py::int_(s.maxIndex)) : py::object(py::none());
    d["max_node"] = s.maxNode >= 0 ? py::object(py::int_(s.maxNode)) : py::object(py::none());
    d["gray_count"] = s.grayCount;
    d["gray_mean"] = s.grayMean;
    d["white"] = s.white;
    return d;
}

py::dict KROPyRefineSummaryDict(const KroRefineSummaryStruct& s) {
    py::dict d;
    d["readings"] = s.readings;
    d["code_triples"] = s.codeTriples;
    d["measured_nodes"] = s.measuredNodes;
    d["earlier_charts"] = s.earlierCharts;
    py::dict deviation;
    deviation["relative"] = s.deviation.relative;
    deviation["floor"] = s.deviation.floor;
    deviation["source"] = KRODeviationSourceName(s.deviation.source);
    d["deviation"] = deviation;
    d["before"] = KROPySummaryDict(s.before);
    d["after"] = KROPySummaryDict(s.after);
    d["given"] = KROPySummaryDict(s.given);
    d["refined"] = KROPySummaryDict(s.refined);
    d["uncertainty"] = s.uncertainty;
    d["white_y_before"] = s.whiteYBefore;
    d["white_y_after"] = s.whiteYAfter;
    d["moved_nodes"] = s.movedNodes;
    d["damped_nodes"] = s.dampedNodes;
    d["kept_nodes"] = s.keptNodes;
    d["line"] = KRORefineSummaryLine(s);
    return d;
}

py::tuple KROPyRefine(py::handle goldenValue, py::handle measureValue, py::handle table,
                      py::handle chartCodes, py::handle chartXyz, const py::kwargs& options) {
    KROPyRequireColour("no colour differences");
    const KroRefineParamStruct params = KROPyRefineParamsOf(options);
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
    int32_t ignored = 0;
    const std::vector<KroRefineMeasuredStruct> measured =
        KROPyRefineReadingsOf(chartCodes, chartXyz, "chart_codes", "chart_xyz", &ignored);
    // Earlier charts, oldest first: (table, chart_codes, chart_xyz) each,
    // the table the chart was measured through.
    std::vector<KroRefineChartStruct> earlier;
    if (options.contains("earlier")) {
        const py::sequence charts = py::reinterpret_borrow<py::sequence>(options["earlier"]);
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
            earlier.push_back(std::move(*one));
        }
    }
    auto refined = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct summary;
    std::string message;
    bool done = false;
    {
        py::gil_scoped_release release;
        done = KRORefineTable(golden.get(), measure.get(), lut.get(), measured, earlier, params,
                              refined.get(), &summary, &message);
    }
    if (!done) {
        throw py::value_error("chart: " + message);
    }
    py::dict d = KROPyRefineSummaryDict(summary);
    d["ignored"] = ignored;
    return py::make_tuple(KROPyTableArray(*refined), d);
}

// ---------------------------------------------------------------------------
// simulate
// ---------------------------------------------------------------------------

// The XYZ a built-in panel shows at `codes`; the ideal target display of
// the bundled golden set in XYZ as kro simulate --chart measures it.
KroTripleStruct KROPyPanelXyz(const KroPanelChoiceStruct& panel, const KroCodeStruct& codes) {
    if (!panel.ideal) {
        return KROVirtualPanelXyz(panel.panel, codes);
    }
    return KROXyzOfXyy(KROIdealTargetXyy(codes));
}

// The simulated instrument of noise=(sigma, floor) and seed: exact without
// noise; the rule of kro simulate's --noise on the record's relative sigma
// (the option's percent / 100).
KroInstrumentStruct KROPyInstrumentOf(py::handle noise, py::handle seedValue) {
    if (PyLong_Check(seedValue.ptr()) == 0) {
        throw py::type_error("seed: an integer expected, not " +
                             std::string(Py_TYPE(seedValue.ptr())->tp_name));
    }
    const unsigned long long seed = PyLong_AsUnsignedLongLong(seedValue.ptr());
    if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        throw py::value_error("seed: an integer in 0..18446744073709551615 expected");
    }
    if (noise.is_none()) {
        return KroInstrumentStruct{0.0, 0.0, seed};
    }
    const std::vector<double> n = KROPyNumbersOf(noise, "noise", 2, "(sigma, floor)");
    if (!(n[0] >= 0.0 && n[0] < 1.0 && n[1] >= 0.0 && std::isfinite(n[1]))) {
        throw py::value_error("noise: (sigma, floor) with 0 <= sigma < 1 (relative) and "
                              "floor >= 0 (cd/m2) expected");
    }
    return KroInstrumentStruct{n[0], n[1], seed};
}

py::object KROPySimulate(py::handle table, const std::string& panelName, py::handle chartValue,
                         py::handle noise, py::handle seed) {
    KroPanelChoiceStruct panel;
    std::string message;
    if (!KROParsePanelOption(panelName, &panel, &message)) {
        throw py::value_error(KROPyOptionNamed(message, "panel"));
    }
    const KroInstrumentStruct instrument = KROPyInstrumentOf(noise, seed);
    const bool corrected = !table.is_none();
    auto lut = std::make_unique<KroLutStruct>();
    if (corrected) {
        KROPyLutOf(table, "table", lut.get());
    }
    if (chartValue.is_none()) {
        if (!corrected) {
            throw py::value_error(
                "table: the panel is shown every node through a table (give one, "
                "kro.identity_table() for the panel uncorrected), or a chart");
        }
        // kro simulate reads the nodes' xyY: no instrument on the XYZ given here.
        if (!KROInstrumentExact(instrument)) {
            throw py::value_error("noise: the instrument reads charts (give chart=...)");
        }
        std::vector<KroTripleStruct> xyz(kKroNodeCount);
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            xyz[static_cast<size_t>(i)] = KROPyPanelXyz(panel, lut->node[i]);
        }
        return KROPyTriplesArray(xyz.data(), kKroNodeCount);
    }
    std::vector<KroChartPatchStruct> chart;
    if (!KROParseChartOption(py::str(chartValue).cast<std::string>(), &chart, &message)) {
        throw py::value_error(KROPyOptionNamed(message, "chart"));
    }
    std::vector<KroCodeStruct> codes;
    std::vector<KroTripleStruct> xyz;
    KroInstrumentReader reader(instrument);
    for (const KroChartPatchStruct& patch : chart) {
        const KroCodeStruct shown =
            corrected ? KROChartCodesThroughTable(*lut, patch.codes) : patch.codes;
        codes.push_back(patch.codes);
        // Read in chart order, as kro simulate --chart reads them.
        xyz.push_back(reader.ReadXyz(KROPyPanelXyz(panel, shown)));
    }
    const py::ssize_t count = static_cast<py::ssize_t>(chart.size());
    return py::make_tuple(KROPyCodesArray(codes.data(), count),
                          KROPyTriplesArray(xyz.data(), count));
}

// ---------------------------------------------------------------------------
// golden_set
// ---------------------------------------------------------------------------

// An option of kro golden from a string, or from numbers as the text the
// tool takes ("x,y,..." at 17 digits, or "gamma:G" for a transfer number).
std::string KROPyOptionText(py::handle value, bool transfer) {
    if (py::isinstance<py::str>(value)) {
        return value.cast<std::string>();
    }
    const py::array_t<double> numbers = py::array_t<double>::ensure(
        py::module_::import("numpy").attr("asarray")(value, "float64").attr("reshape")(-1));
    std::string text = transfer ? "gamma:" : "";
    const auto n = numbers.unchecked<1>();
    for (py::ssize_t i = 0; i < n.shape(0); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", n(i));
        text += (i > 0 ? "," : "") + std::string(number);
    }
    return text;
}

py::array_t<double> KROPyGoldenSet(py::handle primaries, py::handle transfer, py::handle white,
                                   py::handle blackLuminance, py::handle whiteLuminance) {
    char defaultWhite[64];
    std::snprintf(defaultWhite, sizeof defaultWhite, "%.17g,%.17g", kKroDefaultTargetWhite.x,
                  kKroDefaultTargetWhite.y);
    const std::string primariesText = KROPyOptionText(primaries, false);
    const std::string transferText = KROPyOptionText(transfer, true);
    const std::string whiteText = white.is_none() ? defaultWhite : KROPyOptionText(white, false);
    KroIdealDisplayStruct display;
    std::string message;
    if (!KROIdealDisplayFromText(primariesText, transferText, whiteText, &display, &message)) {
        for (const char* option : {"primaries", "transfer", "white"}) {
            message = KROPyOptionNamed(message, option);
        }
        throw py::value_error(message);
    }
    // BT.1886 with the panel's black, as kro golden takes the two luminances.
    if (blackLuminance.is_none() != whiteLuminance.is_none() ||
        (!blackLuminance.is_none() && transferText != "bt1886")) {
        throw py::value_error(
            "black_luminance and white_luminance go together, with transfer \"bt1886\"");
    }
    if (!blackLuminance.is_none()) {
        const double black = KROPyNumberOf(blackLuminance, "black_luminance");
        const double whiteY = KROPyNumberOf(whiteLuminance, "white_luminance");
        if (!KROIdealDisplaySetBlack(black, whiteY, &display, &message)) {
            throw py::value_error("black_luminance, white_luminance: " + message);
        }
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    KROIdealDisplayGoldenSet(display, golden.get());
    KroValidationStruct validation;
    if (!KROValidateGoldenSet(golden.get(), &validation)) {
        throw py::value_error(KROPyGoldenProblem("golden_set", *golden, validation));
    }
    return KROPyTriplesArray(golden->node, kKroNodeCount);
}

}  // namespace

std::string KROPyMeasureProblem(const char* name, const KroMeasureStruct& measure,
                                const KroValidationStruct& result) {
    return KROPyArrayProblem(KROMeasureProblem(name, measure, result));
}

std::string KROPyGoldenProblem(const char* name, const KroGoldenStruct& golden,
                               const KroValidationStruct& result) {
    return KROPyArrayProblem(KROGoldenProblem(name, golden, result));
}

void KROPyRecordOf(const KroLutStruct& lut, KroPointParamStruct* record) {
    KROLutToRecord(lut, record);
}

std::string KROPyLutOfRecord(const KroPointParamStruct& record, bool codesSigned, KroLutStruct* lut) {
    return KRORecordToLutClamping(record, codesSigned, lut);
}

void KROPyDefineToolFunctions(py::module_& m) {
    m.def("read_table", &KROPyReadTable, py::arg("path"),
          "read_table(path) -> table\n\n"
          "A table file as kro reads it: 4913 lines c0,c1,c2 in node order, every code\n"
          "in 0..4095. Returns a (4913, 3) uint16 array. kro.InputError (a ValueError)\n"
          "with the tool's message, naming the file, the line and the field, when the\n"
          "file cannot be read or is no table.");
    m.def("read_golden", &KROPyReadGolden, py::arg("path"),
          "read_golden(path) -> golden\n\n"
          "A golden set file as kro reads it: 4913 lines x,y,Y in node order, checked as\n"
          "the engine expects. Returns a (4913, 3) float64 xyY array (Y relative).\n"
          "kro.InputError naming the file, the line and the field otherwise.\n"
          "(A node set measured or simulated at every node, the same format, is read\n"
          "with it too when it passes the golden set's checks.)");
    m.def("read_measurement", &KROPyReadMeasurement, py::arg("path"),
          py::arg("white_luminance") = py::none(),
          "read_measurement(path, white_luminance=None) -> measure\n\n"
          "A measurement set from any measurement file kro generate reads: the plain\n"
          "file of 104 lines x,y,Y in patch order, an instrument's CGATS file of the\n"
          "measurement chart (.ti3: RGB_R RGB_G RGB_B in percent of 4095, XYZ or xyY)\n"
          "or CSV with a header row (r,g,b codes and x,y,Y or X,Y,Z), the patches in any\n"
          "order. white_luminance (cd/m2) makes values normalised to white Y = 100\n"
          "absolute (a CGATS file's LUMINANCE_XYZ_CDM2 does it without). Returns a\n"
          "(104, 3) float64 xyY array, Y in cd/m2, checked as the engine expects;\n"
          "kro.InputError naming the file, the line and the field otherwise.");
    m.def("write_table", &KROPyWriteTable, py::arg("path"), py::arg("table"),
          "write_table(path, table) -> None\n\n"
          "Writes a (4913, 3) table of integer codes in 0..4095 as kro writes table\n"
          "files (\"%4d,%4d,%4d\" with CR LF, node order), byte for byte: through the\n"
          "atomic writer, so the old file stays as it was when the write fails\n"
          "(OSError with the tool's message).");
    m.def("verify", &KROPyVerify, py::arg("golden"), py::arg("measured_xyz"),
          py::arg("codes") = py::none(), py::arg("criteria") = py::none(),
          py::arg("details") = false,
          "verify(golden, measured_xyz, codes=None, criteria=None, details=False)\n"
          "    -> (delta, summary)\n\n"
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
          "criteria      (mean, max, white) CIEDE2000 limits; default the recommended\n"
          "              limits (1, 3, 1), and for the node form the nominal (1.5, 4, 2)\n\n"
          "details       True: the summary holds every patch's figures too\n\n"
          "Returns delta, (N,) float64, every patch's CIEDE2000, and summary, a dict\n"
          "in the field names of kro verify --json (see kro verify --help): its\n"
          "summary's count, mean, p95, max, max_patch (1-based), max_node, white,\n"
          "gray_mean, verdict (\"pass (recommended)\", ...), verdict_level (2 pass at\n"
          "the recommended or given limits, 1 at the nominal, 0 fail) and line (kro\n"
          "verify's summary line); beside them its sections form, scale, criteria,\n"
          "black_white, gray_balance, gamut, white_xyY (the CIELAB white), and with\n"
          "details patches (a dict a patch); and passed (verdict_level above 0).\n"
          "Numbers are exact; a figure that is not a number is None.");
    m.def("refine", &KROPyRefine, py::arg("golden"), py::arg("measure"), py::arg("table"),
          py::arg("chart_codes"), py::arg("chart_xyz"),
          "refine(golden, measure, table, chart_codes, chart_xyz, **options)\n"
          "    -> (table, summary)\n\n"
          "Corrects a finished table from a chart of table nodes shown on the panel\n"
          "through it and measured, as kro refine does (the refinement chart of\n"
          "kro.simulate(table, chart=\"refine\"), or any chart of nodes, white included).\n\n"
          "golden       (4913, 3) float64 golden xyY\n"
          "measure      (104, 3) float64 the measurement set the table was made from\n"
          "table        (4913, 3) integer codes: the table to refine\n"
          "chart_codes  (N, 3) integer codes of the chart's patches (node codes; other\n"
          "             patches are ignored), chart_xyz (N, 3) float64 XYZ measured\n"
          "             there, cd/m2; a node measured more than once is averaged\n"
          "options      the refinement's parameters: target_white=(x, y) (default\n"
          "             0.299, 0.315); deviation=(relative, floor), one reading's\n"
          "             deviation per X, Y, Z (0.002 for 0.2 %) and its floor in cd/m2\n"
          "             (kro refine --reading-deviation; without it the readings tell\n"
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
    m.def("simulate", &KROPySimulate, py::arg("table") = py::none(),
          py::arg("panel") = "example", py::arg("chart") = py::none(),
          py::arg("noise") = py::none(), py::arg("seed") = 1,
          "simulate(table=None, panel=\"example\", chart=None, noise=None, seed=1)\n\n"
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
    m.def("golden_set", &KROPyGoldenSet, py::arg("primaries") = "srgb",
          py::arg("transfer") = "2.2", py::arg("white") = py::none(),
          py::arg("black_luminance") = py::none(), py::arg("white_luminance") = py::none(),
          "golden_set(primaries=\"srgb\", transfer=\"2.2\", white=None,\n"
          "           black_luminance=None, white_luminance=None) -> golden\n\n"
          "The golden set of an ideal display, as kro golden writes it: the xyY shown\n"
          "at each node's input codes, white at Y = 1, black (white x, white y, 0).\n\n"
          "primaries  \"srgb\", \"bt709\", \"p3\", \"bt2020\", or six numbers x,y per channel\n"
          "transfer   \"srgb\", \"2.2\", \"2.4\", \"bt1886\", \"lstar\", \"gamma:G\", or a\n"
          "           number (the gamma)\n"
          "white      \"d65\" or (x, y); default the target white (0.299, 0.315)\n"
          "black_luminance, white_luminance  with transfer \"bt1886\": the panel's black\n"
          "           and white luminance (cd/m2), which BT.1886 keeps (black Y = Lb / Lw)\n\n"
          "Returns a (4913, 3) float64 xyY array; the defaults give the bundled golden\n"
          "set. ValueError with the tool's message for a text that names nothing.");
}
