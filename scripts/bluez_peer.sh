# A BlueZ-shaped peer for the Bluetooth LE plug-in's tests: a private system bus (dbus-daemon with a
# configuration of its own in a temporary folder) and the peer program built with the tests, which
# serves org.bluez there with the simulated processor behind its characteristics. When it is up,
# QUORVALEN_BLUEZ_PEER_BUS holds the bus address for the tests; otherwise their tests skip.
QUORVALEN_BLUEZ_PEER_DIR=""
QUORVALEN_BLUEZ_PEER_PIDS=()

# quorvalen_bluez_peer_start <build dir>
quorvalen_bluez_peer_start() {
  local peer="$1/bin/bluez_peer"
  command -v dbus-daemon >/dev/null || { echo "test.sh: no dbus-daemon; the Bluetooth plug-in tests will skip"; return 0; }
  [ -x "$peer" ] || { echo "test.sh: $peer is not built; the Bluetooth plug-in tests will skip"; return 0; }
  QUORVALEN_BLUEZ_PEER_DIR="$(mktemp -d /tmp/quorvalen-bluez.XXXXXX)"
  local address="unix:path=$QUORVALEN_BLUEZ_PEER_DIR/system_bus_socket"
  cat > "$QUORVALEN_BLUEZ_PEER_DIR/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>$address</listen>
  <auth>EXTERNAL</auth>
  <policy user="$(id -un)">
    <allow own="org.bluez"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$QUORVALEN_BLUEZ_PEER_DIR/bus.conf" --nofork --nosyslog \
    >"$QUORVALEN_BLUEZ_PEER_DIR/bus.log" 2>&1 &
  QUORVALEN_BLUEZ_PEER_PIDS+=("$!")
  local i
  for ((i = 0; i < 50; i++)); do
    [ -S "$QUORVALEN_BLUEZ_PEER_DIR/system_bus_socket" ] && break
    sleep 0.1
  done
  DBUS_SYSTEM_BUS_ADDRESS="$address" "$peer" >"$QUORVALEN_BLUEZ_PEER_DIR/peer.log" 2>&1 &
  QUORVALEN_BLUEZ_PEER_PIDS+=("$!")
  for ((i = 0; i < 50; i++)); do
    if grep -q "serving org.bluez" "$QUORVALEN_BLUEZ_PEER_DIR/peer.log" 2>/dev/null; then
      export QUORVALEN_BLUEZ_PEER_BUS="$address"
      return 0
    fi
    sleep 0.1
  done
  echo "test.sh: the BlueZ-shaped peer did not start:" "$(cat "$QUORVALEN_BLUEZ_PEER_DIR"/*.log)"
  quorvalen_bluez_peer_stop
}

quorvalen_bluez_peer_stop() {
  local pid
  for pid in "${QUORVALEN_BLUEZ_PEER_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  QUORVALEN_BLUEZ_PEER_PIDS=()
  [ -n "$QUORVALEN_BLUEZ_PEER_DIR" ] && rm -rf "$QUORVALEN_BLUEZ_PEER_DIR"
  QUORVALEN_BLUEZ_PEER_DIR=""
  unset QUORVALEN_BLUEZ_PEER_BUS
}
