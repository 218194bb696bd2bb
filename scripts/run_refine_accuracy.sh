#!/usr/bin/env bash
# Prints the accuracy of the refinement loop on every built-in virtual panel:
# the generated table and the table after one and two refine passes, shown
# on the panel against the ideal golden set over all 4913 nodes (CIEDE2000
# mean, gray-axis mean, white, maximum), with exact readings and with
# reading noise. Installs what is missing (as scripts/run_bench.sh does),
# configures build/bench with the benchmarks and builds kro_refine_accuracy.
#
#   bash scripts/run_refine_accuracy.sh [--passes N] [--noise SPREAD,DE2000]
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for p in cmake g++ ninja-build pkg-config libbenchmark-dev liblcms2-dev googletest libgtest-dev; do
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
