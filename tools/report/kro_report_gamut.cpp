// The panel's gamut on the reports: coverage, relative size and volume.
#include "report/kro_report_gamut.h"

#include <cmath>
#include <vector>

#include "engine/kro_colour.h"
#include "report/kro_report_svg.h"

namespace {

// Turns a panel and a target display into gamut figures and writes those figures as HTML.
// KROGamutFiguresOf does the calculation: triangle areas come from KROCoverageOf, solids from
// KROVolumeOf. KROGamutSection and KROGamutLine only format the finished struct, so it has to be
// filled first; one left at its defaults has `known` false and yields a short notice or an empty
// string. The order of this table is a shared rule: the column headings, the last-entry lookup and
// the fixed indices 0, 1 and 2 further down all rely on sRGB, Display P3, BT.2020.
const KroGamutStruct* const kReferences[kKroGamutReferences] = {&kKroGamutSrgb, &kKroGamutDisplayP3,
                                                                &kKroGamutBt2020};

// The initialiser is positional, so the u′v′ result must come before the xy one, as in the struct.
// `name` is kept as a bare pointer and has to outlive the result.
KroGamutCoverageStruct KROCoverageOf(const KroXyStruct primary[3], const KroXyStruct reference[3],
                                     const char* name) {
    return {name, KROGamutAreaOf(primary, reference, KroChromaPlane::kUv),
            KROGamutAreaOf(primary, reference, KroChromaPlane::kXy)};
}

// The volume of a display, invalid when it is none.
KroGamutVolumeStruct KROVolumeOf(const KroGamutDisplayStruct& d, KroVolumeSpace space,
                                 const KroTripleStruct& labWhite) {
    KroPanelGamutStruct panel;
    // A black with no luminance has no meaningful chromaticity to convert, so Y of 0 or less
    // becomes XYZ zero directly.
    const KroTripleStruct black =
        d.blackXyy.c2 > 0.0 ? KROXyzOfXyy(d.blackXyy) : KroTripleStruct{0.0, 0.0, 0.0};
    // The white is split into its chromaticity (c0, c1) and its luminance (c2). When no panel can
    // be built from these, the volume is returned as invalid and `panel` is not read.
    if (!KROPanelGamutOf(d.primary, {d.whiteXyy.c0, d.whiteXyy.c1}, d.whiteXyy.c2, black,
                         &panel)) {
        return {false, 0.0};
    }
    return KROGamutVolumeOf(panel, space, labWhite, kKroGamutVolumeSteps);
}

std::string KROPercent(const KroGamutAreaStruct& a, double value) {
    return a.valid ? KROFmt("%.1f %%", 100.0 * value) : std::string("&ndash;");
}

}  // namespace

KroGamutFiguresStruct KROGamutFiguresOf(const KroGamutDisplayStruct& panel,
                                        const KroGamutDisplayStruct& target, KroVolumeSpace space,
                                        const KroTripleStruct& labWhite) {
    KroGamutFiguresStruct f;
    f.known = true;
    f.panel = panel;
    f.target = target;
    for (int32_t k = 0; k < kKroGamutReferences; ++k) {
        f.panelCoverage[k] =
            KROCoverageOf(panel.primary, kReferences[k]->primary, kReferences[k]->name);
        f.targetCoverage[k] =
            KROCoverageOf(target.primary, kReferences[k]->primary, kReferences[k]->name);
    }
    // The second triangle is the one measured against, so swapping the arguments would give the
    // target's coverage of the panel instead.
    f.panelOfTarget = KROCoverageOf(panel.primary, target.primary, "target");
    f.space = space;
    // Both volumes take the same space and the same white; with different ones their ratio would
    // mean nothing.
    f.panelVolume = KROVolumeOf(panel, space, labWhite);
    f.targetVolume = KROVolumeOf(target, space, labWhite);
    // The test for a positive target volume guards the division. Volumes of 450000 and 500000 give
    // 0.9; 0.0 stands for no ratio, and KROGamutLine relies on that.
    f.volumeRatio = f.panelVolume.valid && f.targetVolume.valid && f.targetVolume.volume > 0.0
                        ? f.panelVolume.volume / f.targetVolume.volume
                        : 0.0;
    return f;
}

// Any space other than kItp is named CIELAB, the same two-way choice KROGamutSection makes for its
// unit.
const char* KROVolumeSpaceName(KroVolumeSpace space) {
    return space == KroVolumeSpace::kItp ? "ITP" : "CIELAB";
}

// `measured` is appended straight after the word "Gamut", so it must bring its own leading space
// if one is wanted.
std::string KROGamutSection(const KroGamutFiguresStruct& f, const std::string& measured,
                            const char* panelName) {
    std::string h = "<h2>Gamut" + measured + "</h2>\n";
    if (!f.known) {
        return h + "<p class=\"note\">The set holds no full red, green and blue: no gamut.</p>\n";
    }
    h += "<table class=\"gamut\"><tr><th class=\"l\">gamut</th>"
         "<th>covers sRGB<br>u&prime;v&prime; / xy</th>"
         "<th>covers Display P3<br>u&prime;v&prime; / xy</th>"
         "<th>covers BT.2020<br>u&prime;v&prime; / xy</th>"
         "<th>area against BT.2020<br>u&prime;v&prime; / xy</th></tr>\n";
    // `c` must point to a full array of kKroGamutReferences entries, in the order of the headings
    // above.
    auto row = [&](const std::string& name, const KroGamutCoverageStruct* c) {
        std::string r = "<tr><td class=\"l\">" + name + "</td>";
        for (int32_t k = 0; k < kKroGamutReferences; ++k) {
            r += "<td>" + KROPercent(c[k].uv, c[k].uv.coverage) + " / " +
                 KROPercent(c[k].xy, c[k].xy.coverage) + "</td>";
        }
        // The last reference is BT.2020, which the fifth column's heading names; a reference added
        // at the end would change what this column shows.
        const KroGamutCoverageStruct& wide = c[kKroGamutReferences - 1];
        r += "<td>" + KROPercent(wide.uv, wide.uv.relativeSize) + " / " +
             KROPercent(wide.xy, wide.xy.relativeSize) + "</td></tr>\n";
        return r;
    };
    h += row(std::string("panel (") + panelName + ")", f.panelCoverage);
    h += row("target (golden primaries)", f.targetCoverage);
    h += "</table>\n";
    const KroGamutCoverageStruct& t = f.panelOfTarget;
    // The paragraph stays open here, and each branch of the volume test below closes it.
    h += "<p>The panel covers " + KROPercent(t.uv, t.uv.coverage) +
         " of the target's triangle in u&prime;v&prime; (" + KROPercent(t.xy, t.xy.coverage) +
         " in xy); its area is " + KROPercent(t.uv, t.uv.relativeSize) + " of the target's (" +
         KROPercent(t.xy, t.xy.relativeSize) + " in xy).";
    const char* space = KROVolumeSpaceName(f.space);
    const char* unit = f.space == KroVolumeSpace::kItp ? "&Delta;E<sub>ITP</sub>&sup3;"
                                                       : "&Delta;E*<sub>ab</sub>&sup3;";
    // One invalid volume hides both, since the sentence compares them.
    if (f.panelVolume.valid && f.targetVolume.valid) {
        h += KROFmt(" Gamut volume in %s: panel %.0f, target %.0f %s, the panel's %.1f %% of the "
                    "target's.</p>\n",
                    space, f.panelVolume.volume, f.targetVolume.volume, unit,
                    100.0 * f.volumeRatio);
    } else {
        h += KROFmt(" Gamut volume in %s: not known (a white outside its primaries, or a black "
                    "brighter than it).</p>\n",
                    space);
    }
    h += "<div class=\"charts\">";
    // An array parameter is really a pointer and cannot initialise the struct's array, so the
    // three corners are copied one by one.
    auto triangle = [](const std::string& name, const char* colour, const KroXyStruct p[3],
                       bool dashed, double width) {
        return KroGamutTriangleStruct{name, colour, {p[0], p[1], p[2]}, dashed, width};
    };
    // Only the panel's triangle is solid; the references and the target are dashed, the target
    // with a wider stroke.
    h += KROGamutDiagramSvg({triangle("sRGB", "#2e8b2e", kKroGamutSrgb.primary, true, 1.2),
                             triangle("Display P3", "#d08a10", kKroGamutDisplayP3.primary, true,
                                      1.2),
                             triangle("BT.2020", "#8a3ab9", kKroGamutBt2020.primary, true, 1.2),
                             triangle("target", "#555", f.target.primary, true, 2.0),
                             triangle(std::string("panel, ") + panelName, "#1f5fbf",
                                      f.panel.primary, false, 2.0)});
    h += "</div>\n";
    // The step count printed here is the constant KROVolumeOf passes on, so the note follows any
    // change to it. The cast matches the argument to %d.
    h += KROFmt("<p class=\"note\">Coverage: the area of the triangle's intersection with the "
                "reference's over the reference's area, in the CIE 1976 u&prime;v&prime; and the "
                "CIE 1931 xy diagram (sRGB and Display P3 with the D65 white, ITU-R BT.2020). "
                "Volume: the "
                "solid of an additive display of the primaries, its white and its black, in %s%s "
                "(the faces of the RGB cube sampled %d by %d).</p>\n",
                space,
                f.space == KroVolumeSpace::kItp
                    ? " (720 I, 360 Ct, 720 Cp of ICtCp, absolute cd/m&sup2;)"
                    : " relative to the target white at the measured white's luminance, both alike",
                static_cast<int>(kKroGamutVolumeSteps), static_cast<int>(kKroGamutVolumeSteps));
    return h;
}

std::string KROGamutLine(const KroGamutFiguresStruct& f, const char* panelName) {
    // An empty string lets a caller append the result without checking `known` itself.
    if (!f.known) {
        return std::string();
    }
    std::string h = std::string("<p id=\"gamut-line\" style=\"font-size:15px\"><b>Gamut</b> (") +
                    panelName +
                    ", u&prime;v&prime;): covers sRGB " +
                    KROPercent(f.panelCoverage[0].uv, f.panelCoverage[0].uv.coverage) +
                    ", Display P3 " +
                    KROPercent(f.panelCoverage[1].uv, f.panelCoverage[1].uv.coverage) +
                    ", BT.2020 " +
                    KROPercent(f.panelCoverage[2].uv, f.panelCoverage[2].uv.coverage) +
                    "; the target's triangle " +
                    KROPercent(f.panelOfTarget.uv, f.panelOfTarget.uv.coverage);
    // A ratio of 0 means no usable pair of volumes, so the clause is left out and the sentence
    // still ends with its full stop.
    if (f.volumeRatio > 0.0) {
        h += KROFmt("; volume %.1f %% of the target's (%s)", 100.0 * f.volumeRatio,
                    KROVolumeSpaceName(f.space));
    }
    return h + ".</p>\n";
}
