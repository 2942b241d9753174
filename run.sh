#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvalen.
set -euo pipefail
QUORVALEN_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$QUORVALEN_ROOT/scripts/common.sh"
BUILD_DIR="${QUORVALEN_BUILD_DIR:-$QUORVALEN_ROOT/build}"

quorvalen_install_packages
quorvalen_build "$BUILD_DIR"

if [ ! -x "$BUILD_DIR/bin/Quorvalen" ]; then
  echo "run.sh: the Quorvalen executable is not part of this build yet" >&2
  exit 1
fi
source "$QUORVALEN_ROOT/scripts/alignment_service.sh"
quorvalen_alignment_service_start "$BUILD_DIR"
trap quorvalen_alignment_service_stop EXIT
"$BUILD_DIR/bin/Quorvalen" "$@"
