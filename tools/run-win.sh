#!/bin/bash
# run-win.sh prog.exe [args...]  - run one 32-bit Windows program under Wine
#   (prefixes prepared by tools/setup.sh). The program's stdout/stderr pass through
#   (a stderr that is a regular file is written by Wine directly);
#   exit status = its exit code & 0xff (crash: NTSTATUS low byte, 5 = access violation,
#   53 = missing DLL), and 134 whenever Wine reports that the program died of an
#   unhandled exception or an overflowing stack, even when Wine then exits with 0.
#   Usable as CMAKE_CROSSCOMPILING_EMULATOR.
# run-win.sh --shutdown  - stop the wineservers/Xvfb this script started.
# Env: WINE_DISPLAY_MODE=null (default: null graphics driver, no X) | xvfb
#      WINE_PERSIST=300 (s the wineserver idles before exiting), WINEDEBUG (-all,err+module)
#      WINE_XVFB_DISPLAY=:99, TC_DIR=/tmp/brenvik-toolchain
TC_DIR=${TC_DIR:-/tmp/brenvik-toolchain}
xdisp=${WINE_XVFB_DISPLAY:-:99}; xpid=$TC_DIR/run/xvfb${xdisp#:}.pid
# err+seh and err+virtual carry Wine's notes of a dying program (and nothing else here).
export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all,err+module},err+seh,err+virtual
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
case "${LD_PRELOAD:-}" in *libwinetrapfix*) ;;   # fixes exception codes under qemu-user
  *) export LD_PRELOAD="$TC_DIR/lib/\$LIB/libwinetrapfix.so${LD_PRELOAD:+:$LD_PRELOAD}" ;; esac

if [ "${1:-}" = --shutdown ]; then
  for p in "$TC_DIR/wineprefix" "$TC_DIR/wineprefix-x11"; do
    WINEPREFIX=$p timeout 60 wineserver -k >/dev/null 2>&1; done
  [ -f "$xpid" ] && kill "$(cat "$xpid")" 2>/dev/null; rm -f "$xpid"; exit 0
fi
[ $# -ge 1 ] || { echo "usage: $0 prog.exe [args...] | --shutdown" >&2; exit 2; }

case ${WINE_DISPLAY_MODE:-null} in
  null) export WINEPREFIX=${WINEPREFIX:-$TC_DIR/wineprefix}; unset DISPLAY ;;
  xvfb) export WINEPREFIX=${WINEPREFIX:-$TC_DIR/wineprefix-x11} DISPLAY=$xdisp
        sock=/tmp/.X11-unix/X${xdisp#:}
        xup() { [ -S "$sock" ] && { [ ! -f "$xpid" ] || kill -0 "$(cat "$xpid")" 2>/dev/null; }; }
        if ! xup; then
          ( flock 9; if ! xup; then
              rm -f "$sock" "/tmp/.X${xdisp#:}-lock"
              Xvfb "$xdisp" -nolisten tcp -screen 0 1280x1024x24 </dev/null >/dev/null 2>&1 9>&- &
              echo $! > "$xpid"
              for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.1; done
            fi ) 9>"$TC_DIR/run/xvfb.lock"
        fi ;;
  *) echo "run-win.sh: WINE_DISPLAY_MODE must be null or xvfb" >&2; exit 2 ;;
esac

# One persistent wineserver per prefix. The run that starts it boots the prefix
# (services.exe, explorer.exe, ...) under a lock and detached from our stdio; otherwise
# a parallel test exe could start them and they would keep its stdout/stderr pipe open
# until the server exits (ctest waits for that pipe).
booted() { local p; for p in $(pgrep -f 'system32\\services\.exe'); do
  tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done; return 1; }
exec 9>"$TC_DIR/run/boot-${WINEPREFIX//\//_}.lock"; flock 9
if timeout 30 wineserver -p"${WINE_PERSIST:-300}" </dev/null >/dev/null 2>&1 9>&- || ! booted; then
  timeout 120 wine cmd /c exit 0 </dev/null >/dev/null 2>&1 9>&-
fi
exec 9>&-

# Wine may end a program whose stack overflowed while an exception was dispatched with
# exit code 0 or 1; only its note on stderr tells. stdout passes straight through,
# stderr is also kept in a log read afterwards.
errlog=$(mktemp) || exit 2
trap 'rm -f "$errlog"' EXIT
# Into a regular file, Wine writes its stderr itself, and the part it wrote is read back:
# a pipe would also keep us waiting for every process that inherited it, such as the
# explorer.exe that a program's first window starts (and that fails under the null
# driver), which lingers for about a second after the program has ended.
if [ -f "/proc/$$/fd/2" ] && [ -r "/proc/$$/fd/2" ] && start=$(stat -L -c %s "/proc/$$/fd/2"); then
  wine "$@"
  rc=$?
  tail -c +$((start + 1)) "/proc/$$/fd/2" >"$errlog"
else
  { wine "$@" 2>&1 1>&3 3>&- | tee "$errlog" >&2; } 3>&1
  rc=${PIPESTATUS[0]}
fi
if grep -qE 'err:virtual:virtual_setup_exception stack overflow|^wine: Unhandled|err:seh:.*[Uu]nhandled' "$errlog"; then
  echo "run-win.sh: $(basename "$1") died of an unhandled exception (Wine's exit code $rc)" >&2
  rc=134
fi
exit "$rc"
