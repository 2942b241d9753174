# A private PulseAudio server for the tests: its own runtime folder, a null sink whose monitor
# is the default source (also offered as the plain source "quorvalen_input", since QtMultimedia
# does not list monitor sources), and an ALSA configuration (through HOME) that routes "default" to it.
QUORVALEN_PULSE_DIR=""
QUORVALEN_PULSE_PID=""

quorvalen_pulse_start() {
  command -v pulseaudio >/dev/null || return 1
  QUORVALEN_PULSE_DIR="$(mktemp -d /tmp/quorvalen-pulse.XXXXXX)"
  mkdir -p "$QUORVALEN_PULSE_DIR/runtime" "$QUORVALEN_PULSE_DIR/home" "$QUORVALEN_PULSE_DIR/state"
  chmod 700 "$QUORVALEN_PULSE_DIR/runtime"
  cat > "$QUORVALEN_PULSE_DIR/default.pa" <<PA
load-module module-native-protocol-unix socket=$QUORVALEN_PULSE_DIR/runtime/native auth-anonymous=1
load-module module-null-sink sink_name=quorvalen_null rate=48000 channels=2 sink_properties=device.description=Quorvalen_Null_Output
load-module module-remap-source master=quorvalen_null.monitor source_name=quorvalen_input source_properties=device.description=Quorvalen_Input
set-default-sink quorvalen_null
set-default-source quorvalen_null.monitor
PA
  cat > "$QUORVALEN_PULSE_DIR/daemon.conf" <<PA
exit-idle-time = -1
flat-volumes = no
default-sample-rate = 48000
PA
  cat > "$QUORVALEN_PULSE_DIR/home/.asoundrc" <<ALSA
pcm.!default { type pulse }
ctl.!default { type pulse }
ALSA
  export XDG_RUNTIME_DIR="$QUORVALEN_PULSE_DIR/runtime"
  export PULSE_RUNTIME_PATH="$QUORVALEN_PULSE_DIR/runtime"
  export PULSE_STATE_PATH="$QUORVALEN_PULSE_DIR/state"
  export PULSE_SERVER="unix:$QUORVALEN_PULSE_DIR/runtime/native"
  pulseaudio -n --daemonize=no --use-pid-file=no --system=no --disallow-exit \
    -F "$QUORVALEN_PULSE_DIR/default.pa" --log-target=file:"$QUORVALEN_PULSE_DIR/pulse.log" \
    --exit-idle-time=-1 >/dev/null 2>&1 &
  QUORVALEN_PULSE_PID=$!
  for _ in $(seq 1 50); do
    if pactl info >/dev/null 2>&1; then
      export HOME="$QUORVALEN_PULSE_DIR/home"
      export QUORVALEN_PULSE=1
      return 0
    fi
    sleep 0.1
  done
  quorvalen_pulse_stop
  return 1
}

quorvalen_pulse_stop() {
  if [ -n "$QUORVALEN_PULSE_PID" ]; then
    kill "$QUORVALEN_PULSE_PID" 2>/dev/null || true
    wait "$QUORVALEN_PULSE_PID" 2>/dev/null || true
    QUORVALEN_PULSE_PID=""
  fi
  if [ -n "$QUORVALEN_PULSE_DIR" ]; then
    rm -rf "$QUORVALEN_PULSE_DIR"
    QUORVALEN_PULSE_DIR=""
  fi
}
