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
PICTURES=""
PERF_OUT=""
LOG_OUT=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_SAMPLED="$2"; shift 2 ;;
    --display) DISPLAY_NUMBER="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --pictures) PICTURES="$2"; shift 2 ;;
    --perf) PERF_OUT="$2"; shift 2 ;;
    --log) LOG_OUT="$2"; shift 2 ;;
    *) echo "lab_cpu: unknown argument $1" >&2; exit 2 ;;
  esac
done
APP="$BUILD/bin/Quorvalen"
[ -x "$APP" ] || { echo "lab_cpu: no $APP; build the Quorvalen target first" >&2; exit 1; }
for tool in Xvfb xdotool import convert curl node pulseaudio parec; do
  command -v "$tool" >/dev/null || { echo "lab_cpu: $tool is missing" >&2; exit 1; }
done
[ -z "$PERF_OUT" ] || command -v perf >/dev/null || { echo "lab_cpu: perf is missing" >&2; exit 1; }

QUORVALEN_ROOT="$ROOT"
source "$ROOT/scripts/common.sh"
source "$ROOT/scripts/pulse_sandbox.sh"
source "$ROOT/scripts/cloud_emulators.sh"

WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
stop() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  quorvalen_emulators_stop >/dev/null 2>&1 || true
  quorvalen_pulse_stop >/dev/null 2>&1 || true
  [ -z "$LOG_OUT" ] || cp "$WORK/app.log" "$LOG_OUT" 2>/dev/null || true
  rm -rf "$WORK"
}
trap stop EXIT

quorvalen_emulators_start >"$WORK/emulators.log" 2>&1 || true
[ -n "${QUORVALEN_AUTH_EMULATOR_HOST:-}" ] || { echo "lab_cpu: no Auth emulator:" >&2; cat "$WORK/emulators.log" >&2; exit 1; }
quorvalen_pulse_start 1 || { echo "lab_cpu: the PulseAudio server did not start" >&2; exit 1; }

# A verified account, as the program's sign-in test makes one.
PASSWORD="secret1"
EMAIL="lab-cpu-$RANDOM$RANDOM@example.com"
AUTH="http://$QUORVALEN_AUTH_EMULATOR_HOST"
ID="$(curl -sf -H 'Content-Type: application/json' -d "{\"email\":\"$EMAIL\",\"password\":\"$PASSWORD\"}" \
  "$AUTH/identitytoolkit.googleapis.com/v1/accounts:signUp?key=demo-key" | node -e \
  'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).localId||""))')"
[ -n "$ID" ] || { echo "lab_cpu: no account on the Auth emulator" >&2; exit 1; }
curl -sf -o /dev/null -H 'Content-Type: application/json' -H 'Authorization: Bearer owner' \
  -d "{\"localId\":\"$ID\",\"emailVerified\":true}" \
  "$AUTH/identitytoolkit.googleapis.com/v1/projects/$QUORVALEN_EMULATOR_PROJECT/accounts:update"

HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR/.config" "$HOME_DIR/.cache" "$HOME_DIR/Documents" "$HOME_DIR/.local/share/Quorvalen" "$WORK/run"
chmod 700 "$WORK/run"
cp "$QUORVALEN_PULSE_DIR/home/.asoundrc" "$HOME_DIR/"
cat >"$HOME_DIR/.local/share/Quorvalen/shared_preferences.json" <<JSON
{"analysis_fft_size": 2048, "show_unified_chart": false}
JSON
cat >"$WORK/cloud_options.json" <<JSON
{"apiKey": "demo-key", "appId": "local-cloud", "messagingSenderId": "local-cloud",
 "projectId": "$QUORVALEN_EMULATOR_PROJECT", "authEmulatorHost": "$QUORVALEN_AUTH_EMULATOR_HOST"}
JSON

Xvfb "$DISPLAY_NUMBER" -screen 0 1920x1080x24 >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
sleep 1
# The places clicked are those of the texts in the language a "C" system gets.
env -u LANGUAGE HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
  XDG_CACHE_HOME="$HOME_DIR/.cache" XDG_RUNTIME_DIR="$WORK/run" DISPLAY="$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb \
  LC_ALL=C.UTF-8 QUORVALEN_LOCAL_CLOUD_OPTIONS="$WORK/cloud_options.json" "$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!

WINDOW=""
for _ in $(seq 1 120); do
  WINDOW="$(DISPLAY="$DISPLAY_NUMBER" xdotool search --onlyvisible --name Quorvalen 2>/dev/null | tail -1 || true)"
  [ -n "$WINDOW" ] && break
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.5
done
[ -n "$WINDOW" ] || { echo "lab_cpu: no window; the log:" >&2; tail -40 "$WORK/app.log" >&2; exit 1; }

picture() { DISPLAY="$DISPLAY_NUMBER" import -window "$WINDOW" "$1" 2>/dev/null; }
keep() { [ -z "$PICTURES" ] || { mkdir -p "$PICTURES"; picture "$PICTURES/lab_cpu_$1.png"; }; }
# A click after the pointer has rested on the place (a button takes a press only once it knows the pointer is over it).
click() {
  DISPLAY="$DISPLAY_NUMBER" xdotool mousemove --window "$WINDOW" "$1" "$2"
  sleep 0.3
  DISPLAY="$DISPLAY_NUMBER" xdotool click 1
}
# when <state> <x> <y> <rrggbb> [<x> <y> <rrggbb>]...: waits (30 s at most) until each window pixel is within 24 of
# its colour in every channel.
when() {
  local state="$1"
  shift
  local probes=("$@") i ok
  for _ in $(seq 1 60); do
    picture "$WORK/now.png" || true
    ok=1
    for ((i = 0; i < ${#probes[@]}; i += 3)); do
      local got
      got="$(convert "$WORK/now.png" -format "%[hex:p{${probes[i]},${probes[i + 1]}}]" info: 2>/dev/null | cut -c1-6)"
      node -e 'const [a,b]=process.argv.slice(1).map(h=>[0,2,4].map(i=>parseInt(h.substr(i,2),16)));
               process.exit(a.length===3&&a.every((v,i)=>Math.abs(v-b[i])<=24)?0:1)' "${got:-zzzzzz}" "${probes[i + 2]}" ||
        { ok=0; break; }
    done
    if [ "$ok" = 1 ]; then
      keep "$state"
      return 0
    fi
    sleep 0.5
  done
  keep "stuck_$state"
  echo "lab_cpu: the window does not show $state; the log:" >&2
  tail -40 "$WORK/app.log" >&2
  exit 1
}

# Sign-in from the home's Login button, then the lab from the home's Measurement entry: the analyser, the generator.
when home_signed_out 560 480 f2c081
click 640 480
when login 640 314 1a1a1e 450 480 f0b878
click 640 314
DISPLAY="$DISPLAY_NUMBER" xdotool type --delay 20 "$EMAIL"
click 620 390
DISPLAY="$DISPLAY_NUMBER" xdotool type --delay 20 "$PASSWORD"
DISPLAY="$DISPLAY_NUMBER" xdotool key Return
when home_signed_in 535 666 39281d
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
kill -0 "$APP_PID" 2>/dev/null || { echo "lab_cpu: the application ended; its log:" >&2; tail -40 "$WORK/app.log" >&2; exit 1; }

ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat"; }
load_before="$(cut -d' ' -f1 /proc/loadavg)"
start="$(ticks)"
if [ -n "$PERF_OUT" ]; then
  perf record -g -o "$PERF_OUT" -p "$APP_PID" -- sleep "$SECONDS_SAMPLED" >/dev/null 2>&1
else
  sleep "$SECONDS_SAMPLED"
fi
end="$(ticks)"
keep end
awk -v a="$start" -v b="$end" -v hz="$(getconf CLK_TCK)" -v s="$SECONDS_SAMPLED" -v l0="$load_before" \
  -v l1="$(cut -d' ' -f1 /proc/loadavg)" -v cores="$(nproc)" -v note="$note" \
  'BEGIN { printf "lab_cpu: %.1f %% of one core over %d s (load %s..%s on %d cores%s)\n", (b - a) * 100 / (hz * s), s, l0, l1, cores, note }'
