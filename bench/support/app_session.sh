# Sourced by the bench scripts that run the built Quorvalen by hand (rest_cpu.sh, lab_cpu.sh): its own X server, a
# fresh home folder, the Auth emulator and a private PulseAudio server when asked, the window's clicks and pixel
# probes, the sign-in through the form, the process's CPU time over sampled seconds, and the cleanup at exit.
# The sourcing script sets ROOT, BUILD, DISPLAY_NUMBER and SESSION_TAG (its name, for messages) first.

QUORVALEN_ROOT="$ROOT"
source "$ROOT/scripts/common.sh"
source "$ROOT/scripts/pulse_sandbox.sh"
source "$ROOT/scripts/cloud_emulators.sh"

APP="$BUILD/bin/Quorvalen"
WORK="$(mktemp -d)"
HOME_DIR="$WORK/home"
XVFB_PID=""
APP_PID=""
WINDOW=""
SESSION_ENV=()
PICTURES=""
LOG_OUT=""
SESSION_CLOUD=0
SESSION_PULSE=0

session_fail() {
  echo "$SESSION_TAG: $*" >&2
  exit 1
}

session_stop() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  [ "$SESSION_CLOUD" = 1 ] && { quorvalen_emulators_stop >/dev/null 2>&1 || true; }
  [ "$SESSION_PULSE" = 1 ] && { quorvalen_pulse_stop >/dev/null 2>&1 || true; }
  [ -z "$LOG_OUT" ] || cp "$WORK/app.log" "$LOG_OUT" 2>/dev/null || true
  rm -rf "$WORK"
}
trap session_stop EXIT

# session_require <tool>...
session_require() {
  [ -x "$APP" ] || session_fail "no $APP; build the Quorvalen target first"
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || session_fail "$tool is missing"
  done
}

# The Auth emulator with a verified account in EMAIL and PASSWORD, as the program's sign-in test makes one.
session_cloud() {
  SESSION_CLOUD=1
  quorvalen_emulators_start >"$WORK/emulators.log" 2>&1 || true
  [ -n "${QUORVALEN_AUTH_EMULATOR_HOST:-}" ] || { cat "$WORK/emulators.log" >&2; session_fail "no Auth emulator"; }
  PASSWORD="secret1"
  EMAIL="$SESSION_TAG-$RANDOM$RANDOM@example.com"
  local auth="http://$QUORVALEN_AUTH_EMULATOR_HOST" id
  id="$(curl -sf -H 'Content-Type: application/json' -d "{\"email\":\"$EMAIL\",\"password\":\"$PASSWORD\"}" \
    "$auth/identitytoolkit.googleapis.com/v1/accounts:signUp?key=demo-key" | node -e \
    'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).localId||""))')"
  [ -n "$id" ] || session_fail "no account on the Auth emulator"
  curl -sf -o /dev/null -H 'Content-Type: application/json' -H 'Authorization: Bearer owner' \
    -d "{\"localId\":\"$id\",\"emailVerified\":true}" \
    "$auth/identitytoolkit.googleapis.com/v1/projects/$QUORVALEN_EMULATOR_PROJECT/accounts:update"
  cat >"$WORK/cloud_options.json" <<JSON
{"apiKey": "demo-key", "appId": "local-cloud", "messagingSenderId": "local-cloud",
 "projectId": "$QUORVALEN_EMULATOR_PROJECT", "authEmulatorHost": "$QUORVALEN_AUTH_EMULATOR_HOST"}
JSON
}

# A private PulseAudio server; the program's ALSA default goes through it.
session_pulse() {
  SESSION_PULSE=1
  quorvalen_pulse_start 1 || session_fail "the PulseAudio server did not start"
}

# session_start [<preferences JSON>]: the X server and the program on a fresh home folder, until its window shows.
session_start() {
  mkdir -p "$HOME_DIR/.config" "$HOME_DIR/.cache" "$HOME_DIR/Documents" "$HOME_DIR/.local/share/Quorvalen" "$WORK/run"
  chmod 700 "$WORK/run"
  [ "$SESSION_PULSE" = 1 ] && cp "$QUORVALEN_PULSE_DIR/home/.asoundrc" "$HOME_DIR/"
  [ -z "${1:-}" ] || printf '%s\n' "$1" >"$HOME_DIR/.local/share/Quorvalen/shared_preferences.json"
  Xvfb "$DISPLAY_NUMBER" -screen 0 1920x1080x24 >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  sleep 1
  local extra=()
  [ "$SESSION_CLOUD" = 1 ] && extra+=("QUORVALEN_LOCAL_CLOUD_OPTIONS=$WORK/cloud_options.json")
  # The places clicked are those of the texts in the language a "C" system gets.
  SESSION_ENV=(HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share"
    XDG_CACHE_HOME="$HOME_DIR/.cache" XDG_RUNTIME_DIR="$WORK/run" DISPLAY="$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb
    LC_ALL=C.UTF-8 "${extra[@]}")
  env -u LANGUAGE "${SESSION_ENV[@]}" "$APP" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  local _
  for _ in $(seq 1 120); do
    WINDOW="$(DISPLAY="$DISPLAY_NUMBER" xdotool search --onlyvisible --name Quorvalen 2>/dev/null | tail -1 || true)"
    [ -n "$WINDOW" ] && break
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.5
  done
  [ -n "$WINDOW" ] || { tail -40 "$WORK/app.log" >&2; session_fail "no window; the log is above"; }
}

# launch_again <argument>...: a second start of the program with the first one's surroundings (it hands its
# arguments to the running instance and ends).
launch_again() {
  env -u LANGUAGE "${SESSION_ENV[@]}" timeout 30 "$APP" "$@"
}

session_alive() {
  kill -0 "$APP_PID" 2>/dev/null || { tail -40 "$WORK/app.log" >&2; session_fail "the application ended; its log is above"; }
}

picture() { DISPLAY="$DISPLAY_NUMBER" import -window "$WINDOW" "$1" 2>/dev/null; }
keep() { [ -z "$PICTURES" ] || { mkdir -p "$PICTURES"; picture "$PICTURES/${SESSION_TAG}_$1.png"; }; }
# A click after the pointer has rested on the place (a button takes a press only once it knows the pointer is over it).
click() {
  DISPLAY="$DISPLAY_NUMBER" xdotool mousemove --window "$WINDOW" "$1" "$2"
  sleep 0.3
  DISPLAY="$DISPLAY_NUMBER" xdotool click 1
}
# The pointer out of the window's way, so no hover holds a look or a lean.
park_pointer() { DISPLAY="$DISPLAY_NUMBER" xdotool mousemove 1900 1060; }
type_text() { DISPLAY="$DISPLAY_NUMBER" xdotool type --delay 20 "$1"; }
press_key() { DISPLAY="$DISPLAY_NUMBER" xdotool key "$1"; }

# when <state> <x> <y> <rrggbb> [<x> <y> <rrggbb>]...: waits (30 s at most) until each window pixel is within 24 of
# its colour in every channel.
when() {
  local state="$1"
  shift
  local probes=("$@") i ok _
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
  tail -40 "$WORK/app.log" >&2
  session_fail "the window does not show $state; the log is above"
}

# Sign-in on the login form with the account session_cloud made; ends on the signed-in home.
sign_in_on_form() {
  click 640 314
  type_text "$EMAIL"
  click 620 390
  type_text "$PASSWORD"
  press_key Return
  when home_signed_in 535 666 39281d
}

# The same from the signed-out home's Login button.
sign_in() {
  when home_signed_out 560 480 f2c081
  click 640 480
  when login 640 314 1a1a1e 450 480 f0b878
  sign_in_on_form
}

# sample <seconds> [<perf file>]: the process's user and system time over the seconds as a percentage of one core,
# with the machine's load average before and after; with a file, perf records the seconds (call graphs) into it.
sample() {
  session_alive
  local seconds="$1" perf_out="${2:-}" load_before start end
  ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat"; }
  load_before="$(cut -d' ' -f1 /proc/loadavg)"
  start="$(ticks)"
  if [ -n "$perf_out" ]; then
    perf record -g -o "$perf_out" -p "$APP_PID" -- sleep "$seconds" >/dev/null 2>&1
  else
    sleep "$seconds"
  fi
  end="$(ticks)"
  awk -v a="$start" -v b="$end" -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v l0="$load_before" \
    -v l1="$(cut -d' ' -f1 /proc/loadavg)" -v cores="$(nproc)" \
    'BEGIN { printf "%.1f %% of one core over %d s (load %s..%s on %d cores)", (b - a) * 100 / (hz * s), s, l0, l1, cores }'
}
