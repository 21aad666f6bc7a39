#!/bin/bash
# test.sh - sets up the machine (once), builds everything and runs all the tests: the
# native unit tests of the portable logic and the Windows test programs under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" all
ctest --test-dir "$root/build/native" --output-on-failure -j "$(nproc)"
ctest --test-dir "$root/build/win" --output-on-failure -j "$(nproc)"
