# A JACK server with the dummy driver (no sound card) for the MIDI controller tests. It runs under a name
# of its own, so several checkouts can test at once. When it is up, QUORVALEN_JACK_SERVER names it and
# QUORVALEN_JACK is 1; otherwise the MIDI tests that need it skip. It is not JACK_DEFAULT_SERVER for everything
# started from here: through ALSA's jack plug-in every sound test's device listing would then open JACK clients
# (and now and then hang closing them); the MIDI tests name it as their default in their own process.
QUORVALEN_JACK_DIR=""
QUORVALEN_JACK_PID=""

quorvalen_jack_start() {
  command -v jackd >/dev/null || { echo "test.sh: no jackd; the MIDI controller tests will skip"; return 0; }
  QUORVALEN_JACK_DIR="$(mktemp -d /tmp/quorvalen-jack.XXXXXX)"
  local name="quorvalen-${QUORVALEN_JACK_DIR##*.}"
  JACK_NO_START_SERVER=1 jackd --no-realtime -n "$name" -d dummy -r 48000 -p 512 \
    >"$QUORVALEN_JACK_DIR/jackd.log" 2>&1 &
  QUORVALEN_JACK_PID="$!"
  local i
  for ((i = 0; i < 50; i++)); do
    if JACK_DEFAULT_SERVER="$name" jack_lsp >/dev/null 2>&1; then
      export QUORVALEN_JACK_SERVER="$name" JACK_NO_START_SERVER=1 QUORVALEN_JACK=1
      return 0
    fi
    kill -0 "$QUORVALEN_JACK_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "test.sh: the JACK server did not start:" "$(cat "$QUORVALEN_JACK_DIR/jackd.log")"
  quorvalen_jack_stop
}

quorvalen_jack_stop() {
  if [ -n "$QUORVALEN_JACK_PID" ]; then
    kill "$QUORVALEN_JACK_PID" 2>/dev/null || true
    wait "$QUORVALEN_JACK_PID" 2>/dev/null || true
  fi
  QUORVALEN_JACK_PID=""
  [ -n "$QUORVALEN_JACK_DIR" ] && rm -rf "$QUORVALEN_JACK_DIR"
  QUORVALEN_JACK_DIR=""
  unset QUORVALEN_JACK QUORVALEN_JACK_SERVER
}
