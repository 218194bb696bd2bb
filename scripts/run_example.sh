#!/usr/bin/env bash
# The main job on the bundled example data: builds the kro tool and generates
# a correction table from examples/goldendata.csv and examples/copydata.csv.
# Installs what a fresh Debian machine lacks (needs root for apt-get).
#
#   bash scripts/run_example.sh [OUT]    (OUT defaults to build/example/outputlut.csv)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

packages=(cmake g++ ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

build="$root/build/example"
echo "== building the kro tool in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target kro >/dev/null

out="${1:-$build/outputlut.csv}"
echo "== kro generate on examples/"
"$build/tools/kro" generate \
  --golden "$root/examples/goldendata.csv" \
  --measure "$root/examples/copydata.csv" \
  --out "$out"
