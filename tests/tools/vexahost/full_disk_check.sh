#!/usr/bin/env bash
# Decodes a clip with sound onto a full disk (a small tmpfs) where both of its
# outputs already exist: the decode ends with exit code 1, names the file whose
# write failed, leaves none of its files behind, and the existing outputs keep
# their bytes.
# Usage: full_disk_check.sh HOST [WINE_LAUNCHER]
# Exits 77 (skipped) where mounting a tmpfs is refused.
set -uo pipefail
host=$1 wine=${2:-}
work=$(mktemp -d /tmp/vexahost-full.XXXXXX)
disk="$work/disk"
mkdir "$disk"
cleanup() {
  mountpoint -q "$disk" && umount "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=48k tmpfs "$disk" 2>/dev/null; then
  echo "mounting a tmpfs is refused here"
  exit 77
fi
# The host natively, or under wine with the Unix root as drive Z:.
run() { if [ -n "$wine" ]; then "$wine" "$host" "$@"; else "$host" "$@"; fi; }
at() { if [ -n "$wine" ]; then echo "Z:$1"; else echo "$1"; fi; }
python3 - "$work/clip.y4m" "$work/tone.wav" <<'PY'
import math, struct, sys
w, h, n = 80, 48, 16
with open(sys.argv[1], 'wb') as f:
    f.write(b'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' % (w, h))
    for t in range(n):
        f.write(b'FRAME\n')
        f.write(bytes((x * 3 + y * 2 + t * 5) % 220 + 16 for y in range(h) for x in range(w)))
        f.write(bytes([128]) * (w * h // 2))
samples = 22050 * n // 25
pcm = b''.join(struct.pack('<h', int(8000 * math.sin(i / 8.0))) for i in range(samples))
with open(sys.argv[2], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + len(pcm)) + b'WAVEfmt ')
    f.write(struct.pack('<IHHIIHH', 16, 1, 1, 22050, 44100, 2, 16))
    f.write(b'data' + struct.pack('<I', len(pcm)) + pcm)
PY
printf 'an earlier picture file\n' >"$disk/out.y4m"
printf 'an earlier sound file\n' >"$disk/s0.wav"
cp "$disk/out.y4m" "$disk/s0.wav" "$work"
run encode "$(at "$work/clip.y4m")" "$(at "$work/clip.vxa")" --wav "$(at "$work/tone.wav")" \
  --track-id 0 >/dev/null 2>&1 || { echo "the clip could not be encoded"; exit 1; }
said=$(run decode "$(at "$work/clip.vxa")" --y4m "$(at "$disk/out.y4m")" \
  --wav-prefix "$(at "$disk/s")" 2>&1)
rc=$?
echo "$said"
status=0
[ $rc = 1 ] || { echo "FAIL: decode onto a full disk ended with $rc, not 1"; status=1; }
case "$said" in
  *"writing "*" failed"*) ;;
  *) echo "FAIL: decode did not say which write failed"; status=1 ;;
esac
left=$(ls -A "$disk" | tr '\n' ' ')
[ "$left" = "out.y4m s0.wav " ] || {
  echo "FAIL: the full disk holds more or less than the earlier outputs:"
  ls -l "$disk"
  status=1
}
for f in out.y4m s0.wav; do
  cmp -s "$work/$f" "$disk/$f" || { echo "FAIL: $f lost its earlier bytes"; status=1; }
done
exit $status
