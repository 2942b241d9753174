#!/usr/bin/env bash
# By hand, not by CI: the processor time the application takes while the lab measures.
# Starts the built Quorvalen on its own X server with a fresh home folder whose preferences ask for 2048 points and
# the magnitude and phase charts side by side (transfer function, the default mode), on a private PulseAudio server
# and against the Auth emulator (a verified account made through its endpoints); signs in, opens the lab, starts
# the analyser and the generator, then reads the process's user and system time over the sampled seconds and prints
# it as a percentage of one core, with the machine's load average beside it.
#   bench/lab_cpu.sh [--seconds N] [--display :N] [--build DIR] [--pictures DIR] [--log FILE] [--perf FILE]
# --pictures keeps a picture of each state reached (and of a state that never came); --log keeps the program's
# output; --perf records the sampled seconds with perf (call graphs) into FILE.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
SECONDS_SAMPLED=60
DISPLAY_NUMBER=":188"
PICTURES_ARG=""
PERF_OUT=""
LOG_ARG=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_SAMPLED="$2"; shift 2 ;;
    --display) DISPLAY_NUMBER="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --pictures) PICTURES_ARG="$2"; shift 2 ;;
    --perf) PERF_OUT="$2"; shift 2 ;;
    --log) LOG_ARG="$2"; shift 2 ;;
    *) echo "lab_cpu: unknown argument $1" >&2; exit 2 ;;
  esac
done
SESSION_TAG="lab_cpu"
source "$ROOT/bench/support/app_session.sh"
PICTURES="$PICTURES_ARG"
LOG_OUT="$LOG_ARG"
session_require Xvfb xdotool import convert curl node pulseaudio parec
[ -z "$PERF_OUT" ] || command -v perf >/dev/null || session_fail "perf is missing"

session_cloud
session_pulse
session_start '{"analysis_fft_size": 2048, "show_unified_chart": false}'

# Sign-in from the home's Login button, then the lab from the home's Measurement entry: the analyser, the generator.
sign_in
click 605 666
when home_measurement 955 530 00d4ff
click 975 530
# The lab: its top bar's edge over the dark magnitude chart.
when lab 600 55 a88254 640 300 0a0a0c
click 60 27
when lab_start_dialog 500 426 f0b878
click 640 426
when lab_measuring 60 27 4da6ff
# The generator, until its noise is heard on the sink's monitor (a click while the analyser starts is ignored).
# The peak is read whole before it is judged: under pipefail the timeout that ends parec would fail the pipeline.
heard() {
  local peak
  peak="$(timeout 1 parec --device=quorvalen_null.monitor --latency-msec=20 --format=s16le --channels=1 --raw \
    2>/dev/null | od -An -td2 -w2 -v | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')" || true
  [ "${peak:-0}" -gt 300 ]
}
playing=0
for _ in 1 2 3; do
  click 114 27
  for _ in $(seq 1 8); do
    if heard; then playing=1; break; fi
    sleep 0.5
  done
  [ "$playing" = 1 ] && break
done
# Measured either way; the figure says when the noise was not heard.
note=""
[ "$playing" = 1 ] || { keep stuck_generator; note=", the generator not heard"; }
# Settled: the generator's sound reaches the analyser and the charts follow it.
sleep 5
keep running
result="$(sample "$SECONDS_SAMPLED" "$PERF_OUT")"
keep end
echo "lab_cpu: ${result%)}$note)"
