#!/usr/bin/env bash
# By hand, not by CI: the processor time the application takes while a screen stands at rest.
# Starts the built Quorvalen on its own X server with a fresh home folder (so it starts signed out on the home
# screen), waits for the start to settle, then reads the process's user and system time over the sampled seconds
# and prints it as a percentage of one core, with the machine's load average beside it.
#   bench/rest_cpu.sh [--seconds N] [--settle N] [--display :N] [--click X,Y]... [--build DIR]
# Each --click is a left click at a window point after the settle (e.g. the home's Login button: 650,490 at
# 1280x720), followed by another settle, so that the screen it opens is the one measured.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
SECONDS_SAMPLED=30
SETTLE=8
DISPLAY_NUMBER=":187"
CLICKS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_SAMPLED="$2"; shift 2 ;;
    --settle) SETTLE="$2"; shift 2 ;;
    --display) DISPLAY_NUMBER="$2"; shift 2 ;;
    --click) CLICKS+=("$2"); shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    *) echo "rest_cpu: unknown argument $1" >&2; exit 2 ;;
  esac
done
APP="$BUILD/bin/Quorvalen"
[ -x "$APP" ] || { echo "rest_cpu: no $APP; build the Quorvalen target first" >&2; exit 1; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "rest_cpu: $tool is missing" >&2; exit 1; }
done

WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
stop() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap stop EXIT

Xvfb "$DISPLAY_NUMBER" -screen 0 1920x1080x24 >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
sleep 1
mkdir -p "$WORK/home/.config" "$WORK/home/.local/share" "$WORK/home/.cache" "$WORK/run"
chmod 700 "$WORK/run"
env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/run" DISPLAY="$DISPLAY_NUMBER" \
  "$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!
sleep "$SETTLE"
for click in "${CLICKS[@]}"; do
  window="$(DISPLAY="$DISPLAY_NUMBER" xdotool search --onlyvisible --pid "$APP_PID" | tail -1)"
  DISPLAY="$DISPLAY_NUMBER" xdotool mousemove --window "$window" "${click%,*}" "${click#*,}" click 1
  sleep "$SETTLE"
done
kill -0 "$APP_PID" 2>/dev/null || { echo "rest_cpu: the application ended; its log:" >&2; cat "$WORK/app.log" >&2; exit 1; }

ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat"; }
load_before="$(cut -d' ' -f1 /proc/loadavg)"
start="$(ticks)"
sleep "$SECONDS_SAMPLED"
end="$(ticks)"
awk -v a="$start" -v b="$end" -v hz="$(getconf CLK_TCK)" -v s="$SECONDS_SAMPLED" -v l0="$load_before" \
  -v l1="$(cut -d' ' -f1 /proc/loadavg)" -v cores="$(nproc)" \
  'BEGIN { printf "rest_cpu: %.1f %% of one core over %d s (load %s..%s on %d cores)\n", (b - a) * 100 / (hz * s), s, l0, l1, cores }'
