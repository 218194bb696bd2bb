#!/usr/bin/env bash
# The project's test command (CI runs exactly this). Starts from scratch each
# time, installs what a fresh Debian machine lacks, and runs these stages:
#
#   native      GCC, Release: everything built, the Python module too (for
#               Debian's /usr/bin/python3), the whole suite run, its pytest
#               files included; then the library installed into a temporary
#               prefix and a small C program built against it (CMake
#               find_package, pkg-config, add_subdirectory) and run, and the
#               installed Python module imported from there and run on the
#               example; the module's wheel built (python3 -m build, no
#               package index), installed into a fresh venv and the example
#               and mypy run there; SONAME libkro_sw.so.1, no build-machine path and no
#               engine code in libkro_sw.so; Android.bp checked against the
#               CMake build
#   clang       Clang, Release, warnings as errors: everything built, the
#               benchmarks too (not run), the whole suite run
#   sanitizers  GCC, AddressSanitizer + UndefinedBehaviorSanitizer with no
#               recovery: everything built, the whole suite run
#   aarch64     Debian's aarch64 cross GCC: everything built, the whole suite
#               run under qemu-aarch64; no fused multiply-add in the library
#               or the tool; kro generate on the bundled example under qemu
#               must write the same bytes as the native tool, and so must
#               kro simulate --noise (the simulated instrument's readings)
#   liblog      the shared library linked with Debian's liblog: a rejected
#               call's error line, written by liblog on standard error; and
#               the ANDROID branch of the build with the host compiler
#   fuzz        Clang libFuzzer targets of the readers and of a generation,
#               a short run of each (KRO_FUZZ_SECONDS, default 60)
#
# KRO_STAGES="native fuzz" runs only the stages named (for local use).
# Build directories: build/<stage>. Jobs: nproc (CPU affinity respected).
#
# The whole script is one function, read completely before it runs, so that
# editing this file while it runs cannot derail the run.
set -euo pipefail

packages=(cmake g++ ninja-build googletest libgtest-dev clang g++-aarch64-linux-gnu
          qemu-user android-liblog-dev libclang-rt-14-dev
          pkg-config liblcms2-dev opencolorio-tools chromium libbenchmark-dev python3
          argyll pybind11-dev python3-numpy python3-pytest python3-matplotlib
          python3-pip python3-venv python3-build mypy python3-pyopencolorio ffmpeg)

# The Python module is built for Debian's own interpreter, the one that
# pybind11-dev and python3-numpy serve (not the first python3 on PATH).
python=/usr/bin/python3

main() {
  cd "$(dirname "$0")/.."
  root=$(pwd)
  jobs=$(nproc)
  fuzz_seconds=${KRO_FUZZ_SECONDS:-60}
  stages=${KRO_STAGES:-"native clang sanitizers aarch64 liblog fuzz"}
  summary=()
  stage_name=""
  stage_start=0
  script_start=$(now)
  trap print_summary EXIT

  install_missing_packages
  if want native || want aarch64; then stage_native; fi
  if want clang; then stage_clang; fi
  if want sanitizers; then stage_sanitizers; fi
  if want aarch64; then stage_aarch64; fi
  if want liblog; then stage_liblog; fi
  if want fuzz; then stage_fuzz; fi
}

now() { date +%s; }

want() { [[ " $stages " == *" $1 "* ]]; }

begin_stage() {
  stage_name=$1
  stage_start=$(now)
  echo
  echo "=================================================================="
  echo "== $1: $2"
  echo "=================================================================="
}

# end_stage "what ran" ["detail line"...]
end_stage() {
  summary+=("$(printf '%-11s %-48s %5ss  passed' "$stage_name" "$1" $(($(now) - stage_start)))")
  shift
  local detail
  for detail in "$@"; do
    summary+=("$(printf '%-11s   %s' "" "$detail")")
  done
  stage_name=""
}

print_summary() {
  local status=$?
  echo
  echo "== summary ($jobs jobs)"
  local line
  for line in "${summary[@]+"${summary[@]}"}"; do
    echo "   $line"
  done
  if [ -n "$stage_name" ]; then
    printf '   %-11s %-48s %5ss  FAILED\n' "$stage_name" "" $(($(now) - stage_start))
  fi
  echo "   total $(($(now) - script_start))s, exit status $status"
}

install_missing_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return
  fi
  begin_stage packages "installing ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
  end_stage "${#missing[@]} packages"
}

# Runs the suite of a build directory; ctest_count holds the closing line.
# Returns ctest's status also where the caller tests it (no errexit there).
ctest_run() {
  local dir=$1 status=0
  shift
  env "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --no-tests=error \
    ${ctest_exclude:+-E "$ctest_exclude"} | tee "$dir/ctest.log" || status=$?
  ctest_count=$(grep -E '^[0-9]+% tests passed' "$dir/ctest.log" | tail -n 1 || true)
  return "$status"
}

stage_native() {
  begin_stage native "GCC $(gcc -dumpfullversion), x86-64, Release"
  rm -rf build/native
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRO_WERROR=ON \
    -DKRO_BUILD_PYTHON=ON -DPython3_EXECUTABLE="$python"
  cmake --build build/native -j "$jobs"
  ctest_run build/native
  local tests=$ctest_count
  check_library_contents build/native
  check_package build/native
  check_python_wheel build/native
  echo "== Android.bp against the CMake build"
  local android_bp
  android_bp=$(python3 scripts/check_android_bp.py build/native)
  echo "$android_bp"
  end_stage "x86-64, gcc: build, ctest, install, consumers" "$tests" \
    "libkro_sw.so: SONAME libkro_sw.so.1, no build path, device code only" \
    "installed; C consumer built and run via find_package, pkg-config, add_subdirectory" \
    "installed Python module imported from the prefix: the example's table as kro's" \
    "wheel (python3 -m build) installed into a venv: pip show, the example, mypy" \
    "Android.bp: same sources, -ffp-contract=off, -fvisibility=hidden, version script"
}

# libkro_sw.so of a build directory: SONAME libkro_sw.so.1, no path of the
# build machine (source or build directory) in any string, and only the
# device objects: no engine or reader code.
check_library_contents() {
  local build=$1
  local lib=$build/libkro_sw.so
  echo "== what $lib holds"
  local soname
  soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  echo "SONAME: $soname"
  [ "$soname" = "libkro_sw.so.1" ] || { echo "SONAME must be libkro_sw.so.1" >&2; return 1; }
  local paths
  paths=$(strings -a "$lib" | grep -F -e "$root" -e "$(pwd -P)" -e "$(cd "$build" && pwd -P)" || true)
  if [ -n "$paths" ]; then
    echo "libkro_sw.so holds build-machine paths:" >&2
    echo "$paths" | head -n 10 >&2
    return 1
  fi
  # Strong definitions of the engine's objects (inline functions of shared
  # headers are weak and may be in both) must not be in the shared library.
  local engine_symbols lib_symbols both
  engine_symbols=$(find "$build/CMakeFiles/kro_engine_objects.dir" -name '*.o' -print0 \
                   | xargs -0 nm --defined-only -g | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u)
  [ -n "$engine_symbols" ] || { echo "no engine objects found in $build" >&2; return 1; }
  lib_symbols=$(nm --defined-only "$lib" | awk '{print $3}' | sort -u)
  both=$(comm -12 <(echo "$engine_symbols") <(echo "$lib_symbols"))
  if [ -n "$both" ] || echo "$lib_symbols" | grep -E 'KROGenerate|KROReadTableFile'; then
    echo "libkro_sw.so holds engine code:" >&2
    echo "$both" | head -n 10 >&2
    return 1
  fi
  echo "no build-machine path; none of the $(echo "$engine_symbols" | wc -l) engine symbols"
}

# The library as a user gets it: installed into a temporary prefix, then a
# small C program outside the project (tests/consumer) built against it with
# CMake's find_package and with pkg-config, and once more against the source
# tree with add_subdirectory; each program is run.
check_package() {
  local build=$1
  local prefix
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/kro_install.XXXXXX")
  echo "== cmake --install $build --prefix $prefix"
  cmake --install "$build" --prefix "$prefix"
  # What is installed: the shared library and its links, the header, the
  # CMake package and the pkg-config file, and the Python module where it
  # was built (in the interpreter's platform directory under the prefix);
  # nothing static, no programs.
  # With the module its stub beside it and the stub package kro-stubs.
  local module="" python_files=()
  if [ -f "$build/python/kro_python_install.txt" ]; then
    module=$(cat "$build/python/kro_python_install.txt")
    python_files=("$module" "$(dirname "$module")/kro.pyi" "$(dirname "$module")/kro-stubs/__init__.pyi"
                  "$(dirname "$module")/kro-stubs/py.typed")
  fi
  local f
  for f in include/kro_sw.h lib/libkro_sw.so lib/libkro_sw.so.1 lib/cmake/kro_sw/kro_swConfig.cmake \
           lib/cmake/kro_sw/kro_swConfigVersion.cmake lib/cmake/kro_sw/kro_swTargets.cmake \
           lib/pkgconfig/kro_sw.pc ${python_files[@]+"${python_files[@]}"}; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; return 1; }
  done
  local extra not_python=()
  for f in ${python_files[@]+"${python_files[@]}"}; do
    not_python+=(! -path "./$f")
  done
  extra=$(cd "$prefix" && find . -type f ! -path './include/kro_sw.h' ! -path './lib/cmake/kro_sw/*' \
          ! -path './lib/pkgconfig/kro_sw.pc' ! -name 'libkro_sw.so.*' ${not_python[@]+"${not_python[@]}"})
  [ -z "$extra" ] || { echo "installed, but should not be: $extra" >&2; return 1; }
  # (Each output is read whole before grep -q: a grep that stops early
  # would fail the pipeline through SIGPIPE under pipefail.)
  local dynamic
  dynamic=$(readelf -d "$prefix/lib/libkro_sw.so")
  grep -q '(SONAME).*\[libkro_sw\.so\.1\]' <<< "$dynamic" \
    || { echo "the installed library's SONAME is not libkro_sw.so.1" >&2; return 1; }

  local out=$build/consumer
  rm -rf "$out"
  mkdir -p "$out"
  echo "== consumer: CMake, find_package(kro_sw) in $prefix"
  cmake -S tests/consumer -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix"
  cmake --build "$out/cmake"
  # CMake's build RUNPATH points at the installed library.
  local loaded
  loaded=$(ldd "$out/cmake/kro_consumer")
  grep -q "libkro_sw\.so\.1 => $prefix/lib/" <<< "$loaded" \
    || { echo "the CMake consumer does not load the installed library" >&2; return 1; }
  "$out/cmake/kro_consumer" 2> "$out/cmake.log"

  echo "== consumer: pkg-config kro_sw in $prefix"
  local pc=(env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config)
  echo "pkg-config --modversion kro_sw: $("${pc[@]}" --modversion kro_sw)"
  echo "pkg-config --cflags --libs kro_sw: $("${pc[@]}" --cflags --libs kro_sw)"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror -o "$out/kro_consumer_pc" tests/consumer/kro_consumer.c \
    $("${pc[@]}" --cflags --libs kro_sw) -lm
  LD_LIBRARY_PATH="$("${pc[@]}" --variable=libdir kro_sw)" "$out/kro_consumer_pc" 2> "$out/pc.log"

  echo "== consumer: CMake, add_subdirectory of the source tree"
  cmake -S tests/consumer -B "$out/subdirectory" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKRO_SW_SOURCE_DIR="$root"
  cmake --build "$out/subdirectory"
  "$out/subdirectory/kro_consumer" 2> "$out/subdirectory.log"

  if [ -n "$module" ]; then
    check_python_module "$build" "$prefix" "$module"
  fi
  rm -rf "$prefix"
}

# The installed Python module: imported from the prefix alone (from a
# directory outside the tree, the build's module out of reach), it
# generates the bundled example's table, which must be the tool's bytes.
check_python_module() {
  local build=$1 prefix=$2 module=$3
  echo "== Python: import kro from $prefix/$(dirname "$module")"
  local out
  out=$(cd "$build" && pwd -P)/python_installed
  rm -rf "$out"
  mkdir -p "$out"
  "$build/tools/kro" generate --golden examples/goldendata.csv --measure examples/copydata.csv \
    --out "$out/tool.csv" > /dev/null
  (cd "$out" && PYTHONPATH="$prefix/$(dirname "$module")" "$python" - "$root/examples" "$prefix" <<'PY'
import sys
import kro
examples, prefix = sys.argv[1], sys.argv[2]
assert kro.__file__.startswith(prefix), kro.__file__
table, _ = kro.generate(kro.read_golden(examples + "/goldendata.csv"),
                        kro.read_measurement(examples + "/copydata.csv"))
kro.write_table("python.csv", table)
print("kro", kro.__version__, "from", kro.__file__)
PY
  )
  cmp "$out/tool.csv" "$out/python.csv"
}

# The module as pip installs it: a wheel built from the source tree by
# python3 -m build with Debian's setuptools, wheel and build alone (no
# package index), its files listed; installed into a fresh venv that sees
# Debian's numpy (--system-site-packages) with no index either, pip show
# naming it, the example run there from outside the tree (its table must be
# kro's bytes) and mypy --strict over a typed script with the installed stub.
# The wheel's build compiles the module again: with every job.
check_python_wheel() {
  local build=$1
  local out
  out=$(cd "$build" && pwd -P)/python_wheel
  rm -rf "$out" build/pip
  mkdir -p "$out"
  echo "== Python: python3 -m build --no-isolation --wheel"
  CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$python" -m build --no-isolation --wheel --outdir "$out/dist" .
  local wheels=("$out"/dist/kro-*.whl)
  if [ ${#wheels[@]} -ne 1 ] || [ ! -f "${wheels[0]}" ]; then
    echo "no single wheel in $out/dist" >&2
    return 1
  fi
  "$python" - "${wheels[0]}" <<'PY'
import sys
import sysconfig
import zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
module = "kro" + sysconfig.get_config_var("EXT_SUFFIX")
for name in (module, "kro.pyi", "kro-stubs/__init__.pyi", "kro-stubs/py.typed"):
    assert name in names, f"{sys.argv[1]}: no {name}"
print(sys.argv[1].rsplit("/", 1)[1] + ":", ", ".join(sorted(n for n in names if ".dist-info/" not in n)))
PY
  echo "== Python: the wheel installed into a fresh venv"
  "$python" -m venv --system-site-packages "$out/venv"
  "$out/venv/bin/python" -m pip install --no-index --disable-pip-version-check -q "${wheels[0]}"
  local shown
  shown=$("$out/venv/bin/python" -m pip show kro)
  sed -n 1,3p <<< "$shown"
  grep -q '^Location: '"$out"'/venv/' <<< "$shown" \
    || { echo "pip show kro: not installed in the venv" >&2; return 1; }
  "$build/tools/kro" generate --golden examples/goldendata.csv --measure examples/copydata.csv \
    --out "$out/tool.csv" > /dev/null
  (cd "$out" && "$out/venv/bin/python" -c 'import kro, sys; assert kro.__file__.startswith(sys.argv[1]), kro.__file__' \
     "$out/venv/" && "$out/venv/bin/python" "$root/examples/kro_python_example.py" --out-dir "$out/example")
  cmp "$out/tool.csv" "$out/example/outputlut.csv"
  (cd "$out" && "$out/venv/bin/python" -m mypy --strict --cache-dir "$out/mypy_cache" \
     "$root/tests/python/typed_kro_use.py")
}

stage_clang() {
  begin_stage clang "Clang $(clang -dumpversion), x86-64, Release, benchmarks built"
  rm -rf build/clang
  CC=clang CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKRO_WERROR=ON -DKRO_BUILD_BENCH=ON
  cmake --build build/clang -j "$jobs"
  ctest_run build/clang
  end_stage "x86-64, clang: build (bench too), ctest" "$ctest_count"
}

stage_sanitizers() {
  begin_stage sanitizers "GCC, AddressSanitizer + UndefinedBehaviorSanitizer, x86-64"
  rm -rf build/sanitizers
  local san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  # GCC links its sanitizer runtimes as shared libraries, into libkro_sw.so
  # too, so the shared library links with --no-undefined as in other builds.
  cmake -S . -B build/sanitizers -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRO_WERROR=ON \
    -DCMAKE_C_FLAGS="-O1 $san" -DCMAKE_CXX_FLAGS="-O1 $san" \
    -DKRO_BUILD_PYTHON=ON -DPython3_EXECUTABLE="$python"
  cmake --build build/sanitizers -j "$jobs"
  # Any report stops the process with a failure status. The kro tool that
  # the tool tests run is instrumented too and inherits these settings; as a
  # test may expect it to fail, reports go to files, and any file fails the
  # stage, whatever the tests made of the status.
  local reports=$root/build/sanitizers/reports
  mkdir -p "$reports"
  local status=0
  ctest_exclude='^python_' ctest_run build/sanitizers \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:log_path=$reports/asan \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan || status=$?
  # The Python module's tests, the instrumented module in an uninstrumented
  # interpreter: the sanitizers' runtimes preloaded, Python's allocator the
  # C library's (so that the module's memory is checked), leaks not looked
  # for (the interpreter keeps its own until exit).
  local py_status=0
  (cd build/sanitizers/python &&
    env LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
      ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:log_path=$reports/asan \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan \
      PYTHONMALLOC=malloc PYTHONPATH="$PWD" PYTHONDONTWRITEBYTECODE=1 MPLBACKEND=Agg \
      KRO_TOOL="$root/build/sanitizers/tools/kro" KRO_SOURCE_DIR="$root" \
      "$python" -m pytest -q -p no:cacheprovider "$root/tests/python") || py_status=$?
  if [ -n "$(ls -A "$reports")" ]; then
    echo "sanitizer reports:" >&2
    head -n 40 "$reports"/* >&2
    return 1
  fi
  [ "$status" -eq 0 ] || return "$status"
  [ "$py_status" -eq 0 ] || return "$py_status"
  end_stage "x86-64, gcc, asan+ubsan: build, ctest, pytest" "$ctest_count" \
    "the Python module's tests under the preloaded runtimes" "sanitizer reports: none"
}

stage_aarch64() {
  begin_stage aarch64 "GCC cross $(aarch64-linux-gnu-gcc -dumpfullversion), run under qemu-aarch64"
  rm -rf build/aarch64
  cmake -S . -B build/aarch64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRO_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
  cmake --build build/aarch64 -j "$jobs"
  readelf -h build/aarch64/tools/kro | grep -q 'Machine:.*AArch64' \
    || { echo "build/aarch64 did not build an aarch64 kro" >&2; return 1; }
  ctest_run build/aarch64
  local tests=$ctest_count

  # No fused multiply-add anywhere in the library or the tool: the compiler
  # would use them on arm64 unless contraction is off.
  local fused
  fused=$(aarch64-linux-gnu-objdump -d build/aarch64/libkro_sw.so build/aarch64/tools/kro \
          | grep -cE $'\t(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\\b' || true)
  echo "fused multiply-add instructions in libkro_sw.so and kro: $fused"
  [ "$fused" -eq 0 ] || { echo "fused multiply-add found in the aarch64 build" >&2; return 1; }

  echo "== kro generate on the bundled example: native, and aarch64 under qemu"
  local out=build/aarch64/example
  mkdir -p "$out"
  local args=(generate --golden examples/goldendata.csv --measure examples/copydata.csv)
  build/native/tools/kro "${args[@]}" --out "$out/outputlut_x86_64.csv"
  qemu-aarch64 -L /usr/aarch64-linux-gnu build/aarch64/tools/kro "${args[@]}" \
    --out "$out/outputlut_aarch64.csv"
  cmp "$out/outputlut_x86_64.csv" "$out/outputlut_aarch64.csv"
  local same
  same="example table identical on x86-64 and aarch64: $(wc -c < "$out/outputlut_aarch64.csv") bytes"
  echo "$same"
  # The simulated instrument draws the same readings on both machines.
  echo "== kro simulate --noise through that table: native, and aarch64 under qemu"
  local noisy=(simulate --panel example --lut "$out/outputlut_x86_64.csv" --noise 0.3,0.01 --seed 7)
  build/native/tools/kro "${noisy[@]}" --out "$out/noisy_x86_64.csv"
  qemu-aarch64 -L /usr/aarch64-linux-gnu build/aarch64/tools/kro "${noisy[@]}" \
    --out "$out/noisy_aarch64.csv"
  cmp "$out/noisy_x86_64.csv" "$out/noisy_aarch64.csv"
  local readings="noisy readings identical on x86-64 and aarch64: $(wc -c < "$out/noisy_aarch64.csv") bytes"
  echo "$readings"
  end_stage "aarch64, gcc, qemu-aarch64: build, ctest, cmp" "$tests" "$same" "$readings" \
    "fused multiply-add instructions in libkro_sw.so and kro: none"
}

stage_liblog() {
  begin_stage liblog "libkro_sw.so linked with Debian's liblog"
  rm -rf build/liblog
  cmake -S . -B build/liblog -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRO_WERROR=ON \
    -DKRO_USE_LIBLOG=ON -DKRO_BUILD_TOOLS=OFF
  cmake --build build/liblog -j "$jobs" --target kro_sw kro_liblog_demo
  readelf -d build/liblog/libkro_sw.so | grep NEEDED
  readelf -d build/liblog/libkro_sw.so | grep -q 'NEEDED.*\[liblog\.so' \
    || { echo "libkro_sw.so does not link liblog" >&2; return 1; }
  build/liblog/tests/liblog/kro_liblog_demo 2> build/liblog/demo_stderr.txt
  echo "-- what liblog wrote on standard error:"
  cat build/liblog/demo_stderr.txt
  # liblog's stderr format, "<tag> <priority> <date> <time> <pid> <tid> <text>",
  # tells its line from one of the host log layer ("E/kro_sw: <text>").
  local line
  line=$(grep -m 1 '^kro_sw E .*KroPointParamStruct is null' build/liblog/demo_stderr.txt) \
    || { echo "no error line from liblog" >&2; return 1; }

  # The ANDROID branch of the CMake logic (the NDK itself is not here): the
  # host compiler with ANDROID set, Debian's liblog standing in for the
  # platform's. The library must need liblog and nothing but libc and libm
  # besides. The linker drops what nothing calls (Debian's GCC links with
  # --as-needed): without the host log layer the device code calls nothing
  # of libc or libm, so the list may be liblog alone.
  echo "== the ANDROID branch of the build, with the host compiler"
  rm -rf build/android-logic
  local liblog_dir=/usr/lib/x86_64-linux-gnu/android
  cmake -S . -B build/android-logic -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRO_WERROR=ON \
    -DANDROID=ON -DKRO_BUILD_TOOLS=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_SHARED_LINKER_FLAGS="-L$liblog_dir -Wl,-rpath,$liblog_dir"
  cmake --build build/android-logic -j "$jobs" --target kro_sw
  local needed
  needed=$(readelf -d build/android-logic/libkro_sw.so | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' \
           | sort | tr '\n' ' ')
  echo "libkro_sw.so needs: $needed"
  local other
  other=$(echo "$needed" | tr ' ' '\n' | grep -vE '^(|libc\.so\.6|libm\.so\.6|liblog\.so\.0)$' || true)
  [[ " $needed" == *" liblog.so.0 "* ]] && [ -z "$other" ] \
    || { echo "the ANDROID build must need liblog, and besides only libm and libc" >&2; return 1; }
  # Android loads libraries by their plain name: no versioned SONAME there.
  grep -q '(SONAME).*\[libkro_sw\.so\]' <<< "$(readelf -d build/android-logic/libkro_sw.so)" \
    || { echo "the ANDROID build's SONAME must be libkro_sw.so" >&2; return 1; }
  end_stage "x86-64, gcc, -DKRO_USE_LIBLOG=ON: kro_sw, demo" "liblog: ${line:0:60}..." \
    "ANDROID branch (host compiler): libkro_sw.so needs ${needed% }"
}

stage_fuzz() {
  begin_stage fuzz "Clang libFuzzer + ASan + UBSan, ${fuzz_seconds}s per target"
  rm -rf build/fuzz
  local fz="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKRO_WERROR=ON -DKRO_BUILD_FUZZ=ON -DCMAKE_C_FLAGS="-O1 $fz" -DCMAKE_CXX_FLAGS="-O1 $fz"
  cmake --build build/fuzz -j "$jobs" --target kro_fuzz
  local targets t
  mapfile -t targets < build/fuzz/tests/fuzz/targets.txt
  mkdir -p build/fuzz/run
  for t in "${targets[@]}"; do
    # At most $jobs fuzzers at once.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    mkdir -p "build/fuzz/run/$t/corpus" "build/fuzz/run/$t/artifacts"
    (
      cd "build/fuzz/run/$t"
      # New inputs go to the first corpus directory; the seeds in the tree
      # (the regression inputs among them) are run first.
      status=0
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$root/build/fuzz/tests/fuzz/$t" -max_total_time="$fuzz_seconds" -timeout=60 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=artifacts/ \
        corpus "$root/tests/fuzz/corpus/$t" > log.txt 2>&1 || status=$?
      echo "$status" > status.txt
    ) &
  done
  wait
  local failed=0 details=() log runs cov
  for t in "${targets[@]}"; do
    log=build/fuzz/run/$t/log.txt
    if [ "$(cat "build/fuzz/run/$t/status.txt")" = 0 ]; then
      runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
      cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
      details+=("$(printf '%-26s clean: %s inputs, %s' "$t" "$runs" "$cov")")
      echo "   ${details[-1]}"
    else
      failed=1
      echo "   $t FAILED; the end of its log:"
      tail -n 60 "$log"
      ls -l "build/fuzz/run/$t/artifacts"
    fi
  done
  [ "$failed" -eq 0 ] || return 1
  end_stage "x86-64, clang: ${#targets[@]} targets x ${fuzz_seconds}s" "${details[@]}"
}

main "$@"
