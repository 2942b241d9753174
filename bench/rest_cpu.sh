#!/usr/bin/env bash
# By hand, not by CI: the processor time the application takes while each screen stands at rest.
# Starts the built Quorvalen on its own X server with a fresh home folder against the Auth emulator (a verified
# account made through its endpoints) and visits the screens a user can sit on, in this order: the signed-out home,
# the login form, then signed in (through the form) the home, the lab (not analysing), the sound-profile test, the
# settings, the alignment's start, the processor setup (no Bluetooth adapter here, so its search page) and the
# desk (opened as the desktop entry's shortcut does, by a second start). On each it waits for the screen to settle,
# moves the pointer out of the window, reads the process's user and system time over the sampled seconds and prints
# it as a percentage of one core with the machine's load average beside it.
#   bench/rest_cpu.sh [--seconds N] [--settle N] [--display :N] [--build DIR] [--pictures DIR] [--perf DIR]
#                     [--log FILE] [SCREEN...]
# SCREEN is any of home_signed_out login home_signed_in lab sound_profile settings alignment processor_setup desk
# (all when none is named; the visit still passes through the others, unmeasured). --pictures keeps a picture of
# each screen measured, --perf records each one's sampled seconds with perf into DIR/<screen>.data.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
SECONDS_SAMPLED=30
SETTLE=5
DISPLAY_NUMBER=":187"
SESSION_TAG="rest_cpu"
PERF_DIR=""
PICTURES_ARG=""
LOG_ARG=""
WANTED=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_SAMPLED="$2"; shift 2 ;;
    --settle) SETTLE="$2"; shift 2 ;;
    --display) DISPLAY_NUMBER="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --pictures) PICTURES_ARG="$2"; shift 2 ;;
    --perf) PERF_DIR="$2"; shift 2 ;;
    --log) LOG_ARG="$2"; shift 2 ;;
    -*) echo "rest_cpu: unknown argument $1" >&2; exit 2 ;;
    *) WANTED+=("$1"); shift ;;
  esac
done
source "$ROOT/bench/support/app_session.sh"
PICTURES="$PICTURES_ARG"
LOG_OUT="$LOG_ARG"
session_require Xvfb xdotool import convert curl node
[ -z "$PERF_DIR" ] || { command -v perf >/dev/null || session_fail "perf is missing"; mkdir -p "$PERF_DIR"; }

wanted() {
  [ ${#WANTED[@]} -eq 0 ] && return 0
  local w
  for w in "${WANTED[@]}"; do [ "$w" = "$1" ] && return 0; done
  return 1
}
# measure <screen>: the screen on show now, at rest.
measure() {
  wanted "$1" || return 0
  park_pointer
  sleep "$SETTLE"
  keep "$1"
  local perf_file=""
  [ -z "$PERF_DIR" ] || perf_file="$PERF_DIR/$1.data"
  printf 'rest_cpu: %-16s %s\n' "$1" "$(sample "$SECONDS_SAMPLED" "$perf_file")"
}
# open_from_home <dock x>: the dock's entry, then the front card's open button.
open_from_home() {
  click "$1" 666
  sleep 1.5
  click 975 530
}
back() {
  click 16 27
  sleep 2
}

session_cloud
session_start
when home_signed_out 560 480 f2c081
measure home_signed_out
click 640 480
when login 640 314 1a1a1e 450 480 f0b878
measure login
sign_in_on_form
measure home_signed_in
open_from_home 605
# The lab's top bar over its dark magnitude chart.
when lab 600 55 a88254 640 300 0a0a0c
measure lab
# The floating processor button, over the lab: the processor setup.
click 1203 590
when processor_setup 30 30 0d0d0f 600 462 efb773 750 462 efb773
measure processor_setup
click 43 36
sleep 2
back
open_from_home 675
when sound_profile 400 612 efb773 900 630 efb773
measure sound_profile
back
open_from_home 745
when settings 100 145 0e232a 260 125 0e242c
measure settings
back
open_from_home 535
when alignment 1060 672 efb773 870 700 efb773
measure alignment
back
# The desk, as the desktop entry's shortcut opens it in the running program.
if wanted desk; then
  launch_again --home-shortcut=kivo >/dev/null
  when desk 1260 40 ff4444 1150 40 ff4444
  measure desk
fi
