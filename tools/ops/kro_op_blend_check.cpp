// The blends between calibrated white levels, checked level by level.
#include "ops/kro_op_blend_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "engine/kro_layout.h"
#include "engine/kro_panel.h"
#include "ops/kro_op_blend.h"
#include "ops/kro_op_generate.h"
#include "ops/kro_op_verify.h"
#include "panel/kro_brightness_panel.h"

namespace {

// The xyY of XYZ, black (Y 0) at the given chromaticity.
KroTripleStruct KROXyyOrBlack(const KroTripleStruct& xyz, const KroXyStruct& black) {
    const double sum = xyz.c0 + xyz.c1 + xyz.c2;
    if (!(sum > 0.0)) {
        return {black.x, black.y, 0.0};
    }
    return {xyz.c0 / sum, xyz.c1 / sum, xyz.c1};
}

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

// The rows of the ladder (descending) for the tables (descending).
bool KROCheckLadder(const KroBlendCheckInputStruct& input,
                    const std::vector<KroBlendLevelStruct>& ladder,
                    const std::vector<KroBlendTableStruct>& tables, double lowest,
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
        .Integer("verdict_level", row.verdict);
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

// The state of one check: the ladder (descending), its lowest level, and
// the table of each ladder level, generated when first asked for.
struct KroBlendRunStruct {
    const KroBlendCheckInputStruct& input;
    KroOpResultStruct& op;
    std::vector<KroBlendLevelStruct> ladder;
    double lowest = 0.0;
    std::vector<std::shared_ptr<KroLutStruct>> generated;
    // The checks of the recommendation, kept as they are made, by (upper
    // table, lower table, level) indices.
    std::map<std::tuple<size_t, size_t, size_t>, bool> passes;
};

// The ladder sorted descending, its levels above 0 and each once.
bool KROSortedLadder(KroBlendRunStruct* run) {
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

// The table of ladder level k, generated at the target white when first
// asked for.
bool KROTableAt(KroBlendRunStruct* run, size_t k, KroBlendTableStruct* table) {
    const KroBlendLevelStruct& at = run->ladder[k];
    if (!run->generated[k]) {
        KroGenerateResultStruct gen;
        if (!KROOpGenerate(*run->input.golden, at.measure, run->input.targetWhite,
                           "level " + KROLevelText(at.level), &gen)) {
            return run->op.Fail(gen.op.failure, gen.op.error);
        }
        run->generated[k] = std::shared_ptr<KroLutStruct>(std::move(gen.lut));
    }
    *table = {at.level, run->generated[k]};
    return true;
}

// The index of a level on the ladder, -1 when it is none of them.
int64_t KROLadderIndexOf(const KroBlendRunStruct& run, double level) {
    for (size_t k = 0; k < run.ladder.size(); ++k) {
        if (std::fabs(run.ladder[k].level - level) <= 1e-9 * level) {
            return static_cast<int64_t>(k);
        }
    }
    return static_cast<int64_t>(-1);
}

// The tables the device holds (descending): given, or generated at the
// calibrated levels of the ladder (default its highest and lowest).
bool KROTablesToCheck(KroBlendRunStruct* run, std::vector<KroBlendTableStruct>* tables) {
    *tables = run->input.tables;
    if (tables->empty()) {
        std::vector<double> calibrate = run->input.calibrate;
        if (calibrate.empty()) {
            calibrate = {run->ladder.front().level, run->ladder.back().level};
        }
        for (double level : calibrate) {
            const int64_t k = KROLadderIndexOf(*run, level);
            if (k < 0) {
                return run->op.Fail(kKroOpFailedValue, "calibrated level " + KROLevelText(level) +
                                                           " is not a level of the ladder");
            }
            KroBlendTableStruct table;
            if (!KROTableAt(run, static_cast<size_t>(k), &table)) {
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
        const double level = (*tables)[k].level;
        if (!(level > 0.0) || (k > 0 && level == (*tables)[k - 1].level)) {
            return run->op.Fail(kKroOpFailedValue, "table level " + KROLevelText(level) +
                                                       ": the levels must be above 0, each once");
        }
    }
    if (tables->size() < 2) {
        return run->op.Fail(kKroOpFailedValue, "a blend needs tables at two levels or more");
    }
    return true;
}

// Whether ladder level k passes with the tables of levels i <= k <= j
// blended (its own table when k is i or j), the check made once.
bool KROLinkCheck(KroBlendRunStruct* run, size_t i, size_t j, size_t k, bool* pass) {
    const auto key = std::make_tuple(k == i || k == j ? k : i, k == i || k == j ? k : j, k);
    const auto found = run->passes.find(key);
    if (found != run->passes.end()) {
        *pass = found->second;
        return true;
    }
    KroBlendTableStruct lower, upper;
    if (!KROTableAt(run, std::get<1>(key), &lower) || !KROTableAt(run, std::get<0>(key), &upper)) {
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

// Whether the link (i, j) blends every level from i to j within the limits.
bool KROLinkPasses(KroBlendRunStruct* run, size_t i, size_t j, bool* pass) {
    *pass = true;
    for (size_t k = i; k <= j && *pass; ++k) {
        if (!KROLinkCheck(run, i, j, k, pass)) {
            return false;
        }
    }
    return true;
}

// The shortest chain from the highest level (0) to each level: its count
// of levels (`none` when there is no chain) and the level before.
bool KROShortestChains(KroBlendRunStruct* run, size_t none, std::vector<size_t>* count,
                       std::vector<size_t>* from) {
    const size_t n = run->ladder.size();
    count->assign(n, none);
    from->assign(n, none);
    (*count)[0] = 1;
    bool first = true;
    if (!KROLinkCheck(run, 0, 0, 0, &first)) {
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
            if (!KROLinkPasses(run, i, j, &pass)) {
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

// The levels of the chain ending at the lowest level, and its rows.
bool KROChosenLevels(KroBlendRunStruct* run, size_t none, const std::vector<size_t>& from,
                     KroBlendCheckResultStruct* result) {
    std::vector<KroBlendTableStruct> chosen;
    for (size_t k = run->ladder.size() - 1; k != none; k = from[k]) {
        KroBlendTableStruct table;
        if (!KROTableAt(run, k, &table)) {
            return false;
        }
        chosen.insert(chosen.begin(), table);
        result->recommendedLevels.insert(result->recommendedLevels.begin(),
                                         run->ladder[k].level);
        if (k == 0) {
            break;
        }
    }
    return KROCheckLadder(run->input, run->ladder, chosen, run->lowest, &result->recommendedRows,
                          &run->op);
}

// Calibrated at every level: the levels that fail even then.
bool KROFailingLevels(KroBlendRunStruct* run, KroBlendCheckResultStruct* result) {
    for (size_t k = 0; k < run->ladder.size(); ++k) {
        bool own = false;
        if (!KROLinkCheck(run, k, k, k, &own)) {
            return false;
        }
        if (!own) {
            result->failing.push_back(run->ladder[k].level);
        }
    }
    return true;
}

// The fewest ladder levels: the shortest chain from the highest level to
// the lowest whose every link (i, j) blends every level between within
// the limits.
bool KRORecommend(KroBlendRunStruct* run, KroBlendCheckResultStruct* result) {
    const size_t none = run->ladder.size() + 1;
    std::vector<size_t> count, from;
    if (!KROShortestChains(run, none, &count, &from)) {
        return false;
    }
    result->found = count[run->ladder.size() - 1] != none;
    result->recommendedLevels.clear();
    result->failing.clear();
    if (result->found) {
        return KROChosenLevels(run, none, from, result);
    }
    return KROFailingLevels(run, result);
}

std::vector<KroRecordStruct> KRORowRecords(const std::vector<KroBlendCheckRowStruct>& rows) {
    std::vector<KroRecordStruct> list;
    for (const KroBlendCheckRowStruct& row : rows) {
        list.push_back(KRORowRecord(row));
    }
    return list;
}

// The record kro blend-check --json writes.
KroRecordStruct KROBlendCheckRecord(const KroBlendCheckInputStruct& input,
                                    const KroBlendCheckResultStruct& result) {
    KroRecordStruct limits;
    limits.Number("mean", input.limits.mean)
        .Number("max", input.limits.max)
        .Number("white", input.limits.white);
    KroRecordStruct recommendation;
    recommendation.Bool("made", result.recommended).Bool("found", result.found);
    recommendation.List("levels", KROLevelRecords(result.recommendedLevels));
    recommendation.List("rows", KRORowRecords(result.recommendedRows));
    recommendation.List("failing", KROLevelRecords(result.failing));
    KroRecordStruct r;
    r.Integer("kro_blend_check", 1)
        .Text("weights", input.weights == KroBlendWeights::kLog ? "log" : "luminance")
        .Record("limits", limits)
        .List("calibrated", KROLevelRecords(result.calibrated))
        .List("levels", KRORowRecords(result.rows))
        .Record("recommendation", recommendation);
    return r;
}

}  // namespace

std::vector<KroBlendLevelStruct> KROBlendBrightnessLadder(const std::vector<double>& levels) {
    std::vector<KroBlendLevelStruct> ladder;
    for (double level : levels) {
        const KroVirtualPanelStruct panel = KROBrightnessPanelAt(level);
        KroBlendLevelStruct at;
        at.level = level;
        KROVirtualPanelMeasure(panel, &at.measure);
        at.shownXyy = [panel](const KroCodeStruct& codes) {
            return KROVirtualPanelXyy(panel, codes);
        };
        ladder.push_back(at);
    }
    return ladder;
}

KroBlendLevelStruct KROBlendMeasuredLevel(double level, const KroMeasureStruct& measure,
                                          const KroXyStruct& black) {
    auto at = std::make_shared<KroBlendLevelStruct>();
    at->level = level;
    at->measure = measure;
    KroTripleStruct gamma;
    KROEstimateGamma(&at->measure, &gamma);
    at->shownXyy = [measure, gamma, black](const KroCodeStruct& codes) {
        const KroTripleStruct q = {static_cast<double>(codes.c0), static_cast<double>(codes.c1),
                                   static_cast<double>(codes.c2)};
        KroTripleStruct xyz;
        KROPredictXyz(&measure, &q, &gamma, &xyz);
        return KROXyyOrBlack(xyz, black);
    };
    return *at;
}

bool KROOpBlendCheck(const KroBlendCheckInputStruct& input, KroBlendCheckResultStruct* result) {
    KroBlendRunStruct run = {input, result->op, {}, 0.0, {}, {}};
    std::vector<KroBlendTableStruct> tables;
    if (!KROSortedLadder(&run) || !KROTablesToCheck(&run, &tables)) {
        return false;
    }
    const double settingFloor = std::min(run.lowest, tables.back().level);
    result->calibrated.clear();
    for (const KroBlendTableStruct& t : tables) {
        result->calibrated.push_back(t.level);
    }
    if (!KROCheckLadder(input, run.ladder, tables, settingFloor, &result->rows, &result->op)) {
        return false;
    }
    result->recommended = input.recommend;
    if (input.recommend && !KRORecommend(&run, result)) {
        return false;
    }
    result->record = KROBlendCheckRecord(input, *result);
    return true;
}
