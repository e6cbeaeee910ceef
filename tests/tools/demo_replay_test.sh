#!/usr/bin/env bash
# The demo's "play it again" line without a display, typed as printed: it
# plays a clip with sound in its virtual screen, with the sound captured by
# the demo's own ALSA file device, and prints no sound-device errors.
# Usage: demo_replay_test.sh DEMO_REPLAY_SH PLAYER_EXE HOST_EXE
# It runs under tools/wine_ctest.sh and under a plain ctest alike.
set -uo pipefail
replay=$1 player=$2 host=$3
wine=/usr/lib/wine/wine64; [ -x $wine ] || wine=wine64
# Wine's media bridge stays off, whoever started the test.
export WINEDEBUG=${WINEDEBUG:--all}
case "${WINEDLLOVERRIDES:-}" in
  *winegstreamer=*) ;;
  "") export WINEDLLOVERRIDES="mscoree,mshtml,winegstreamer=" ;;
  *) export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winegstreamer=" ;;
esac
out=$(mktemp -d /tmp/vexa-replay.XXXXXX)
trap 'rm -rf "$out"' EXIT
# The demo's layout: its HOME whose default device writes what it plays to
# played-sound.raw.
mkdir -p "$out/home"
cat >"$out/home/.asoundrc" <<ALSA
pcm.!default { type file slave.pcm "nulldev" file "$out/played-sound.raw" format "raw" }
pcm.nulldev { type null }
ctl.!default { type hw card 0 }
ALSA
python3 - "$out/clip.y4m" "$out/tone.wav" <<'PY'
import math, struct, sys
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
PY
# The line names the prefix this test runs in (wine's default one when the
# caller names none); a prefix that is new is made first, as its first start
# goes on setting it up in the background.
prefix=${WINEPREFIX:-$HOME/.wine}
[ -f "$prefix/system.reg" ] || WINEPREFIX=$prefix "$wine" wineboot -i >/dev/null 2>&1
"$wine" "$host" encode "Z:$out/clip.y4m" "Z:$out/demo.vxa" --wav "Z:$out/tone.wav" --track-id 0 \
  >/dev/null 2>&1 || { echo "the clip could not be encoded"; exit 1; }
. "$replay"
# Its overrides hold a ';', which must stay within one word.
line=$(replay_line "$out" "$wine" "$player" 1 "$prefix" "mscoree,mshtml;winegstreamer=")
echo "$line"
said=$(env -u DISPLAY timeout 120 bash -c "$line" 2>&1)
rc=$?
echo "$said"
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
env -u DISPLAY timeout 60 bash -c "$(replay_line "$out" "$out/loader" "$player" 1 "$prefix" "mscoree,mshtml;winegstreamer=")" >/dev/null 2>&1
got=$(cat "$out/loader.env" 2>/dev/null)
want=$(printf '%s\n%s' "$prefix" "mscoree,mshtml;winegstreamer=")
[ "$got" = "$want" ] || { echo "FAIL: the loader was given \"$got\", not \"$want\""; status=1; }
exit $status
