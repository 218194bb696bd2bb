#!/usr/bin/env python3
"""The bundled example from Python: the correction table generated from
goldendata.csv and copydata.csv, the virtual panel verified uncorrected and
through the table, and the gray axis' CIEDE2000 plotted to a PNG.

    PYTHONPATH=build/python python3 examples/kro_python_example.py [--out-dir DIR]

Writes DIR/outputlut.csv (byte for byte the table of kro generate) and
DIR/gray_axis_delta_e.png.
"""
import argparse
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402 (after the backend)

import kro  # noqa: E402

EXAMPLES = Path(__file__).resolve().parent


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out-dir", type=Path, default=Path("."), help="where the files go")
    out_dir = parser.parse_args().out_dir
    out_dir.mkdir(parents=True, exist_ok=True)

    golden = kro.read_golden(EXAMPLES / "goldendata.csv")
    measure = kro.read_measurement(EXAMPLES / "copydata.csv")
    table, result = kro.generate(golden, measure)
    kro.write_table(out_dir / "outputlut.csv", table)
    print(f"table written to {out_dir / 'outputlut.csv'}: white level {result.white_level:.4f} "
          f"at codes {result.white_codes}, {result.unsolved_count} nodes unsolved")

    # The virtual panel the example was measured on, shown every node
    # uncorrected and through the table, against the golden set.
    before, summary_before = kro.verify(golden, kro.simulate(kro.identity_table()))
    after, summary_after = kro.verify(golden, kro.simulate(table))
    print("uncorrected:", summary_before["line"])
    print("corrected:  ", summary_after["line"])

    gray = kro.gray_nodes()
    levels = kro.node_codes()[gray, 0]
    figure, axes = plt.subplots(figsize=(7, 4))
    axes.plot(levels, before[gray], "o-", label="uncorrected")
    axes.plot(levels, after[gray], "o-", label="through the table")
    axes.axhline(1.0, color="gray", linestyle=":", linewidth=1, label="recommended mean limit")
    axes.set_xlabel("gray level (12-bit code)")
    axes.set_ylabel("ΔE2000 against the golden set")
    axes.set_title("Gray axis of the example panel")
    axes.set_xlim(0, 4095)
    axes.set_ylim(bottom=0)
    axes.legend()
    figure.tight_layout()
    png = out_dir / "gray_axis_delta_e.png"
    figure.savefig(png, dpi=100)
    print(f"gray axis plotted to {png}")


if __name__ == "__main__":
    main()
