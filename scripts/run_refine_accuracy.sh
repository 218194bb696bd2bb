#!/usr/bin/env bash
# The accuracy benchmark of the refinement: on every built-in virtual panel,
# with exact readings and with the simulated instrument at 0.1 % (floor
# 0.003 cd/m2) and 0.3 % (floor 0.01 cd/m2), three seeds each, the first
# table and the tables after one, two and three refine passes, shown on the
# noise-free panel against the ideal golden set over all 4913 nodes
# (CIEDE2000 mean, gray-axis mean, max, white), beside ArgyllCMS given the
# same readings at the same count (colprof shaper/matrix and cLUT, collink,
# through the same panel). Prints markdown tables and the goal counts.
#
# Installs what is missing (as scripts/run_bench.sh does, and argyll),
# configures build/bench with the benchmarks and builds kro_refine_accuracy.
# Takes about a quarter of an hour on 6 cores (the ArgyllCMS cLUT profiles
# and links are most of it); the test command does not run it.
#
#   bash scripts/run_refine_accuracy.sh [--seeds N] [--passes N] [--panels A,B]
#        [--levels exact,0.1,0.3] [--argyll none|sm|all] [--clut X|x|l]
#        [--quality l|m|h] [--jobs N] [--work DIR]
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
cmake --build build/bench --target kro_refine_accuracy >/dev/null
build/bench/bench/kro_refine_accuracy "$@"
