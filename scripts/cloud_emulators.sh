# Local emulators of the cloud services for the tests, on 127.0.0.1 with a demo project (no
# network beyond the npm registry). The Auth emulator comes from the npm package firebase-tools;
# the Cloud Firestore emulator runs only when its jar (from the Google Cloud SDK) is installed.
# Each started emulator exports its "host:port" for the tests; the others' tests skip.
QUORVALEN_FIREBASE_TOOLS_VERSION=15.37.0
QUORVALEN_EMULATOR_PROJECT=demo-quorvalen
# One pair of ports per checkout, so that checkouts tested at once on one machine never share an emulator.
QUORVALEN_EMULATOR_PORT_SLOT=$(($(printf '%s' "${QUORVALEN_ROOT:-$PWD}" | cksum | cut -d' ' -f1) % 500))
QUORVALEN_AUTH_EMULATOR_PORT="${QUORVALEN_AUTH_EMULATOR_PORT:-$((19000 + QUORVALEN_EMULATOR_PORT_SLOT))}"
QUORVALEN_FIRESTORE_EMULATOR_PORT="${QUORVALEN_FIRESTORE_EMULATOR_PORT:-$((19500 + QUORVALEN_EMULATOR_PORT_SLOT))}"
# Fixed when sourced: the PulseAudio sandbox moves HOME later. Exported for the local cloud's test.
export QUORVALEN_TOOLS_DIR="${QUORVALEN_TOOLS_DIR:-$HOME/.cache/quorvalen}"
QUORVALEN_EMULATOR_DIR=""
QUORVALEN_EMULATOR_PIDS=()

# quorvalen_answers <url>: true when something answers HTTP there within 2 s.
quorvalen_answers() {
  node -e "fetch(process.argv[1], {signal: AbortSignal.timeout(2000)}).then(() => process.exit(0), () => process.exit(1))" "$1"
}

# quorvalen_wait_for <url> <seconds>
quorvalen_wait_for() {
  local i
  for ((i = 0; i < $2 * 2; i++)); do
    quorvalen_answers "$1" && return 0
    sleep 0.5
  done
  return 1
}

# The pinned firebase-tools in the user's cache (installed once, optional dependencies left out).
quorvalen_firebase_tools() {
  local prefix="$QUORVALEN_TOOLS_DIR/firebase-tools-$QUORVALEN_FIREBASE_TOOLS_VERSION"
  local bin="$prefix/node_modules/.bin/firebase"
  if [ ! -x "$bin" ]; then
    # Debian's npm (and its Node.js) when the machine has none of its own.
    command -v npm >/dev/null || quorvalen_install_packages npm >&2 || return 1
    command -v npm >/dev/null || return 1
    mkdir -p "$prefix"
    npm install --prefix "$prefix" --omit=optional --no-fund --no-audit --no-update-notifier --loglevel=error \
      "firebase-tools@$QUORVALEN_FIREBASE_TOOLS_VERSION" >&2 || return 1
  fi
  echo "$bin"
}

quorvalen_firestore_jar() {
  local jar
  for jar in "${QUORVALEN_FIRESTORE_JAR:-}" \
    /usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar \
    /usr/share/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar \
    "$HOME"/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar; do
    [ -n "$jar" ] && [ -f "$jar" ] && { echo "$jar"; return 0; }
  done
  return 1
}

quorvalen_emulators_start() {
  command -v node >/dev/null || { echo "test.sh: no Node.js; the Auth emulator tests will skip"; return 0; }
  QUORVALEN_EMULATOR_DIR="$(mktemp -d /tmp/quorvalen-emulators.XXXXXX)"
  mkdir -p "$QUORVALEN_EMULATOR_DIR/home"
  local auth="127.0.0.1:$QUORVALEN_AUTH_EMULATOR_PORT"
  local config="http://$auth/emulator/v1/projects/$QUORVALEN_EMULATOR_PROJECT/config"
  if quorvalen_answers "$config"; then
    echo "test.sh: using the Auth emulator already on $auth"
    export QUORVALEN_AUTH_EMULATOR_HOST="$auth"
  else
    local firebase
    if firebase="$(quorvalen_firebase_tools)"; then
      cat > "$QUORVALEN_EMULATOR_DIR/firebase.json" <<JSON
{"emulators": {"auth": {"host": "127.0.0.1", "port": $QUORVALEN_AUTH_EMULATOR_PORT}, "ui": {"enabled": false},
               "hub": {"host": "127.0.0.1", "port": $((20000 + QUORVALEN_EMULATOR_PORT_SLOT))},
               "logging": {"host": "127.0.0.1", "port": $((20500 + QUORVALEN_EMULATOR_PORT_SLOT))},
               "singleProjectMode": true}}
JSON
      (cd "$QUORVALEN_EMULATOR_DIR" && exec env CI=true HOME="$QUORVALEN_EMULATOR_DIR/home" \
        "$firebase" emulators:start --only auth \
        --project "$QUORVALEN_EMULATOR_PROJECT" >"$QUORVALEN_EMULATOR_DIR/auth.log" 2>&1) &
      QUORVALEN_EMULATOR_PIDS+=("$!")
      if quorvalen_wait_for "$config" 60; then
        export QUORVALEN_AUTH_EMULATOR_HOST="$auth"
      else
        echo "test.sh: the Auth emulator did not start (see $QUORVALEN_EMULATOR_DIR/auth.log); its tests will skip"
      fi
    else
      echo "test.sh: firebase-tools could not be installed; the Auth emulator tests will skip"
    fi
  fi
  # QUORVALEN_EMULATORS_AUTH_ONLY=1: only the Auth emulator (for runs that need no document database).
  [ "${QUORVALEN_EMULATORS_AUTH_ONLY:-0}" = "1" ] && return 0
  local jar firestore="127.0.0.1:$QUORVALEN_FIRESTORE_EMULATOR_PORT"
  if jar="$(quorvalen_firestore_jar)" && command -v java >/dev/null; then
    HOME="$QUORVALEN_EMULATOR_DIR/home" java -Duser.language=en -cp "$jar" com.google.cloud.datastore.emulator.firestore.CloudFirestore start \
      --host=127.0.0.1 --port="$QUORVALEN_FIRESTORE_EMULATOR_PORT" >"$QUORVALEN_EMULATOR_DIR/firestore.log" 2>&1 &
    QUORVALEN_EMULATOR_PIDS+=("$!")
    if quorvalen_wait_for "http://$firestore/" 60; then
      export QUORVALEN_FIRESTORE_EMULATOR_HOST="$firestore"
    else
      echo "test.sh: the Cloud Firestore emulator did not start; its tests will skip"
    fi
  else
    echo "test.sh: no Cloud Firestore emulator jar; the document database tests against it will skip"
  fi
}

quorvalen_emulators_stop() {
  local pid i
  for pid in "${QUORVALEN_EMULATOR_PIDS[@]}"; do
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  # They write their last files while stopping: wait for them (at most 10 s) before removing the folder.
  for pid in "${QUORVALEN_EMULATOR_PIDS[@]}"; do
    i=0
    while [ "$i" -lt 20 ] && kill -0 "$pid" 2>/dev/null; do
      sleep 0.5
      i=$((i + 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  QUORVALEN_EMULATOR_PIDS=()
  [ -n "$QUORVALEN_EMULATOR_DIR" ] && rm -rf "$QUORVALEN_EMULATOR_DIR"
  QUORVALEN_EMULATOR_DIR=""
}
