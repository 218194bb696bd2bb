// The generation report as an operation.
#include "ops/kro_op_report.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <utility>

#include "engine/kro_layout.h"

namespace {

// printf into a string, of any length.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string KROFormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up `args`, so the copy for the second pass has to be taken before
    // it. Each of the two lists needs its own va_end.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // The length leaves out the ending null: "%d" with 42 gives 2. The second pass is allowed
    // size() + 1 characters, the last one being the null that the string already keeps at its end.
    // A formatting error (negative length) gives an empty text.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace

bool KROOpReport(const KroReportInputStruct& input, KroReportResultStruct* result) {
    KroOpResultStruct& op = result->result;
    KroGenerationFiguresStruct& figures = result->figures;
    std::string problem;
    // Fills result->figures in place; the later steps add the earlier table's and the measured
    // figures to it, and the page and lines are made from it at the end.
    if (!KROGenerationFiguresOf(input.golden, input.measure, input.lut, input.white, &figures,
                                &problem)) {
        return op.Fail(kKroOpFailedInput,
                       input.sources.measure + ": " + problem + "; nothing written");
    }
    if (input.refinedFrom != nullptr) {
        // The earlier table is compared with a generation from the same inputs, and only its count
        // of differing nodes is kept.
        auto fromFigures = std::make_unique<KroGenerationFiguresStruct>();
        if (!KROGenerationFiguresOf(input.golden, input.measure, input.refinedFrom, input.white,
                                    fromFigures.get(), &problem)) {
            return op.Fail(kKroOpFailedInput,
                           input.sources.measure + ": " + problem + "; nothing written");
        }
        // The steps below tell a refined table by this name, not by the pointer, so an earlier
        // table needs a name that is not empty.
        figures.refinedFrom = input.refinedFromName;
        figures.refinedFromDiffering = fromFigures->differingNodes;
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            // Adds one for each node whose codes differ between the two tables, on top of the
            // value already there, so the count must be 0 before the loop.
            figures.refinedChanged +=
                KROSameCodes(input.lut->node[i], input.refinedFrom->node[i]) ? 0 : 1;
        }
    }
    if (input.measuredKnown) {
        if (!KROVerifyFiguresOf(input.golden, input.measuredPatches, input.measuredNodeForm,
                                kKroLimitsRecommended,
                                input.measuredNodeForm ? kKroLimitsNominal : kKroLimitsRecommended,
                                &figures.measured)) {
            return op.Fail(kKroOpFailedInput, input.measuredName + ": no white patch of Y above 0");
        }
        // Set only once the verification has succeeded, since the lines below rely on it to use
        // figures.measured.
        figures.measuredKnown = true;
        figures.measuredPath = input.measuredName;
    }
    // Comes after all the optional figures are in, as the page is drawn from `figures` alone and
    // the sources' names.
    result->page = KRORenderGenerationReport(figures, input.sources);
    result->lines.push_back(KROFormatText(
        "white level %.4f; predicted dE2000 mean %.3f, p95 %.3f, max %.3f; %d node(s) accepted by "
        "no solver",
        figures.whiteLevel, figures.summary.mean, figures.summary.p95, figures.summary.max,
        static_cast<int>(figures.unaccepted.size())));
    if (figures.measuredKnown) {
        result->lines.push_back("measured through the table: " + figures.measured.line);
    }
    if (!figures.refinedFrom.empty()) {
        result->lines.push_back(KROFormatText(
            "refined from %s: %d node(s) changed%s", figures.refinedFrom.c_str(),
            static_cast<int>(figures.refinedChanged),
            figures.refinedFromDiffering == 0
                ? ", that table the generation of these inputs"
                : "; that table is no fresh generation of these inputs either"));
    }
    // A refined table is expected to differ from a fresh generation, so that alone gives no
    // warning when the table it came from matches one. With 300 nodes differing, an earlier table
    // at 0 stays silent, while one at 5 warns of the 300.
    if (figures.differingNodes > 0 &&
        (figures.refinedFrom.empty() || figures.refinedFromDiffering > 0)) {
        op.Warn(KROFormatText("%s differs from a fresh generation of these inputs in %d node(s)",
                       input.sources.lut.c_str(), static_cast<int>(figures.differingNodes)));
    }
    return true;
}
