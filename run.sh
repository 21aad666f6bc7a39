#!/bin/bash
# run.sh - sets up the machine (once), builds the pack into dist/ (the DLLs, keyword
# files, command reference, examples, README and the release archive) and runs the
# demonstration on the stand-in host.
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
"$root/tools/run-win.sh" "$root/build/win/bin/command_runner.exe" demo.bas "$root"/dist/plugins-user/*.dll 2>&1 | sed 's/\r$//'
exit "${PIPESTATUS[0]}"
