#!/usr/bin/env bash
# The wine session a Windows build's tests run in, started by the first test
# of a ctest run and stopped by its last (the fixture in wine-session.cmake).
#   wine-session.sh start DIR win64|win32 [own-display]
#   wine-session.sh stop DIR
# start gives DIR a prefix of its own (DIR/prefix, made here by wineboot under
# a wineserver that stays up until stop), a HOME whose ALSA default device is
# null (DIR/home) and a display: the caller's when one answers, otherwise
# (or always, with own-display) an Xvfb of its own. DIR/env holds what wine-run.sh adds to each test's
# environment (DISPLAY, XAUTHORITY); the tests' WINEPREFIX and HOME name DIR's.
# Should the caller (ctest) end without running stop, for example when it is
# interrupted, a watchdog stops the session.
set -uo pipefail
cmd=$1 dir=$2

alive() {  # alive PIDFILE NAME: the process recorded there runs NAME
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 1
  [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "$2"
}

stop() {
  [ -d "$dir" ] || return 0
  # The watchdog first, so it does not stop the session a second time.
  if alive "$dir/watchdog.pid" wine-session; then kill "$(cat "$dir/watchdog.pid")" 2>/dev/null; fi
  if [ -f "$dir/wineserver" ]; then
    local server
    server=$(cat "$dir/wineserver")
    WINEPREFIX="$dir/prefix" "$server" -k 2>/dev/null
    WINEPREFIX="$dir/prefix" "$server" -w 2>/dev/null
  fi
  if alive "$dir/xvfb.pid" Xvfb; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null; fi
  rm -rf "$dir"
}

display_answers() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo >/dev/null; then xdpyinfo >/dev/null 2>&1; else import -window root -crop 1x1+0+0 /dev/null 2>/dev/null; fi
}

start() {
  local arch=$3 own=${4:-} wine server
  stop  # what a run that was cut short left behind
  mkdir -p "$dir/home" "$dir/prefix" || exit 1
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$dir/home/.asoundrc"
  if [ "$arch" = win32 ]; then
    export WINEARCH=win32
    server=/usr/lib/wine/wineserver32; [ -x $server ] || server=wineserver
    wine=/usr/lib/wine/wine; [ -x $wine ] || wine=wine
  else
    server=/usr/lib/wine/wineserver64; [ -x $server ] || server=wineserver
    wine=/usr/lib/wine/wine64; [ -x $wine ] || wine=wine64
  fi
  echo "$server" >"$dir/wineserver"
  : >"$dir/env"
  if [ "$own" != own-display ] && display_answers; then
    echo "wine-session: the tests use the display $DISPLAY"
    local auth=${XAUTHORITY:-$HOME/.Xauthority}
    [ -f "$auth" ] && printf 'export XAUTHORITY=%q\n' "$auth" >>"$dir/env"
    export XAUTHORITY=$auth
  else
    # Every daemon started here writes to /dev/null: ctest waits for the
    # test's output to close, not only for the test's process.
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/xvfb.pid"
    # Up to a minute for its display number: a loaded machine starts it late.
    for _ in $(seq 600); do
      [ -s "$dir/display" ] && break
      kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$dir/display" ] || { echo "wine-session: Xvfb did not start"; stop; exit 1; }
    export DISPLAY=":$(cat "$dir/display")"
    echo "wine-session: the tests use a virtual screen, $DISPLAY"
  fi
  printf 'export DISPLAY=%q\n' "$DISPLAY" >>"$dir/env"
  export WINEPREFIX="$dir/prefix" HOME="$dir/home" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winegstreamer="
  # The prefix is made before the first test, under a server that stays up
  # for the whole run: otherwise wine's own services, started by the first
  # test, keep its output open and ctest waits for them.
  "$server" -p </dev/null >/dev/null 2>&1
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  # Sound goes to ALSA's null device even where a sound server answers.
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f </dev/null >/dev/null 2>&1
  # wine registers its sound devices on their first enumeration; tests that
  # open the device at once in a new prefix race that registration, and the
  # loser finds no device. dxdiag's report enumerates them once beforehand.
  "$wine" dxdiag /t 'C:\windows\temp\dxdiag.txt' </dev/null >/dev/null 2>&1
  [ -d "$dir/prefix/drive_c/windows" ] || { echo "wine-session: wineboot made no prefix"; stop; exit 1; }
  setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 2; done; rm -f "$3/watchdog.pid"; bash "$2" stop "$3"' \
    wine-session-watchdog "$PPID" "$0" "$dir" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/watchdog.pid"
}

case "$cmd" in
  start) start "$@" ;;
  stop) stop ;;
  *) echo "usage: wine-session.sh start DIR win64|win32 [own-display] | stop DIR"; exit 2 ;;
esac
