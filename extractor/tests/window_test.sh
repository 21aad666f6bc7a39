#!/bin/bash
# window_test.sh <run-win.sh> <SarvikEntpacker.exe> <extractor_probe.exe> <output folder>
# SarvikEntpacker used as a person would, under Xvfb: keys through the menus' mnemonics,
# paths typed into the dialogs, the files it writes compared with the archives' slices.
# Windows are found by their X window names (no window manager draws captions). The
# archives are made here; screenshots of each step stay in <output folder>/screenshots.
set -u
runwin=$(realpath "$1") program=$(realpath "$2") probe=$(realpath "$3")
mkdir -p "$4" && out=$(realpath "$4") || exit 1
export WINE_DISPLAY_MODE=xvfb DISPLAY=${WINE_XVFB_DISPLAY:-:99}
work=$out/files shots=$out/screenshots
rm -rf "$work" "$shots" && mkdir -p "$work" "$shots" || exit 1

MAIN='^Sarvik-Entpacker für Win32 1\.0$'
OPEN_DIALOG='^Sarvik Datei Öffnen$'
FOLDER_DIALOG='^Pfad für Extraktion Eingeben$'
WARNING='^Sarvik-Entpacker$'
INFO='^Info$'
pid=

fail() {
  echo "FAILED: $*"
  import -window root "$shots/failure.png" 2>/dev/null && echo "screenshot: $shots/failure.png"
  # Without its window (closed, the process still running) the program is ended by its id.
  [ -n "$pid" ] && { "$runwin" "$probe" end >/dev/null 2>&1 || pkill -P "$pid"; }
  exit 1
}
step() { echo "-- $*"; }
shot() { import -window root "$shots/$1.png" || fail "no screenshot $1"; echo "screenshot: $shots/$1.png"; }
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
wait_for() {  # wait_for <name pattern> [tenths of a second]: prints the window id
  local id
  for _ in $(seq "${2:-300}"); do
    id=$(visible "$1"); [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_gone() {
  for _ in $(seq 300); do [ -z "$(visible "$1")" ] && return 0; sleep 0.1; done
  return 1
}
keys_to() { xdotool windowfocus --sync "$1" && xdotool key --delay 200 "${@:2}"; }
menu() { keys_to "$main" "$@"; }

# A window asks for focus before its keys: the Info box is shown only once every command
# before it has run, so closing it is the sign that they are done.
settle() {
  menu alt+question i
  local box; box=$(wait_for "$INFO") || fail "no Info box"
  keys_to "$box" Return
  wait_gone "$INFO" || fail "the Info box stayed"
}
close_box() {  # close_box <name pattern>: Enter on its OK button
  local box; box=$(visible "$1"); keys_to "$box" Return
  wait_gone "$1" || fail "the box $1 stayed"
}
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | tr A-F a-f; }
# The window's background brush and the texts' background colour, read off the screen.
check_colours() {  # check_colours <screenshot>
  local x y background text got
  read -r x y background text < <("$runwin" "$probe" paint | tr -d '\r') || fail "no client area"
  got=$(pixel "$1" $((x + 385)) $((y + 95)))
  [ "$got" = "$background" ] || fail "window background $got, expected $background"
  got=$(pixel "$1" $((x + 10)) $((y + 20)))
  [ "$got" = "$text" ] || fail "text background $got, expected $text"
}
# same_window <screenshot> <screenshot>: the main window (100, 50, 400 x 150) shows the
# same pixels in both, so it shows the same texts.
same_window() {
  [ "$(convert "$shots/$1.png" -crop 400x150+100+50 +repage rgb:- | md5sum)" = \
    "$(convert "$shots/$2.png" -crop 400x150+100+50 +repage rgb:- | md5sum)" ] || fail "the window differs in $1 and $2"
}
box_text() {  # box_text <title> <expected text, printf format>
  local got want
  got=$("$runwin" "$probe" text "$1" | od -An -c) want=$(printf "$2" | od -An -c)
  [ "$got" = "$want" ] || fail "box $1 reads:$got, expected:$want"
}

open_archive() {
  menu alt+d f
  local dialog; dialog=$(wait_for "$OPEN_DIALOG") || fail "no open-file dialog"
  xdotool windowfocus --sync "$dialog" && xdotool type --delay 10 "$(winpath "$1")"
  "$runwin" "$probe" field "Sarvik Datei Öffnen" 1148 "$(winpath "$1")" || fail "file name not typed"
  keys_to "$dialog" Return
  wait_gone "$OPEN_DIALOG" || fail "the open-file dialog stayed open"
}
extract() { menu alt+b e; }
folder_dialog() {  # folder_dialog <text> [what the edit box then holds]: prints the dialog's id
  menu alt+b p
  local dialog; dialog=$(wait_for "$FOLDER_DIALOG") || fail "no folder dialog"
  xdotool windowfocus --sync "$dialog" && xdotool type --delay 5 "$1"
  "$runwin" "$probe" field "Pfad für Extraktion Eingeben" 2030 "${2-$1}" >&2 || fail "folder not typed"
  echo "$dialog"
}

byte() { printf "\\x$(printf %02x "$1")"; }
le32() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); byte $(($1 >> 16 & 255)); byte $(($1 >> 24 & 255)); }
# make_archive <file> <size>...: magic, arbitrary bytes 5 and 7, the count, the sizes,
# then each entry's bytes, also kept as <file>.<k>.
make_archive() {
  local file=$1 k=0 s; shift
  mkdir -p "$(dirname "$file")"
  { printf 'XLD0I'; byte 165; byte $#; byte 90; for s in "$@"; do le32 "$s"; done; } > "$file"
  for s in "$@"; do
    k=$((k + 1)); head -c "$s" /dev/urandom > "$file.$k"; cat "$file.$k" >> "$file"
  done
}
name() { printf 'DATA%03d.DAT' "$1"; }
# expect_entries <folder> <prefix> <archive> <first> <last>: the files equal the slices
expect_entries() {
  local k
  for k in $(seq "$4" "$5"); do
    cmp -s "$1/$2$(name "$k")" "$3.$k" || fail "$1/$2$(name "$k") differs from entry $k of $3"
  done
}
# expect_held <file> yes|no: whether the program still keeps the file open
expect_held() {
  local rc; "$runwin" "$probe" held "$(winpath "$1")"; rc=$?
  case "$2:$rc" in yes:0 | no:1) ;; *) fail "$1 held: expected $2, probe exit code $rc" ;; esac
}
expect_no_output() {  # expect_no_output <folder>...: no DATA file in them or below
  local found; found=$(find "$@" -type f -name 'DATA*' 2>/dev/null | head -3)
  [ -z "$found" ] || fail "files written: $found"
}

# The archives
make_archive "$work/three/three.xld" 250 100 0
make_archive "$work/seven/seven.xld" 1 2 3 4 5 6 7
make_archive "$work/zero/zero.xld"
sizes=(); for k in $(seq 255); do sizes+=($((k % 5))); done
make_archive "$work/many/many.xld" "${sizes[@]}"
make_archive "$work/short/short.xld" 10 50 10
truncate -s $((8 + 12 + 10 + 20)) "$work/short/short.xld"
make_archive "$work/blocked/blocked.xld" 30 40 50
mkdir "$work/blocked/DATA002.DAT"
make_archive "$work/names/Albion_Archive_1.xld" 1 1
make_archive "$work/names/Albion_Archive_2.xld" 1 1
make_archive "$work/bad/bad.xld" 5
printf 'x' | dd of="$work/bad/bad.xld" conv=notrunc status=none   # "xLD0I"
printf 'XLD0I' > "$work/bad/cut.xld"   # the magic, and the file ends
mkdir "$work/out"

start() {
  (cd "$work" && exec "$runwin" "$program") >>"$out/program.log" 2>&1 &
  pid=$!
  main=$(wait_for "$MAIN" 1200) || fail "no main window"
}
expect_exit_0() {  # expect_exit_0 <how it was ended>
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running after $1"
  local rc; wait "$pid"; rc=$?
  pid=
  [ "$rc" = 0 ] || fail "exit code $rc after $1"
}

step "start"
: >"$out/program.log"
start
[ "$(xdotool getwindowname "$main")" = "Sarvik-Entpacker für Win32 1.0" ] ||
  fail "main window named $(xdotool getwindowname "$main")"
"$runwin" "$probe" window || fail "main window"

step "nothing open: extract and target folder do nothing"
menu alt+b e alt+b p
settle
[ -z "$(visible "$FOLDER_DIALOG")" ] || fail "folder dialog shown with no archive open"
expect_no_output "$work"
shot 01-start
check_colours "$shots/01-start.png"

step "bad magic, a file ending after the magic, a cancelled dialog: nothing opens"
open_archive "$work/bad/bad.xld"
extract; settle
open_archive "$work/bad/cut.xld"
extract
menu alt+d f
dialog=$(wait_for "$OPEN_DIALOG") || fail "no open-file dialog"
keys_to "$dialog" Escape
wait_gone "$OPEN_DIALOG" || fail "the open-file dialog stayed open"
extract; settle
expect_no_output "$work"
shot 02-bad-magic
same_window 01-start 02-bad-magic

step "three entries of 250, 100 and 0 bytes beside the archive, twice"
open_archive "$work/three/three.xld"
shot 03-opened
extract; settle
expect_entries "$work/three" "" "$work/three/three.xld" 1 3
[ ! -s "$work/three/DATA003.DAT" ] || fail "DATA003.DAT not empty"
shot 04-extracted
echo garbage > "$work/three/DATA001.DAT"; rm "$work/three/DATA002.DAT"
extract; settle
expect_entries "$work/three" "" "$work/three/three.xld" 1 3

step "target folder with a final backslash"
dialog=$(folder_dialog "$(winpath "$work/out")\\")
shot 05-folder-dialog
keys_to "$dialog" alt+o
wait_gone "$FOLDER_DIALOG" || fail "folder dialog stayed open"
shot 06-folder-set
extract; settle
expect_entries "$work/out" "" "$work/three/three.xld" 1 3

step "target folder without it: a prefix of the names (Enter for Ok)"
dialog=$(folder_dialog "$(winpath "$work/out")\\pre_")
keys_to "$dialog" Return
wait_gone "$FOLDER_DIALOG" || fail "folder dialog stayed open"
extract; settle
expect_entries "$work/out" pre_ "$work/three/three.xld" 1 3

step "the close box leaves the folder"
rm "$work"/out/pre_*
dialog=$(folder_dialog "$(winpath "$work/elsewhere")\\")
keys_to "$dialog" alt+F4
wait_gone "$FOLDER_DIALOG" || fail "folder dialog stayed open"
extract; settle
expect_entries "$work/out" pre_ "$work/three/three.xld" 1 3
[ ! -e "$work/elsewhere" ] || fail "wrote into the folder of a closed dialog"

step "the edit box takes 299 characters; a folder of 289 is refused"
rm "$work"/out/pre_*
long="C:\\$(printf 'b%.0s' $(seq 297))"
dialog=$(folder_dialog "$long" "${long:0:299}")
keys_to "$dialog" Escape
wait_gone "$FOLDER_DIALOG" || fail "folder dialog stayed open"
dialog=$(folder_dialog "C:\\$(printf 'a%.0s' $(seq 286))")
keys_to "$dialog" alt+o
wait_for "$WARNING" >/dev/null || fail "no message on a folder too long"
box_text Sarvik-Entpacker 'Der Pfad ist zu lang: h\xc3\xb6chstens 288 Zeichen.\nDer bisherige Entpackpfad bleibt.'
shot 07-folder-too-long
close_box "$WARNING"
[ -n "$(visible "$FOLDER_DIALOG")" ] || fail "folder dialog closed on a refused folder"
keys_to "$dialog" Escape
wait_gone "$FOLDER_DIALOG" || fail "folder dialog stayed open"
extract; settle
expect_entries "$work/out" pre_ "$work/three/three.xld" 1 3

step "seven entries: 007; the archive before is let go; a file failing the magic test leaves them open"
open_archive "$work/seven/seven.xld"
shot 08-seven
open_archive "$work/bad/bad.xld"
extract; settle
shot 09-seven-after-bad-magic
same_window 08-seven 09-seven-after-bad-magic
expect_entries "$work/seven" "" "$work/seven/seven.xld" 1 7
expect_held "$work/seven/seven.xld" yes
expect_held "$work/three/three.xld" no
expect_held "$work/bad/bad.xld" no

step "close: 000, the archive let go, extract writes nothing"
rm "$work"/seven/DATA*
menu alt+d s
extract; settle
expect_held "$work/seven/seven.xld" no
shot 10-closed
same_window 01-start 10-closed
expect_no_output "$work/seven" "$work"/DATA*

step "no entries, then 255"
open_archive "$work/zero/zero.xld"
extract; settle
expect_no_output "$work/zero"
open_archive "$work/many/many.xld"
extract; settle
expect_entries "$work/many" "" "$work/many/many.xld" 1 255
shot 11-255-extracted

step "archive names cut to their first 12 characters"
open_archive "$work/names/Albion_Archive_1.xld"
shot 12-long-name-1
open_archive "$work/names/Albion_Archive_2.xld"
shot 13-long-name-2
same_window 12-long-name-1 13-long-name-2

step "short archive: the bytes there are, then a message"
open_archive "$work/short/short.xld"
extract
wait_for "$WARNING" >/dev/null || fail "no message on a short archive"
box_text Sarvik-Entpacker 'Das Archiv ist unvollst\xc3\xa4ndig: DATA002.DAT enth\xc3\xa4lt nur 20 von 50 Bytes.\nDie Extraktion wurde dort beendet.'
shot 14-short-archive
close_box "$WARNING"
expect_entries "$work/short" "" "$work/short/short.xld" 1 1
cmp -s "$work/short/DATA002.DAT" <(head -c 20 "$work/short/short.xld.2") || fail "DATA002.DAT of the short archive"
[ ! -e "$work/short/DATA003.DAT" ] || fail "DATA003.DAT written after the archive ended"

step "DATA002.DAT cannot be created: skipped with its bytes"
open_archive "$work/blocked/blocked.xld"
extract; settle
expect_entries "$work/blocked" "" "$work/blocked/blocked.xld" 1 1
expect_entries "$work/blocked" "" "$work/blocked/blocked.xld" 3 3
[ -d "$work/blocked/DATA002.DAT" ] || fail "DATA002.DAT replaced"

if [ -w /dev/full ]; then
  step "a full disk at DATA002.DAT: stopped there with a message"
  make_archive "$work/full/full.xld" 30 40 50
  ln -s /dev/full "$work/full/DATA002.DAT"
  open_archive "$work/full/full.xld"
  extract
  wait_for "$WARNING" >/dev/null || fail "no message on a failed write"
  box_text Sarvik-Entpacker 'DATA002.DAT konnte nicht vollst\xc3\xa4ndig geschrieben werden.\nDie Extraktion wurde dort beendet.'
  shot 15-write-failed
  close_box "$WARNING"
  expect_entries "$work/full" "" "$work/full/full.xld" 1 1
  [ ! -e "$work/full/DATA003.DAT" ] || fail "DATA003.DAT written after a failed write"
fi

step "the version box"
menu alt+question i
wait_for "$INFO" >/dev/null || fail "no Info box"
box_text Info 'Sarvik-Entpacker f\xc3\xbcr Win32\n\rVersion 1.0'
shot 16-info
close_box "$INFO"

step "quit: exit code 0"
menu alt+d e
expect_exit_0 "Be&enden"

step "the main window's close box: exit code 0"
start
keys_to "$main" alt+F4
expect_exit_0 "the close box"
echo "SarvikEntpacker behaved as expected; screenshots in $shots"
