// kro refine: corrects a finished table from a chart of nodes measured
// through it.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/kro_cli.h"
#include "engine/kro_layout.h"
#include "interchange/kro_charts.h"
#include "refine/kro_refine.h"
#include "report/kro_report.h"

namespace {

// The node whose input codes are `codes`, or -1 when they are no node's.
int32_t NodeOfCodes(const KroCodeStruct& codes) {
    const int32_t code[3] = {codes.c0, codes.c1, codes.c2};
    int32_t index[3];
    for (int32_t j = 0; j < 3; ++j) {
        index[j] = -1;
        for (int32_t k = 0; k < kKroAxisNodes; ++k) {
            if (KRONodeCode(k) == code[j]) {
                index[j] = k;
            }
        }
        if (index[j] < 0) {
            return -1;
        }
    }
    return KRONodeIndex(index[0], index[1], index[2]);
}

}  // namespace

int KROCmdRefine(int argc, char** argv) {
    static const KroCommandSpec kSpec = {
        "refine",
        "Corrects the table LUT, made from GOLDEN and the measurement set MEASURE,\n"
        "from MEASURED: a chart of table nodes shown on the panel through LUT and\n"
        "measured (kro patches --chart refine: the 5x5x5 sub-lattice of nodes, the\n"
        "17 gray nodes and 16 repeated readings, 153 patches; or any chart of nodes,\n"
        "white included), as\n"
        "CGATS (.ti3) or CSV with a header row. Luminances must be absolute (cd/m2,\n"
        "as MEASURE): XYZ normalised to white Y = 100 is multiplied by L / 100, L\n"
        "the second of the file's LUMINANCE_XYZ_CDM2 or --white-luminance. Patches\n"
        "that are no table node are ignored; a node measured more than once is\n"
        "averaged.\n"
        "What the panel shows beyond the forward model of MEASURE is carried to\n"
        "every node in residual form: the model's tone error per channel (a smooth\n"
        "curve over the codes, from every measured node), and the relative residual\n"
        "measured / predicted - 1 that remains, interpolated over the chart's\n"
        "sub-lattice (detrended along the gray axis), or taken from the measured\n"
        "nodes near a node when the chart holds no sub-lattice. Every node is then\n"
        "re-solved on the model times that residual, from its codes in LUT; the\n"
        "white node at the target chromaticity with the largest luminance the panel\n"
        "gives there (one channel at 4095), every other node at its golden colour\n"
        "with the luminance scaled to that white (as kro verify compares them).\n"
        "A node whose measured error (CIEDE2000) is within the noise NOISE of\n"
        "repeated measurements takes a damped step, the share e^2 / (e^2 + NOISE^2)\n"
        "of its move; a node no measured node supports, or whose re-solve would not\n"
        "lower its predicted error, keeps its codes. Codes stay in 0..4095. Measure\n"
        "the chart again through OUT and refine again for a second pass.\n"
        "Prints one line: the measured mean and maximum of the chart before, and\n"
        "the mean and maximum predicted for OUT.",
        {
            {"golden", "G", "golden set, 4913 lines x,y,Y", true},
            {"measure", "M", "the measurement set LUT was made from", true},
            {"lut", "T", "the table to refine", true},
            {"measured", "V", "the chart measured through LUT (.ti3 or CSV with a header)",
             true},
            {"out", "T2", "refined table written", true},
            kKroTargetWhiteOption,
            {"noise", "DE", "CIEDE2000 spread of repeated measurements (default 0.02)", false},
            {"white-luminance", "CDM2",
             "white's luminance of values normalised to white Y = 100", false},
        }};
    KroArgs args;
    const int parsed = KROParseOptions(kSpec, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    if (!KROColourAvailable()) {
        return KROCliFail("refine", "this kro was built without LittleCMS 2: no colour differences");
    }
    std::string message;
    KroRefineParamStruct params = {kKroDefaultTargetWhite, false, kKroDefaultReadingDeviation};
    if (!KROParseTargetWhite(args, &params.targetWhite, &message)) {
        return KROCliFail("refine", message, kKroExitUsage);
    }
    if (args.Has("noise")) {
        double noise = 0.0;
        if (!KROParseDouble("noise", args.Get("noise"), &noise, &message)) {
            return KROCliFail("refine", message, kKroExitUsage);
        }
        if (noise < 0.0) {
            return KROCliFail("refine", "--noise: must not be negative", kKroExitUsage);
        }
    }
    KroLuminanceOptions luminance;
    if (args.Has("white-luminance") &&
        !KROParseWhiteLuminance(args.Get("white-luminance"), &luminance, &message)) {
        return KROCliFail("refine", message, kKroExitUsage);
    }
    luminance.needAbsolute = true;
    const std::string outPath = args.Get("out");
    const std::string measuredPath = args.Get("measured");
    if (!KROCliCheckOutput("out", outPath,
                           {{"golden", args.Get("golden")},
                            {"measure", args.Get("measure")},
                            {"lut", args.Get("lut")},
                            {"measured", measuredPath}},
                           &message)) {
        return KROCliFail("refine", message);
    }
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    if (!KROCliReadGolden(args.Get("golden"), golden.get(), &message) ||
        !KROReadMeasurementFile(args.Get("measure"), luminance, measure.get(), &message) ||
        !KROCliReadLut(args.Get("lut"), lut.get(), &message)) {
        return KROCliFail("refine", message);
    }
    std::vector<KroMeasuredPatch> patches;
    if (!KROReadMeasuredChart(measuredPath, luminance, &patches, &message)) {
        return KROCliFail("refine", message);
    }
    std::vector<KroRefineMeasuredStruct> measured;
    int32_t ignored = 0;
    for (const KroMeasuredPatch& patch : patches) {
        const int32_t node = NodeOfCodes(patch.codes);
        if (node < 0) {
            ++ignored;
            continue;
        }
        const KroTripleStruct& v = patch.xyy;
        if (!(v.c1 > 0.0) && v.c2 > 0.0) {
            return KROCliFail("refine", patch.where + "chromaticity y must be above 0");
        }
        KroRefineMeasuredStruct m = {node, {0.0, 0.0, 0.0}};
        KROXyyToXyz(&m.xyz.c0, &m.xyz.c1, &m.xyz.c2, v.c0, v.c1, v.c2);
        measured.push_back(m);
    }
    auto refined = std::make_unique<KroLutStruct>();
    KroRefineSummaryStruct summary;
    if (!KRORefineTable(golden.get(), measure.get(), lut.get(), measured, {}, params, refined.get(),
                        &summary, &message)) {
        return KROCliFail("refine", measuredPath + ": " + message);
    }
    if (!KROCliWriteTable(outPath, refined->node, kKroNodeCount, &message)) {
        return KROCliFail("refine", message);
    }
    std::FILE* stream = KROCliSummaryStream(outPath);
    if (ignored > 0) {
        std::fprintf(stream, "refine: %d patches of %s are no table node, ignored\n", ignored,
                     measuredPath.c_str());
    }
    std::fprintf(stream, "%s\n", KRORefineSummaryLine(summary).c_str());
    return KROCliFinishStandardOutput(kKroExitOk);
}
