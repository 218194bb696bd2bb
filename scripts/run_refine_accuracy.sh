#!/usr/bin/env bash
# The accuracy benchmark of the refinement: on every built-in virtual panel
# (those the refinement's model describes, those built to lie outside it or
# outside its gamut) and the golden set's own display, with exact readings
# and with the simulated instrument at 0.1 % (floor 0.003 cd/m2) and 0.3 %
# (floor 0.01 cd/m2), three seeds each: the first table, the one-pass table
# (when the refinement takes a table with no chart) and the tables after
# one and two refine passes, shown on the noise-free panel against the ideal
# golden set over all 4913 nodes (CIEDE2000 mean, gray-axis mean, max,
# white), beside ArgyllCMS given the same readings at the same count
# (colprof shaper/matrix and cLUT, collink, through the same panel); then the
# same loops on a disturbed bench (warm-up, drift within every chart, one
# outlier among the white repeats) against the still one. Prints markdown
# tables and the goal checks as PASS / FAIL lines.
#
# Installs what is missing (as scripts/run_bench.sh does, and argyll),
# configures build/bench with the benchmarks and builds kro_refine_accuracy.
# Takes about 14 minutes on 4 cores (the ArgyllCMS profiles and links are
# most of it: its cLUT at -qm is half a minute a run; --quality l, about 6
# minutes); --quick (six panels, one seed, exact and 0.1 %, the
# shaper/matrix pipeline, the disturbances on the example panel) about half
# a minute. The test command does not run it.
#
#   bash scripts/run_refine_accuracy.sh [--quick] [--seeds N] [--passes N]
#        [--panels A,B] [--levels exact,0.1,0.3] [--argyll none|sm|all]
#        [--argyll-at last|all] [--argyll-benches yes|no] [--clut X|x|l] [--quality l|m|h]
#        [--sm-quality l|m|h]
#        [--benches still,warm-up,warm-up-early,warming,drift,outlier]
#        [--bench-panels A,B] [--golden srgb|p3] [--jobs N] [--work DIR] [--summaries]
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for p in cmake g++ ninja-build pkg-config libbenchmark-dev liblcms2-dev googletest libgtest-dev \
         argyll; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRO_WERROR=ON -DKRO_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target kro_refine_accuracy -j 4 >/dev/null
build/bench/bench/kro_refine_accuracy "$@"
