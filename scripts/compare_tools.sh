#!/usr/bin/env bash
# Runs a fixed set of kro commands with two builds of the tool (for example
# the commit before a change and the change) and compares every output
# file, every standard output and error and every exit status, to show a
# restructuring changed no byte.
#   bash scripts/compare_tools.sh OLD_KRO NEW_KRO [WORKDIR]
#   (NOREFINE=1 leaves the refinement's outputs out of the compare)
set -u
old=$1; new=$2; work=${3:-/tmp/cmp-$$}
src=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$work"; mkdir -p "$work"
run_all() {
  K=$1; O=$2; mkdir -p "$O"; cd "$O"
  n=0
  r() { n=$((n+1)); "$K" "$@" >"out_$n.txt" 2>"err_$n.txt"; echo $? >"rc_$n.txt"; }
  E=$src/examples; C=$src/tests/data/cases
  r --help; r --version
  for c in generate blend white-point apply example-data patches golden export import report simulate verify refine version; do r $c --help; done
  r patches --chart measure --help; r simulate --chart measure --help; r generate --batch x --help
  r example-data --out-dir ed
  r generate --golden $E/goldendata.csv --measure $E/copydata.csv --out lut.csv
  for cs in a_near_ideal b_oled_typical e_noisy; do
    r generate --golden $C/$cs/goldendata.csv --measure $C/$cs/copydata.csv --out lut_$cs.csv
    r report --golden $C/$cs/goldendata.csv --measure $C/$cs/copydata.csv --lut lut_$cs.csv --out report_$cs.html
  done
  r generate --golden $E/goldendata.csv --measure $E/copydata.csv --out lut_tw.csv --target-white 0.3127,0.329
  r report --golden $E/goldendata.csv --measure $E/copydata.csv --lut lut.csv --out report.html
  awk 'BEGIN { for (a = 0; a < 17; a++) for (b = 0; b < 17; b++) for (c = 0; c < 17; c++)
    printf "%4d,%4d,%4d\r\n", a == 16 ? 4095 : 256 * a, b == 16 ? 4095 : 256 * b, c == 16 ? 4095 : 256 * c }' > identity.csv
  for p in example interacting low-gamma ideal; do
    for l in identity lut; do
      r simulate --panel $p --lut $l.csv --out shown_${p}_$l.csv
      r verify --golden $E/goldendata.csv --measured shown_${p}_$l.csv --out verify_${p}_$l.html
      r verify --golden $E/goldendata.csv --measured shown_${p}_$l.csv --out verify_${p}_${l}_c.html --criteria 0.5,2,0.5
    done
  done
  for ch in measure verify refine; do
    r patches --chart $ch --out chart_$ch.ti1; r patches --chart $ch --out chart_$ch.csv
    r simulate --chart $ch --panel example --out sim_$ch.ti3
    r simulate --chart $ch --panel interacting --lut lut.csv --out sim_${ch}_lut.ti3
  done
  r generate --golden $E/goldendata.csv --measure sim_measure.ti3 --out lut_ti3.csv
  r report --golden $E/goldendata.csv --measure sim_measure.ti3 --lut lut_ti3.csv --out report_ti3.html
  r verify --golden $E/goldendata.csv --measured sim_verify.ti3 --out verify_chart.html
  r verify --golden $E/goldendata.csv --measured sim_verify_lut.ti3 --out verify_chart_lut.html
  r verify --golden $E/goldendata.csv --measured sim_refine_lut.ti3 --out verify_chart_refine.html
  r export --format cube --lut lut.csv --out lut.cube; r export --format 3dl --lut lut.csv --out lut.3dl
  r export --format cube --lut lut.csv --out lut_t.cube --title "A title"
  r import --format cube --in lut.cube --out lut_back.csv
  r blend --start identity.csv --end lut.csv --start-value 0 --end-value 100 --current 37 --out blend.csv
  r white-point --lut lut.csv --matrix 1000,0,0,0,980,0,0,0,950 --out wp.csv
  head -200 identity.csv > triples.csv; r apply --lut lut.csv --in triples.csv --out applied.csv
  for g in "" "--primaries p3" "--primaries bt2020 --transfer bt1886" "--transfer gamma:2.4 --white d65" "--primaries 0.64,0.33,0.3,0.6,0.15,0.06 --transfer srgb"; do
    r golden --out golden_$n.csv $g
  done
  mkdir -p batch; cp $E/copydata.csv batch/a.csv; cp $C/e_noisy/copydata.csv batch/b.csv
  r generate --batch batch --golden $E/goldendata.csv --out-dir batch_out -j 2
  # error paths
  r generate --golden $E/goldendata.csv --measure /nonexistent --out x.csv
  r generate --golden $E/copydata.csv --measure $E/goldendata.csv --out x.csv
  printf '0,3;0,3;10\n' > comma.csv; r generate --golden $E/goldendata.csv --measure comma.csv --out x.csv
  r verify --golden $E/goldendata.csv --measured $E/copydata.csv --out x.html
  r simulate --panel nosuch --lut lut.csv --out x.csv
  r blend --start lut.csv --end lut.csv --start-value 0 --end-value 0 --current 0 --out x.csv
  r nosuchcommand; r generate --nosuch 1
  # refinement
  r refine --golden $E/goldendata.csv --measure $E/copydata.csv --lut lut.csv --measured sim_refine_lut.ti3 --out refined.csv
  r simulate --chart refine --panel example --lut lut.csv --out ref_ex.ti3
  r refine --golden $E/goldendata.csv --measure $E/copydata.csv --lut lut.csv --measured ref_ex.ti3 --out refined_ex.csv
}
(run_all "$old" "$work/old")
(run_all "$new" "$work/new")
cd "$work"
same=0; diff=0
for f in $(cd old; find . -type f | sort) $(cd new; find . -type f | sort); do echo $f; done | sort -u > files.txt
while read -r f; do
  if [ -n "${NOREFINE:-}" ] && echo "$f" | grep -q refine; then continue; fi
  if cmp -s "old/$f" "new/$f"; then same=$((same+1)); else diff=$((diff+1)); echo "DIFFERS: $f"; fi
done < files.txt
echo "identical: $same, different: $diff (work dir $work)"
