#!/bin/bash
# run.sh - sets up the machine (once), builds the pack into dist/ (the DLLs, keyword
# files, command reference, examples, README and the release archive), runs the
# demonstration on the stand-in host, then the archive extractor through its window.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" win
rm -rf "$root/dist"
cmake --install "$root/build/win" --prefix "$root/dist" >/dev/null
echo "The pack, in $root/dist (the command reference starts at help/index.html):"
(cd "$root/dist" && for f in *; do
   if [ -d "$f" ]; then echo "  $f/ ($(find "$f" -type f | wc -l) files)"; else echo "  $f"; fi
 done)
echo
echo "The demonstration (demo/demo.bas) on the stand-in host:"
cd "$root/demo"
set +e
"$root/tools/run-win.sh" "$root/build/win/bin/command_runner.exe" demo.bas "$root"/dist/plugins-user/*.dll 2>&1 | sed 's/\r$//'
demo=${PIPESTATUS[0]}

echo
echo "The archive extractor dist/SarvikEntpacker.exe, used through its window under Xvfb on"
echo "generated archives:"
shown=$root/build/extractor-demo
"$root/extractor/tests/window_test.sh" "$root/tools/run-win.sh" "$root/dist/SarvikEntpacker.exe" \
    "$root/build/win/bin/extractor_probe.exe" "$shown"
extractor=$?
echo "Files written, by folder (under $shown/files):"
for d in "$shown"/files/*/; do
  mapfile -t written < <(find "$d" -maxdepth 1 -type f -name '*DATA*' -printf '%f\n' | sort)
  [ ${#written[@]} = 0 ] && continue
  if [ ${#written[@]} -le 8 ]; then
    list=$(for f in "${written[@]}"; do printf '%s (%s bytes)  ' "$f" "$(stat -c %s "$d/$f")"; done)
  else
    list="${written[0]} ... ${written[-1]}"
  fi
  echo "  $(basename "$d")/ (${#written[@]}): $list"
done
[ "$demo" = 0 ] || exit "$demo"
exit "$extractor"
