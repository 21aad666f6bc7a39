#!/bin/bash
# run_scripts.sh <run-win.sh> <command_runner.exe> - runs each case below through the
# runner under Wine (from this folder, with the plug-ins from the runner's folder) and
# compares stdout, stderr and the exit code with <case>.stdout, <case>.stderr (a missing
# file means no output) and the code in the table. Output is compared byte for byte:
# the runner writes plain LF line ends.
set -u
runwin=$(realpath "$1") runner=$(realpath "$2") || exit 1
bin=$(dirname "$runner")
probe=$bin/FrameProbeA.dll strings=$bin/BrenvikUtil_16.dll pointers=$bin/BrenvikUtil_20.dll files=$bin/BrenvikUtil_22.dll
banks=$bin/BrenvikUtil_01.dll console=$bin/BrenvikUtil_11.dll
cd "$(dirname "$0")" || exit 1
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
failures=0

compare() {  # compare <label> <expected file or -> <actual file>
  if ! diff -u --label "$1 (expected)" --label "$1" "$2" "$3"; then failures=$((failures + 1)); fi
}

check() {  # check <case> <exit code> <runner arguments...>
  local name=$1 want=$2 got stream; shift 2
  "$runwin" "$runner" "$@" >"$out/stdout" 2>"$out/stderr"; got=$?
  for stream in stdout stderr; do
    compare "$name.$stream" <(cat "$name.$stream" 2>/dev/null) "$out/$stream"
  done
  if [ "$got" != "$want" ]; then echo "$name: exit code $got, expected $want"; failures=$((failures + 1)); fi
}

# A script given in the table ("\n" between lines) and the whole of stderr it gives.
error_case() {  # error_case <exit code> <expected stderr> <script>
  local want=$1 expected=$2 got
  printf '%b\n' "$3" >"$out/case.bas"
  "$runwin" "$runner" "$out/case.bas" "$strings" "$pointers" >"$out/stdout" 2>"$out/stderr"; got=$?
  compare "$3" <(printf '%s\n' "$expected") "$out/stderr"
  if [ "$got" != "$want" ]; then echo "$3: exit code $got, expected $want"; failures=$((failures + 1)); fi
}

# BrenvikUtil_19 loads BrenvikUtil_20 by its bare name when it starts: it must find the
# copy the runner loaded from the same folder, not the one beside the runner.
plugins=$out/plugins
mkdir -p "$plugins" && cp "$bin"/BrenvikUtil_19.dll "$bin"/BrenvikUtil_20.dll "$plugins"/

# One statement a line, as the runner first ran them.
check basics          0 --check-leaks basics.bas "$probe"
check runtime_error   1 runtime_error.bas "$probe" --check-leaks
check no_form         2 no_form.bas "$probe"
check strings         1 --check-leaks strings.bas "$strings"
check banks           1 --check-leaks banks.bas "$banks"
check console         0 --check-leaks console.bas "$console"
check object_groups   0 --check-leaks object_groups.bas "$plugins/BrenvikUtil_19.dll" "$plugins/BrenvikUtil_20.dll"
check window          0 --check-leaks window.bas "$bin/BrenvikUtil_13.dll"
# A runner alone in a folder has no 3D objects module, so the object groups plug-in cannot
# start: the missing dependency is named and the run ends with the plug-in's error.
alone=$out/alone
mkdir -p "$alone" && cp "$runner" "$bin/DBProCore.dll" "$alone"/
runner=$alone/command_runner.exe check startup_error 1 --check-leaks startup_error.bas "$plugins/BrenvikUtil_19.dll"
check malformed       2 malformed.bas "$probe"
check no_arguments    2
check no_plugin       2 basics.bas
check unknown_option  2 basics.bas "$probe" --frob
check missing_plugin  2 basics.bas no_such_plugin.dll
check missing_script  2 no_such_script.bas "$probe"

# The language, and programs written in it.
check language        0 --check-leaks language.bas "$strings"
check csv_levels      0 --check-leaks csv_levels.bas "$strings" "$files"
check highscores      0 --check-leaks highscores.bas "$strings" "$files"
check handlers        0 --check-leaks handlers.bas "$strings" "$pointers"
check results         0 --check-leaks results.bas "$pointers"
check reentrant       0 --check-leaks reentrant.bas "$pointers" "$strings"

# The commands of the plug-ins in BASIC terms.
check list_probe      0 --list "$probe"
check list_one        0 --list "split word\$" "$strings" "$pointers"
check list_none       2 --list "NO SUCH" "$strings"

# Errors: before anything runs (exit code 2) with line and column, or while running
# (exit code 1) in the host's runtime-error box with the line.
error_case 2 'line 2, column 13: expected ")", found end of line' 'PRINT 1\nPRINT (1 + 2'
error_case 2 'line 1, column 9: expected an expression, found end of line' 'x = 1 + '
error_case 2 'line 1, column 7: unterminated string' 'PRINT "open'
error_case 2 'line 1, column 9: malformed number' 'x = 1 + 2abc'
error_case 2 'line 1, column 5: constant 4000000000 is too large for an integer' 'x = 4000000000'
error_case 2 'line 1, column 6: constant 1e+39 is too large for a float' 'f# = 1.0e39'
error_case 2 'line 1, column 58: constant 5000000000 is too large for a dword' 'PRINT GET FUNCTION NAME$(1) + STR$(FUNCTION PTR IS VALID(5000000000))'
error_case 2 'line 1, column 11: cannot join a string and a number: make the number a string with STR$()' 'PRINT "a" + 1'
error_case 2 'line 1, column 6: cannot assign an integer to a$' 'a$ = 5'
error_case 2 'line 1, column 5: cannot assign a string to n' 'n = MID$("abc", 1, 2)'
error_case 2 'line 1, column 1: FOR without NEXT' 'FOR i = 1 TO 3\nPRINT i'
error_case 2 'line 2, column 1: NEXT without FOR (the WHILE of line 1, column 1 needs ENDWHILE first)' 'WHILE 1\nNEXT i'
error_case 2 'line 3, column 6: NEXT j does not close the FOR i of line 1, column 1' 'FOR i = 1 TO 2\nPRINT i\nNEXT j'
error_case 2 'line 1, column 1: EXIT outside a loop' 'EXIT'
error_case 2 'line 1, column 11: FOR cannot be part of a one-line IF; write an IF block' 'IF 1 THEN FOR i = 1 TO 2'
error_case 2 'line 2, column 3: label nowhere not found' 'PRINT 1\n  GOTO nowhere'
error_case 2 'line 1, column 7: unknown function or array: frob' 'PRINT frob(1)'
error_case 2 'line 1, column 7: unknown function: FROB IT' 'PRINT frob it(1)'
error_case 2 'line 1, column 1: TRIM$ is a function, not a command' 'TRIM$("a")'
error_case 2 'line 1, column 5: SPLIT STRING is a command, not a function' 'x = SPLIT STRING("a", ",")'
error_case 2 'line 1, column 1: unknown command: FROB 1, 2' 'FROB 1, 2'
error_case 2 'line 1, column 7: no form of MID$ takes (string, string); forms: MID$(string, integer, integer) -> string' 'PRINT MID$("a", "b")'
error_case 2 'line 1, column 7: FUNCTION f takes 2 arguments, not 1' 'PRINT f(1)\nFUNCTION f(a, b)\nENDFUNCTION a'
error_case 2 'line 1, column 7: FUNCTION f gives no value (its ENDFUNCTION has none)' 'PRINT f()\nFUNCTION f()\nENDFUNCTION'
error_case 2 'line 2, column 1: FUNCTION f has no ENDFUNCTION' 'PRINT 1\nFUNCTION f()\nPRINT 2'
error_case 2 'line 3, column 1: FUNCTION len has the name of a command' 'PRINT 1\n\nFUNCTION len(a$)\nENDFUNCTION 1'
error_case 2 'line 1, column 1: REMSTART without REMEND' 'REMSTART\nPRINT 1'
error_case 1 '[MessageBox] Error: Runtime Error - Array index 11 of a() is outside 0 to 10 at line 3' 'DIM a(10)\na(10) = 1\na(11) = 1'
error_case 1 '[MessageBox] Error: Runtime Error - Array index 3 in dimension 2 of g$() is outside 0 to 2 at line 2' 'DIM g$(1, 2)\nPRINT g$(1, 3)'
error_case 1 '[MessageBox] Error: Runtime Error - Array a() is used before its DIM at line 4' 'GOTO skip\nDIM a(1)\nskip:\nPRINT a(0)'
error_case 1 '[MessageBox] Error: Runtime Error - Division by zero at line 2' 'n = 0\nPRINT 1 / n'
error_case 1 '[MessageBox] Error: Runtime Error - RETURN without GOSUB at line 1' 'RETURN'
error_case 1 '[MessageBox] Error: Runtime Error - Array index 5 of q() is outside 0 to 2 at line 4' 'x = f(1)\nFUNCTION f(a)\n  DIM q(2)\n  q(a * 5) = 1\nENDFUNCTION 1'
error_case 1 '[MessageBox] Error: Runtime Error 110 - Position must be 1 or more at line 4' 'CALL FUNCTION NAME "f", 5\nPRINT "not reached"\nFUNCTION f(n)\n  PRINT MID$("abc", n - 5, 1)\nENDFUNCTION 1'
error_case 1 '[MessageBox] Error: Runtime Error - Stack overflow: too many FUNCTION calls inside each other (calling deep) at line 3' 'PRINT deep(1)\nFUNCTION deep(n)\nENDFUNCTION deep(n + 1)'

[ "$failures" = 0 ] && echo "all runner scripts give the expected output"
exit $((failures != 0))
