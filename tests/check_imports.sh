#!/bin/bash
# check_imports.sh objdump file... [--only "a.dll b.dll" file...] - every library and
# program may import only from Windows' own DLLs: the runtime loads the plug-ins into its
# process as single files. Files after --only may import from the DLLs listed there only.
set -uo pipefail
objdump=$1; shift
allowed=' kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll winmm.dll rpcrt4.dll shlwapi.dll comdlg32.dll ole32.dll '
status=0 files=0
while [ $# -gt 0 ]; do
  if [ "$1" = --only ]; then allowed=" $2 "; shift 2; continue; fi
  f=$1; shift; files=$((files + 1))
  for dll in $("$objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case "$allowed" in *" $dll "*) ;; *) echo "$(basename "$f") imports $dll"; status=1 ;; esac
  done
done
[ $status = 0 ] && echo "$files files import only Windows DLLs"
exit $status
