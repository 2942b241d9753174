#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest with private PulseAudio servers
# (the sound tests side by side, one per server) and the local cloud emulators (scripts/cloud_emulators.sh).
#   ./test.sh             the normal build in build/
#   ./test.sh --sanitize  a second tree in build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
#   --build-only          installs and builds, runs nothing
set -euo pipefail
QUORVALEN_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$QUORVALEN_ROOT/scripts/common.sh"

SANITIZE=0
BUILD_ONLY=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) SANITIZE=1 ;;
    --build-only) BUILD_ONLY=1 ;;
    *) echo "usage: $0 [--sanitize] [--build-only]" >&2; exit 2 ;;
  esac
done

# Each phase says how long it took: "test.sh: <phase> took N s".
TREE=""
[ "$SANITIZE" -eq 1 ] && TREE="sanitized "
PHASE_START=$SECONDS
quorvalen_phase_done() {
  echo "test.sh: $TREE$1 took $((SECONDS - PHASE_START)) s"
  PHASE_START=$SECONDS
}

quorvalen_install_packages
[ "$SANITIZE" -eq 0 ] || quorvalen_install_packages "${QUORVALEN_CLANG_PACKAGES[@]}"
quorvalen_phase_done install
if [ "$SANITIZE" -eq 1 ]; then
  BUILD_DIR="${QUORVALEN_SANITIZE_BUILD_DIR:-$QUORVALEN_ROOT/build-sanitize}"
  # clang compiles the instrumented tree in about two thirds of GCC's time (the test programs in under half).
  quorvalen_build "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVALEN_SANITIZE=ON \
    -DQUORVALEN_BUILD_BENCH=OFF
else
  BUILD_DIR="${QUORVALEN_BUILD_DIR:-$QUORVALEN_ROOT/build}"
  # Test programs carry no debug information here: each links the whole application library, and
  # compiling without it takes about a third less time.
  quorvalen_build "$BUILD_DIR" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS=-Wl,--strip-debug
fi
quorvalen_phase_done build
[ "$BUILD_ONLY" -eq 1 ] && exit 0

source "$QUORVALEN_ROOT/scripts/pulse_sandbox.sh"
source "$QUORVALEN_ROOT/scripts/cloud_emulators.sh"
source "$QUORVALEN_ROOT/scripts/test_report.sh"
source "$QUORVALEN_ROOT/scripts/bluez_peer.sh"
source "$QUORVALEN_ROOT/scripts/jack_dummy.sh"
# The instrumented programs are several times slower and keep a core busier: there a server serves four cores (one to
# three servers), so the real-time sound tests beside them still get their turns.
PULSE_SERVERS="$(quorvalen_pulse_server_count)"
if [ "$SANITIZE" -eq 1 ] && [ -z "${QUORVALEN_PULSE_SERVERS_COUNT:-}" ]; then
  PULSE_SERVERS=$(( ${QUORVALEN_JOBS:-$(nproc)} / 4 ))
  [ "$PULSE_SERVERS" -ge 1 ] || PULSE_SERVERS=1
  [ "$PULSE_SERVERS" -le 3 ] || PULSE_SERVERS=3
fi
quorvalen_pulse_start "$PULSE_SERVERS" || echo "test.sh: no PulseAudio server; real-device tests will skip"
if [ "${QUORVALEN_PULSE:-}" = "1" ]; then
  echo "test.sh: $QUORVALEN_PULSE_SERVERS_COUNT PulseAudio servers"
fi
trap 'quorvalen_jack_stop; quorvalen_bluez_peer_stop; quorvalen_emulators_stop; quorvalen_pulse_stop' EXIT
quorvalen_emulators_start
quorvalen_bluez_peer_start "$BUILD_DIR"
quorvalen_jack_start
# CI has every peer this machine can have: one that did not start fails the run instead of skipping its tests.
if [ "${CI:-}" = "true" ]; then
  [ "${QUORVALEN_PULSE:-}" = "1" ] || { echo "test.sh: the PulseAudio server did not start" >&2; exit 1; }
  [ -n "${QUORVALEN_AUTH_EMULATOR_HOST:-}" ] || { echo "test.sh: the Auth emulator did not start" >&2; exit 1; }
  [ -n "${QUORVALEN_BLUEZ_PEER_BUS:-}" ] || { echo "test.sh: the BlueZ-shaped peer did not start" >&2; exit 1; }
  [ "${QUORVALEN_JACK:-}" = "1" ] || { echo "test.sh: the JACK server did not start" >&2; exit 1; }
  if quorvalen_firestore_jar >/dev/null && command -v java >/dev/null; then
    [ -n "${QUORVALEN_FIRESTORE_EMULATOR_HOST:-}" ] || { echo "test.sh: the Cloud Firestore emulator did not start" >&2; exit 1; }
  fi
fi
quorvalen_phase_done "peers' start"
if [ "$SANITIZE" -eq 1 ]; then
  source "$QUORVALEN_ROOT/scripts/sanitizer_env.sh"
  quorvalen_sanitizer_env "$BUILD_DIR"
fi

cd "$BUILD_DIR"
CTEST_OUTPUT="$BUILD_DIR/Testing/ctest_output.txt"
mkdir -p "$(dirname "$CTEST_OUTPUT")"
status=0
# A fresh clone has no timings of its own: the longest tests of a recent run start first.
COST_DATA="$BUILD_DIR/Testing/Temporary/CTestCostData.txt"
if [ ! -s "$COST_DATA" ]; then
  mkdir -p "$(dirname "$COST_DATA")"
  cp "$QUORVALEN_ROOT/tests/ctest_costs.txt" "$COST_DATA"
fi
RESOURCE_FILE="$BUILD_DIR/Testing/pulse_resources_run.json"
TEST_JOBS="${QUORVALEN_JOBS:-$(nproc)}"
# The instrumented programs each keep a core busier and longer: at one test per core the machine is overcommitted
# and the tests that wait on real time (sound, decoding, the processor's exchanges) miss their turns. Half as many
# at once.
if [ "$SANITIZE" -eq 1 ]; then
  TEST_JOBS=$(( TEST_JOBS / 2 ))
  [ "$TEST_JOBS" -ge 2 ] || TEST_JOBS=2
fi
# That many tests compute at once (one "cpu" slot each); in the normal run the sound tests, which mostly wait on
# real time and run ahead of the others (those yield the processor, tests/support/pulse_group.h), come on top, one
# per server. The instrumented sound tests compute too much for that: there they count among the jobs.
SOUND_SLOTS=1
[ "${QUORVALEN_PULSE:-}" = "1" ] && SOUND_SLOTS="${QUORVALEN_PULSE_SERVERS_COUNT:-1}"
[ "$SANITIZE" -eq 1 ] && SOUND_SLOTS=0
quorvalen_pulse_resources "$RESOURCE_FILE" "$TEST_JOBS"
ctest --output-on-failure -j "$((TEST_JOBS + SOUND_SLOTS))" --timeout 600 --resource-spec-file "$RESOURCE_FILE" 2>&1 \
  | tee "$CTEST_OUTPUT" || status=1
quorvalen_phase_done tests
quorvalen_test_report "$BUILD_DIR" "$CTEST_OUTPUT" || status=1
exit "$status"
