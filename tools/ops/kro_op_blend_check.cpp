// The blends between calibrated white levels, checked level by level.
#include "ops/kro_op_blend_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "engine/kro_layout.h"
#include "ops/kro_op_blend.h"
#include "ops/kro_op_generate.h"
#include "ops/kro_op_verify.h"

namespace {

std::string KROLevelText(double level) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", level);
    return text;
}

// The setting the device gives the blend for a level.
float KROSettingOf(KroBlendWeights weights, double level, double lowest) {
    if (weights == KroBlendWeights::kLog) {
        return static_cast<float>(std::log2(level / lowest));
    }
    return static_cast<float>(level);
}

// One check: the table the device shows at `level` between `lower` and
// `upper` (the same table for a calibrated level), shown on the panel at
// that level and verified.
bool KROCheckLevel(const KroBlendCheckInputStruct& input, const KroBlendLevelStruct& at,
                   const KroBlendTableStruct& lower, const KroBlendTableStruct& upper,
                   double lowest, KroBlendCheckRowStruct* row, KroOpResultStruct* op) {
    row->level = at.level;
    row->lower = lower.level;
    row->upper = upper.level;
    row->weight = 0.0;
    const KroLutStruct* shownTable = lower.lut.get();
    KroTableResultStruct blended;
    if (lower.lut != upper.lut) {
        const float a = KROSettingOf(input.weights, lower.level, lowest);
        const float b = KROSettingOf(input.weights, upper.level, lowest);
        const float c = KROSettingOf(input.weights, at.level, lowest);
        if (!KROOpBlend(*lower.lut, *upper.lut, a, b, c, &blended)) {
            return op->Fail(kKroOpFailedValue, "levels " + KROLevelText(lower.level) + " and " +
                                                   KROLevelText(upper.level) + ": " +
                                                   blended.op.error);
        }
        row->weight = (static_cast<double>(c) - a) / (static_cast<double>(b) - a);
        shownTable = blended.lut.get();
    }
    KroVerifyInputStruct verify;
    verify.golden = input.golden;
    verify.nodeForm = true;
    verify.nodes.resize(kKroNodeCount);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        verify.nodes[static_cast<size_t>(i)] = at.shownXyy(shownTable->node[i]);
    }
    verify.criteria = input.limits;
    verify.criteriaGiven = true;
    verify.measuredName = "level " + KROLevelText(at.level);
    verify.patchRecords = false;
    KroVerifyResultStruct result;
    if (!KROOpVerify(verify, &result)) {
        return op->Fail(result.result.failure, result.result.error);
    }
    row->summary = result.figures.summary;
    row->verdict = result.figures.verdict;
    row->line = result.figures.line;
    return true;
}

// A level's row made of the chart measured there, the prediction kept.
bool KROMeasuredRow(const KroBlendCheckInputStruct& input, const KroBlendLevelStruct& at,
                    KroBlendCheckRowStruct* row, KroOpResultStruct* op) {
    KroVerifyInputStruct verify;
    verify.golden = input.golden;
    verify.nodeForm = false;
    verify.chart = at.measuredChart;
    verify.criteria = input.limits;
    verify.criteriaGiven = true;
    verify.measuredName = at.measuredName;
    verify.patchRecords = false;
    KroVerifyResultStruct result;
    if (!KROOpVerify(verify, &result)) {
        return op->Fail(result.result.failure, result.result.error);
    }
    for (const KroOpNoteStruct& note : result.result.notes) {
        op->notes.push_back(note);
    }
    row->predicted = row->summary;
    row->predictedVerdict = row->verdict;
    row->summary = result.figures.summary;
    row->verdict = result.figures.verdict;
    row->line = result.figures.line;
    row->measured = true;
    return true;
}

// The rows of the ladder (descending) for the tables (descending); with
// `measured`, a level's chart measured there in place of its prediction.
bool KROCheckLadder(const KroBlendCheckInputStruct& input,
                    const std::vector<KroBlendLevelStruct>& ladder,
                    const std::vector<KroBlendTableStruct>& tables, double lowest, bool measured,
                    std::vector<KroBlendCheckRowStruct>* rows, KroOpResultStruct* op) {
    rows->clear();
    for (const KroBlendLevelStruct& at : ladder) {
        // The nearest tables at or above and at or below the level.
        size_t upper = 0;
        while (upper + 1 < tables.size() && tables[upper + 1].level >= at.level) {
            ++upper;
        }
        size_t lower = upper;
        if (tables[upper].level > at.level && upper + 1 < tables.size()) {
            lower = upper + 1;
        }
        KroBlendCheckRowStruct row;
        if (!KROCheckLevel(input, at, tables[lower], tables[upper], lowest, &row, op)) {
            return false;
        }
        if (measured && !at.measuredChart.empty() && !KROMeasuredRow(input, at, &row, op)) {
            return false;
        }
        rows->push_back(row);
    }
    return true;
}

KroRecordStruct KRORowRecord(const KroBlendCheckRowStruct& row) {
    KroRecordStruct r;
    r.Number("level", row.level)
        .Number("lower", row.lower)
        .Number("upper", row.upper)
        .Number("weight", row.weight)
        .Number("mean", row.summary.mean)
        .Number("max", row.summary.max)
        .Integer("max_node", row.summary.maxNode)
        .Number("white", row.summary.white)
        .Integer("verdict_level", row.verdict)
        .Bool("measured", row.measured);
    if (row.measured) {
        KroRecordStruct predicted;
        predicted.Number("mean", row.predicted.mean)
            .Number("max", row.predicted.max)
            .Integer("max_node", row.predicted.maxNode)
            .Number("white", row.predicted.white)
            .Integer("verdict_level", row.predictedVerdict);
        r.Record("predicted", predicted);
    }
    return r;
}

std::vector<KroRecordStruct> KROLevelRecords(const std::vector<double>& levels) {
    std::vector<KroRecordStruct> list;
    for (double level : levels) {
        KroRecordStruct r;
        r.Number("level", level);
        list.push_back(r);
    }
    return list;
}

// One check as it runs: the input, the ladder (descending), the tables
// generated at its levels when first asked for, and the result.
struct KroBlendCheckRunStruct {
    const KroBlendCheckInputStruct& input;
    KroBlendCheckResultStruct* result;
    KroOpResultStruct& op;
    std::vector<KroBlendLevelStruct> ladder;
    double lowest = 0.0;
    std::vector<std::shared_ptr<KroLutStruct>> generated;
    // The recommendation's checks kept as they are made: (upper, lower,
    // level) to pass.
    std::map<std::tuple<size_t, size_t, size_t>, bool> passes;

    // The table of ladder level k, generated when first asked for.
    bool TableAt(size_t k, KroBlendTableStruct* table) {
        if (!generated[k]) {
            KroGenerateResultStruct gen;
            if (!KROOpGenerate(*input.golden, ladder[k].measure, input.targetWhite,
                               "level " + KROLevelText(ladder[k].level), &gen)) {
                return op.Fail(gen.op.failure, gen.op.error);
            }
            generated[k] = std::shared_ptr<KroLutStruct>(std::move(gen.lut));
        }
        *table = {ladder[k].level, generated[k]};
        return true;
    }

    // The index of a level on the ladder, -1 when it is none of them.
    int64_t IndexOf(double level) const {
        for (size_t k = 0; k < ladder.size(); ++k) {
            if (std::fabs(ladder[k].level - level) <= 1e-9 * level) {
                return static_cast<int64_t>(k);
            }
        }
        return static_cast<int64_t>(-1);
    }
};

// The ladder sorted descending; its levels above 0, each once.
bool KROBlendLadderOf(KroBlendCheckRunStruct* run) {
    std::vector<KroBlendLevelStruct>& ladder = run->ladder;
    ladder = run->input.ladder;
    std::sort(ladder.begin(), ladder.end(),
              [](const KroBlendLevelStruct& a, const KroBlendLevelStruct& b) {
                  return a.level > b.level;
              });
    if (ladder.size() < 2) {
        return run->op.Fail(kKroOpFailedValue, "the ladder needs two levels or more");
    }
    for (size_t k = 0; k < ladder.size(); ++k) {
        if (!(ladder[k].level > 0.0) || !std::isfinite(ladder[k].level) ||
            (k > 0 && ladder[k].level == ladder[k - 1].level)) {
            return run->op.Fail(kKroOpFailedValue, "level " + KROLevelText(ladder[k].level) +
                                                       ": the levels must be above 0, each once");
        }
    }
    run->lowest = ladder.back().level;
    run->generated.assign(ladder.size(), nullptr);
    return true;
}

// The tables the device holds, descending: those given, or generated at
// the calibrated levels (default the ladder's ends).
bool KROBlendTablesOf(KroBlendCheckRunStruct* run, std::vector<KroBlendTableStruct>* tables) {
    const KroBlendCheckInputStruct& input = run->input;
    *tables = input.tables;
    if (tables->empty()) {
        std::vector<double> calibrate = input.calibrate;
        if (calibrate.empty()) {
            calibrate = {run->ladder.front().level, run->ladder.back().level};
        }
        for (double level : calibrate) {
            const int64_t k = run->IndexOf(level);
            if (k < 0) {
                return run->op.Fail(kKroOpFailedValue, "calibrated level " + KROLevelText(level) +
                                                           " is not a level of the ladder");
            }
            KroBlendTableStruct table;
            if (!run->TableAt(static_cast<size_t>(k), &table)) {
                return false;
            }
            tables->push_back(table);
        }
    }
    std::sort(tables->begin(), tables->end(),
              [](const KroBlendTableStruct& a, const KroBlendTableStruct& b) {
                  return a.level > b.level;
              });
    for (size_t k = 0; k < tables->size(); ++k) {
        if (!((*tables)[k].level > 0.0) ||
            (k > 0 && (*tables)[k].level == (*tables)[k - 1].level)) {
            return run->op.Fail(kKroOpFailedValue,
                                "table level " + KROLevelText((*tables)[k].level) +
                                    ": the levels must be above 0, each once");
        }
    }
    if (tables->size() < 2) {
        return run->op.Fail(kKroOpFailedValue, "a blend needs tables at two levels or more");
    }
    return true;
}

// Every level of the ladder checked with the tables, a chart measured at a
// level in place of its prediction.
bool KROBlendRowsOf(KroBlendCheckRunStruct* run, const std::vector<KroBlendTableStruct>& tables) {
    KroBlendCheckResultStruct* result = run->result;
    const double settingFloor = std::min(run->lowest, tables.back().level);
    result->calibrated.clear();
    for (const KroBlendTableStruct& t : tables) {
        result->calibrated.push_back(t.level);
    }
    if (!KROCheckLadder(run->input, run->ladder, tables, settingFloor, true, &result->rows,
                        &run->op)) {
        return false;
    }
    result->allPass = true;
    for (const KroBlendCheckRowStruct& r : result->rows) {
        result->allPass = result->allPass && r.verdict > 0;
    }
    return true;
}

// Whether level k passes with the tables of levels i (upper) and j (lower)
// calibrated (its own table when k is one of them), checked once.
bool KROBlendPasses(KroBlendCheckRunStruct* run, size_t i, size_t j, size_t k, bool* pass) {
    const auto key = std::make_tuple(k == i || k == j ? k : i, k == i || k == j ? k : j, k);
    const auto found = run->passes.find(key);
    if (found != run->passes.end()) {
        *pass = found->second;
        return true;
    }
    KroBlendTableStruct lower, upper;
    if (!run->TableAt(std::get<1>(key), &lower) || !run->TableAt(std::get<0>(key), &upper)) {
        return false;
    }
    KroBlendCheckRowStruct row;
    if (!KROCheckLevel(run->input, run->ladder[k], lower, upper, run->lowest, &row, &run->op)) {
        return false;
    }
    *pass = row.verdict > 0;
    run->passes[key] = *pass;
    return true;
}

// Whether every level from i to j passes with tables at i and j.
bool KROBlendLinkPasses(KroBlendCheckRunStruct* run, size_t i, size_t j, bool* pass) {
    *pass = true;
    for (size_t k = i; k <= j && *pass; ++k) {
        if (!KROBlendPasses(run, i, j, k, pass)) {
            return false;
        }
    }
    return true;
}

// The shortest chain of ladder levels from the highest to the lowest whose
// every link passes: for each level the count of the chain ending there
// (`none` when no chain does) and the level before it.
bool KROBlendShortestChain(KroBlendCheckRunStruct* run, std::vector<size_t>* count,
                           std::vector<size_t>* from) {
    const size_t n = run->ladder.size();
    const size_t none = n + 1;
    count->assign(n, none);
    from->assign(n, none);
    (*count)[0] = 1;
    bool first = true;
    if (!KROBlendPasses(run, 0, 0, 0, &first)) {
        return false;
    }
    if (!first) {
        (*count)[0] = none;
    }
    for (size_t j = 1; j < n; ++j) {
        for (size_t i = 0; i < j; ++i) {
            if ((*count)[i] == none || (*count)[i] + 1 >= (*count)[j]) {
                continue;
            }
            bool pass = false;
            if (!KROBlendLinkPasses(run, i, j, &pass)) {
                return false;
            }
            if (pass) {
                (*count)[j] = (*count)[i] + 1;
                (*from)[j] = i;
            }
        }
    }
    return true;
}

// The chain's levels and the ladder checked with their tables.
bool KROBlendRecommendedRows(KroBlendCheckRunStruct* run, const std::vector<size_t>& from) {
    KroBlendCheckResultStruct* result = run->result;
    const size_t n = run->ladder.size();
    const size_t none = n + 1;
    std::vector<KroBlendTableStruct> chosen;
    for (size_t k = n - 1; k != none; k = from[k]) {
        KroBlendTableStruct table;
        if (!run->TableAt(k, &table)) {
            return false;
        }
        chosen.insert(chosen.begin(), table);
        result->recommendedLevels.insert(result->recommendedLevels.begin(),
                                         run->ladder[k].level);
        if (k == 0) {
            break;
        }
    }
    return KROCheckLadder(run->input, run->ladder, chosen, run->lowest, false,
                          &result->recommendedRows, &run->op);
}

// Calibrated at every level: the levels that fail even then, or whose
// every link to a neighbour fails.
bool KROBlendFailingLevels(KroBlendCheckRunStruct* run) {
    for (size_t k = 0; k < run->ladder.size(); ++k) {
        bool own = false;
        if (!KROBlendPasses(run, k, k, k, &own)) {
            return false;
        }
        if (!own) {
            run->result->failing.push_back(run->ladder[k].level);
        }
    }
    return true;
}

// The fewest ladder levels: the shortest chain from the highest level to
// the lowest whose every link (i, j) blends every level between within
// the limits, the checks kept as they are made.
bool KROBlendRecommend(KroBlendCheckRunStruct* run) {
    KroBlendCheckResultStruct* result = run->result;
    result->recommended = run->input.recommend;
    if (!run->input.recommend) {
        return true;
    }
    std::vector<size_t> count, from;
    if (!KROBlendShortestChain(run, &count, &from)) {
        return false;
    }
    const size_t none = run->ladder.size() + 1;
    result->found = count.back() != none;
    result->recommendedLevels.clear();
    result->failing.clear();
    return result->found ? KROBlendRecommendedRows(run, from) : KROBlendFailingLevels(run);
}

// The check's record (kro blend-check --json).
KroRecordStruct KROBlendCheckRecord(const KroBlendCheckInputStruct& input,
                                    const KroBlendCheckResultStruct& result) {
    KroRecordStruct limits;
    limits.Number("mean", input.limits.mean)
        .Number("max", input.limits.max)
        .Number("white", input.limits.white);
    std::vector<KroRecordStruct> rows;
    for (const KroBlendCheckRowStruct& row : result.rows) {
        rows.push_back(KRORowRecord(row));
    }
    KroRecordStruct recommendation;
    recommendation.Bool("made", result.recommended).Bool("found", result.found);
    recommendation.List("levels", KROLevelRecords(result.recommendedLevels));
    std::vector<KroRecordStruct> recommendedRows;
    for (const KroBlendCheckRowStruct& row : result.recommendedRows) {
        recommendedRows.push_back(KRORowRecord(row));
    }
    recommendation.List("rows", std::move(recommendedRows));
    recommendation.List("failing", KROLevelRecords(result.failing));
    KroRecordStruct r;
    r.Integer("kro_blend_check", 1)
        .Text("weights", input.weights == KroBlendWeights::kLog ? "log" : "luminance")
        .Record("limits", limits)
        .List("calibrated", KROLevelRecords(result.calibrated))
        .List("levels", std::move(rows))
        .Record("recommendation", recommendation);
    return r;
}

}  // namespace

bool KROOpBlendCheck(const KroBlendCheckInputStruct& input, KroBlendCheckResultStruct* result) {
    KroBlendCheckRunStruct run = {input, result, result->op, {}, 0.0, {}, {}};
    std::vector<KroBlendTableStruct> tables;
    if (!KROBlendLadderOf(&run) || !KROBlendTablesOf(&run, &tables) ||
        !KROBlendRowsOf(&run, tables) || !KROBlendRecommend(&run)) {
        return false;
    }
    result->record = KROBlendCheckRecord(input, *result);
    return true;
}
