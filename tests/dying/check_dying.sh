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
[ $failures = 0 ] && echo "a test program that dies fails its run, in all 6 ways tried"
exit $((failures != 0))
