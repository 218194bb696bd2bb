// Accuracy of the closed refinement loop on the built-in virtual panels:
// for every panel, the generated table and the table after one and two
// refine passes of the 137-node refinement chart, shown on the panel and
// compared with the ideal golden set over all 4913 nodes (CIEDE2000, as
// kro verify computes it): mean, gray-axis mean (the 17 gray nodes), white
// and maximum. A second table repeats the loop with reading noise.
//
//   kro_refine_accuracy [--passes N] [--noise SPREAD,DE2000]
//
// SPREAD is the relative spread of every reading per X, Y, Z component
// (default 0.001) and DE2000 the noise the refinement is told of (default
// 0.3); --noise 0 leaves the noisy table out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "panel/kro_refine_loop.h"
#include "report/kro_report.h"

namespace {

void PrintTable(const char* title, int32_t passes, double spread, double noiseDeltaE) {
    std::printf("%s\n", title);
    std::printf("| panel | table | mean | gray-axis mean | white | max (node) |\n");
    std::printf("|---|---|---|---|---|---|\n");
    const KroRefineParamStruct params = {kKroDefaultTargetWhite, noiseDeltaE > 0.0,
                                         {0.0, 0.0, kKroDeviationGiven}};
    for (int32_t p = 0; p < kKroVirtualPanelCount; ++p) {
        KroVirtualPanelStruct panel;
        KROVirtualPanelByName(kKroVirtualPanelNames[p], &panel);
        KroLoopResultStruct result;
        const bool ok = KRORunRefineLoop(panel, passes, params, KroInstrumentStruct{spread, 0.0, 1}, &result);
        for (size_t k = 0; k < result.figures.size(); ++k) {
            const KroSummaryStruct& f = result.figures[k];
            const std::string table = k == 0 ? "generated" : std::to_string(k) + (k == 1 ? " pass" : " passes");
            std::printf("| %s | %s | %.3f | %.3f | %.3f | %.3f (%d) |\n", kKroVirtualPanelNames[p],
                        table.c_str(), f.mean, f.grayMean, f.white, f.max, f.maxNode);
        }
        if (!ok) {
            std::printf("| %s | the loop failed | | | | |\n", kKroVirtualPanelNames[p]);
        }
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int32_t passes = 2;
    double spread = 0.001;
    double noiseDeltaE = 0.3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) {
            passes = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--noise") == 0 && i + 1 < argc) {
            const char* text = argv[++i];
            spread = std::atof(text);
            const char* comma = std::strchr(text, ',');
            if (comma != nullptr) {
                noiseDeltaE = std::atof(comma + 1);
            }
        } else {
            std::fprintf(stderr, "usage: kro_refine_accuracy [--passes N] [--noise SPREAD,DE2000]\n");
            return 2;
        }
    }
    if (!KROColourAvailable()) {
        std::fprintf(stderr, "kro_refine_accuracy: built without LittleCMS 2\n");
        return 1;
    }
    std::printf("CIEDE2000 over all 4913 nodes, ideal golden set, target white %.3f, %.3f;\n"
                "refinement chart of %zu nodes measured through the table on every pass\n\n",
                kKroDefaultTargetWhite.x, kKroDefaultTargetWhite.y, KRORefineChartNodes().size());
    char title[160];
    std::snprintf(title, sizeof title, "Exact readings (noise %.2f dE2000 assumed, the default):",
                  0.02);
    PrintTable(title, passes, 0.0, 0.02);
    if (spread > 0.0) {
        std::snprintf(title, sizeof title,
                      "Every reading off by %.2f %% per X, Y, Z (the 104 patches too; noise %.2f "
                      "dE2000 assumed):",
                      100.0 * spread, noiseDeltaE);
        PrintTable(title, passes, spread, noiseDeltaE);
    }
    return 0;
}
