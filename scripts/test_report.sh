# What a CTest run skipped and why, and the closing count.
# quorvalen_test_report <build dir> <ctest output>: prints each skipped test with its reason and
# "tests: N passed, N failed, N skipped". Under CI a skip fails the run unless its reason names a peer that
# this machine cannot have (the Cloud Firestore emulator without its jar); test.sh starts every other peer.
quorvalen_test_report() {
  local build_dir="$1" output="$2"
  local log="$build_dir/Testing/Temporary/LastTest.log"
  local total failed skipped
  total="$(grep -Eo 'tests failed out of [0-9]+' "$output" | tail -1 | grep -Eo '[0-9]+$' || echo 0)"
  failed="$(grep -Eo '[0-9]+ tests failed out of' "$output" | tail -1 | grep -Eo '^[0-9]+' || echo 0)"
  # "  12 - Suite.Name (Skipped)" under "The following tests did not run:"
  local names
  names="$(sed -n '/^The following tests did not run:/,/^[^[:space:]]/p' "$output" | grep -E '\(Skipped\)$' |
    sed -E 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/' || true)"
  skipped=0
  [ -n "$names" ] && skipped="$(printf '%s\n' "$names" | wc -l)"
  local unexpected=0 name reason
  if [ "$skipped" -gt 0 ]; then
    echo "Skipped tests:"
    while IFS= read -r name; do
      # GoogleTest prints "<file>:<line>: Skipped" and the reason on the next line.
      reason="$(awk -v want="$name" '
        /^[0-9]+\/[0-9]+ Test: / { current = substr($0, index($0, "Test: ") + 6) }
        current == want && grab { print; exit }
        current == want && /: Skipped$/ { grab = 1 }' "$log" 2>/dev/null)"
      echo "  $name: ${reason:-no reason given}"
      if [[ "$reason" == *"QUORVALEN_FIRESTORE_EMULATOR_HOST is not set"* && -z "${QUORVALEN_FIRESTORE_EMULATOR_HOST:-}" ]]; then
        continue
      fi
      unexpected=$((unexpected + 1))
    done <<<"$names"
  fi
  # The first assertion of each failed test (three at most), one line each, for the run's summary.
  if [ "$failed" -gt 0 ]; then
    sed -n '/^The following tests FAILED:/,$p' "$output" | grep -E '^[[:space:]]*[0-9]+ - .* \(' |
      sed -E 's/^[[:space:]]*[0-9]+ - (.*) \([^)]*\)$/\1/' | head -3 | while IFS= read -r name; do
      reason="$(awk -v want="$name" '
        /^[0-9]+\/[0-9]+ Test: / { current = substr($0, index($0, "Test: ") + 6) }
        current == want && grab > 0 { printf " | %s", $0; if (--grab == 0) exit }
        current == want && grab == 0 && /: Failure$/ { sub(/^.*\//, ""); printf "%s", $0; grab = 3 }' "$log" 2>/dev/null)"
      echo "failed: $name: ${reason:-no assertion printed (crash or timeout?)}" | cut -c1-600
    done
  fi
  echo "tests: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
  if [ "${CI:-}" = "true" ] && [ "$unexpected" -gt 0 ]; then
    echo "test.sh: $unexpected tests skipped under CI; only a test of the Cloud Firestore emulator may skip, where its jar is missing" >&2
    return 1
  fi
  return 0
}
