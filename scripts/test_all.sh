#!/usr/bin/env bash
# Builds everything from scratch and runs every test suite.
# Installs what a fresh Debian machine lacks (needs root for apt-get).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

packages=(cmake g++ ninja-build googletest libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

echo "== native build and tests"
rm -rf build/native
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRO_WERROR=ON
cmake --build build/native -j "$jobs"
ctest --test-dir build/native --output-on-failure -j "$jobs"
