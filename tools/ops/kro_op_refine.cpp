// The refinement as an operation, and its one field list.
#include "ops/kro_op_refine.h"

#include <cmath>
#include <cstdio>

#include "engine/kro_layout.h"

namespace {

// A file's name, or null for a file not given.
KroValueStruct KROTextOrNull(const std::string& text) {
    KroValueStruct value;
    if (!text.empty()) {
        value.kind = kKroValueText;
        value.text = text;
    }
    return value;
}

// A figures summary: what the files write of it and, for the dict, the
// rest (p95, the index of its largest difference, the gray count), an
// index of no patch None.
KroRecordStruct KROSummaryRecord(const KroSummaryStruct& s) {
    // Only() and the other modifiers act on the field added just before them, so their place in
    // the chain matters: moving one, or putting a field in between, changes which outputs carry
    // which field.
    KroRecordStruct r;
    r.Integer("count", s.count).Number("mean", s.mean);
    r.Number("p95", s.p95).Only(kKroFormDict);
    r.Number("max", s.max);
    // The Only(kKroFormDict) after the branches applies to whichever of the two fields was added,
    // so both branches must add exactly one.
    if (s.maxIndex >= 0) {
        r.Integer("max_index", s.maxIndex);
    } else {
        r.Null("max_index");
    }
    r.Only(kKroFormDict);
    // max_node goes in twice under one name, once for each audience. The files write the index as
    // it is, even a negative one, while the dict gets None for it: a maxNode of -1 is -1 in the
    // files and None in Python.
    r.Integer("max_node", s.maxNode).Only(kKroFormFiles);
    if (s.maxNode >= 0) {
        r.Integer("max_node", s.maxNode);
    } else {
        r.Null("max_node");
    }
    r.Only(kKroFormDict);
    r.Integer("gray_count", s.grayCount).Only(kKroFormDict);
    r.Number("gray_mean", s.grayMean).Number("white", s.white);
    return r;
}

}  // namespace

// Adds to `readings` and `ignored` without clearing either, so a caller can gather several charts
// into one list and must start the count itself. After a failure both still hold what the patches
// before the bad one gave.
bool KRORefineReadingsOfChart(const std::string& path,
                              const std::vector<KroMeasuredPatchStruct>& patches,
                              std::vector<KroRefineMeasuredStruct>* readings, int32_t* ignored,
                              KroInputErrorStruct* error) {
    for (const KroMeasuredPatchStruct& patch : patches) {
        const int32_t node = KRONodeOfCodes(patch.codes);
        // Skipped before the chromaticity check, so a patch that is no table node cannot make the
        // chart fail, whatever its reading.
        if (node < 0) {
            ++*ignored;
            continue;
        }
        const KroTripleStruct& v = patch.xyy;
        // Written as !(y > 0) so that a y that is not a number is refused too. A black read as Y 0
        // may have y 0 and passes: (0, 0, 0) is kept, (0.3, 0, 5) is an error.
        if (!(v.c1 > 0.0) && v.c2 > 0.0) {
            *error = KROMeasuredPatchError(path, patch, "chromaticity y must be above 0");
            return false;
        }
        // A node measured more than once gives one reading each time; nothing is merged here.
        readings->push_back({node, patch.xyz});
    }
    return true;
}

KroRecordStruct KRORefineSummaryRecord(const KroRefineSummaryStruct& s, int32_t ignored) {
    // Built as a record of its own and then marked Flat, so that the dict gets a nested
    // `deviation` while the files get deviation_relative, deviation_floor and deviation_source.
    KroRecordStruct deviation;
    deviation.Number("relative", s.deviation.relative)
        .Number("floor", s.deviation.floor)
        .Text("source", KRODeviationSourceName(s.deviation.source));
    KroRecordStruct r;
    r.Integer("readings", s.readings)
        .Integer("code_triples", s.codeTriples)
        .Integer("measured_nodes", s.measuredNodes)
        .Integer("earlier_charts", s.earlierCharts)
        .Record("deviation", deviation)
        .Flat();
    // The order of this array is the order of the fields in every output. The pointers refer into
    // `s` and are used only within this call.
    const std::pair<const char*, const KroSummaryStruct*> sets[4] = {
        {"before", &s.before}, {"after", &s.after}, {"given", &s.given}, {"refined", &s.refined}};
    for (const auto& set : sets) {
        r.Record(set.first, KROSummaryRecord(*set.second)).Flat();
    }
    // DictName gives the field before it another key in the dict alone; the files keep the capital
    // Y. `line` stays out of the CSV, and `ignored` is in the record but reaches the dict only.
    r.Number("uncertainty", s.uncertainty)
        .Number("white_Y_before", s.whiteYBefore)
        .DictName("white_y_before")
        .Number("white_Y_after", s.whiteYAfter)
        .DictName("white_y_after")
        .Integer("moved_nodes", s.movedNodes)
        .Integer("damped_nodes", s.dampedNodes)
        .Integer("kept_nodes", s.keptNodes)
        .Text("line", KRORefineSummaryLine(s))
        .Only(kKroFormJson | kKroFormDict)
        .Integer("ignored", ignored)
        .Only(kKroFormDict);
    return r;
}

KroRecordStruct KRORefineFileRecord(const KroRefineNamesStruct& names,
                                    const KroRecordStruct& summary) {
    std::vector<KroRecordStruct> earlier;
    // Each pair is (chart, table), written as measured and lut in the order given, oldest first.
    for (const auto& pair : names.earlier) {
        KroRecordStruct e;
        e.Text("measured", pair.first).Text("lut", pair.second);
        earlier.push_back(e);
    }
    KroRecordStruct r;
    // Only `measured` turns into null when empty; the other names are written as text even then.
    // `summary` is the record already made for the CSV and the dict, nested here unchanged.
    r.Integer("kro_refine", 1)
        .Text("tool", "kro")
        .Text("version", names.version)
        .Text("golden", names.golden)
        .Text("measure", names.measure)
        .Text("lut", names.lut)
        .Value("measured", KROTextOrNull(names.measured))
        .Text("out", names.out)
        .List("earlier", earlier)
        .OneLine()
        .Record("summary", summary);
    return r;
}

namespace {

// Whether every figure of the summary that is always a number is one.
bool KROSummaryFinite(const KroRefineSummaryStruct& s) {
    // isfinite turns down infinities as well as values that are not numbers. p95 and the gray mean
    // are not tested, so they do not stop a refinement.
    bool finite = std::isfinite(s.uncertainty) && std::isfinite(s.whiteYBefore) &&
                  std::isfinite(s.whiteYAfter);
    for (const KroSummaryStruct* f : {&s.before, &s.after, &s.given, &s.refined}) {
        finite = finite && std::isfinite(f->mean) && std::isfinite(f->max) &&
                 std::isfinite(f->white);
    }
    return finite;
}

}  // namespace

const char kKroReadingDeviationRange[] =
    "relative 1e-05 .. 0.2 (0.001 .. 20 percent), floor 0 .. 10 cd/m2";

bool KROIsReadingDeviation(double relative, double floor) {
    // Both ends of each range are allowed. A value that is not a number fails its comparisons and
    // is refused. For example, 0.2 with floor 0 passes and 0.21 does not.
    return relative >= kKroMinRelativeDeviation && relative <= kKroMaxRelativeDeviation &&
           floor >= 0.0 && floor <= kKroMaxDeviationFloor;
}

bool KROOpRefine(const KroRefineInputStruct& input, KroRefineResultStruct* result) {
    std::string message;
    const KroReadingDeviationStruct& given = input.params.deviation;
    // Checked before any fitting, and only for a deviation the caller gave; otherwise the params
    // go on to the refinement as they are.
    if (input.params.deviationGiven && !KROIsReadingDeviation(given.relative, given.floor)) {
        return result->result.Fail(kKroOpFailedInput,
                                   std::string("reading deviation: ") + kKroReadingDeviationRange);
    }
    // Writes the table and the summary straight into the result, before the figures are checked
    // below. A caller must therefore go by the returned value, not by whether `refined` holds
    // something.
    if (!KRORefineTable(input.golden, input.measure, input.lut, input.measured, input.earlier,
                        input.params, &result->refined, &result->summary, &message)) {
        return result->result.Fail(kKroOpFailedInput, input.chartName + ": " + message);
    }
    // A figure that is no number is no refinement to report as done.
    if (!KROSummaryFinite(result->summary)) {
        return result->result.Fail(kKroOpFailedInput,
                                   input.chartName + ": the refinement's figures are no numbers "
                                                     "(the readings allow no fit)");
    }
    // Made once, after both checks, and the source of the JSON, the CSV and the dict, so the three
    // agree. The JSON wraps it with the names of the run's files; the CSV is this one record
    // alone.
    result->record = KRORefineSummaryRecord(result->summary, input.ignored);
    if (input.files) {
        result->json = KRORecordJson(KRORefineFileRecord(input.names, result->record));
        result->csv = KRORecordCsv({result->record});
    }
    if (input.ignored > 0) {
        // Long enough for any count: the words take 57 characters and a positive int32_t at most
        // 10 digits, 68 with the ending null.
        char line[96];
        std::snprintf(line, sizeof line,
                      "refine: %d patches of the charts are no table node, ignored",
                      static_cast<int>(input.ignored));
        result->lines.push_back(line);
    }
    result->lines.push_back(KRORefineSummaryLine(result->summary));
    return true;
}
