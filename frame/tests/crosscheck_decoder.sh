#!/bin/bash
# crosscheck_decoder.sh <checker> <objdump> <win-bin-dir> - runs the decoder cross-check
# on the project's own 32-bit binaries (when built) and the mingw runtime's objects.
checker=$1 objdump=$2 bin=$3
corpus=(/usr/i686-w64-mingw32/lib/crt2.o /usr/i686-w64-mingw32/lib/dllcrt2.o
        /usr/lib/gcc/i686-w64-mingw32/*-posix/libgcc.a)
for f in "$bin"/*.dll "$bin"/*.exe; do [ -f "$f" ] && corpus+=("$f"); done
exec "$checker" "$objdump" "${corpus[@]}"
