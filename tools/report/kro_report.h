// Reports an engineer signs a panel off with: the generation report (what
// the engine found and how well the table should correct the panel) and
// the verification report (measured colours of a corrected panel against
// the golden set). Each is one self-contained HTML page with inline SVG
// charts: no script, no style sheet or font from elsewhere.
//
// Colour differences are CIEDE2000 through LittleCMS, in CIELAB relative to
// the white the panel is meant to show.
#ifndef KRO_REPORT_H
#define KRO_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"

// False when the tool was built without LittleCMS: no colour differences,
// so neither report can be made.
bool KROReportAvailable();

// CIEDE2000 between two XYZ colours, both in CIELAB against the given white
// (all three in the same luminance unit).
double KRODeltaE2000(const KroTripleStruct* whiteXyz, const KroTripleStruct* xyzA,
                     const KroTripleStruct* xyzB);

// Mean, 95th percentile (nearest rank) and maximum of a set of differences.
struct KroDeltaStats {
    int32_t count;
    double mean;
    double p95;
    double max;
};
KroDeltaStats KRODeltaStatsOf(const std::vector<double>& values);

// Paths shown in a report's header (only shown, never opened).
struct KroReportSources {
    std::string golden;
    std::string measure;  // measurement set, or the measured xyY file
    std::string lut;
};

// What the generation report shows, recomputed from its inputs.
struct KroGenerationFigures {
    KroTripleStruct gamma;
    double measuredWhiteY;    // patch 63
    double whiteLevel;        // recomputed by the white level search
    double goldenWhiteY;      // golden entry 4912
    double scale;             // white level / golden white Y
    KroCodeStruct whiteTable;       // the table's node 4912
    KroCodeStruct whiteRecomputed;  // the white node the search finds
    int32_t clampedNodes;     // targets the gamut clamp moved
    int32_t differingNodes;   // nodes where the table and a fresh generation differ
    std::vector<int32_t> unaccepted;  // nodes no solver accepted, ascending
    std::vector<double> nodeDelta;    // predicted CIEDE2000 of nodes 1..4912 (index node - 1)
    KroDeltaStats stats;
};

// Recomputes the generation of `lut` from `golden` and `measure` with the
// target white `white` and renders the report. Sets the engine's target
// white to `white` (process-wide): no generation may run meanwhile.
// Returns false with a message when the inputs yield no generation (the
// white level search finds no white); nothing is rendered then.
bool KROGenerationReport(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                         const KroLutStruct* lut, KroXyStruct white,
                         const KroReportSources& sources, KroGenerationFigures* figures,
                         std::string* html, std::string* error);

// Verdict against the usual calibration criteria: 2 passes at the
// recommended limits, 1 at the nominal ones, 0 fails.
struct KroVerifyFigures {
    std::vector<double> nodeDelta;  // CIEDE2000 of nodes 0..4912
    KroDeltaStats stats;
    int32_t maxNode;
    double whiteDelta;
    double scale;  // measured white Y / golden white Y
    int32_t verdict;
};

// Measured xyY of every node (node order) against the golden set, with the
// golden luminances scaled to the measured white.
void KROVerifyReport(const KroGoldenStruct* golden, const KroGoldenStruct* measured,
                     const KroReportSources& sources, KroVerifyFigures* figures,
                     std::string* html);

// "verify: mean dE2000 0.412, max 2.104 (node 1234), white 0.301: pass (recommended)"
std::string KROVerifySummary(const KroVerifyFigures* figures);

#endif  // KRO_REPORT_H
