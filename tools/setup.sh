#!/bin/bash
# setup.sh - idempotent set-up of everything the build and the tests need on Debian 12
# amd64: the i686 mingw-w64 cross compilers, CMake, GoogleTest sources, 32-bit Wine,
# Xvfb, Chromium (opens the command reference in a test), and, where the kernel cannot
# run i386 ELF itself (ia32_emulation=off),
# qemu-user >= 8 registered with binfmt_misc (bookworm's qemu 7.2 spends ~40 s of CPU
# per Wine process in mmap_find_vma). Then two Wine prefixes are booted once.
# Env: TC_DIR (default /tmp/brenvik-toolchain), TC_SKIP_APT=1 skips package installation.
set -euo pipefail
TC_DIR=${TC_DIR:-/tmp/brenvik-toolchain}
CFG_VERSION=3
log() { echo "[setup] $*" >&2; }
mkdir -p "$TC_DIR/run" "$TC_DIR/lib/lib/i386-linux-gnu" "$TC_DIR/lib/lib/x86_64-linux-gnu"
export DEBIAN_FRONTEND=noninteractive
. /etc/os-release

# ---- 1. packages -----------------------------------------------------------------
PKGS="wine wine32:i386 xvfb xauth xdotool imagemagick g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32
      mingw-w64-i686-dev binutils-mingw-w64-i686 cmake make ninja-build googletest
      g++ gcc clang libclang-rt-14-dev binutils util-linux procps chromium fonts-dejavu-core"
apt_updated=0
apt_update() { [ $apt_updated = 1 ] || timeout 600 apt-get update -qq; apt_updated=1; }
missing() { for p in "$@"; do dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || echo "$p"; done; }
if [ "${TC_SKIP_APT:-0}" != 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then dpkg --add-architecture i386; apt_updated=0; fi
  miss=$(missing $PKGS)
  if [ -n "$miss" ]; then
    apt_update; log "installing: $miss"
    timeout 900 apt-get install -y -qq --no-install-recommends $miss >/dev/null
  fi
fi

# ---- 2. can this kernel run i386 ELF? probe that sleeps, then exits 42 ------------
probe=$TC_DIR/run/i386-probe
if [ ! -x "$probe" ]; then
  printf '.globl _start\n_start: movl $162,%%eax\n leal ts,%%ebx\n xorl %%ecx,%%ecx\n int $0x80\n movl $1,%%eax\n movl $42,%%ebx\n int $0x80\n.data\nts: .long 1,0\n' > "$probe.s"
  as --32 -o "$probe.o" "$probe.s" && ld -m elf_i386 -o "$probe" "$probe.o"
fi
probe_mode() {   # prints: native | emulated:<interpreter> | none
  local pid exe rc
  "$probe" 2>/dev/null & pid=$!
  sleep 0.4; exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
  wait $pid 2>/dev/null && rc=0 || rc=$?
  if [ $rc -ne 42 ]; then echo none; elif [ "$exe" = "$probe" ]; then echo native; else echo "emulated:$exe"; fi
}
qemu_major() { "$1" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\).*/\1/p'; }
QEMU=/usr/bin/qemu-i386
mode=$(probe_mode)
log "i386 ELF: $mode"
if [ "$mode" != native ]; then
  # ---- 3. qemu-user >= 8 (bookworm-backports on Debian 12) ----------------------
  maj=$(qemu_major $QEMU || true)
  if [ -z "$maj" ] || [ "$maj" -lt 8 ]; then
    [ "${TC_SKIP_APT:-0}" = 1 ] && { log "need qemu-user >= 8"; exit 1; }
    if [ "${VERSION_CODENAME:-}" = bookworm ]; then
      if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        # reuse the mirror already configured for bookworm (deb822 or one-line format)
        uri=$(awk '/^URIs:/{u=$2} /^Suites:/ && / bookworm( |$)/{print u; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null)
        [ -n "$uri" ] || uri=$(awk '$1=="deb" && $3=="bookworm"{print $2; exit}' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
        [ -n "$uri" ] || { log "no Debian mirror configured for bookworm"; exit 1; }
        echo "deb $uri bookworm-backports main" > /etc/apt/sources.list.d/bookworm-backports.list
      fi
      apt_updated=0; apt_update
      timeout 900 apt-get install -y -qq -t bookworm-backports qemu-user >/dev/null
    else
      apt_update; timeout 900 apt-get install -y -qq qemu-user >/dev/null
    fi
  fi
  log "qemu: $($QEMU --version | head -1)"
  # ---- 4. binfmt_misc: (re)register i386 ELF -> current qemu (F = open it now) ----
  if [ "$mode" != "emulated:$QEMU" ]; then
    mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    for e in /proc/sys/fs/binfmt_misc/*; do   # drop stale/other i386 handlers
      case ${e##*/} in register|status) continue;; esac
      grep -q '^magic 7f454c4601010100000000000000000002000300$' "$e" 2>/dev/null && echo -1 > "$e"
    done
    printf ':qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:%s:OCF' $QEMU \
      > /proc/sys/fs/binfmt_misc/register
    mode=$(probe_mode); log "after registration: $mode"
    [ "$mode" = "emulated:$QEMU" ] || { log "i386 ELF still not runnable"; exit 1; }
  fi
fi

# ---- 5. LD_PRELOAD shim: qemu-user leaves sigcontext trapno = -1, so Wine turns every
#         page fault into EXCEPTION_ILLEGAL_INSTRUCTION; fill in the kernel's value. ------
so32=$TC_DIR/lib/lib/i386-linux-gnu/libwinetrapfix.so so64=$TC_DIR/lib/lib/x86_64-linux-gnu/libwinetrapfix.so
if [ ! -f "$so32" ] || [ ! -f "$so64" ]; then
  cat > "$TC_DIR/run/trapfix.c" <<'EOF'
/* freestanding i386 shim; wraps the SIGSEGV/BUS/ILL/FPE/TRAP handlers installed via sigaction() */
typedef void (*handler_t)(int, void *, void *);
struct gsa { handler_t handler; unsigned mask[32]; int flags; void (*restorer)(void); };
extern void *dlsym(void *, const char *);
static int (*real_sa)(int, const struct gsa *, struct gsa *);
static handler_t real_h[65];
static int trap_for(int sig, int code) {
  switch (sig) {
  case 11: return (code == 1 || code == 2) ? 14 : 13;  /* SEGV_MAPERR/ACCERR -> #PF else #GP */
  case 7:  return 13;
  case 4:  return 6;                                   /* #UD */
  case 8:  return code == 1 ? 0 : code == 2 ? 4 : 16;  /* INTDIV, INTOVF, x87 */
  case 5:  return code == 0x80 ? 3 : 1;                /* int3 / single step */
  } return -1; }
__attribute__((force_align_arg_pointer)) static void fix_handler(int sig, void *info, void *uc) {
  int *trapno = (int *)((char *)uc + 20) + 12;         /* uc_mcontext.gregs[REG_TRAPNO] */
  if (info && uc && *trapno == -1) *trapno = trap_for(sig, ((int *)info)[2]);
  real_h[sig](sig, info, uc); }
int sigaction(int sig, const struct gsa *act, struct gsa *old) {
  struct gsa c; handler_t prev; int r, i;
  if (!real_sa) real_sa = dlsym((void *)-1L, "sigaction");
  if (!real_sa) return -1;
  if (sig != 4 && sig != 5 && sig != 7 && sig != 8 && sig != 11) return real_sa(sig, act, old);
  prev = real_h[sig];
  if (act && (act->flags & 4 /*SA_SIGINFO*/) && (unsigned long)act->handler > 1) {
    c.handler = fix_handler; for (i = 0; i < 32; i++) c.mask[i] = act->mask[i];
    c.flags = act->flags; c.restorer = act->restorer; real_h[sig] = act->handler;
    if ((r = real_sa(sig, &c, old))) real_h[sig] = prev;
  } else r = real_sa(sig, act, old);
  if (!r && old && old->handler == fix_handler) old->handler = prev;
  return r; }
int __sigaction(int, const struct gsa *, struct gsa *) __attribute__((alias("sigaction")));
EOF
  gcc -m32 -O2 -fPIC -ffreestanding -nostdinc -fno-builtin -fno-stack-protector -c -o "$TC_DIR/run/trapfix.o" "$TC_DIR/run/trapfix.c"
  ld -m elf_i386 -shared -soname libwinetrapfix.so -o "$so32" "$TC_DIR/run/trapfix.o"
  echo 'int winetrapfix_stub;' | gcc -x c -shared -fPIC -o "$so64" -   # silences 64-bit ld.so
fi

# ---- 6. Wine prefixes: null graphics driver (default) and x11 (for Xvfb) ------------
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LD_PRELOAD="$TC_DIR/lib/\$LIB/libwinetrapfix.so"
init_prefix() {   # $1 prefix dir, $2 graphics driver
  local stamp="$1/.tc-configured" want; want="$(wine --version) $2 v$CFG_VERSION"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && { log "prefix $1 ok"; return; }
  log "initialising $1 ($2)"
  ( export WINEPREFIX=$1; unset DISPLAY
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1
    cat > "$TC_DIR/run/tc.reg" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
"Graphics"="$2"

[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]
"mscoree"=""
"mshtml"=""
"winemenubuilder.exe"=""

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]
"Debugger"=""
"Auto"="1"
EOF
    reg="Z:$TC_DIR/run/tc.reg"; timeout 120 wine regedit /S "${reg//\//\\}" </dev/null >/dev/null 2>&1
    [[ $(timeout 60 wine reg query 'HKCU\Software\Wine\Drivers' /v Graphics 2>/dev/null) == *"$2"* ]]
    timeout 60 wineserver -k 2>/dev/null || true; timeout 60 wineserver -w 2>/dev/null || true )
  echo "$want" > "$stamp"
}
init_prefix "$TC_DIR/wineprefix" null
init_prefix "$TC_DIR/wineprefix-x11" x11
log "done; run programs with tools/run-win.sh prog.exe [args]"
