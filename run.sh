#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvalen. A build without deployment cloud options
# (data/cloud_options.json beside the executable) runs against the local cloud (scripts/local_cloud.sh), and one
# whose options name no backend against the local alignment service (scripts/alignment_service.sh).
set -euo pipefail
QUORVALEN_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$QUORVALEN_ROOT/scripts/common.sh"
BUILD_DIR="${QUORVALEN_BUILD_DIR:-$QUORVALEN_ROOT/build}"

quorvalen_install_packages
# Two runs at once build one after the other.
mkdir -p "$BUILD_DIR"
exec 7>>"$BUILD_DIR/.run.lock"
flock 7
quorvalen_build "$BUILD_DIR"
exec 7>&-

if [ ! -x "$BUILD_DIR/bin/Quorvalen" ]; then
  echo "run.sh: the Quorvalen executable is not part of this build yet" >&2
  exit 1
fi
DEPLOYMENT_OPTIONS="$BUILD_DIR/bin/data/cloud_options.json"
source "$QUORVALEN_ROOT/scripts/alignment_service.sh"
quorvalen_run_stop() {
  quorvalen_alignment_service_stop
  if declare -F quorvalen_local_cloud_stop >/dev/null; then quorvalen_local_cloud_stop; fi
}
trap quorvalen_run_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [ -e "$DEPLOYMENT_OPTIONS" ]; then
  echo "Quorvalen: the deployment's cloud options in $DEPLOYMENT_OPTIONS; no local cloud"
else
  source "$QUORVALEN_ROOT/scripts/local_cloud.sh"
  if ! quorvalen_local_cloud_start; then
    unset QUORVALEN_LOCAL_CLOUD_OPTIONS
    echo "Quorvalen: no local cloud; Quorvalen starts signed out"
  fi
fi
# Without a deployment backend, the guided alignment talks to the local alignment service.
quorvalen_alignment_service_start "$BUILD_DIR"
status=0
"$BUILD_DIR/bin/Quorvalen" "$@" 8>&- 9>&- || status=$?
exit "$status"
