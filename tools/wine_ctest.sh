#!/usr/bin/env bash
# Runs a Windows ctest suite under wine: win64 under wine64, win32 (the i686
# build) under wine32 in a 32-bit prefix. The run's wine session is the
# suite's own fixture (cmake/wine-session.sh): a private prefix, one
# long-lived wineserver, an ALSA configuration whose default device is null
# and wine's media bridge off (winegstreamer=), so no media framework is
# loaded. Here it always has its own Xvfb, whatever display the caller has.
# The first argument may name the build (win64 when it does not); the rest go
# to ctest (for example -R display to pick tests).
#   tools/wine_ctest.sh [win64|win32] [ctest arguments...]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=win64
case "${1:-}" in
  win64 | win32) build=$1; shift ;;
esac
rm -f "build/$build/test-reports/"*.xml
env -u DISPLAY ctest --preset "$build" "$@"
