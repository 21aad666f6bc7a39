#!/bin/bash
# check_dying.sh <tools folder> <dying_tests.exe> - every way of dying must fail the run
# of a test program; the same program left alone must pass.
set -u
tools=$1 prog=$2
failures=0
expect() {  # expect pass|fail <script> <args...>
  local want=$1; shift
  "$@" >/dev/null 2>&1; local rc=$?
  if { [ "$want" = pass ] && [ $rc != 0 ]; } || { [ "$want" = fail ] && [ $rc = 0 ]; }; then
    echo "expected $want, got exit code $rc: ${*##*/}"; failures=$((failures + 1))
  fi
}
expect pass "$tools/run-gtest.sh" "$prog"
for way in overflow fault exit terminate fail; do
  expect fail "$tools/run-gtest.sh" "$prog" --die=$way
done
# Wine leaves 0 or 1 after an overflow in exception dispatch; the runner must not.
expect fail "$tools/run-win.sh" "$prog" --die=overflow
# The same with stderr going into a file, which Wine then writes itself: Wine's note is
# still read (134), whatever exit code Wine leaves.
log=$(mktemp) || exit 1
"$tools/run-win.sh" "$prog" --die=overflow >/dev/null 2>"$log"; rc=$?
rm -f "$log"
if [ $rc != 134 ]; then echo "expected exit code 134, got $rc with stderr in a file: --die=overflow"; failures=$((failures + 1)); fi
[ $failures = 0 ] && echo "a test program that dies fails its run, in all 7 ways tried"
exit $((failures != 0))
