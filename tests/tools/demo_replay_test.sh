#!/usr/bin/env bash
# The demo's "play it again" line without a display, typed as printed: it
# plays a clip with sound in its virtual screen, with the sound captured by
# the demo's own ALSA file device, and prints no sound-device errors, even
# when typed right after another wine program ran in the demo's prefix
# without a display.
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
trap 'WINEPREFIX=$prefix "$server" -k 2>/dev/null; WINEPREFIX=$prefix "$server" -w 2>/dev/null; rm -rf "$out"' EXIT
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
exit $status
