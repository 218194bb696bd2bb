#!/usr/bin/env bash
# The main job on the bundled example data: builds the kro tool and generates
# a correction table from examples/goldendata.csv and examples/copydata.csv,
# closes the loop on the virtual panel, then runs the bench's route with
# instrument files (charts as .ti1, measurements as .ti3) on that panel.
# Installs what a fresh Debian machine lacks (needs root for apt-get).
#
#   bash scripts/run_example.sh [OUT]    (OUT defaults to build/example/outputlut.csv)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

packages=(cmake g++ ninja-build pkg-config liblcms2-dev)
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

# The closed loop: the report of the generation, then the virtual panel the
# example data were measured on, shown first uncorrected (every node its own
# input codes) and then through the table, each verified against the golden
# set. A panel that fails the criteria is a result (verify's status 3), not
# a failure of this job.
kro="$build/tools/kro"
dir=$(dirname "$out")
echo "== kro report"
"$kro" report --golden "$root/examples/goldendata.csv" --measure "$root/examples/copydata.csv" \
  --lut "$out" --out "$dir/report.html"
awk 'BEGIN { for (a = 0; a < 17; a++) for (b = 0; b < 17; b++) for (c = 0; c < 17; c++)
  printf "%4d,%4d,%4d\r\n", a == 16 ? 4095 : 256 * a, b == 16 ? 4095 : 256 * b,
         c == 16 ? 4095 : 256 * c }' > "$dir/identity.csv"
for run in uncorrected:identity.csv corrected:"$out"; do
  name=${run%%:*}
  lut=${run#*:}
  [ "$name" = uncorrected ] && lut="$dir/$lut"
  echo "== kro simulate + verify: the virtual panel $name"
  "$kro" simulate --panel example --lut "$lut" --out "$dir/shown_$name.csv"
  status=0
  "$kro" verify --golden "$root/examples/goldendata.csv" --measured "$dir/shown_$name.csv" \
    --out "$dir/verify_$name.html" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit "$status"
  echo "   report: $dir/verify_$name.html"
done

# The bench's route, as with a real panel and an instrument: the measurement
# chart to put on screen (.ti1), its measurement (.ti3: the virtual panel
# "measured" as an instrument writes it, XYZ normalised to white Y = 100
# with LUMINANCE_XYZ_CDM2), a table generated from that file, then the
# verification chart measured uncorrected and through the table, and
# verified against the golden set.
route="$dir/route"
mkdir -p "$route"
echo "== the route: patches -> measurement .ti3 -> generate -> verification chart -> verify"
"$kro" patches --chart measure --out "$route/measure.ti1"
"$kro" patches --chart verify --out "$route/verify.ti1"
"$kro" simulate --chart measure --panel example --out "$route/measure.ti3"
"$kro" generate --golden "$root/examples/goldendata.csv" --measure "$route/measure.ti3" \
  --out "$route/lut.csv"
for name in uncorrected corrected; do
  through=()
  [ "$name" = corrected ] && through=(--lut "$route/lut.csv")
  echo "== the verification chart measured $name"
  "$kro" simulate --chart verify --panel example "${through[@]}" --out "$route/verify_$name.ti3"
  status=0
  "$kro" verify --golden "$root/examples/goldendata.csv" --measured "$route/verify_$name.ti3" \
    --out "$route/verify_$name.html" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit "$status"
  echo "   report: $route/verify_$name.html"
done

# The refinement loop: the refinement chart (137 nodes and 29 repeated
# readings) measured on the virtual panel through the table, the table
# refined from it, twice (the second pass pooling the first chart with the
# table it was read through), and the panel shown through each table
# verified against the golden set (every node), figures before and after.
refine="$dir/refine"
mkdir -p "$refine"
echo "== the refinement loop: refine chart measured through the table -> refine -> verify"
"$kro" patches --chart refine --out "$refine/refine.ti1"
previous="$out"
earlier=()
for pass in 1 2; do
  "$kro" simulate --chart refine --panel example --lut "$previous" --out "$refine/refine_$pass.ti3"
  "$kro" refine --golden "$root/examples/goldendata.csv" --measure "$root/examples/copydata.csv" \
    --lut "$previous" --measured "$refine/refine_$pass.ti3" "${earlier[@]}" \
    --out "$refine/lut_$pass.csv"
  earlier+=(--earlier-measured "$refine/refine_$pass.ti3" --earlier-lut "$previous")
  previous="$refine/lut_$pass.csv"
done
for run in generated:"$out" pass1:"$refine/lut_1.csv" pass2:"$refine/lut_2.csv"; do
  name=${run%%:*}
  "$kro" simulate --panel example --lut "${run#*:}" --out "$refine/shown_$name.csv"
  status=0
  summary=$("$kro" verify --golden "$root/examples/goldendata.csv" --measured "$refine/shown_$name.csv" \
    --out "$refine/verify_$name.html") || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit "$status"
  echo "   $name: $summary"
done
