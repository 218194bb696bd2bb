# A small typed script over the kro module, for mypy --strict in
# test_stub.py: each annotation must agree with kro.pyi. Not collected by
# pytest (its name does not start with test_); test_stub.py type-checks it
# and runs it.
import tempfile
from pathlib import Path
from typing import Any

import numpy as np
import numpy.typing as npt

import kro


def corrected(examples: Path) -> tuple[npt.NDArray[np.uint16], float]:
    golden: npt.NDArray[np.float64] = kro.read_golden(examples / "goldendata.csv")
    measure = kro.read_measurement(str(examples / "copydata.csv"), white_luminance=None)
    table, result = kro.generate(golden, measure, target_white=(0.3127, 0.329))
    level: float = result.white_level
    codes: tuple[int, int, int] = result.white_codes
    solver: npt.NDArray[np.int8] = result.solver
    delta, summary = kro.verify(golden, kro.simulate(table, panel="example"), details=True)
    mean: float = float(np.mean(delta)) + summary["mean"]
    chart_codes, chart_xyz = kro.simulate(table, chart="refine", noise=(0.001, 0.0), seed=2)
    refined, _ = kro.refine(golden, measure, table, chart_codes, chart_xyz,
                            deviation=(0.002, 0.0), earlier=[])
    image = np.zeros((4, 5, 3), dtype=np.uint16)
    mapped: npt.NDArray[np.uint16] = kro.apply(refined, image)
    kro.apply(refined, image, out=mapped, clip=True)
    pixels = np.zeros((4, 5, 3), dtype=np.uint8)
    shown: npt.NDArray[np.unsignedinteger[Any]] = kro.apply(refined, pixels, bits=8)
    light: npt.NDArray[np.float32] = kro.apply(refined, np.zeros((2, 3), dtype=np.float32))
    blended = kro.blend(table, refined, 0.0, 1.0, 0.5)
    with tempfile.TemporaryDirectory() as directory:
        kro.write_table(Path(directory) / "t.csv", kro.white_point(blended, np.eye(3, dtype=int)))
        largest: float | None = kro.write_cube(Path(directory) / "t.cube", table, size=33)
        kro.write_3dl(Path(directory) / "t.3dl", table)
        back: npt.NDArray[np.uint16] = kro.read_cube(Path(directory) / "t.cube")
        print(largest, back.shape, kro.read_3dl(Path(directory) / "t.3dl").shape)
    grid: npt.NDArray[np.uint16] = kro.resample(table, 9)
    white = np.array([95.047, 100.0, 108.883])
    lab = kro.xyz_to_lab(kro.xyy_to_xyz(golden) * 100.0, white)
    xyz: npt.NDArray[np.float64] = kro.lab_to_xyz(lab, white)
    differences: npt.NDArray[np.float64] = kro.delta_e2000(lab, lab[kro.WHITE_NODE])
    missed: bool = result.white_missed
    warnings: tuple[str, ...] = result.warnings
    print(grid.shape, xyz.shape, differences.shape, missed, warnings, result.white_shown)
    try:
        kro.read_table(b"missing.csv")
    except FileNotFoundError as missing:
        print(missing.filename)
    except kro.InputError as error:
        line: int | None = error.line
        print(error.filename, line, error.field)
    print(level, codes, solver.shape, mean, mapped.shape, shown.shape, light.dtype)
    print(kro.NODE_COUNT, kro.__version__)
    return table, level


if __name__ == "__main__":
    corrected(Path(__file__).resolve().parents[2] / "examples")
