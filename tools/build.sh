#!/bin/bash
# build.sh [win|native|all] - configures (once) and builds the cross build (build/win)
# and the native build of the portable logic (build/native).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
gen=(); command -v ninja >/dev/null && gen=(-G Ninja)
jobs=$(nproc)
# A build tree configured from another folder (a moved or copied checkout) would build
# and install that folder's sources: start it afresh.
fresh() {  # fresh <build dir>
  local home
  [ -f "$1/CMakeCache.txt" ] || return 0
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt")
  if [ -n "$home" ] && [ "$(cd "$home" 2>/dev/null && pwd -P)" != "$(cd "$root" && pwd -P)" ]; then
    echo "build.sh: $1 belongs to $home; configuring afresh" >&2
    rm -rf "$1"
  fi
}
if [ "$what" = all ] || [ "$what" = win ]; then
  fresh "$root/build/win"
  [ -f "$root/build/win/CMakeCache.txt" ] || cmake -S "$root" -B "$root/build/win" "${gen[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/tools/mingw-i686.cmake" >/dev/null
  cmake --build "$root/build/win" -j "$jobs"
fi
if [ "$what" = all ] || [ "$what" = native ]; then
  # clang when there is one: its libFuzzer builds the fuzz targets.
  cc=(); command -v clang++ >/dev/null && cc=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fresh "$root/build/native"
  [ -f "$root/build/native/CMakeCache.txt" ] || cmake -S "$root" -B "$root/build/native" "${gen[@]}" "${cc[@]}" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/native" -j "$jobs"
fi
