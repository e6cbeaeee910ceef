#!/usr/bin/env bash
# Runs the win64 ctest suite under wine64: a private prefix, one long-lived
# wineserver, its own Xvfb and an ALSA configuration whose default device is
# null. Extra arguments go to ctest (for example -R display to pick tests).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
work=$(mktemp -d /tmp/vexa-wine.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winegstreamer="
export HOME="$work/home"; mkdir -p "$HOME"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
wineserver=/usr/lib/wine/wineserver64; [ -x $wineserver ] || wineserver=wineserver
wine=/usr/lib/wine/wine64; [ -x $wine ] || wine=wine64
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
"$wineserver" -p
"$wine" wineboot -i >/dev/null 2>&1
rm -f build/win64/test-reports/*.xml
rc=0
ctest --preset win64 "$@" || rc=1
"$wineserver" -k 2>/dev/null
kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
rm -rf "$work"
exit $rc
