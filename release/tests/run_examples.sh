#!/bin/bash
# run_examples.sh <run-win.sh> <command_runner.exe> <checks dir> <plug-in dir> - runs every
# example of the reference (<checks>/<plug-in>/<name>.bas, one per command and the
# plug-in's example program) on the command runner with its own plug-in from <plug-in
# dir> (and those named in <name>.also), and compares what it prints with <name>.expected: "= line" exactly, "~ line"
# with every run of digits standing for any run of digits. An example must end without
# an error and leave no host string behind.
set -u
runwin=$(realpath "$1") runner=$(realpath "$2") checks=$(realpath "$3") plugins=$(realpath "$4") || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0 count=0
for dir in "$checks"/*/; do
  stem=$(basename "$dir")
  dll=$plugins/$stem.dll
  [ -f "$dll" ] || { echo "$stem: no $dll for its examples"; failures=$((failures + 1)); continue; }
  for script in "$dir"*.bas; do
    name=$stem/$(basename "$script" .bas)
    count=$((count + 1))
    rm -rf "$work/run" && mkdir "$work/run"   # examples that write files write them here
    dlls=("$dll")
    if [ -f "${script%.bas}.also" ]; then
      while read -r other; do dlls+=("$plugins/$other.dll"); done <"${script%.bas}.also"
    fi
    (cd "$work/run" && "$runwin" "$runner" --check-leaks "$script" "${dlls[@]}" >"$work/stdout" 2>"$work/stderr")
    rc=$?
    sed -i 's/\r$//' "$work/stdout" "$work/stderr"
    if [ "$rc" != 0 ]; then
      echo "$name: the runner exited with $rc"; sed 's/^/    /' "$work/stderr"
      failures=$((failures + 1)); continue
    fi
    if ! awk -v name="$name" '
        function digits(s) { gsub(/[0-9]+/, "#", s); return s }
        BEGIN { n = 0; m = 0 }
        FILENAME == ARGV[1] { kind[FNR] = substr($0, 1, 1); want[FNR] = substr($0, 3); n = FNR; next }
        { got[FNR] = $0; m = FNR }
        END {
          bad = 0
          for (i = 1; i <= (n > m ? n : m); i++) {
            ok = (i <= n && i <= m) && (kind[i] == "=" ? got[i] == want[i] : digits(got[i]) == digits(want[i]))
            if (!ok) {
              if (!bad) print name ": the output differs from the expected output"
              printf "    line %d: expected %s\n            printed  %s\n", i, (i <= n ? "[" want[i] "]" : "nothing"), (i <= m ? "[" got[i] "]" : "nothing")
              bad = 1
            }
          }
          exit bad
        }' "${script%.bas}.expected" "$work/stdout"; then
      failures=$((failures + 1))
    fi
  done
done
echo "$count examples run: $((count - failures)) passed, $failures failed"
[ "$count" -gt 0 ] && [ "$failures" = 0 ]
