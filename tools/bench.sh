#!/bin/bash
# bench.sh - builds and runs every benchmark program under Wine; each prints a Markdown
# table of ratios against a baseline measured in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" win >/dev/null
for exe in "$root"/build/win/bin/*_bench.exe; do
  echo "## $(basename "$exe" .exe)"
  (cd "$root/build/win/bin" && "$root/tools/run-win.sh" "./$(basename "$exe")")
  echo
done
