#!/usr/bin/env bash
# The demo's "play it again" lines, typed as printed, each while another wine
# program runs in the demo's prefix without a display. Without a display the
# line plays a clip with sound in its virtual screen, with the sound captured
# by the demo's own ALSA file device, and prints no sound-device errors. With
# one (an Xvfb of the test's own) the line says it waits for that program's
# session, then plays on the display to the end (its summary box shows).
# Usage: demo_replay_test.sh DEMO_REPLAY_SH PLAYER_EXE HOST_EXE
set -uo pipefail
replay=$1 player=$2 host=$3
wine=/usr/lib/wine/wine64; [ -x $wine ] || wine=wine64
server=/usr/lib/wine/wineserver64; [ -x $server ] || server=wineserver
# Wine's media bridge stays off, whoever started the test.
export WINEDEBUG=${WINEDEBUG:--all}
case "${WINEDLLOVERRIDES:-}" in
  *winegstreamer=*) ;;
  "") export WINEDLLOVERRIDES="mscoree,mshtml,winegstreamer=" ;;
  *) export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winegstreamer=" ;;
esac
out=$(mktemp -d /tmp/vexa-replay.XXXXXX)
# The demo's own prefix, as the demo has one.
prefix=$out/prefix
xvfb=""
trap 'WINEPREFIX=$prefix "$server" -k 2>/dev/null; WINEPREFIX=$prefix "$server" -w 2>/dev/null
      [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$out"' EXIT
# The demo's layout: its HOME whose default device writes what it plays to
# played-sound.raw.
mkdir -p "$out/home"
cat >"$out/home/.asoundrc" <<ALSA
pcm.!default { type file slave.pcm "nulldev" file "$out/played-sound.raw" format "raw" }
pcm.nulldev { type null }
ctl.!default { type hw card 0 }
ALSA
python3 - "$out/clip.y4m" "$out/tone.wav" "$out/other.y4m" <<'PY'
import math, os, struct, sys
w, h, n = 64, 48, 25
with open(sys.argv[1], 'wb') as f:
    f.write(b'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' % (w, h))
    for t in range(n):
        f.write(b'FRAME\n' + bytes((x + y + t * 4) % 200 + 16 for y in range(h) for x in range(w)))
        f.write(bytes([128]) * (w * h // 2))
pcm = b''.join(struct.pack('<h', int(8000 * math.sin(i / 8.0))) for i in range(22050))
with open(sys.argv[2], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + len(pcm)) + b'WAVEfmt ')
    f.write(struct.pack('<IHHIIHH', 16, 1, 1, 22050, 44100, 2, 16))
    f.write(b'data' + struct.pack('<I', len(pcm)) + pcm)
# A longer clip of noise, some seconds of work for the encoder.
w, h = 320, 240
with open(sys.argv[3], 'wb') as f:
    f.write(b'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' % (w, h))
    for t in range(50):
        f.write(b'FRAME\n' + os.urandom(w * h) + bytes([128]) * (w * h // 2))
PY
export WINEPREFIX=$prefix
env -u DISPLAY "$wine" "$host" encode "Z:$out/clip.y4m" "Z:$out/demo.vxa" \
  --wav "Z:$out/tone.wav" --track-id 0 >/dev/null 2>&1 || { echo "the clip could not be encoded"; exit 1; }
# Another wine program runs in the prefix without a display when the line is
# typed: the session it began has a desktop (wine's explorer) with no display
# driver.
desktop_up() {
  local env
  for env in $(grep -lszxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ); do
    case "$(tr '\0' ' ' 2>/dev/null <"${env%environ}cmdline")" in
      *'explorer.exe /desktop'*) return 0 ;;
    esac
  done
  return 1
}
env -u DISPLAY "$wine" "$host" encode "Z:$out/other.y4m" "Z:$out/other.vxa" >/dev/null 2>&1 &
other=$!
for _ in $(seq 100); do desktop_up && break; sleep 0.2; done
desktop_up || echo "note: the other program's desktop was not seen"
. "$replay"
# Its overrides hold a ';', which must stay within one word.
line=$(replay_line "$out" "$wine" "$player" 1 "$prefix" "mscoree,mshtml;winegstreamer=" "$server")
echo "$line"
said=$(env -u DISPLAY timeout 120 bash -c "$line" 2>&1)
rc=$?
echo "$said"
wait $other
status=0
[ $rc = 0 ] || { echo "FAIL: the line ended with $rc"; status=1; }
case "$said" in *ALSA*) echo "FAIL: sound-device errors"; status=1 ;; esac
[ -s "$out/played-sound.raw" ] || { echo "FAIL: no sound was captured"; status=1; }
# Typed with a stand-in loader, the line hands it the prefix and overrides
# whole.
cat >"$out/loader" <<'SH'
#!/bin/sh
printf '%s\n%s\n' "$WINEPREFIX" "$WINEDLLOVERRIDES" >"$(dirname "$0")/loader.env"
SH
chmod +x "$out/loader"
env -u DISPLAY timeout 60 bash -c "$(replay_line "$out" "$out/loader" "$player" 1 "$prefix" "mscoree,mshtml;winegstreamer=" "$server")" >/dev/null 2>&1
got=$(cat "$out/loader.env" 2>/dev/null)
want=$(printf '%s\n%s' "$prefix" "mscoree,mshtml;winegstreamer=")
[ "$got" = "$want" ] || { echo "FAIL: the loader was given \"$got\", not \"$want\""; status=1; }

# With a display. The program without one runs until the line has said that
# it waits (cmd's pause reads the held pipe), so the line meets its session.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
display=":$(cat "$out/display")"
mkfifo "$out/hold"
exec 7<>"$out/hold"
env -u DISPLAY "$wine" cmd /c pause <"$out/hold" >/dev/null 2>&1 7>&- &
for _ in $(seq 100); do desktop_up && break; sleep 0.2; done
desktop_up || echo "note: the display-less program's desktop was not seen"
# The player started there at once can make no window: it says why.
said=$(cd "$out" && DISPLAY=$display timeout 60 "$wine" "$player" demo.vxa 2>&1 7>&-)
rc=$?
if [ $rc = 0 ]; then
  echo "note: the player made its window in the display-less session"
else
  case "$said" in
    *"vexaplay: Error creating window."*) ;;
    *) echo "FAIL: the player ended with $rc and said \"$said\", not why"; status=1 ;;
  esac
fi
line=$(replay_line "$out" "$wine" "$player" 0 "$prefix" "mscoree,mshtml;winegstreamer=" "$server")
echo "$line"
DISPLAY=$display timeout 120 bash -c "$line" >"$out/said" 2>&1 7>&- &
played=$!
for _ in $(seq 150); do grep -q "waiting for the wine programs" "$out/said" && break; sleep 0.2; done
grep -q "waiting for the wine programs of $prefix to end" "$out/said" ||
  { echo "FAIL: the line with a display did not say that it waits"; status=1; }
exec 7>&-  # the pause ends, and with it the display-less session
summary_up() {
  xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Vexa Playback Summary"'
}
for _ in $(seq 300); do summary_up && break; kill -0 $played 2>/dev/null || break; sleep 0.2; done
summary_up || { echo "FAIL: the line with a display played nothing to its end"; status=1; }
WINEPREFIX=$prefix "$server" -k 2>/dev/null  # closes the summary box
wait $played
cat "$out/said"
exit $status
