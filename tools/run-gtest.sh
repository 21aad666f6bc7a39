#!/bin/bash
# run-gtest.sh prog.exe [args...] - runs a GoogleTest program under Wine and passes only
# when it ran to its end: exit code 0, a "[  PASSED  ]" summary and no "[  FAILED  ]"
# line. A program that crashes, overflows its stack or exits half-way never prints
# the summary, whatever exit code it leaves.
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp) || exit 2
trap 'rm -f "$out"' EXIT
"$here/run-win.sh" "$@" | tee "$out"
rc=${PIPESTATUS[0]}
sed -i 's/\r$//' "$out"
if [ "$rc" != 0 ]; then
  echo "run-gtest.sh: $(basename "$1") exited with $rc" >&2; exit 1
fi
if ! grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$out" || grep -qE '^\[  FAILED  \]' "$out"; then
  echo "run-gtest.sh: $(basename "$1") did not run to its end with every test passed" >&2; exit 1
fi
