#!/usr/bin/env bash
# By hand, not by CI: the gateway's duplex stream on a private PulseAudio server for a while, with CPU-bound busy
# loops beside it on the same cores (as CI's test jobs), and the server's underruns of its output per minute (the
# server logs each at debug level; every one adds its silence to the lag between the sent noise and the inputs).
#   taskset -c <cores> bench/duplex_underruns.sh [--build DIR] [--seconds N] [--busy N] [--raised N] [--runs N] [--period N]
# --busy is the number of busy loops (default: four per core of the taskset), --seconds each run's length (60),
# --raised how many of the loops run raised as the sound server and the device threads are (nice -10: other sound
# tests' threads and servers; 0), --period the frames a callback asks (the lab's 256). The underruns of the stream's first 5 s (its start) are
# counted apart.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
SECONDS_PER_RUN=60
BUSY=$(( $(nproc) * 4 ))
PERIOD=256
RAISED=0
RUNS=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD="$2"; shift 2 ;;
    --seconds) SECONDS_PER_RUN="$2"; shift 2 ;;
    --busy) BUSY="$2"; shift 2 ;;
    --runs) RUNS="$2"; shift 2 ;;
    --period) PERIOD="$2"; shift 2 ;;
    --raised) RAISED="$2"; shift 2 ;;
    *) echo "duplex_underruns: unknown argument $1" >&2; exit 2 ;;
  esac
done
PROGRAM="$BUILD/bin/duplex_run"
[ -x "$PROGRAM" ] || { echo "duplex_underruns: $PROGRAM is not built (target duplex_run)" >&2; exit 1; }
source "$ROOT/scripts/pulse_sandbox.sh"
BUSY_PIDS=()
cleanup() {
  local pid
  for pid in "${BUSY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${BUSY_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  quorvalen_pulse_stop
}
trap cleanup EXIT
QUORVALEN_PULSE_LOG_LEVEL=debug quorvalen_pulse_start 1 || { echo "duplex_underruns: no PulseAudio server" >&2; exit 1; }
LOG="$QUORVALEN_PULSE_DIR/0/pulse.log"
for loop in $(seq 1 "$BUSY"); do
  if [ "$loop" -le "$RAISED" ]; then nice -n -10 bash -c 'while :; do :; done' & else ( while :; do :; done ) & fi
  BUSY_PIDS+=("$!")
done
total=0
underruns() { grep -c "end of underrun" "$LOG" || true; }
for run in $(seq 1 "$RUNS"); do
  before=$(underruns)
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  "$PROGRAM" "$SECONDS_PER_RUN" "$PERIOD" >"$QUORVALEN_PULSE_DIR/run.txt" 2>/dev/null &
  program=$!
  sleep 5
  started=$(underruns)
  wait "$program" || true
  after=$(underruns)
  steady=$((after - started))
  total=$((total + steady))
  echo "run $run: $steady underruns after the first 5 s ($(awk -v u="$steady" -v s="$SECONDS_PER_RUN" 'BEGIN { printf "%.1f", u * 60 / (s - 5) }') a minute), $((started - before)) in them; load $load_before -> $(cut -d' ' -f1 /proc/loadavg); $(cat "$QUORVALEN_PULSE_DIR/run.txt")"
done
echo "duplex_underruns: $total underruns after the start in $RUNS runs of $SECONDS_PER_RUN s, $BUSY busy loops ($RAISED raised) on $(nproc) cores, period $PERIOD"
