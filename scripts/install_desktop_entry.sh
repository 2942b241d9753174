#!/usr/bin/env bash
# Installs the desktop entry of a build for the current user: the program and its two shortcuts
# (the DJ desk, the guided alignment), which a running Quorvalen opens itself.
# Usage: scripts/install_desktop_entry.sh [build dir]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
EXECUTABLE="$BUILD_DIR/bin/Quorvalen"
[ -x "$EXECUTABLE" ] || { echo "install_desktop_entry.sh: $EXECUTABLE is not built" >&2; exit 1; }
# The path goes into Exec= unquoted and through sed: only plain path characters.
if [[ ! "$EXECUTABLE" =~ ^[A-Za-z0-9/._+-]+$ ]]; then
  echo "install_desktop_entry.sh: the build path holds characters a desktop entry would need quoted ($EXECUTABLE)" >&2
  exit 1
fi
APPLICATIONS="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$APPLICATIONS"
sed "s|@EXECUTABLE@|$EXECUTABLE|g" "$ROOT/packaging/linux/quorvalen.desktop.in" > "$APPLICATIONS/quorvalen.desktop.tmp"
mv "$APPLICATIONS/quorvalen.desktop.tmp" "$APPLICATIONS/quorvalen.desktop"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$APPLICATIONS/quorvalen.desktop"; fi
echo "Installed $APPLICATIONS/quorvalen.desktop"
