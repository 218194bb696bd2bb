#!/usr/bin/env python3
"""One-off: turns the engine samples of tests/data/vectors/engine.json (case
b_oled_typical) into engine_b.txt, one sample per line: a tag, then values
separated by spaces (doubles as hex floats, codes as integers).

  level     whiteLevel
  model     q0 q1 q2 x y Y
  node      node t0 t1 t2 d0 d1 d2 c0 c1 c2      (iterative node solver)
  low_gray  node t0 t1 t2 c0 c1 c2               (low-gray solver)
  high_gray node t0 t1 t2 c0 c1 c2               (high-gray solver)

t is the clamped target XYZ, d the linear drive, c the codes stored.
Run from tests/data/engine: python3 make_engine_fixture.py > engine_b.txt
"""
import json
import os

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "vectors", "engine.json")) as f:
    data = json.load(f)

assert data["case"] == "b_oled_typical"
print("level", data["white_level"])
for s in data["KROGrayModelXyy"]:
    print("model", *s["codes"], *s["xyy"])
for s in data["node_solves"]:
    if s["solver"] == "node":
        print("node", s["node"], *s["target"], *s["drive"], *s["codes"])
    else:
        print(s["solver"], s["node"], *s["target"], *s["codes"])
