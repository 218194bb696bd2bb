// Readings at the edge of the real colours moved onto it; readings beyond
// it refused.
#include "inputs/kro_real_colours.h"

#include <cmath>
#include <cstdio>

#include "engine/kro_colour.h"
#include "inputs/kro_standard_input.h"

namespace {

// Moves readings slightly outside the real colours onto their edge and refuses those further out.
// For a chart, the white's Y is found first because the XYZ tolerance scales with it; then each
// patch is corrected in the form it was measured in, xyY or XYZ, and the other form is computed
// again so that the two agree. A single XYZ reading goes through the same floor without a file or
// a note. The chart is changed in place, so after a refusal the patches before the refused one may
// already be moved, while the note stays empty.
std::string KRONumberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// "SAMPLE_ID 17, codes 4095, 0, 0" (without a SAMPLE_ID: the codes).
std::string KROPatchOwnName(const KroMeasuredPatchStruct& p) {
    const std::string codes = "codes " + std::to_string(p.codes.c0) + ", " +
                              std::to_string(p.codes.c1) + ", " + std::to_string(p.codes.c2);
    return p.sampleId.empty() ? codes : "SAMPLE_ID " + KROEscapedText(p.sampleId) + ", " + codes;
}

std::string KROPatchWhere(const KroMeasuredPatchStruct& p) {
    const std::string at = p.line > 0 ? "line " + std::to_string(p.line)
                                      : "data set " + std::to_string(p.set + 1);
    return p.sampleId.empty() ? at + ", " + KROPatchOwnName(p)
                              : "SAMPLE_ID " + KROEscapedText(p.sampleId) + " (" + at + ", codes " +
                                    std::to_string(p.codes.c0) + ", " + std::to_string(p.codes.c1) +
                                    ", " + std::to_string(p.codes.c2) + ")";
}

}  // namespace

// A white of Y 200 allows components down to -0.02. A NaN white fails the comparison and gives 0
// as well, so no negative component is then tolerated.
double KROEdgeFloor(double whiteY) { return whiteY > 0.0 ? kKroEdgeTolerance * whiteY : 0.0; }

int32_t KROSnapXyzToEdge(double whiteY, KroTripleStruct* xyz, int32_t* component) {
    const double floor = KROEdgeFloor(whiteY);
    // Works on a copy, so that a Z refused after X was set to 0 still leaves the caller's reading
    // untouched.
    double v[3] = {xyz->c0, xyz->c1, xyz->c2};
    int32_t moved = 0;
    for (int32_t k = 0; k < 3; ++k) {
        if (!std::isfinite(v[k]) || !(v[k] >= -floor)) {
            *component = k;
            return -1;
        }
        if (v[k] < 0.0) {
            v[k] = 0.0;
            ++moved;
        }
    }
    // Written back only after a change, which keeps an unmoved reading exact, a negative zero
    // included.
    if (moved > 0) {
        *xyz = KroTripleStruct{v[0], v[1], v[2]};
    }
    return moved;
}

bool KROSnapToRealColours(const std::string& path, std::vector<KroMeasuredPatchStruct>* patches,
                          std::string* note, KroInputErrorStruct* error) {
    note->clear();
    double whiteY = 0.0;
    bool haveWhite = false;
    for (const KroMeasuredPatchStruct& p : *patches) {
        // The first reading of the white sets the scale; later repeats of it are not looked at, as
        // averaging is not done here.
        if (!haveWhite && p.codes.c0 == kKroCodeMax && p.codes.c1 == kKroCodeMax &&
            p.codes.c2 == kKroCodeMax) {
            whiteY = p.xyz.c1;
            haveWhite = true;
        }
    }
    // Runs only when no white was found. Starting from 0, it passes over negative luminances, and
    // a chart without a Y above 0 ends with a tolerance of 0.
    for (size_t i = 0; !haveWhite && i < patches->size(); ++i) {
        whiteY = (*patches)[i].xyz.c1 > whiteY ? (*patches)[i].xyz.c1 : whiteY;
    }
    const double floor = KROEdgeFloor(whiteY);
    const char* names[3] = {"X", "Y", "Z"};
    std::vector<std::string> moved;
    for (KroMeasuredPatchStruct& p : *patches) {
        // The form the file gave is the one to judge and correct; the other is derived from it.
        if (p.fromXyy) {
            double x = p.xyy.c0;
            double y = p.xyy.c1;
            const bool inside = x >= 0.0 && y >= 0.0 && x + y <= 1.0;
            if (inside || !(p.xyy.c2 >= 0.0)) {
                continue;  // a negative Y is the checks' to refuse
            }
            const double sum = x + y;
            // Chromaticities have a fixed tolerance, whatever the white: x of -0.00005 is moved, x
            // of -0.0002 is refused.
            if (x < -kKroEdgeTolerance || y < -kKroEdgeTolerance ||
                sum > 1.0 + kKroEdgeTolerance) {
                *error = KROMeasuredPatchError(
                    path, p,
                    KROPatchOwnName(p) + ": chromaticity x " + KRONumberText(x) + ", y " +
                        KRONumberText(y) + " is outside the real colours by more than " +
                        KRONumberText(kKroEdgeTolerance) + " (instrument noise at their edge)");
                return false;
            }
            // Taken before the values change, as the note tells how far out the reading was.
            const std::string before = "x " + KRONumberText(x) + ", y " + KRONumberText(y);
            x = x < 0.0 ? 0.0 : x;
            y = y < 0.0 ? 0.0 : y;
            // The sum is formed again, because setting a negative coordinate to 0 raises it. For x
            // 0.70004 and y 0.3 the excess is 0.00004, giving x 0.70002 and y 0.29998. Taking y as
            // 1 - x, and not as y less half the excess, avoids a second rounding that could leave
            // the sum off 1.
            if (x + y > 1.0) {
                // Onto x + y = 1: the excess taken half from x, half from y.
                const double excess = (x + y) - 1.0;
                x = x - excess / 2.0;
                y = 1.0 - x;
            }
            p.xyy.c0 = x;
            p.xyy.c1 = y;
            // Y is passed on as measured, so the move changes the chromaticity and not the
            // luminance.
            KROXyyToXyz(&p.xyz.c0, &p.xyz.c1, &p.xyz.c2, x, y, p.xyy.c2);
            moved.push_back(KROPatchWhere(p) + " " + before);
            continue;
        }
        double v[3] = {p.xyz.c0, p.xyz.c1, p.xyz.c2};
        if (v[0] >= 0.0 && v[1] >= 0.0 && v[2] >= 0.0) {
            continue;
        }
        std::string out;
        for (int k = 0; k < 3; ++k) {
            if (!(v[k] < 0.0)) {
                continue;
            }
            // Only negative components get here, and each is held to the floor by itself. The
            // patch is written after all three have passed, so a refused one keeps its readings.
            if (!(v[k] >= -floor)) {
                *error = KROMeasuredPatchError(
                    path, p,
                    KROPatchOwnName(p) + ": " + names[k] + " " + KRONumberText(v[k]) +
                        " is below 0 by more than " + KRONumberText(floor) + " (" +
                        KRONumberText(kKroEdgeTolerance) +
                        " of the white's Y, instrument noise at the edge of the real colours)");
                return false;
            }
            // Collects the values as read, before they become 0, since one reading may have
            // several components to report.
            out += std::string(out.empty() ? "" : ", ") + names[k] + " " + KRONumberText(v[k]);
            v[k] = 0.0;
        }
        p.xyz = KroTripleStruct{v[0], v[1], v[2]};
        // The xyY must follow the corrected XYZ, or the two forms of the patch would disagree.
        KROXyzToXyy(&p.xyy, v[0], v[1], v[2]);
        moved.push_back(KROPatchWhere(p) + " " + out);
    }
    if (!moved.empty()) {
        *note = KROEscapedText(KROInputShownName(path)) + ": " + std::to_string(moved.size()) +
                (moved.size() == 1 ? " reading" : " readings") +
                " just outside the real colours set onto their edge (X, Y, Z down to -" +
                KRONumberText(floor) + ", " + KRONumberText(kKroEdgeTolerance) +
                " of the white's Y; x, y within " + KRONumberText(kKroEdgeTolerance) + "): ";
        for (size_t k = 0; k < moved.size(); ++k) {
            *note += (k > 0 ? "; " : "") + moved[k];
        }
    }
    return true;
}
