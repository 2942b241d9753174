#!/usr/bin/env bash
# By hand, not by CI: long runs of the built Quorvalen, each on its own X server, PulseAudio server and fresh
# home, signed in on the local Auth emulator through the form.
#   lab:  the lab's analyser and generator on;
#   desk: a click track imported, looped on both decks (4 beats on the analysed grid), both playing, the set
#         recorder recording.
# Every 10 s the process's RSS (and PSS) is sampled. The level after the first minute, the highest and the last
# are reported; a phase fails when its memory grows more than QUORVALEN_SOAK_GROWTH_KB (5 MB) past the
# first-minute level, when the application counts a lost block (lab) or a dropped callback (desk), when the lab's
# generator (the gateway's PCM playback or the media player) drops an output period, when it ends, or when its
# sound stops.
#   bench/soak.sh [--phase lab|desk|both] [--build DIR] [--keep]
# QUORVALEN_SOAK_MINUTES (30) is each phase's length; both phases run side by side on displays :202 and :212
# (QUORVALEN_SOAK_DISPLAYS="N M" for others). Samples, logs and pictures stay in the printed folder with --keep.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
PHASE=both
KEEP=0
while [ $# -gt 0 ]; do
  case "$1" in
    --phase) PHASE="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --keep) KEEP=1; shift ;;
    *) echo "soak: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$PHASE" in lab | desk | both) ;; *) echo "soak: --phase is lab, desk or both" >&2; exit 2 ;; esac
MINUTES="${QUORVALEN_SOAK_MINUTES:-30}"
GROWTH_KB="${QUORVALEN_SOAK_GROWTH_KB:-5120}"
read -r -a DISPLAYS <<<"${QUORVALEN_SOAK_DISPLAYS:-202 212}"
APP="$BUILD/bin/Quorvalen"
[ -x "$APP" ] || { echo "soak: no $APP; build the Quorvalen target first" >&2; exit 1; }
for tool in Xvfb xdotool import convert curl parec python3; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing" >&2; exit 1; }
done

QUORVALEN_ROOT="$ROOT"
source "$ROOT/scripts/common.sh"
source "$ROOT/scripts/pulse_sandbox.sh"
source "$ROOT/scripts/cloud_emulators.sh"

WORK="$(mktemp -d /tmp/quorvalen-soak.XXXXXX)"
CHILDREN=()
stop_all() {
  quorvalen_pulse_stop
  quorvalen_emulators_stop
  if [ "$KEEP" -eq 1 ]; then echo "soak: samples, logs and pictures in $WORK"; else rm -rf "$WORK"; fi
}
trap stop_all EXIT

PROJECT=demo-quorvalen
PASSWORD=secret1
QUORVALEN_EMULATORS_AUTH_ONLY=1 quorvalen_emulators_start >/dev/null
[ -n "${QUORVALEN_AUTH_EMULATOR_HOST:-}" ] || { echo "soak: the Auth emulator did not start" >&2; exit 1; }
REAL_HOME="$HOME"
quorvalen_pulse_start 2 || { echo "soak: the PulseAudio servers did not start" >&2; exit 1; }
PULSE_HOME="$HOME"
export HOME="$REAL_HOME"

# A verified account on the emulator: its e-mail.
verified_account() {
  local email="soak-$1-$RANDOM$RANDOM@example.com" id
  id="$(curl -sf -H 'Content-Type: application/json' \
    -d "{\"email\":\"$email\",\"password\":\"$PASSWORD\"}" \
    "http://$QUORVALEN_AUTH_EMULATOR_HOST/identitytoolkit.googleapis.com/v1/accounts:signUp?key=demo-key" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["localId"])')"
  curl -sf -H 'Content-Type: application/json' -H 'Authorization: Bearer owner' \
    -d "{\"localId\":\"$id\",\"emailVerified\":true}" \
    "http://$QUORVALEN_AUTH_EMULATOR_HOST/identitytoolkit.googleapis.com/v1/projects/$PROJECT/accounts:update" >/dev/null
  echo "$email"
}

# 60 s at 100 BPM, 48 kHz: clicks on the beats (the analyser finds the grid the loop needs) over a soft tone.
python3 - "$WORK/clicks.wav" <<'PY'
import math, struct, sys, wave
rate, seconds, bpm = 48000, 60, 100
frames = [0.0] * (rate * seconds)
for i in range(len(frames)):
    frames[i] = 0.15 * math.sin(2 * math.pi * 440 * i / rate)
beat = 60 / bpm
n = 0
while n * beat < seconds - 0.05:
    at = round(n * beat * rate)
    f, level = (2000, 0.8) if n % 4 == 0 else (1500, 0.5)
    for k in range(min(rate // 50, len(frames) - at)):
        s = k / rate
        frames[at + k] += level * math.exp(-s / 0.004) * math.sin(2 * math.pi * f * s)
    n += 1
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(b"".join(struct.pack("<hh", v, v) for v in (int(max(-1, min(1, x)) * 32767) for x in frames)))
PY

# One phase in its own folder: functions over the variables D (display), W (folder), P (pulse server), WIN, PID.
pixel_near() { # image x y r g b tolerance
  local got
  got="$(convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info: 2>/dev/null)" ||
    return 1
  read -r r g b <<<"$got"
  [ $((r > $4 ? r - $4 : $4 - r)) -le "$7" ] && [ $((g > $5 ? g - $5 : $5 - g)) -le "$7" ] &&
    [ $((b > $6 ? b - $6 : $6 - b)) -le "$7" ]
}
shot() { import -display ":$D" -window "$WIN" "$1" 2>/dev/null; }
# click_when x|- y|- state [times=N] "x,y,r,g,b[,tol]"... : waits (30 s) until every probe matches, keeps the
# picture, clicks (not at -).
click_when() {
  local x="$1" y="$2" state="$3" times=1
  shift 3
  if [[ "${1:-}" =~ ^times=([0-9]+)$ ]]; then times="${BASH_REMATCH[1]}"; shift; fi
  local deadline=$((SECONDS + 30)) probe all
  while :; do
    all=1
    if shot "$W/now.png"; then
      for probe in "$@"; do
        IFS=, read -r px py pr pg pb pt <<<"$probe"
        pixel_near "$W/now.png" "$px" "$py" "$pr" "$pg" "$pb" "${pt:-24}" || { all=0; break; }
      done
    else
      all=0
    fi
    [ "$all" -eq 1 ] && break
    kill -0 "$PID" 2>/dev/null || { echo "soak[$NAME]: the application ended before $state" >&2; return 1; }
    if [ "$SECONDS" -gt "$deadline" ]; then
      cp "$W/now.png" "$W/stuck_$state.png" 2>/dev/null || true
      echo "soak[$NAME]: the window does not show $state (see $W/stuck_$state.png)" >&2
      return 1
    fi
    sleep 0.3
  done
  cp "$W/now.png" "$W/$state.png"
  [ "$x" = - ] || DISPLAY=":$D" xdotool mousemove --window "$WIN" "$x" "$y" click --repeat "$times" --delay 80 1
}
type_text() { DISPLAY=":$D" xdotool type --delay 20 "$1"; }
press() { DISPLAY=":$D" xdotool key "$1"; }
# The sink's level in dB over 0.3 s.
heard_db() {
  { timeout 2 env PULSE_SERVER="$P" parec --device=quorvalen_null.monitor --format=s16le --channels=1 --rate=48000 \
    --latency-msec=50 2>/dev/null || true; } | head -c 28800 | python3 -c '
import math, struct, sys
data = sys.stdin.buffer.read()
n = len(data) // 2
v = struct.unpack("<%dh" % n, data[: 2 * n]) if n else ()
rms = math.sqrt(sum(x * x for x in v) / n) / 32768 if n else 0
print(round(20 * math.log10(rms), 1) if rms > 0 else -400)'
}
await_sound() {
  local deadline=$((SECONDS + 20)) db
  while :; do
    db="$(heard_db)"
    python3 -c "import sys; sys.exit(0 if float('$db') > -40 else 1)" && return 0
    [ "$SECONDS" -gt "$deadline" ] && { echo "soak[$NAME]: $1 is not heard ($db dB)" >&2; return 1; }
    sleep 0.5
  done
}

start_app() { # name display pulse-index
  NAME="$1" D="$2" W="$WORK/$1" P="unix:$QUORVALEN_PULSE_DIR/$3/runtime/native"
  local home="$W/home"
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/Documents" "$W/run"
  chmod 700 "$W/run"
  cp "$PULSE_HOME/.asoundrc" "$home/"
  printf '{"apiKey":"demo-key","appId":"local-cloud","messagingSenderId":"local-cloud","projectId":"%s","authEmulatorHost":"%s"}\n' \
    "$PROJECT" "$QUORVALEN_AUTH_EMULATOR_HOST" >"$W/cloud_options.json"
  Xvfb ":$D" -screen 0 1600x900x24 -nolisten tcp >"$W/xvfb.log" 2>&1 &
  CHILDREN+=("$!")
  sleep 1
  APP_ENV=(env -u LANGUAGE HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$W/run" DISPLAY=":$D" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
    PULSE_SERVER="$P" QUORVALEN_LOCAL_CLOUD_OPTIONS="$W/cloud_options.json")
  "${APP_ENV[@]}" "$APP" >"$W/app.log" 2>&1 &
  PID=$!
  CHILDREN+=("$PID")
  local deadline=$((SECONDS + 60))
  WIN=""
  while [ -z "$WIN" ]; do
    WIN="$(DISPLAY=":$D" xdotool search --onlyvisible --name '^Quorvalen$' 2>/dev/null | tail -1 || true)"
    [ "$SECONDS" -gt "$deadline" ] && { echo "soak[$NAME]: no window" >&2; return 1; }
    sleep 0.5
  done
}

sign_in() {
  click_when 640 480 home_signed_out "560,480,242,192,129"
  click_when 640 314 login "640,314,26,26,30" "450,480,240,184,120"
  type_text "$1"
  DISPLAY=":$D" xdotool mousemove --window "$WIN" 620 390 click 1
  type_text "$PASSWORD"
  press Return
}

drive_lab() {
  click_when 605 666 home_signed_in "535,666,57,40,29"
  click_when 975 530 home_measurement "955,530,0,212,255"
  click_when 60 27 lab "164,117,255,140,0"
  click_when 640 426 lab_start_dialog "500,426,240,184,120"
  click_when 114 27 lab_measuring "60,27,77,166,255"
  await_sound "the lab's generator"
  shot "$W/lab_generator.png"
}

drive_desk() {
  click_when 605 666 home_signed_in "535,666,57,40,29"
  "${APP_ENV[@]}" "$APP" --home-shortcut=kivo >>"$W/shortcut.log" 2>&1
  click_when 227 526 desk "1150,24,255,69,69"
  click_when 1018 90 desk_library "986,90,255,255,255"
  click_when 1030 199 desk_import_menu "996,199,216,216,217"
  local deadline=$((SECONDS + 20))
  until DISPLAY=":$D" xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; do
    [ "$SECONDS" -gt "$deadline" ] && { echo "soak[$NAME]: no file dialog" >&2; return 1; }
    sleep 0.3
  done
  type_text "$WORK/clicks.wav"
  press Return
  # A double click on the listed track loads it on deck A.
  click_when 100 225 desk_library_track times=2 "640,197,23,23,27,4" "22,226,18,18,22,4"
  click_when 1242 90 desk_track_loaded "22,226,44,44,55,4"
  click_when 237 605 desk_ready "567,518,242,28,192"
  await_sound "deck A"
  # Deck A's sheet, its loop tab, the loop on (4 beats on the analysed grid), the sheet closed.
  click_when 423 525 desk_a_playing "180,580,0,255,136"
  loop_from_the_sheet a "242,28,192"
  # The track from the library on deck B, playing, looped.
  click_when 1052 525 desk_a_looped "180,580,0,255,136" "1253,127,10,10,12,4"
  click_when 100 225 desk_library_b times=2 "640,197,23,23,27,4" "22,226,18,18,22,4"
  click_when 1242 90 desk_b_track_loaded "22,226,44,44,55,4"
  click_when 1060 605 desk_b_ready "1100,580,26,26,30,4"
  click_when 857 525 desk_b_playing "1100,580,0,255,136"
  loop_from_the_sheet b "30,150,245"
  # The menu's set recording, recording, and its panel closed.
  click_when 79 24 desk_both_looped "180,580,0,255,136" "1100,580,0,255,136" "1253,127,10,10,12,4"
  click_when 320 226 desk_menu "37,226,255,68,68"
  click_when 640 192 desk_recorder "600,192,229,51,59"
  sleep 2
  click_when 1246 88 desk_recording "573,24,222,222,222,8"
  click_when - - desk_playing "180,580,0,255,136" "1100,580,0,255,136" "573,24,222,222,222,8"
  await_sound "both decks"
}

# In the open sheet of a deck (a or b): the loop tab, the loop switch on (the deck's colour), the sheet closed.
loop_from_the_sheet() {
  click_when 183 127 "desk_$1_sheet" "1253,127,222,222,222,4" "1232,127,17,17,20,4"
  click_when 639 310 "desk_$1_loop_tab" "183,127,0,212,255"
  click_when 1253 127 "desk_$1_loop_on" "100,310,$2"
}

# The latest count the log gives for the phase's losses (lab: samples lost, desk: dropped callbacks).
lost_count() {
  local count
  if [ "$NAME" = lab ]; then
    count="$(sed -n 's/.*audio_devices_ffi: The duplex stream lost \([0-9]*\) samples.*/\1/p' "$W/app.log" | tail -1)"
    grep -q "audio_devices_ffi: Duplex rings out of step" "$W/app.log" && count=$((${count:-0} + 1))
  else
    count="$(sed -n 's/.*kivo_output_service: \([0-9]*\) dropped callbacks.*/\1/p' "$W/app.log" | tail -1)"
  fi
  echo "${count:-0}"
}

# The output periods the lab's generator dropped while playing: the media player's, over every player the log
# names, and the gateway's PCM playback's (its latest count).
player_drops() {
  local player gateway
  player="$(sed -n 's/.*audio_player: \([0-9]*\) output periods dropped while playing.*/\1/p' "$W/app.log" |
    awk '{ sum += $1 } END { print sum + 0 }')"
  gateway="$(sed -n 's/.*audio_devices_ffi: The PCM playback missed \([0-9]*\) output periods.*/\1/p' "$W/app.log" | tail -1)"
  echo $((player + ${gateway:-0}))
}

# Samples the memory every 10 s for the phase's minutes into samples.txt ("seconds rss_kB pss_kB losses
# player_drops").
sample_memory() {
  local start=$SECONDS end=$((SECONDS + MINUTES * 60)) rss pss
  : >"$W/samples.txt"
  while [ "$SECONDS" -lt "$end" ]; do
    kill -0 "$PID" 2>/dev/null || { echo "soak[$NAME]: the application ended after $((SECONDS - start)) s" >&2; return 1; }
    rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$PID/status")"
    pss="$(awk '/^Pss:/ { print $2 }' "/proc/$PID/smaps_rollup" 2>/dev/null || echo 0)"
    echo "$((SECONDS - start)) $rss ${pss:-0} $(lost_count) $(player_drops)" >>"$W/samples.txt"
    sleep 10
  done
}

# The phase's verdict from its samples and its log; prints one line, fails on a fault.
verdict() {
  local lost="$1" lost_what="$2" drops db
  drops="$(player_drops)"
  db="$(heard_db)"
  shot "$W/end.png" || true
  awk -v name="$NAME" -v limit="$GROWTH_KB" -v lost="$lost" -v what="$lost_what" -v drops="$drops" -v db="$db" '
    { t[NR] = $1; rss[NR] = $2; pss[NR] = $3 }
    END {
      if (NR == 0) { print "soak[" name "]: no samples"; exit 1 }
      first = 1
      for (i = 1; i <= NR; i++) if (t[i] >= 60) { first = i; break }
      max = rss[first]; maxp = pss[first]
      for (i = first; i <= NR; i++) { if (rss[i] > max) max = rss[i]; if (pss[i] > maxp) maxp = pss[i] }
      grown = max - rss[first]
      ok = grown <= limit && lost == 0 && drops == 0 && db > -40
      printf "soak[%s]: %d s; RSS %.1f MB after the first minute, max %.1f, end %.1f (+%.1f MB); PSS %.1f, max %.1f, end %.1f; %d %s, %d output periods of the generator dropped; sink %s dB: %s\n",
        name, t[NR], rss[first] / 1024, max / 1024, rss[NR] / 1024, grown / 1024, pss[first] / 1024, maxp / 1024,
        pss[NR] / 1024, lost, what, drops, db, ok ? "clean" : "FAILED"
      exit ok ? 0 : 1
    }' "$W/samples.txt"
}

lab_phase() {
  start_app lab "${DISPLAYS[0]}" 0
  sign_in "$(verified_account lab)"
  drive_lab
  sample_memory
  verdict "$(lost_count)" "samples lost"
}

desk_phase() {
  start_app desk "${DISPLAYS[1]}" 1
  sign_in "$(verified_account desk)"
  drive_desk
  # Whatever the start dropped is counted too.
  sample_memory
  verdict "$(lost_count)" "dropped callbacks"
}

echo "soak: $PHASE, $MINUTES minutes, on $(nproc) cores (load $(cut -d' ' -f1-3 /proc/loadavg))"
# One phase in a subshell of its own, which stops what it started.
run_phase() {
  (
    trap 'for pid in "${CHILDREN[@]}"; do kill "$pid" 2>/dev/null || true; done; wait' EXIT
    "$1_phase"
  ) >"$WORK/$1.out" 2>&1
}
status=0
phases=(lab desk)
[ "$PHASE" != both ] && phases=("$PHASE")
pids=()
for phase in "${phases[@]}"; do
  run_phase "$phase" &
  pids+=("$!")
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for phase in "${phases[@]}"; do cat "$WORK/$phase.out"; done
echo "soak: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
