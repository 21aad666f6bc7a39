#!/bin/bash
# run_scripts.sh <run-win.sh> <command_runner.exe> - runs each case below through the
# runner under Wine (from this folder, with the frame probe and the plug-ins next to the runner) and
# compares stdout, stderr and the exit code with <case>.stdout, <case>.stderr (a missing
# file means no output) and the code in the table.
set -u
runwin=$(realpath "$1") runner=$(realpath "$2") || exit 1
probe=$(dirname "$runner")/FrameProbeA.dll
strings=$(dirname "$runner")/BrenvikUtil_16.dll
banks=$(dirname "$runner")/BrenvikUtil_01.dll
console=$(dirname "$runner")/BrenvikUtil_11.dll
cd "$(dirname "$0")" || exit 1
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
failures=0

check() {  # check <case> <exit code> <runner arguments...>
  local name=$1 want=$2 got stream; shift 2
  "$runwin" "$runner" "$@" >"$out/stdout" 2>"$out/stderr"; got=$?
  for stream in stdout stderr; do
    sed -i 's/\r$//' "$out/$stream"   # Wine's console streams write "\r\n"
    if ! diff -u --label "$name.$stream (expected)" --label "$name.$stream" \
        <(cat "$name.$stream" 2>/dev/null) "$out/$stream"; then failures=$((failures + 1)); fi
  done
  if [ "$got" != "$want" ]; then echo "$name: exit code $got, expected $want"; failures=$((failures + 1)); fi
}

# BrenvikUtil_19 loads BrenvikUtil_20 by its bare name when it starts: it must find the
# copy the runner loaded from the same folder, not the one beside the runner.
plugins=$out/plugins
mkdir -p "$plugins" && cp "$(dirname "$runner")"/BrenvikUtil_19.dll "$(dirname "$runner")"/BrenvikUtil_20.dll "$plugins"/

check basics          0 --check-leaks basics.bas "$probe"
check runtime_error   1 runtime_error.bas "$probe" --check-leaks
check no_form         2 no_form.bas "$probe"
check strings         1 --check-leaks strings.bas "$strings"
check banks           1 --check-leaks banks.bas "$banks"
check console         0 --check-leaks console.bas "$console"
check object_groups   0 --check-leaks object_groups.bas "$plugins/BrenvikUtil_19.dll" "$plugins/BrenvikUtil_20.dll"
check malformed       2 malformed.bas "$probe"
check no_arguments    2
check no_plugin       2 basics.bas
check unknown_option  2 basics.bas "$probe" --frob
check missing_plugin  2 basics.bas no_such_plugin.dll
check missing_script  2 no_such_script.bas "$probe"

[ "$failures" = 0 ] && echo "all runner scripts give the expected output"
exit $((failures != 0))
