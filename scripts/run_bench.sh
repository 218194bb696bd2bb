#!/usr/bin/env bash
# Runs the benchmarks (bench/) on one core: installs Google Benchmark and
# LittleCMS 2 if missing, configures a Release build with the benchmarks
# into build/bench, builds kro_bench and runs it pinned to core 0 with five
# repetitions, printing the medians and the summary of the pairs.
#
#   bash scripts/run_bench.sh [extra Google Benchmark flags]
#   KRO_BENCH_CORE=3 bash scripts/run_bench.sh --benchmark_filter=Lookup
set -euo pipefail
cd "$(dirname "$0")/.."
core=${KRO_BENCH_CORE:-0}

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

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRO_WERROR=ON -DKRO_BUILD_BENCH=ON
cmake --build build/bench --target kro_bench
echo "== $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), core $core"
taskset -c "$core" build/bench/bench/kro_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
