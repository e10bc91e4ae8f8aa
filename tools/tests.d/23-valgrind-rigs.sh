#!/usr/bin/env bash
# The snapshot modes and rigs under valgrind's memory checker. They live on
# delayed calls that own and end themselves, where a freed capture reads back
# fine in a plain run and corrupts the heap only now and then in the real
# program; valgrind reports any such read at once. The plain build's test
# program is used as it is (no rebuild), under a virtual display.
set -euo pipefail
: "${VESKDAW_BUILD:?run through tools/test.sh}"
tests="$VESKDAW_BUILD/app/diagnostics/veskdaw_diagnostics_tests"
if [ ! -x "$tests" ]; then
  echo "23-valgrind-rigs: the test program is missing: $tests (build veskdaw_diagnostics_tests)" >&2
  exit 1
fi
log="$(mktemp -t veskdaw-valgrind.XXXXXX)"
trap 'rm -f "$log"' EXIT
if ! xvfb-run -a valgrind --quiet --error-exitcode=9 "$tests" --gtest_brief=1 >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "23-valgrind-rigs: failed" >&2
  exit 1
fi
echo "23-valgrind-rigs: ok ($(grep -aoE '[0-9]+ tests? from [0-9]+ test suites? ran' "$log" | tail -1))"
