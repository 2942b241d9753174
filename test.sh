#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest with a private PulseAudio server
# and the local cloud emulators (scripts/cloud_emulators.sh).
#   ./test.sh             the normal build in build/
#   ./test.sh --sanitize  a second tree in build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
QUORVALEN_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$QUORVALEN_ROOT/scripts/common.sh"

SANITIZE=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) SANITIZE=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

quorvalen_install_packages
if [ "$SANITIZE" -eq 1 ]; then
  BUILD_DIR="${QUORVALEN_SANITIZE_BUILD_DIR:-$QUORVALEN_ROOT/build-sanitize}"
  quorvalen_build "$BUILD_DIR" -DQUORVALEN_SANITIZE=ON -DQUORVALEN_BUILD_BENCH=OFF
else
  BUILD_DIR="${QUORVALEN_BUILD_DIR:-$QUORVALEN_ROOT/build}"
  # Test programs carry no debug information here: each links the whole application library, and
  # compiling without it takes about a third less time.
  quorvalen_build "$BUILD_DIR" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS=-Wl,--strip-debug
fi

source "$QUORVALEN_ROOT/scripts/pulse_sandbox.sh"
source "$QUORVALEN_ROOT/scripts/cloud_emulators.sh"
quorvalen_pulse_start || echo "test.sh: no PulseAudio server; real-device tests will skip"
trap 'quorvalen_emulators_stop; quorvalen_pulse_stop' EXIT
quorvalen_emulators_start
if [ "$SANITIZE" -eq 1 ]; then
  source "$QUORVALEN_ROOT/scripts/sanitizer_env.sh"
  quorvalen_sanitizer_env "$BUILD_DIR"
fi

cd "$BUILD_DIR"
ctest --output-on-failure -j "${QUORVALEN_JOBS:-$(nproc)}" --timeout 600
