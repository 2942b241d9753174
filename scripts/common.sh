# Shared by run.sh and test.sh: packages, configure, build.
QUORVALEN_PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-connectivity-dev
  qt6-image-formats-plugins qtkeychain-qt6-dev qcoro-qt6-dev libgl-dev
  nlohmann-json3-dev portaudio19-dev libpulse-dev libmp3lame-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  pulseaudio pulseaudio-utils alsa-utils libasound2-plugins
  dbus dbus-daemon
  fonts-dejavu-core
  xvfb xdotool libxcb1-dev
  qt6-httpserver-dev
  librtmidi-dev jackd2
  libsoundtouch-dev
  espeak-ng
  ladspa-sdk
)
# The sanitized tree (./test.sh --sanitize) and scripts/fuzz.sh also need clang with its sanitizer and libFuzzer
# runtimes.
QUORVALEN_CLANG_PACKAGES=(clang libclang-rt-dev)

# quorvalen_install_packages [packages...]: the given packages, or QUORVALEN_PACKAGES.
quorvalen_install_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${QUORVALEN_PACKAGES[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "These packages are missing; install them as root and run again:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    return 1
  fi
}

# quorvalen_build <build dir> [extra cmake arguments...]
quorvalen_build() {
  local build_dir="$1"
  shift
  local jobs
  jobs="${QUORVALEN_JOBS:-$(nproc)}"
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  # Room for the normal and the sanitized tree at once, so neither pushes the other out.
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
  cmake -S "$QUORVALEN_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  # QUORVALEN_BUILD_MAX_LOAD: no new compile starts while the load average is above it (a build beside tests).
  local limit=()
  [ -n "${QUORVALEN_BUILD_MAX_LOAD:-}" ] && limit=(-- -l "$QUORVALEN_BUILD_MAX_LOAD")
  cmake --build "$build_dir" -j "$jobs" "${limit[@]}"
}
