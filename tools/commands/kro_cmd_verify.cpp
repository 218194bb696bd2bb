// kro verify: measured colours of a corrected panel against the golden set.
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/kro_cli.h"
#include "interchange/kro_interchange.h"
#include "report/kro_report.h"

namespace {

// Exit status of a panel that fails the criteria, apart from bad input (1).
constexpr int kVerifyFailed = 3;

}  // namespace

int KROCmdVerify(int argc, char** argv) {
    static const KroCommandSpec kSpec = {
        "verify",
        "Compares the xyY measured at every node (MEASURED, 4913 lines x,y,Y in node\n"
        "order, as kro simulate writes them) with GOLDEN, golden luminances scaled\n"
        "to the measured white, as CIEDE2000. Passes at the recommended limits\n"
        "(average <= 1.0, maximum <= 3, white point <= 1) or the nominal ones (1.5,\n"
        "4, 2). Prints a one-line summary and writes the HTML report. Exit status 0\n"
        "when the panel passes, 3 when it fails the criteria (the report is written\n"
        "either way), 1 on bad input.",
        {
            {"golden", "G", "golden set, 4913 lines x,y,Y", true},
            {"measured", "V", "measured xyY of every node, 4913 lines x,y,Y", true},
            {"out", "R", "HTML report written", true},
        }};
    KroArgs args;
    const int parsed = KROParseOptions(kSpec, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    if (!KROReportAvailable()) {
        return KROCliFail("verify", "this kro was built without LittleCMS 2: no reports");
    }
    std::string message;
    KroReportSources sources = {args.Get("golden"), args.Get("measured"), ""};
    const std::string outPath = args.Get("out");
    if (!KROCliCheckOutput("out", outPath,
                           {{"golden", sources.golden}, {"measured", sources.measure}}, &message)) {
        return KROCliFail("verify", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measured = std::make_unique<KroGoldenStruct>();
    if (!KROCliReadGolden(sources.golden, golden.get(), &message) ||
        !KROCliReadXyy(sources.measure, measured->node, kKroNodeCount, &message)) {
        return KROCliFail("verify", message);
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroTripleStruct& v = measured->node[i];
        if (!std::isfinite(v.c0) || !std::isfinite(v.c1) || !std::isfinite(v.c2) || v.c2 < 0.0) {
            return KROCliFail("verify", sources.measure + ": line " + std::to_string(i + 1) +
                                            ": node " + std::to_string(i) +
                                            ": x, y and Y must be finite and Y not negative");
        }
    }
    if (!(measured->node[kKroWhiteNode].c2 > 0.0)) {
        return KROCliFail("verify", sources.measure + ": line 4913: node 4912: white Y must be "
                                                      "above 0");
    }
    KroVerifyFigures figures;
    std::string html;
    KROVerifyReport(golden.get(), measured.get(), sources, &figures, &html);
    if (!KROWriteTextFile(outPath, html, &message)) {
        return KROCliFail("verify", message);
    }
    std::fprintf(KROCliSummaryStream(outPath), "%s\n", KROVerifySummary(&figures).c_str());
    return figures.verdict > 0 ? kKroExitOk : kVerifyFailed;
}
