#!/bin/bash
# browse_reference.sh <help dir> <screenshot dir> <pack version> - opens the command reference in headless
# Chromium: the index and the page of TICKER (BrenvikUtil_02). Checks the title each
# page has once Chromium has read it and that the page of TICKER shows both of its forms;
# keeps a screenshot of each in <screenshot dir> for a person to look at.
set -u
help=$(realpath "$1") || exit 1
shots=$2 version=$3
chromium=$(command -v chromium) || { echo "chromium is not installed (tools/setup.sh installs it)"; exit 1; }
mkdir -p "$shots"
profile=$(mktemp -d) || exit 1
trap 'rm -rf "$profile"' EXIT
failures=0

browse() {  # browse <what Chromium should do> <url>: one run with a fresh profile
  rm -rf "$profile"/* 2>/dev/null
  timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --hide-scrollbars --window-size=1200,900 "$@" 2>"$profile.log"
}

check_page() {  # check_page <page> <title> <screenshot> <text that must appear>...
  local page=$help/$1 title=$2 shot=$shots/$3 dom colours; shift 3
  [ -f "$page" ] || { echo "no page $page"; failures=$((failures + 1)); return; }
  dom=$(browse --dump-dom "file://$page")
  if ! grep -qF "<title>$title</title>" <<<"$dom"; then
    echo "$page: Chromium does not read the title \"$title\""; grep -o '<title>.*</title>' <<<"$dom"
    failures=$((failures + 1))
  fi
  for text in "$@"; do
    grep -qF "$text" <<<"$dom" || { echo "$page: \"$text\" does not appear"; failures=$((failures + 1)); }
  done
  rm -f "$shot"
  browse --screenshot="$shot" "file://$page" >/dev/null
  # A page that did not render is one colour (or none at all).
  colours=$(convert "$shot" -format %k info: 2>/dev/null || echo 0)
  if [ "${colours:-0}" -lt 16 ]; then
    echo "$shot: no rendered page ($colours colours)"; failures=$((failures + 1))
  else
    echo "screenshot: $shot ($colours colours)"
  fi
}

check_page index.html "Brenvik Utilities $version - command reference" \
  index.png '<a href="BrenvikUtil_02.html">BrenvikUtil_02</a>'
check_page BrenvikUtil_02/ticker.html "TICKER - BrenvikUtil_02" ticker.png \
  "<code>result = TICKER(Ticker No as integer)</code>" \
  "<code>result = TICKER(Ticker No as integer, Tick Once as integer)</code>"
[ "$failures" = 0 ] && echo "the reference renders in Chromium"
exit $((failures != 0))
