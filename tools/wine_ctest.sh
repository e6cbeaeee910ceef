#!/usr/bin/env bash
# Runs a Windows ctest suite under wine: win64 under wine64, win32 (the i686
# build) under wine32 in a 32-bit prefix. Each run has a private prefix, one
# long-lived wineserver, its own Xvfb and an ALSA configuration whose default
# device is null; wine's media bridge is off (winegstreamer=), so no media framework is
# loaded. The first argument may name the build (win64 when it does not); the
# rest go to ctest (for example -R display to pick tests).
#   tools/wine_ctest.sh [win64|win32] [ctest arguments...]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=win64
case "${1:-}" in
  win64 | win32) build=$1; shift ;;
esac
work=$(mktemp -d "/tmp/vexa-$build.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winegstreamer="
export HOME="$work/home"; mkdir -p "$HOME" "$WINEPREFIX"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
if [ "$build" = win32 ]; then
  export WINEARCH=win32
  wineserver=/usr/lib/wine/wineserver32; [ -x $wineserver ] || wineserver=wineserver
  wine=/usr/lib/wine/wine; [ -x $wine ] || wine=wine
else
  wineserver=/usr/lib/wine/wineserver64; [ -x $wineserver ] || wineserver=wineserver
  wine=/usr/lib/wine/wine64; [ -x $wine ] || wine=wine64
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
# The prefix is made before the first test, under a server that stays up for
# the whole run: otherwise wine's own services, started by the first test,
# keep its output pipe open and ctest waits for them.
"$wineserver" -p
"$wine" wineboot -i >/dev/null 2>&1
# wine registers its sound devices on their first enumeration; tests that
# open the device at once in a new prefix race that registration, and the
# loser finds no device. dxdiag's report enumerates them once beforehand.
"$wine" dxdiag /t 'C:\windows\temp\dxdiag.txt' >/dev/null 2>&1
rm -f "build/$build/test-reports/"*.xml
rc=0
ctest --preset "$build" "$@" || rc=1
"$wineserver" -k 2>/dev/null
kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
rm -rf "$work"
exit $rc
