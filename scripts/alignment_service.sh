# The local alignment service for a first run without a deployment backend: run.sh starts it on
# 127.0.0.1 and stops it when the application ends; its sessions stay in the user's data folder. It
# checks the ID tokens against the local cloud's Auth emulator (QUORVALEN_LOCAL_CLOUD_OPTIONS); without
# the local cloud it refuses them all.
QUORVALEN_ALIGNMENT_SERVICE_PID=""

# quorvalen_alignment_service_wanted <build dir>: true when the deployment's options name no backend.
quorvalen_alignment_service_wanted() {
  local options="$1/bin/data/cloud_options.json"
  ! { [ -f "$options" ] && grep -Eq '"backendBaseUrl"[[:space:]]*:[[:space:]]*"[^"[:space:]]' "$options"; }
}

# quorvalen_alignment_service_start <build dir>: starts the service unless a deployment backend is set
# up; exports QUORVALEN_ALIGNMENT_SERVICE_HOST ("127.0.0.1:port") once it listens.
quorvalen_alignment_service_start() {
  local bin="$1/bin/alignment_service"
  quorvalen_alignment_service_wanted "$1" || return 0
  [ -x "$bin" ] || { echo "run.sh: no alignment service in this build" >&2; return 0; }
  local data="${XDG_DATA_HOME:-$HOME/.local/share}/Quorvalen/alignment_service"
  mkdir -p "$data"
  local out="$data/service.out"
  : > "$out"
  "$bin" --port "${QUORVALEN_ALIGNMENT_SERVICE_PORT:-0}" --data "$data" \
    --cloud-options "${QUORVALEN_LOCAL_CLOUD_OPTIONS:-}" > "$out" 2>&1 &
  QUORVALEN_ALIGNMENT_SERVICE_PID=$!
  local line _
  for _ in $(seq 1 50); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$out" || true)"
    if [ -n "$line" ]; then
      export QUORVALEN_ALIGNMENT_SERVICE_HOST="${line#listening on }"
      return 0
    fi
    kill -0 "$QUORVALEN_ALIGNMENT_SERVICE_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "run.sh: the alignment service did not start (see $out)" >&2
  quorvalen_alignment_service_stop
}

quorvalen_alignment_service_stop() {
  if [ -n "$QUORVALEN_ALIGNMENT_SERVICE_PID" ]; then
    kill "$QUORVALEN_ALIGNMENT_SERVICE_PID" 2>/dev/null || true
    wait "$QUORVALEN_ALIGNMENT_SERVICE_PID" 2>/dev/null || true
    QUORVALEN_ALIGNMENT_SERVICE_PID=""
  fi
}
