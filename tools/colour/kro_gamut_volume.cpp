// Gamut volume by the divergence theorem over the image of the RGB cube.
#include "colour/kro_gamut_volume.h"

#include <cmath>
#include <cstddef>

#include "colour/kro_ictcp.h"
#include "colour/kro_matrix.h"
#include "colour/kro_primaries.h"

namespace {

bool KROFiniteTriple(const KroTripleStruct& t) {
    return std::isfinite(t.c0) && std::isfinite(t.c1) && std::isfinite(t.c2);
}

// CIELAB's f: the cube root above (6/29)³, its tangent line below.
double KROLabF(double t) {
    const double delta = 6.0 / 29.0;
    if (t > (delta * delta) * delta) {
        return std::cbrt(t);
    }
    // Both branches meet at t = (6/29)³, about 0.00886: the line gives 2/29 + 4/29 = 6/29, the
    // same as the cube root.
    return (t / (3.0 * (delta * delta))) + (4.0 / 29.0);
}

// An index other than 0 or 1 reads c2, so callers must keep k in 0..2; KROSetComponent follows the
// same rule.
double KROComponent(const KroTripleStruct& t, int32_t k) {
    return k == 0 ? t.c0 : (k == 1 ? t.c1 : t.c2);
}

void KROSetComponent(KroTripleStruct* t, int32_t k, double v) {
    if (k == 0) {
        t->c0 = v;
    } else if (k == 1) {
        t->c1 = v;
    } else {
        t->c2 = v;
    }
}

}  // namespace

bool KROPanelGamutOf(const KroXyStruct primary[3], const KroXyStruct& white, double whiteY,
                     const KroTripleStruct& blackXyz, KroPanelGamutStruct* panel) {
    for (int32_t k = 0; k < 3; ++k) {
        // y must be above 0 because going from xy to XYZ divides by it.
        if (!std::isfinite(primary[k].x) || !std::isfinite(primary[k].y) || !(primary[k].y > 0.0)) {
            return false;
        }
    }
    if (!std::isfinite(white.x) || !(white.y > 0.0) || !std::isfinite(white.y) || !(whiteY > 0.0) ||
        !std::isfinite(whiteY) || !KROFiniteTriple(blackXyz)) {
        return false;
    }
    double m[3][3];
    for (int32_t c = 0; c < 3; ++c) {
        // Each column is one primary's XYZ at luminance 1, so the matrix times the three
        // luminances is the XYZ of all primaries driven together.
        const KroTripleStruct unit = KROXyToXyz(primary[c], 1.0);
        m[0][c] = unit.c0;
        m[1][c] = unit.c1;
        m[2][c] = unit.c2;
    }
    const KroTripleStruct w = KROXyToXyz(white, whiteY);
    // The black is present at every drive, so the primaries have to supply just what the white has
    // beyond it.
    const double rhs[3] = {w.c0 - blackXyz.c0, w.c1 - blackXyz.c1, w.c2 - blackXyz.c2};
    double luminance[3] = {0.0, 0.0, 0.0};
    if (!KROSolve3(m, rhs, luminance)) {
        return false;
    }
    // A primary with zero or negative light cannot exist in an additive panel; the negated tests
    // turn away a NaN as well.
    if (!(luminance[0] > 0.0) || !(luminance[1] > 0.0) || !(luminance[2] > 0.0)) {
        return false;
    }
    // Filled locally and copied out at the end, so that no failure path leaves the caller's panel
    // half written.
    KroPanelGamutStruct result;
    for (int32_t c = 0; c < 3; ++c) {
        result.primaryXyz[c] = KROXyToXyz(primary[c], luminance[c]);
    }
    result.blackXyz = blackXyz;
    *panel = result;
    return true;
}

KroTripleStruct KROCielabOf(const KroTripleStruct& xyz, const KroTripleStruct& whiteXyz) {
    // The divisions rely on white components above 0, which KROGamutVolumeOf checks before it maps
    // anything. The white itself gives f = 1 three times, hence L* = 100 and a* = b* = 0.
    const double fx = KROLabF(xyz.c0 / whiteXyz.c0);
    const double fy = KROLabF(xyz.c1 / whiteXyz.c1);
    const double fz = KROLabF(xyz.c2 / whiteXyz.c2);
    return {(116.0 * fy) - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double KROClosedMeshVolume(const std::vector<KroTripleStruct>& vertices, const KroTripleStruct& origin) {
    double sum = 0.0;
    // Comparing k + 2 with the size, instead of k with the size less 2, avoids unsigned
    // wrap-around on a mesh of fewer than two vertices.
    for (size_t k = 0; k + 2 < vertices.size(); k += 3) {
        // For a closed mesh the choice of origin does not change the sum, just its rounding:
        // tetrahedra reaching outside the solid cancel by sign.
        const double ax = vertices[k].c0 - origin.c0;
        const double ay = vertices[k].c1 - origin.c1;
        const double az = vertices[k].c2 - origin.c2;
        const double bx = vertices[k + 1].c0 - origin.c0;
        const double by = vertices[k + 1].c1 - origin.c1;
        const double bz = vertices[k + 1].c2 - origin.c2;
        const double cx = vertices[k + 2].c0 - origin.c0;
        const double cy = vertices[k + 2].c1 - origin.c1;
        const double cz = vertices[k + 2].c2 - origin.c2;
        // a . (b x c), the signed volume of the parallelepiped; a sixth of it
        // is the tetrahedron's with the origin.
        sum += ((ax * ((by * cz) - (bz * cy))) + (ay * ((bz * cx) - (bx * cz)))) +
               (az * ((bx * cy) - (by * cx)));
    }
    return sum / 6.0;
}

double KROCubeSurfaceVolume(int32_t steps,
                            const std::function<KroTripleStruct(const KroTripleStruct&)>& map) {
    const int32_t n = steps < 1 ? 1 : (steps > 256 ? 256 : steps);
    // The drives of the grid lines, shared by every face so that edges meet
    // bit for bit: 0 and 1 exactly at the ends.
    std::vector<double> drive(static_cast<size_t>(n) + 1);
    for (int32_t i = 0; i <= n; ++i) {
        drive[static_cast<size_t>(i)] = i == n ? 1.0 : std::pow(static_cast<double>(i) / n, 2.2);
    }
    const size_t side = static_cast<size_t>(n) + 1;
    std::vector<KroTripleStruct> mesh;
    // Six faces, two triangles a cell, three vertices a triangle: 36 n² vertices, or 36 864 at 32
    // steps.
    mesh.reserve(static_cast<size_t>(6 * 2 * 3) * static_cast<size_t>(n) * static_cast<size_t>(n));
    std::vector<KroTripleStruct> grid(side * side);
    for (int32_t fixed = 0; fixed < 3; ++fixed) {
        // The face's axes in cyclic order after the fixed channel, so that
        // axis a x axis b points along the fixed channel's axis.
        const int32_t axisA = (fixed + 1) % 3;
        // The pairs are (1, 2), (2, 0) and (0, 1) for fixed 0, 1 and 2. Swapping a pair would turn
        // that channel's two faces inward, and their share of the volume would be subtracted.
        const int32_t axisB = (fixed + 2) % 3;
        for (int32_t level = 0; level <= 1; ++level) {
            for (size_t i = 0; i < side; ++i) {
                for (size_t j = 0; j < side; ++j) {
                    KroTripleStruct rgb = {0.0, 0.0, 0.0};
                    KROSetComponent(&rgb, fixed, level == 1 ? 1.0 : 0.0);
                    KROSetComponent(&rgb, axisA, drive[i]);
                    KROSetComponent(&rgb, axisB, drive[j]);
                    // Points on the cube's edges are mapped again for each face that touches them,
                    // so the map must return the same result for the same drives or the mesh would
                    // open along its seams.
                    const KroTripleStruct point = map(rgb);
                    if (!KROFiniteTriple(point)) {
                        // One bad vertex spoils the whole volume, so the work stops here;
                        // KROGamutVolumeOf turns the NaN into an invalid result.
                        return std::nan("");
                    }
                    grid[(i * side) + j] = point;
                }
            }
            for (size_t i = 0; i + 1 < side; ++i) {
                for (size_t j = 0; j + 1 < side; ++j) {
                    // The references point into the grid, which the next face overwrites; the
                    // insert below copies the points into the mesh first.
                    const KroTripleStruct& p00 = grid[(i * side) + j];
                    const KroTripleStruct& p10 = grid[((i + 1) * side) + j];
                    const KroTripleStruct& p11 = grid[((i + 1) * side) + j + 1];
                    const KroTripleStruct& p01 = grid[(i * side) + j + 1];
                    // Outward: counter-clockwise about +fixed on the face at
                    // 1, clockwise on the face at 0.
                    if (level == 1) {
                        // Both windings split the cell along the same diagonal, p00 to p11, and
                        // differ in the order of the corners alone.
                        mesh.insert(mesh.end(), {p00, p10, p11, p00, p11, p01});
                    } else {
                        mesh.insert(mesh.end(), {p00, p11, p10, p00, p01, p11});
                    }
                }
            }
        }
    }
    // The origin is the mapped colour at drive 0.5 on all channels, a point inside the cube and
    // not one of the mesh's own vertices.
    const KroTripleStruct mid = map({0.5, 0.5, 0.5});
    if (!KROFiniteTriple(mid)) {
        return std::nan("");
    }
    return KROClosedMeshVolume(mesh, mid);
}

KroGamutVolumeStruct KROGamutVolumeOf(const KroPanelGamutStruct& panel, KroVolumeSpace space,
                                      const KroTripleStruct& whiteXyz, int32_t steps) {
    const KroGamutVolumeStruct none = {false, 0.0};
    for (int32_t c = 0; c < 3; ++c) {
        if (!KROFiniteTriple(panel.primaryXyz[c])) {
            return none;
        }
    }
    if (!KROFiniteTriple(panel.blackXyz)) {
        return none;
    }
    // The white is tested for CIELAB alone, since the ITP branch never reads it and a caller may
    // then pass anything.
    if (space == KroVolumeSpace::kCielab && (!(whiteXyz.c0 > 0.0) || !(whiteXyz.c1 > 0.0) ||
                                             !(whiteXyz.c2 > 0.0) || !KROFiniteTriple(whiteXyz))) {
        return none;
    }
    // Drives here are linear light: each scales its primary's XYZ and the black is added once, so
    // drive (1, 1, 1) gives the panel's white.
    const auto xyzOf = [&panel](const KroTripleStruct& drive) {
        KroTripleStruct xyz = panel.blackXyz;
        for (int32_t c = 0; c < 3; ++c) {
            const double d = KROComponent(drive, c);
            xyz.c0 += d * panel.primaryXyz[c].c0;
            xyz.c1 += d * panel.primaryXyz[c].c1;
            xyz.c2 += d * panel.primaryXyz[c].c2;
        }
        return xyz;
    };
    double volume = 0.0;
    if (space == KroVolumeSpace::kCielab) {
        volume = KROCubeSurfaceVolume(
            steps, [&](const KroTripleStruct& drive) { return KROCielabOf(xyzOf(drive), whiteXyz); });
    } else {
        volume = KROCubeSurfaceVolume(steps, [&](const KroTripleStruct& drive) {
            const KroTripleStruct ictcp = KROIctcpOfXyz(xyzOf(drive));
            return KroTripleStruct{720.0 * ictcp.c0, 360.0 * ictcp.c1, 720.0 * ictcp.c2};
        });
    }
    if (!std::isfinite(volume)) {
        return none;
    }
    // The sign depends on whether the mapping keeps the cube's handedness. Swapping two primaries
    // of the panel mirrors the solid and makes the sum negative, while its size stays the same.
    return {true, std::fabs(volume)};
}
