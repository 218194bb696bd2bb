#!/usr/bin/env python3
"""One-off: turns the kernel samples of tests/data/vectors/engine.json into
engine_b.txt, one sample per line: a tag, then hex-float doubles (and the
integer status of a solve), separated by spaces.

  gamma   g0 g1 g2
  matrix  m00 m01 m02 m10 m11 m12 m20 m21 m22
  predict q0 q1 q2 X Y Z
  clamp   x y clampedX clampedY
  solve   m00 .. m22 r0 r1 r2 status u0 u1 u2
  gamut   X Y Z clampedX clampedY clampedZ   (node targets before/after the clamp)

Run from tests/data/kernel: python3 make_engine_fixture.py > engine_b.txt
"""
import json
import os

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "vectors", "engine.json")) as f:
    data = json.load(f)

assert data["case"] == "b_oled_typical"
print("gamma", *data["gamma"])
print("matrix", *[v for row in data["primaries_matrix"] for v in row])
for s in data["KROPredictXyz"]:
    print("predict", *s["codes"], *s["xyz"])
for s in data["KROClampToGamut"]:
    print("clamp", *s["xy"], *s["clamped"])
for s in data["KROSolveMatrix"]:
    print("solve", *[v for row in s["matrix"] for v in row], *s["rhs"], s["status"],
          *s["solution"])
for s in data["node_solves"]:
    print("gamut", *s["target_before_clamp"], *s["target"])
