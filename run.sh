#!/bin/bash
# run.sh - sets up the machine (once), builds the pack into dist/ and runs the
# demonstration on the stand-in host.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" win
rm -rf "$root/dist"
cmake --install "$root/build/win" --prefix "$root/dist" >/dev/null
echo "The pack, in $root/dist:"
(cd "$root/dist" && find . -type f | sort | sed 's|^\./|  |')
