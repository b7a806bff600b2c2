#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, then a clang build with
# AddressSanitizer and UBSan (which also builds the fuzz targets), then a short
# bounded run of every fuzz target. Exits non-zero on any failure.
#   FUZZ_SECONDS  seconds per fuzz target (default 20)
#   BR2_JOBS      parallel jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
source tools/deps.sh
br2_need_packages "${BR2_BUILD_PACKAGES[@]}" "${BR2_TEST_PACKAGES[@]}"

jobs=${BR2_JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-20}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== normal build"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBR2_WERROR=ON >/dev/null
cmake --build build/test -j"$jobs"
echo "== tests"
ctest --test-dir build/test -j"$jobs" --output-on-failure --timeout 600

echo "== sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBR2_SANITIZE=ON -DBR2_FUZZ=ON -DBR2_BENCH=OFF -DBR2_WERROR=ON >/dev/null
cmake --build build/asan -j"$jobs"
echo "== tests under ASan+UBSan"
ctest --test-dir build/asan -j"$jobs" --output-on-failure --timeout 1200

echo "== fuzz targets, ${fuzz_seconds}s each"
shopt -s nullglob
targets=(build/asan/fuzz/fuzz_*)
status=0
if [ ${#targets[@]} -gt 0 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  run_one() {
    local bin=$1 secs=$2 work=$3 top=$4
    local name=${bin##*/fuzz_}
    mkdir -p "$work/$name/corpus"
    [ -d "$top/fuzz/corpus/$name" ] && cp -r "$top/fuzz/corpus/$name/." "$work/$name/corpus/"
    if "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
         -artifact_prefix="$work/$name/" "$work/$name/corpus" >"$work/$name/log" 2>&1; then
      echo "fuzz $name: clean"
    else
      echo "fuzz $name: FAILED"; tail -n 40 "$work/$name/log"
      # Keep the failing input, so the fault can be replayed after this run.
      mkdir -p "$top/build/fuzz-failures/$name"
      cp "$work/$name/"crash-* "$work/$name/"timeout-* "$work/$name/"oom-* "$top/build/fuzz-failures/$name/" 2>/dev/null || true
      echo "fuzz $name: failing input kept in build/fuzz-failures/$name"
      return 1
    fi
  }
  export -f run_one
  printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$fuzz_seconds" "$work" "$top" || status=1
fi
[ $status -eq 0 ] || { echo "fuzzing found a fault"; exit 1; }
echo "all test stages passed"
