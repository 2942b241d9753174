#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest with a private PulseAudio server.
set -euo pipefail
QUORVALEN_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$QUORVALEN_ROOT/scripts/common.sh"
BUILD_DIR="${QUORVALEN_BUILD_DIR:-$QUORVALEN_ROOT/build}"

quorvalen_install_packages
quorvalen_build "$BUILD_DIR"

source "$QUORVALEN_ROOT/scripts/pulse_sandbox.sh"
quorvalen_pulse_start || echo "test.sh: no PulseAudio server; real-device tests will skip"
trap quorvalen_pulse_stop EXIT

cd "$BUILD_DIR"
ctest --output-on-failure -j "${QUORVALEN_JOBS:-$(nproc)}" --timeout 600
