#!/usr/bin/env bash
# Runs a Windows test program under wine64. tools/test.sh prepares WINEPREFIX,
# the wineserver, DISPLAY and the null sound device; this only starts the program.
export WINEDEBUG=${WINEDEBUG:--all}
WINE=${WINE:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || WINE=wine64
exec "$WINE" "$@"
