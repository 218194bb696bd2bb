// The verification as an operation, and its one field list.
#include "ops/kro_op_verify.h"

#include <cmath>
#include <string>
#include <memory>
#include <utility>

#include "engine/kro_layout.h"
#include "inputs/kro_input_error.h"
#include "inputs/kro_real_colours.h"
#include "inputs/kro_repeats.h"
#include "inputs/kro_standard_input.h"
#include "inputs/kro_white_drift.h"
#include "ops/kro_op_notes.h"
#include "report/kro_chart_verify.h"

namespace {

// Turns measured colours into figures, then into one ordered record that the JSON text is written
// from; the CSV is written from the same patch rows. KROOpVerify takes its patches from the nodes
// or, through KROChartPatches, from a chart's readings, computes the figures and then completes
// them with the metric, the golden levels and the drift. Only then are the rows and the record
// built, because they read those completed figures. The helpers that build nested records return
// NaN for a figure that does not exist, so its key stays in place and its value is written as
// null.
KroRecordStruct KROPairsRecord(const std::vector<std::pair<std::string, std::string>>& pairs) {
    KroRecordStruct r;
    for (const auto& pair : pairs) {
        r.Text(pair.first, pair.second);
    }
    return r;
}

KroRecordStruct KROLimitsRecord(const KroLimitsStruct& l) {
    KroRecordStruct r;
    r.Number("mean", l.mean).Number("max", l.max).Number("white", l.white);
    return r;
}

// The figures of a summary the verification's records write, in their
// order: mean, p95, max, the patch (1-based) and node of the max, white,
// gray-axis mean.
KroRecordStruct& KROAppendSummaryFigures(const KroSummaryStruct& s, KroRecordStruct* r) {
    // Returns the record it was given, so a caller can chain more fields directly after gray_mean.
    // The index of the maximum counts from 0 and is written from 1: maxIndex 0 becomes max_patch
    // 1. The node number is written unchanged.
    return r->Number("mean", s.mean)
        .Number("p95", s.p95)
        .Number("max", s.max)
        .Integer("max_patch", s.maxIndex + 1)
        .Integer("max_node", s.maxNode)
        .Number("white", s.white)
        .Number("gray_mean", s.grayMean);
}

KroRecordStruct KROGrayLimitsRecord(const KroGrayLimitsStruct& l) {
    KroRecordStruct r;
    r.Number("max_delta_uv", l.deltaUv).Number("max_dE2000", l.delta);
    return r;
}

// x or y of a colour: none where Y is 0 (no chromaticity).
double KROChromaticity(const KroTripleStruct& xyy, double v) {
    // A Y of zero, below zero or NaN fails the comparison and gives NaN, which the writers turn
    // into null in JSON and an empty cell in CSV.
    return xyy.c2 > 0.0 ? v : std::nan("");
}

// The chart's patches checked, their readings of a file first moved onto
// the edge of the real colours and averaged, each step's notes kept.
bool KROChartPatches(const KroVerifyInputStruct& input, std::vector<KroFigurePatchStruct>* patches,
                     KroWhiteDriftStruct* drift, KroOpResultStruct* result) {
    // The steps below change the readings in place, so they work on a copy and the caller's chart
    // stays as it was given.
    std::vector<KroMeasuredPatchStruct> measured = input.chart;
    KroInputErrorStruct error;
    // This only warns and the verification goes on; it applies whether or not the patches are
    // treated as read from a file.
    if (input.relative) {
        result->Warn(KROEscapedText(KROInputShownName(input.measuredName)) +
                     ": XYZ normalised to white Y = 100 and no LUMINANCE_XYZ_CDM2: the "
                     "luminances shown are relative (white 100), not cd/m2; give "
                     "--white-luminance CDM2");
    }
    if (input.chartAsRead) {
        // One summary collects the edge note of the snapping and then the outcome of the
        // averaging, so the same object has to pass through both before KRORepeatLines turns it
        // into notes.
        KroRepeatSummaryStruct repeats;
        // A failure here ends the verification before any drift or averaging is done, with the
        // input error passed on as the operation's own.
        if (!KROSnapToRealColours(input.measuredName, &measured, &repeats.edgeNote, &error)) {
            return result->Fail(kKroOpFailedInput, KROInputErrorText(error));
        }
        // The drift across the chart taken out before its repeats are
        // averaged: the white they average is then one level.
        KROCorrectWhiteDrift(&measured, drift);
        // The drift also goes back to the caller, which stores it in the figures for the
        // white_drift record. An empty line means there is nothing to note.
        const std::string driftLine = KROWhiteDriftLine(input.measuredName, *drift);
        if (!driftLine.empty()) {
            KROOpNoteLines({driftLine}, result);
        }
        KROAverageRepeats(&measured, &repeats);
        KROOpNoteLines(KRORepeatLines(input.measuredName, repeats), result);
    }
    // This runs for patches taken as they are too, so both kinds of chart input pass the same
    // check before any figure is computed.
    if (!KROChartVerifyPatchesOf(measured, input.measuredName, patches, &error)) {
        return result->Fail(kKroOpFailedInput, KROInputErrorText(error));
    }
    return true;
}

// One triangle against one reference: coverage and relative size in u'v'
// and xy (null when the figure is none).
KroRecordStruct KROCoverageRecord(const KroGamutCoverageStruct& c) {
    // Coverage and relative size share the validity of their area, so an area without a valid
    // result gives null for both instead of a number that looks measured.
    auto value = [](const KroGamutAreaStruct& a, double v) { return a.valid ? v : std::nan(""); };
    KroRecordStruct r;
    r.Number("coverage_uv", value(c.uv, c.uv.coverage))
        .Number("coverage_xy", value(c.xy, c.xy.coverage))
        .Number("relative_size_uv", value(c.uv, c.uv.relativeSize))
        .Number("relative_size_xy", value(c.xy, c.xy.relativeSize));
    return r;
}

KroRecordStruct KROGamutFiguresRecord(const KroGamutFiguresStruct& g) {
    // The order must match the indices of panelCoverage and targetCoverage, as the loop pairs them
    // by k alone. If kKroGamutReferences grows, a name has to be added here, or the extra entries
    // are null pointers, from which no field name can be made.
    const char* const names[kKroGamutReferences] = {"srgb", "display_p3", "bt2020"};
    KroRecordStruct panel;
    KroRecordStruct target;
    for (int32_t k = 0; k < kKroGamutReferences; ++k) {
        panel.Record(names[k], KROCoverageRecord(g.panelCoverage[k]));
        target.Record(names[k], KROCoverageRecord(g.targetCoverage[k]));
    }
    // The panel's coverage of the target itself has no counterpart on the target's side, so it is
    // added to the panel record alone, after the shared references.
    panel.Record("target", KROCoverageRecord(g.panelOfTarget));
    KroRecordStruct primaries;
    for (int32_t c = 0; c < 3; ++c) {
        const char* const channel[3] = {"red", "green", "blue"};
        KroRecordStruct xy;
        // When the gamuts are not known the four fields are still written, as null, so the shape
        // of the record does not depend on the data.
        xy.Number("panel_x", g.known ? g.panel.primary[c].x : std::nan(""))
            .Number("panel_y", g.known ? g.panel.primary[c].y : std::nan(""))
            .Number("target_x", g.known ? g.target.primary[c].x : std::nan(""))
            .Number("target_y", g.known ? g.target.primary[c].y : std::nan(""));
        primaries.Record(channel[c], xy);
    }
    KroRecordStruct volume;
    // Each volume depends on its own validity, while the ratio counts as present only above 0.
    volume.Text("space", g.space == KroVolumeSpace::kItp ? "itp" : "cielab")
        .Number("panel", g.panelVolume.valid ? g.panelVolume.volume : std::nan(""))
        .Number("target", g.targetVolume.valid ? g.targetVolume.volume : std::nan(""))
        .Number("ratio", g.volumeRatio > 0.0 ? g.volumeRatio : std::nan(""));
    KroRecordStruct r;
    r.Bool("known", g.known)
        .Record("primaries", primaries)
        .Record("panel", panel)
        .Record("target", target)
        .Record("volume", volume);
    return r;
}

// The fields that follow the patches: the metric of the verdict, the
// gamut figures.
void KROAppendVerifyFigures(const KroVerifyFiguresStruct& f, KroRecordStruct* r) {
    KroRecordStruct metric;
    const bool itp = f.metric == kKroMetricItp;
    metric.Text("name", itp ? "itp" : "de2000")
        .Record("limits", KROLimitsRecord(itp ? f.itpLimits : f.recommended));
    // With CIEDE2000 the metric record holds just the name and the limits, since the summary
    // record already carries those figures. With ITP its own summary is added, together with the
    // CIEDE2000 verdict level, so both judgements can be read side by side.
    if (itp) {
        KROAppendSummaryFigures(f.itpSummary, &metric)
            .Integer("verdict_level", f.verdict)
            .Integer("dE2000_verdict_level", f.de2000Verdict)
            .Text("golden_levels", f.goldenLevels);
    }
    // Record copies what it is given, so the metric has to be complete at this point; a field
    // added to it afterwards would not reach the result.
    r->Record("metric", metric);
    r->Record("gamut_figures", KROGamutFiguresRecord(f.gamutFigures));
    std::vector<KroRecordStruct> steps;
    for (const KroGrayStepRowStruct& s : f.graySteps) {
        // A colour temperature without a valid result becomes null; the measured duv below follows
        // the same rule.
        auto cct = [](const KroCctStruct& t) { return t.valid ? t.cct : std::nan(""); };
        KroRecordStruct step;
        step.Integer("level", s.level)
            .Integer("patch", s.index + 1)
            .Number("target_Y", s.targetXyy.c2)
            .Number("measured_Y", s.shownXyy.c2)
            .Number("target_cct", cct(s.target.temperature))
            .Number("measured_cct", cct(s.shown.temperature))
            .Number("measured_duv",
                    s.shown.temperature.valid ? s.shown.temperature.duv : std::nan(""))
            .Number("delta_uv_from_white", s.shown.deltaUvFromWhite);
        steps.push_back(std::move(step));
    }
    r->List("gray_steps", std::move(steps));
    // The drift belongs to a chart's reading order, so the node form leaves the field out
    // altogether instead of writing it as null.
    if (!f.nodeForm) {
        const KroWhiteDriftStruct& d = f.whiteDrift;
        KroRecordStruct drift;
        // The mean Y is given only when a correction was made, while the change and the spread are
        // written either way.
        drift.Integer("readings", d.readings)
            .Bool("corrected", d.corrected)
            .Number("mean_Y", d.corrected ? d.meanY : std::nan(""))
            .Number("change_percent", d.changePercent)
            .Number("spread_percent", d.spreadPercent)
            .Text("fit", "line in reading order, scaled to the mean of the white readings");
        r->Record("white_drift", drift);
    }
}

}  // namespace

std::vector<KroRecordStruct> KROVerifyPatchRows(const KroVerifyFiguresStruct& figures) {
    std::vector<KroRecordStruct> rows;
    rows.reserve(figures.patches.size());
    for (size_t i = 0; i < figures.patches.size(); ++i) {
        const KroFigurePatchStruct& p = figures.patches[i];
        KroRecordStruct r;
        // The number of fields every row gets below, before the optional dE_ITP. It only saves
        // reallocations, but should follow the list when fields are added.
        r.fields.reserve(23);
        // The patch number counts from 1, so index 0 is written as patch 1. A deltaUv list shorter
        // than the patches gives null for the rest instead of reading past its end. The
        // outside_gamut flag goes in as an integer, so JSON shows 0 or 1 and not false or true.
        r.Integer("patch", static_cast<int64_t>(i) + 1)
            .Integer("node", p.node)
            .Integer("r", p.codes.c0)
            .Integer("g", p.codes.c1)
            .Integer("b", p.codes.c2)
            .Number("target_x", KROChromaticity(p.targetXyy, p.targetXyy.c0))
            .Number("target_y", KROChromaticity(p.targetXyy, p.targetXyy.c1))
            .Number("target_Y", p.targetXyy.c2)
            .Number("measured_x", KROChromaticity(p.shownXyy, p.shownXyy.c0))
            .Number("measured_y", KROChromaticity(p.shownXyy, p.shownXyy.c1))
            .Number("measured_Y", p.shownXyy.c2)
            .Number("target_L", p.targetLab.c0)
            .Number("target_a", p.targetLab.c1)
            .Number("target_b", p.targetLab.c2)
            .Number("measured_L", p.shownLab.c0)
            .Number("measured_a", p.shownLab.c1)
            .Number("measured_b", p.shownLab.c2)
            .Number("dE2000", p.delta)
            .Number("dL", p.deltaL)
            .Number("dC", p.deltaC)
            .Number("dH", p.deltaH)
            .Number("delta_uv", i < figures.deltaUv.size() ? figures.deltaUv[i] : std::nan(""))
            .Integer("outside_gamut", p.outsideGamut ? 1 : 0);
        // The metric belongs to the whole set, so either every row has this column or none has.
        // The CSV depends on that, because its header comes from the first row alone.
        if (figures.metric == kKroMetricItp) {
            r.Number("dE_ITP", i < figures.deltaItp.size() ? figures.deltaItp[i] : std::nan(""));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Builds the nested records first and then appends them in the order the JSON shows them, so
// moving a call moves the field in the file. A null `patchRows` leaves the patches field out,
// whereas an empty list would be written as [].
KroRecordStruct KROVerifyRecord(const KroVerifyFiguresStruct& f,
                                const KroReportSourcesStruct& sources,
                                const std::vector<KroRecordStruct>* patchRows) {
    const KroSummaryStruct& s = f.summary;
    const KroBlackWhiteStruct& bw = f.blackWhite;
    KroRecordStruct white;
    white.Number("x", f.whiteXy.x).Number("y", f.whiteXy.y).Number("Y", f.measuredWhiteY);
    KroRecordStruct summary;
    summary.Integer("count", s.count);
    KROAppendSummaryFigures(s, &summary)
        .Text("verdict", f.verdictWord)
        .Integer("verdict_level", f.verdict)
        .Text("line", f.line);
    // The limits the page shows: the verdict's, and beside them the
    // nominal ones it shows (those of a second tier, or where a chart at
    // the recommended limits stands); single_limits: the verdict at the
    // recommended limits alone.
    KroRecordStruct criteria;
    KroLimitsStruct nominal;
    criteria.Record("recommended", KROLimitsRecord(f.recommended));
    // The function both decides whether nominal limits are shown and fills them in, so `nominal`
    // is meaningful only on the true branch. The other branch writes an explicit null to keep the
    // key present.
    if (KROShownNominalLimits(f, &nominal)) {
        criteria.Record("nominal", KROLimitsRecord(nominal));
    } else {
        criteria.Null("nominal");
    }
    criteria.Bool("single_limits", f.singleLimits);
    KroRecordStruct blackWhite;
    blackWhite.Number("black_Y", bw.blackY)
        .Number("white_Y", bw.whiteY)
        .Number("target_black_Y", bw.targetBlackY)
        .Number("contrast", bw.contrast)
        .Number("black_dE2000", bw.blackDelta)
        .Bool("black_limited", bw.blackLimited);
    KroRecordStruct gray;
    // The two patch numbers are indices from 0 raised by one, as in the summary; the limits are
    // the fixed gray limits, not the ones given for the verification.
    gray.Number("level", kKroGrayBalanceLevel)
        .Integer("count", f.gray.count)
        .Number("max_delta_uv", f.gray.maxDeltaUv)
        .Integer("max_delta_uv_patch", f.gray.maxDeltaUvIndex + 1)
        .Number("max_dE2000", f.gray.maxDelta)
        .Integer("max_dE2000_patch", f.gray.maxDeltaIndex + 1)
        .Integer("verdict_level", f.grayVerdict)
        .Record("recommended", KROGrayLimitsRecord(kKroGrayLimitsRecommended))
        .Record("nominal", KROGrayLimitsRecord(kKroGrayLimitsNominal));
    KroRecordStruct gamut;
    gamut.Bool("known", f.gamutKnown)
        .Integer("outside", f.outsideGamut)
        .Integer("failing", f.failing)
        .Integer("outside_failing", f.outsideGamutFailing);
    KroRecordStruct r;
    r.Integer("kro_verify", 1)
        .Text("tool", "kro")
        .Text("version", sources.version)
        .Text("golden", sources.golden)
        .Text("measured", sources.measure)
        .Text("form", f.nodeForm ? "nodes" : "chart")
        .Record("labels", KROPairsRecord(sources.labels))
        .Record("instrument", KROPairsRecord(sources.instrument))
        .Record("white", white)
        .Number("scale", f.scale)
        .Record("summary", summary)
        .Record("criteria", criteria)
        .Record("black_white", blackWhite)
        .Record("gray_balance", gray)
        .Record("gamut", gamut);
    // At this point the patches land after gamut and before metric, which KROAppendVerifyFigures
    // adds next.
    if (patchRows != nullptr) {
        r.List("patches", *patchRows);
    }
    KROAppendVerifyFigures(f, &r);
    return r;
}

// Takes the rows over from the caller into a local, whose address selects the pointer overload
// above. The local outlives that call, and the record returned holds its own copy of the rows.
KroRecordStruct KROVerifyRecord(const KroVerifyFiguresStruct& figures,
                                const KroReportSourcesStruct& sources,
                                std::vector<KroRecordStruct>&& patchRows) {
    std::vector<KroRecordStruct> rows = std::move(patchRows);
    return KROVerifyRecord(figures, sources, &rows);
}

// On false the error is already in result->result, and the page, the texts and the record have not
// been written.
bool KROOpVerify(const KroVerifyInputStruct& input, KroVerifyResultStruct* result) {
    KroOpResultStruct& op = result->result;
    std::vector<KroFigurePatchStruct> patches;
    if (input.nodeForm) {
        // KROVerifyNodePatches gets only a pointer and cannot see the length, so the count is
        // checked first: 4912 entries are refused here rather than read one past the end.
        if (input.nodes.size() != static_cast<size_t>(kKroNodeCount)) {
            return op.Fail(kKroOpFailedValue, KROEscapedText(input.measuredName) + ": " +
                                                  std::to_string(input.nodes.size()) +
                                                  " nodes, not 4913");
        }
        patches = KROVerifyNodePatches(input.nodes.data());
    }
    // Stays at its defaults in the node form, where nothing fills it.
    KroWhiteDriftStruct drift;
    // KROChartPatches has recorded its own failure in `op`, so there is no error to add here.
    if (!input.nodeForm && !KROChartPatches(input, &patches, &drift, &op)) {
        return false;
    }
    // The node form's verdict is at the recommended and the nominal limits
    // unless limits are given; a chart's at one set of limits.
    const KroLimitsStruct nominal =
        input.nodeForm && !input.criteriaGiven ? kKroLimitsNominal : input.criteria;
    // The patches are moved into the figures and must not be used after this call; later steps
    // read them from result->figures.
    if (!KROVerifyFiguresOf(input.golden, std::move(patches), input.nodeForm, input.criteria,
                            nominal, &result->figures)) {
        return op.Fail(kKroOpFailedInput, KROEscapedText(input.measuredName) +
                                               ": no white patch of Y above 0");
    }
    // Has to follow the figures it extends and come before `passed` and the rows are taken from
    // them, as the verdict and the dE_ITP column depend on the metric.
    if (input.metric == kKroMetricItp) {
        KROVerifyApplyItp(input.itpLimits, &result->figures);
    }
    // Set before the record is built, since it writes both the golden levels and the drift.
    result->figures.goldenLevels = input.goldenLevels;
    result->figures.whiteDrift = drift;
    const KroVerifyFiguresStruct& f = result->figures;
    result->passed = f.verdict > 0;
    // With files the rows are kept in the result, because the CSV and the JSON are both made from
    // them.
    if (input.files) {
        result->patchRows = KROVerifyPatchRows(f);
        result->record = KROVerifyRecord(f, input.sources, &result->patchRows);
        result->json = KRORecordJson(result->record);
        result->csv = KRORecordCsv(result->patchRows);
        // The JSON text above needs every patch, so the full record is built and written first,
        // and only then replaced by one without patches when the caller wants none in it.
        if (!input.patchRecords) {
            result->record = KROVerifyRecord(f, input.sources, nullptr);
        }
    } else {
        // The patches' rows go into the record (the Python dict's).
        result->record = input.patchRecords
                             ? KROVerifyRecord(f, input.sources, KROVerifyPatchRows(f))
                             : KROVerifyRecord(f, input.sources, nullptr);
    }
    if (input.page) {
        result->page = KRORenderVerifyReport(f, input.sources);
    }
    return true;
}
