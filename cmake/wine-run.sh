#!/usr/bin/env bash
# Runs a Windows test program under wine: an i686 program under wine32, any
# other under wine64 (WINE names another loader). In a ctest run the tests'
# environment names the run's wine session (cmake/wine-session.sh: its prefix,
# wineserver and null sound device); its display is added here, as it is known
# only once the session has started.
#
# Under heavy parallel load wine now and then fails to start a process at
# all: it exits non-zero at once without the program printing a line. A test
# program always prints before it can fail, so a silent failure is a failed
# start and is tried again (twice at most, said on the output).
if [ -n "${VEXA_WINE_SESSION:-}" ] && [ -f "$VEXA_WINE_SESSION/env" ]; then
  . "$VEXA_WINE_SESSION/env"
fi
export WINEDEBUG=${WINEDEBUG:--all}
# Wine's media bridge stays off (winegstreamer=) however the program is
# started (ctest run by hand included): no media framework is loaded into a
# test.
case "${WINEDLLOVERRIDES:-}" in
  *winegstreamer=*) ;;
  "") export WINEDLLOVERRIDES="mscoree,mshtml,winegstreamer=" ;;
  *) export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winegstreamer=" ;;
esac

# The machine field of the program's PE header: 014c for i386.
pe_machine() {
  local at
  at=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$at" ] && od -An -t x2 -j $((at + 4)) -N 2 "$1" 2>/dev/null | tr -d ' '
}
if [ -z "${WINE:-}" ]; then
  if [ "$(pe_machine "$1")" = 014c ]; then
    WINE=/usr/lib/wine/wine; [ -x "$WINE" ] || WINE=wine
  else
    WINE=/usr/lib/wine/wine64; [ -x "$WINE" ] || WINE=wine64
  fi
fi
out=$(mktemp /tmp/wine-run.XXXXXX)
trap 'rm -f "$out"' EXIT
rc=0
for attempt in 1 2 3; do
  "$WINE" "$@" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  if [ $rc -eq 0 ] || [ -s "$out" ]; then break; fi
  echo "wine-run: $1 exited with $rc before printing anything (start $attempt of 3)"
  sleep 1
done
exit $rc
