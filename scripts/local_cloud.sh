#!/usr/bin/env bash
# The local cloud of run.sh for a build without deployment cloud options: the Auth emulator and, where its jar
# is installed, the Cloud Firestore emulator (the pinned tools of scripts/cloud_emulators.sh) on 127.0.0.1, with
# their data kept in $XDG_DATA_HOME/Quorvalen/local-cloud (imported at start, exported at stop). The Auth
# emulator sends no e-mail: the verification and password-reset links it issues are printed as they come.
# Every run using it holds a shared lock on the folder; the last one out exports and stops what was started.
#   source scripts/local_cloud.sh; quorvalen_local_cloud_start; ...; quorvalen_local_cloud_stop
#   scripts/local_cloud.sh            serves until SIGINT or SIGTERM
# Ports: QUORVALEN_LOCAL_AUTH_PORT (9399), QUORVALEN_LOCAL_FIRESTORE_PORT (8399), and the Auth emulator's
# QUORVALEN_LOCAL_HUB_PORT (4399) and QUORVALEN_LOCAL_LOGGING_PORT (4599).
QUORVALEN_ROOT="${QUORVALEN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
source "$QUORVALEN_ROOT/scripts/common.sh"
source "$QUORVALEN_ROOT/scripts/cloud_emulators.sh"

QUORVALEN_LOCAL_AUTH_PORT="${QUORVALEN_LOCAL_AUTH_PORT:-9399}"
QUORVALEN_LOCAL_FIRESTORE_PORT="${QUORVALEN_LOCAL_FIRESTORE_PORT:-8399}"
QUORVALEN_LOCAL_HUB_PORT="${QUORVALEN_LOCAL_HUB_PORT:-4399}"
QUORVALEN_LOCAL_LOGGING_PORT="${QUORVALEN_LOCAL_LOGGING_PORT:-4599}"
QUORVALEN_LOCAL_CLOUD_DATA="${XDG_DATA_HOME:-$HOME/.local/share}/Quorvalen/local-cloud"
QUORVALEN_LOCAL_CLOUD_RUN=""
QUORVALEN_LOCAL_CLOUD_LINKS_PID=""
QUORVALEN_LOCAL_CLOUD_HELD=0
# The locks' descriptors: 8 (.lock) while starting or stopping, 9 (.in-use, shared) while in use. Children never
# inherit them.

quorvalen_local_cloud_say() { echo "Quorvalen: $*"; }

# quorvalen_port_taken <port>: true when something accepts connections there.
quorvalen_port_taken() {
  timeout 2 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$0"' "$1" 2>/dev/null
}

# quorvalen_local_cloud_move_aside <path> <what>: keeps a damaged part of the folder under another name.
quorvalen_local_cloud_move_aside() {
  local to
  to="$1.damaged-$(date +%Y%m%d-%H%M%S)-$$"
  mv "$1" "$to"
  quorvalen_local_cloud_say "the local cloud's $2 in $1 could not be read; moved aside to $to (nothing is deleted)"
}

# Finishes a swap an interrupted stop left (or undoes it when its export is gone), and moves damaged parts aside.
quorvalen_local_cloud_check_data() {
  local data="$QUORVALEN_LOCAL_CLOUD_DATA" part
  for part in auth firestore; do
    if [ ! -e "$data/$part" ]; then
      if [ -d "$data/.$part-new" ]; then
        mv "$data/.$part-new" "$data/$part"
      elif [ -d "$data/$part.previous" ]; then
        mv "$data/$part.previous" "$data/$part"
      fi
    fi
    rm -rf "$data/$part.previous" "$data/.$part-new"
  done
  if [ -e "$data/auth" ] && ! node -e '
      const fs = require("fs"), path = require("path");
      const dir = process.argv[1];
      const metadata = JSON.parse(fs.readFileSync(path.join(dir, "firebase-export-metadata.json"), "utf8"));
      const accounts = path.join(dir, metadata.auth.path);
      for (const name of fs.readdirSync(accounts)) JSON.parse(fs.readFileSync(path.join(accounts, name), "utf8"));
    ' "$data/auth" 2>/dev/null; then
    quorvalen_local_cloud_move_aside "$data/auth" "accounts"
  fi
  if [ -e "$data/firestore" ] && [ ! -f "$data/firestore/firestore_export/firestore_export.overall_export_metadata" ]; then
    quorvalen_local_cloud_move_aside "$data/firestore" "documents"
  fi
}

# quorvalen_local_cloud_started <pid file> <word of its command line>: the pid of a running emulator this
# folder's runs started, if any.
quorvalen_local_cloud_started() {
  local pid
  pid="$(cat "$1" 2>/dev/null)" || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] && tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q -- "$2" && echo "$pid"
}

# quorvalen_local_cloud_end <pid> <signal>: signals the emulator's process group and waits (60 s at most).
quorvalen_local_cloud_end() {
  local i
  kill "-$2" -- "-$1" 2>/dev/null || kill "-$2" "$1" 2>/dev/null || return 0
  for ((i = 0; i < 120; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.5
  done
  kill -KILL -- "-$1" 2>/dev/null || kill -KILL "$1" 2>/dev/null || true
}

# quorvalen_local_cloud_swap <part>: the export just written in .<part>-new becomes the kept one.
quorvalen_local_cloud_swap() {
  local data="$QUORVALEN_LOCAL_CLOUD_DATA"
  [ -e "$data/$1" ] && mv "$data/$1" "$data/$1.previous"
  mv "$data/.$1-new" "$data/$1" && rm -rf "$data/$1.previous"
}

# The emulators' own working folder (home, logs, the export's scratch files): it lasts as long as they do,
# whichever run stops them.
quorvalen_local_cloud_work() {
  mkdir -p "$QUORVALEN_LOCAL_CLOUD_DATA/.work/home" "$QUORVALEN_LOCAL_CLOUD_DATA/.work/tmp"
  echo "$QUORVALEN_LOCAL_CLOUD_DATA/.work"
}

quorvalen_local_cloud_launch_auth() {
  local firebase="$1" import="$2"
  local data="$QUORVALEN_LOCAL_CLOUD_DATA" run
  run="$(quorvalen_local_cloud_work)"
  cat >"$run/firebase.json" <<JSON
{"emulators": {"auth": {"host": "127.0.0.1", "port": $QUORVALEN_LOCAL_AUTH_PORT}, "ui": {"enabled": false},
               "hub": {"host": "127.0.0.1", "port": $QUORVALEN_LOCAL_HUB_PORT},
               "logging": {"host": "127.0.0.1", "port": $QUORVALEN_LOCAL_LOGGING_PORT},
               "singleProjectMode": true}}
JSON
  local args=(emulators:start --only auth --project "$QUORVALEN_EMULATOR_PROJECT" --export-on-exit "$data/.auth-new")
  [ "$import" = 1 ] && args+=(--import "$data/auth")
  # Its own session: a Ctrl-C at the terminal reaches run.sh, which stops it after exporting.
  # TMPDIR: the hub's locator file, apart from any other emulators of the project (test.sh's).
  (cd "$run" && exec setsid env CI=true HOME="$run/home" TMPDIR="$run/tmp" "$firebase" "${args[@]}" \
    >"$run/auth.log" 2>&1 8>&- 9>&-) &
  echo "$!" >"$data/.auth.pid"
}

quorvalen_local_cloud_launch_firestore() {
  local jar="$1" seed="$2"
  local data="$QUORVALEN_LOCAL_CLOUD_DATA" run
  run="$(quorvalen_local_cloud_work)"
  local args=(start --host=127.0.0.1 --port="$QUORVALEN_LOCAL_FIRESTORE_PORT")
  [ "$seed" = 1 ] && args+=(--seed_from_export="$data/firestore/firestore_export/firestore_export.overall_export_metadata")
  setsid env HOME="$run/home" java -Duser.language=en -cp "$jar" com.google.cloud.datastore.emulator.firestore.CloudFirestore \
    "${args[@]}" >"$run/firestore.log" 2>&1 8>&- 9>&- &
  echo "$!" >"$data/.firestore.pid"
}

# quorvalen_local_cloud_await <pid file> <url>: true once the launched emulator answers there; one that does
# not is ended (a start that failed has nothing to keep).
quorvalen_local_cloud_await() {
  local pid i
  pid="$(cat "$1")"
  for ((i = 0; i < 180; i++)); do
    quorvalen_answers "$2" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  quorvalen_local_cloud_end "$pid" KILL
  rm -f "$1"
  return 1
}

# Prints each verification and password-reset link the Auth emulator issues; ends with its parent.
quorvalen_local_cloud_print_links() {
  node -e '
    const [host, project] = process.argv.slice(1);
    const parent = process.ppid, seen = new Set();
    const say = (text) => console.log("Quorvalen: " + text);
    async function poll() {
      if (process.ppid !== parent) process.exit(0);
      try {
        const answer = await fetch(`http://${host}/emulator/v1/projects/${project}/oobCodes`,
                                   {signal: AbortSignal.timeout(2000)});
        for (const code of (await answer.json()).oobCodes || []) {
          if (seen.has(code.oobCode)) continue;
          seen.add(code.oobCode);
          if (code.requestType === "VERIFY_EMAIL") say(`to verify ${code.email}, open ${code.oobLink}`);
          else if (code.requestType === "PASSWORD_RESET")
            say(`to reset the password of ${code.email}, open ${code.oobLink}&newPassword=NEW_PASSWORD_HERE ` +
                "with the new password in place of NEW_PASSWORD_HERE");
        }
      } catch {}
      setTimeout(poll, 1000);
    }
    poll();
  ' "$1" "$QUORVALEN_EMULATOR_PROJECT" 8>&- 9>&- &
  QUORVALEN_LOCAL_CLOUD_LINKS_PID=$!
}

# Starts (or joins) the local cloud and exports QUORVALEN_LOCAL_CLOUD_OPTIONS, the application's options file.
# False, after saying why, when there is no local cloud to use.
quorvalen_local_cloud_start() {
  local data="$QUORVALEN_LOCAL_CLOUD_DATA" auth="127.0.0.1:$QUORVALEN_LOCAL_AUTH_PORT"
  local firestore="127.0.0.1:$QUORVALEN_LOCAL_FIRESTORE_PORT" firestore_host=""
  if ! command -v node >/dev/null; then
    quorvalen_install_packages nodejs npm >/dev/null 2>&1 || true
    if ! command -v node >/dev/null; then
      quorvalen_local_cloud_say "the local cloud needs Node.js and npm, which are missing (as root: apt-get install nodejs npm)"
      return 1
    fi
  fi
  if [ -e "$data" ] && [ ! -d "$data" ]; then quorvalen_local_cloud_move_aside "$data" "folder"; fi
  mkdir -p "$data" || { quorvalen_local_cloud_say "cannot make the local cloud's folder $data"; return 1; }
  exec 8>>"$data/.lock" 9>>"$data/.in-use"
  QUORVALEN_LOCAL_CLOUD_HELD=1
  flock -w 300 8 || { quorvalen_local_cloud_say "another run holds the local cloud's folder $data"; return 1; }
  flock -s 9
  QUORVALEN_LOCAL_CLOUD_RUN="$(mktemp -d "${TMPDIR:-/tmp}/quorvalen-local-cloud.XXXXXX")"

  # What to start is settled first; both emulators then start at once.
  local auth_url="http://$auth/emulator/v1/projects/$QUORVALEN_EMULATOR_PROJECT/config" firebase="" jar=""
  if quorvalen_answers "$auth_url"; then
    quorvalen_local_cloud_say "using the Auth emulator already answering on $auth"
  else
    local taken="" port variable
    for variable in QUORVALEN_LOCAL_AUTH_PORT QUORVALEN_LOCAL_HUB_PORT QUORVALEN_LOCAL_LOGGING_PORT; do
      port="${!variable}"
      if quorvalen_port_taken "$port"; then
        quorvalen_local_cloud_say "port $port of the local Auth emulator is taken by another program; set $variable to a free port"
        taken=1
      fi
    done
    [ -n "$taken" ] && { flock -u 8; return 1; }
    if ! firebase="$(quorvalen_firebase_tools)"; then
      quorvalen_local_cloud_say "firebase-tools $QUORVALEN_FIREBASE_TOOLS_VERSION (the Auth emulator) could not be installed with npm"
      flock -u 8
      return 1
    fi
  fi
  if ! jar="$(quorvalen_firestore_jar)" || ! command -v java >/dev/null; then
    jar=""
    quorvalen_local_cloud_say "no Cloud Firestore emulator (its jar comes with the Google Cloud SDK); documents stay off"
  elif quorvalen_answers "http://$firestore/"; then
    jar=""
    quorvalen_local_cloud_say "using the Cloud Firestore emulator already answering on $firestore"
    firestore_host="$firestore"
  elif quorvalen_port_taken "$QUORVALEN_LOCAL_FIRESTORE_PORT"; then
    jar=""
    quorvalen_local_cloud_say "port $QUORVALEN_LOCAL_FIRESTORE_PORT of the local Cloud Firestore emulator is taken by another program; set QUORVALEN_LOCAL_FIRESTORE_PORT to a free port"
  fi

  local import=0 seed=0
  if [ -n "$firebase" ] || [ -n "$jar" ]; then quorvalen_local_cloud_check_data; fi
  if [ -n "$firebase" ]; then
    [ -d "$data/auth" ] && import=1
    quorvalen_local_cloud_launch_auth "$firebase" "$import"
  fi
  if [ -n "$jar" ]; then
    [ -d "$data/firestore" ] && seed=1
    quorvalen_local_cloud_launch_firestore "$jar" "$seed"
  fi
  if [ -n "$firebase" ] && ! quorvalen_local_cloud_await "$data/.auth.pid" "$auth_url"; then
    # The kept accounts may be what stops it: without them it starts, and they are moved aside.
    if [ "$import" = 1 ] && quorvalen_local_cloud_launch_auth "$firebase" 0 &&
      quorvalen_local_cloud_await "$data/.auth.pid" "$auth_url"; then
      quorvalen_local_cloud_move_aside "$data/auth" "accounts"
    else
      quorvalen_local_cloud_say "the local Auth emulator did not start (see $data/.work/auth.log)"
      flock -u 8
      return 1
    fi
  fi
  if [ -n "$jar" ]; then
    if quorvalen_local_cloud_await "$data/.firestore.pid" "http://$firestore/"; then
      firestore_host="$firestore"
    elif [ "$seed" = 1 ] && quorvalen_local_cloud_launch_firestore "$jar" 0 &&
      quorvalen_local_cloud_await "$data/.firestore.pid" "http://$firestore/"; then
      quorvalen_local_cloud_move_aside "$data/firestore" "documents"
      firestore_host="$firestore"
    else
      quorvalen_local_cloud_say "the local Cloud Firestore emulator did not start (see $data/.work/firestore.log); documents stay off"
    fi
  fi
  flock -u 8

  # The application's options: the emulators of a demo project (loopback only; no key of a real project).
  export QUORVALEN_LOCAL_CLOUD_OPTIONS="$QUORVALEN_LOCAL_CLOUD_RUN/cloud_options.json"
  cat >"$QUORVALEN_LOCAL_CLOUD_OPTIONS" <<JSON
{"apiKey": "local-cloud", "appId": "local-cloud", "messagingSenderId": "local-cloud",
 "projectId": "$QUORVALEN_EMULATOR_PROJECT", "authEmulatorHost": "$auth", "firestoreEmulatorHost": "$firestore_host"}
JSON
  quorvalen_local_cloud_print_links "$auth"
  quorvalen_local_cloud_say "local cloud on $auth${firestore_host:+ and $firestore_host}, its data kept in $data; the Auth emulator sends no e-mail: its links are printed here"
}

# Stops the link printer and, for the last run out, exports the data and stops the emulators started here.
quorvalen_local_cloud_stop() {
  trap '' INT
  local data="$QUORVALEN_LOCAL_CLOUD_DATA" pid
  if [ -n "$QUORVALEN_LOCAL_CLOUD_LINKS_PID" ]; then
    kill "$QUORVALEN_LOCAL_CLOUD_LINKS_PID" 2>/dev/null || true
    wait "$QUORVALEN_LOCAL_CLOUD_LINKS_PID" 2>/dev/null || true
    QUORVALEN_LOCAL_CLOUD_LINKS_PID=""
  fi
  if [ "$QUORVALEN_LOCAL_CLOUD_HELD" = 1 ]; then
    flock -w 300 8 || true
    if flock -n -x 9; then
      if pid="$(quorvalen_local_cloud_started "$data/.firestore.pid" CloudFirestore)"; then
        quorvalen_local_cloud_say "keeping the local cloud's documents"
        rm -rf "$data/.firestore-new"
        mkdir -p "$data/.firestore-new"
        if node -e '
            fetch(process.argv[1], {method: "POST", headers: {"Content-Type": "application/json"},
                                    body: JSON.stringify({database: process.argv[2], export_directory: process.argv[3],
                                                          export_name: "firestore_export"}),
                                    signal: AbortSignal.timeout(60000)})
              .then((answer) => process.exit(answer.ok ? 0 : 1), () => process.exit(1));
          ' "http://127.0.0.1:$QUORVALEN_LOCAL_FIRESTORE_PORT/emulator/v1/projects/$QUORVALEN_EMULATOR_PROJECT:export" \
            "projects/$QUORVALEN_EMULATOR_PROJECT/databases/(default)" "$data/.firestore-new" &&
          [ -f "$data/.firestore-new/firestore_export/firestore_export.overall_export_metadata" ]; then
          quorvalen_local_cloud_swap firestore
        else
          quorvalen_local_cloud_say "the documents of this run could not be exported; the ones kept before stay"
        fi
        quorvalen_local_cloud_end "$pid" TERM
      fi
      rm -f "$data/.firestore.pid"
      if pid="$(quorvalen_local_cloud_started "$data/.auth.pid" emulators:start)"; then
        quorvalen_local_cloud_say "keeping the local cloud's accounts"
        rm -rf "$data/.auth-new"
        # On SIGINT the Auth emulator exports into .auth-new before it ends.
        quorvalen_local_cloud_end "$pid" INT
        if [ -f "$data/.auth-new/firebase-export-metadata.json" ]; then
          quorvalen_local_cloud_swap auth
        else
          quorvalen_local_cloud_say "the accounts of this run could not be exported; the ones kept before stay"
        fi
      fi
      rm -f "$data/.auth.pid"
      rm -rf "$data/.work"
    else
      quorvalen_local_cloud_say "the local cloud stays on for the other Quorvalen that uses it"
    fi
    exec 8>&- 9>&-
    QUORVALEN_LOCAL_CLOUD_HELD=0
  fi
  [ -n "$QUORVALEN_LOCAL_CLOUD_RUN" ] && rm -rf "$QUORVALEN_LOCAL_CLOUD_RUN"
  QUORVALEN_LOCAL_CLOUD_RUN=""
  trap - INT
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  QUORVALEN_LOCAL_CLOUD_WAIT_PID=""
  trap '[ -n "$QUORVALEN_LOCAL_CLOUD_WAIT_PID" ] && kill "$QUORVALEN_LOCAL_CLOUD_WAIT_PID" 2>/dev/null; quorvalen_local_cloud_stop' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  quorvalen_local_cloud_start || exit 1
  quorvalen_local_cloud_say "the application's options are in $QUORVALEN_LOCAL_CLOUD_OPTIONS"
  sleep infinity 8>&- 9>&- &
  QUORVALEN_LOCAL_CLOUD_WAIT_PID=$!
  wait "$QUORVALEN_LOCAL_CLOUD_WAIT_PID"
fi
