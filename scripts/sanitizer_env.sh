# Run-time settings of the sanitized build (./test.sh --sanitize): stop at the first report, check leaks at
# exit, and ignore only the leaks of outside libraries listed in scripts/lsan_suppressions.txt.
# quorvalen_sanitizer_env <build dir>: call after the PulseAudio server has started (it must not inherit them).
quorvalen_sanitizer_env() {
  local build_dir
  build_dir="$(cd "$1" && pwd)"
  # Libraries stay loaded until exit (the shim is built with the system compiler, without sanitizers).
  cc -shared -fPIC -O2 -o "$build_dir/libkeep_libraries_loaded.so" "$QUORVALEN_ROOT/scripts/keep_libraries_loaded.c"
  export LD_PRELOAD="$build_dir/libkeep_libraries_loaded.so${LD_PRELOAD:+:$LD_PRELOAD}"
  # ALSA loaded at start: when it only comes in with the engine library, the leak check at exit misreads the
  # thread-local storage of its sound-server plug-in and the tracer crashes after the tests passed.
  local alsa
  alsa="$(ldconfig -p | awk '/libasound\.so\.2 .*x86-64/ { print $NF; exit }')"
  [ -n "$alsa" ] && LD_PRELOAD="$LD_PRELOAD:$alsa"
  # The shim comes before the sanitizer runtime in the library list; it allocates nothing.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$QUORVALEN_ROOT/scripts/lsan_suppressions.txt:print_suppressions=0"
}
