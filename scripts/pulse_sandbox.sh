# Private PulseAudio servers for the tests, several side by side so that sound tests run in parallel. Each has its
# own runtime folder, a null sink whose monitor is the default source (also offered as the plain source
# "quorvalen_input", since QtMultimedia does not list monitor sources); an ALSA configuration (through HOME) routes
# "default" to whichever server PULSE_SERVER names. Server 0 is the one exported to everything started from here;
# a test that CTest gives one of the "pulse" resources moves itself to that server (tests/support/pulse_group.h).
QUORVALEN_PULSE_DIR=""
QUORVALEN_PULSE_PIDS=()

# How many servers: QUORVALEN_PULSE_SERVERS_COUNT, else half the cores, at least 2 and at most 4.
quorvalen_pulse_server_count() {
  local count="${QUORVALEN_PULSE_SERVERS_COUNT:-}"
  if ! [[ "$count" =~ ^[0-9]+$ ]] || [ "$count" -lt 1 ]; then
    count=$(( $(nproc) / 2 ))
    [ "$count" -lt 2 ] && count=2
    [ "$count" -gt 4 ] && count=4
  fi
  echo "$count"
}

# quorvalen_pulse_start_one <folder>: one server in that folder; its pid is added to QUORVALEN_PULSE_PIDS.
# The null sink does not rewind: with rewinds it held every new stream (and every stream after an underrun) for about
# 1.7 s before taking its sound, so a ten-second run played 9. Its thread runs real-time where the system allows it,
# as a desktop's sound server does.
quorvalen_pulse_start_one() {
  local dir="$1"
  mkdir -p "$dir/runtime" "$dir/state"
  chmod 700 "$dir/runtime"
  cat > "$dir/default.pa" <<PA
load-module module-native-protocol-unix socket=$dir/runtime/native auth-anonymous=1
load-module module-null-sink sink_name=quorvalen_null rate=48000 channels=2 norewinds=1 sink_properties=device.description=Quorvalen_Null_Output
load-module module-remap-source master=quorvalen_null.monitor source_name=quorvalen_input source_properties=device.description=Quorvalen_Input
set-default-sink quorvalen_null
set-default-source quorvalen_null.monitor
PA
  cat > "$dir/daemon.conf" <<PA
exit-idle-time = -1
flat-volumes = no
default-sample-rate = 48000
high-priority = yes
realtime-scheduling = yes
realtime-priority = 5
PA
  # Where it may, the server runs ahead of the tests' other work (they share the processors with it).
  local boost=()
  if [ "$(nice -n -10 nice 2>/dev/null)" = "-10" ]; then
    boost=(nice -n -10)
  fi
  XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
    "${boost[@]}" pulseaudio -n --daemonize=no --use-pid-file=no --system=no --disallow-exit \
    -F "$dir/default.pa" --log-target=file:"$dir/pulse.log" --log-level="${QUORVALEN_PULSE_LOG_LEVEL:-notice}" \
    --exit-idle-time=-1 >/dev/null 2>&1 &
  QUORVALEN_PULSE_PIDS+=("$!")
  for _ in $(seq 1 50); do
    if PULSE_SERVER="unix:$dir/runtime/native" pactl info >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# quorvalen_pulse_start [count]: the servers in folders 0..count-1 of one temporary folder.
quorvalen_pulse_start() {
  command -v pulseaudio >/dev/null || return 1
  local count="${1:-$(quorvalen_pulse_server_count)}"
  QUORVALEN_PULSE_DIR="$(mktemp -d /tmp/quorvalen-pulse.XXXXXX)"
  mkdir -p "$QUORVALEN_PULSE_DIR/home"
  cat > "$QUORVALEN_PULSE_DIR/home/.asoundrc" <<ALSA
pcm.!default { type pulse }
ctl.!default { type pulse }
ALSA
  local index
  for index in $(seq 0 $((count - 1))); do
    if ! quorvalen_pulse_start_one "$QUORVALEN_PULSE_DIR/$index"; then
      quorvalen_pulse_stop
      return 1
    fi
  done
  export XDG_RUNTIME_DIR="$QUORVALEN_PULSE_DIR/0/runtime"
  export PULSE_RUNTIME_PATH="$QUORVALEN_PULSE_DIR/0/runtime"
  export PULSE_STATE_PATH="$QUORVALEN_PULSE_DIR/0/state"
  export PULSE_SERVER="unix:$QUORVALEN_PULSE_DIR/0/runtime/native"
  export HOME="$QUORVALEN_PULSE_DIR/home"
  export QUORVALEN_PULSE=1
  export QUORVALEN_PULSE_SERVERS="$QUORVALEN_PULSE_DIR"
  export QUORVALEN_PULSE_SERVERS_COUNT="$count"
  return 0
}

# quorvalen_pulse_resources <file> [cpu slots]: the resources CTest hands out, one "pulse" resource per running server
# (one when none runs, so the sound tests still take turns and skip), and the "cpu" slots the other tests take one
# each (1024 unless given).
quorvalen_pulse_resources() {
  local file="$1" cpu="${2:-1024}" count=1 index entries=""
  if [ "${QUORVALEN_PULSE:-}" = "1" ]; then
    count="${QUORVALEN_PULSE_SERVERS_COUNT:-1}"
  fi
  for index in $(seq 0 $((count - 1))); do
    [ -n "$entries" ] && entries="$entries,"
    entries="$entries{\"id\":\"$index\",\"slots\":1}"
  done
  printf '{"version":{"major":1,"minor":0},"local":[{"pulse":[%s],"cpu":[{"id":"0","slots":%s}]}]}\n' "$entries" "$cpu" \
    > "$file"
}

quorvalen_pulse_stop() {
  local pid
  for pid in "${QUORVALEN_PULSE_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${QUORVALEN_PULSE_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  QUORVALEN_PULSE_PIDS=()
  if [ -n "$QUORVALEN_PULSE_DIR" ]; then
    rm -rf "$QUORVALEN_PULSE_DIR"
    QUORVALEN_PULSE_DIR=""
  fi
}
