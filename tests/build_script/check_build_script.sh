#!/bin/bash
# check_build_script.sh <tools folder> - tools/build.sh driven with a stand-in cmake that
# logs its calls: a checkout without a build tree is configured and built, a tree of this
# checkout is only built, and a tree configured from another folder is configured afresh.
set -u
tools=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo log=$work/cmake.log
mkdir -p "$repo/tools" "$work/bin"
cp "$tools/build.sh" "$repo/tools/"
cat > "$work/bin/cmake" <<'STUB'
#!/bin/bash
echo "cmake $*" >> "$CMAKE_LOG"
# Configuring (-S <source> -B <tree> ...) leaves a cache that names the source folder.
if [ "$1" = -S ]; then mkdir -p "$4"; echo "CMAKE_HOME_DIRECTORY:INTERNAL=$2" > "$4/CMakeCache.txt"; fi
STUB
chmod +x "$work/bin/cmake"
export CMAKE_LOG=$log PATH="$work/bin:$PATH"
failures=0
check() {  # check <what> <expected configure calls> <expected build calls>
  : > "$log"
  "$repo/tools/build.sh" win > "$work/out" 2>&1
  local rc=$? configured built
  configured=$(grep -c -- "-S $repo -B $repo/build/win" "$log")
  built=$(grep -c -- "--build $repo/build/win" "$log")
  if [ $rc != 0 ] || [ "$configured" != "$2" ] || [ "$built" != "$3" ]; then
    echo "$1: exit code $rc, configured $configured times (want $2), built $built times (want $3)"
    sed 's/^/  /' "$work/out" "$log"
    failures=$((failures + 1))
  fi
}
check "no build tree yet" 1 1
check "a tree of this checkout" 0 1
mkdir -p "$repo/build/win"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=$work/moved-away" > "$repo/build/win/CMakeCache.txt"
touch "$repo/build/win/left-over"
check "a tree of another folder" 1 1
[ -e "$repo/build/win/left-over" ] && { echo "the other folder's tree was kept"; failures=$((failures + 1)); }
[ $failures = 0 ] && echo "build.sh configures a new tree, reuses its own and replaces another folder's"
exit $((failures != 0))
