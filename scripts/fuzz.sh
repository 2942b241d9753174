#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/), then fuzzes each target for the given number of seconds
# (default 60), QUORVALEN_JOBS targets at a time.
#   scripts/fuzz.sh [seconds] [target...]
#   scripts/fuzz.sh --build-only
# The build may be run on its own first (with its own QUORVALEN_JOBS, taskset and nice), so the fuzzing
# that follows finds the targets built.
# New coverage goes to build-fuzz/corpus/<target>/, seeded from tests/fuzz/corpus/<target>/. A crash,
# time-out or out-of-memory input is written into tests/fuzz/corpus/<target>/, where the replay tests
# pick it up; the script then fails.
set -euo pipefail
QUORVALEN_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$QUORVALEN_ROOT/scripts/common.sh"

BUILD_ONLY=0
if [ "${1:-}" = "--build-only" ]; then BUILD_ONLY=1; shift; fi
SECONDS_PER_TARGET="${1:-60}"
shift || true
BUILD_DIR="${QUORVALEN_FUZZ_BUILD_DIR:-$QUORVALEN_ROOT/build-fuzz}"
CORPUS_DIR="$QUORVALEN_ROOT/tests/fuzz/corpus"
JOBS="${QUORVALEN_JOBS:-$(nproc)}"

quorvalen_install_packages
quorvalen_install_packages "${QUORVALEN_CLANG_PACKAGES[@]}"

# clang 14 cannot compile coroutines with the "function" check beside the fuzzer's coverage, so it is left out.
FLAGS="-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize=function"
FLAGS="$FLAGS -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S "$QUORVALEN_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DQUORVALEN_FUZZ=ON -DQUORVALEN_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target fuzz_targets
[ "$BUILD_ONLY" -eq 1 ] && exit 0

if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  TARGETS=()
  for dir in "$CORPUS_DIR"/*/; do TARGETS+=("$(basename "$dir")"); done
fi

export QUORVALEN_ROOT
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$QUORVALEN_ROOT/scripts/lsan_suppressions.txt:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# One target: its log in build-fuzz/logs/<target>.log, its summary line on stdout.
fuzz_one() {
  local name="$1" seconds="$2" build="$3" corpus="$4"
  local work="$build/corpus/$name" log="$build/logs/$name.log"
  mkdir -p "$work" "$build/logs"
  local before
  before=$(ls "$corpus/$name" | wc -l)
  local rc=0
  "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$corpus/$name/" "$work" "$corpus/$name" >"$log" 2>&1 || rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local found=$(( $(ls "$corpus/$name" | wc -l) - before ))
  if [ "$rc" -eq 0 ] && [ "$found" -eq 0 ]; then
    printf '%-18s %12s executions  clean\n' "$name" "${runs:-?}"
  else
    printf '%-18s %12s executions  FAILED (exit %s, %s new input(s) in tests/fuzz/corpus/%s; see %s)\n' \
      "$name" "${runs:-?}" "$rc" "$found" "$name" "$log"
    return 1
  fi
}
export -f fuzz_one

echo "fuzz.sh: ${#TARGETS[@]} targets, ${SECONDS_PER_TARGET} s each, $JOBS at a time"
printf '%s\n' "${TARGETS[@]}" |
  xargs -P "$JOBS" -I{} bash -c 'fuzz_one "$@"' _ {} "$SECONDS_PER_TARGET" "$BUILD_DIR" "$CORPUS_DIR"
