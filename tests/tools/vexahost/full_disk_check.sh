#!/usr/bin/env bash
# Decodes a clip with sound onto a full disk (a small tmpfs) where both of its
# outputs already exist: the decode ends with exit code 1, names the file whose
# write failed, leaves none of its files behind, and the existing outputs keep
# their bytes. Then the same for a disk that fills only at the decode's last
# flush, for an encode and a mix onto a full disk, and for the utility
# library's Flic writer (FLIC_TEST, a test program run with VEXA_FULL_DISK),
# and every writer of the utility library filled at each point (WRITERS_TEST,
# run the same way on a disk of its own).
# Usage: full_disk_check.sh HOST [WINE_LAUNCHER] [FLIC_TEST] [WRITERS_TEST]
# Exits 77 (skipped) where mounting a tmpfs is refused.
set -uo pipefail
host=$1 wine=${2:-} flic_test=${3:-} writers_test=${4:-}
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
run_test() {  # run_test PROGRAM ARGS...
  if [ -n "$wine" ]; then "$wine" "$@"; else "$@"; fi
}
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

# Fills the disk up to $1 bytes free (a whole number of pages) with a file of
# its own, "filler".
fill_to() {
  python3 - "$disk" "$1" <<'PY'
import os, sys
disk, want = sys.argv[1], int(sys.argv[2])
st = os.statvfs(disk)
free = st.f_bavail * st.f_frsize
with open(os.path.join(disk, 'filler'), 'wb') as f:
    f.write(b'\0' * max(0, free - want))
PY
}
# The disk holds only the earlier output $1 (and the filler), with its bytes.
kept_only() {
  left=$(ls -A "$disk" | tr '\n' ' ')
  [ "$left" = "filler $1 " ] || { echo "FAIL: $2: the disk holds $left"; ls -l "$disk"; status=1; }
  cmp -s "$work/$1" "$disk/$1" || { echo "FAIL: $2: $1 lost its earlier bytes"; status=1; }
}
fresh_disk() {
  umount "$disk" && mount -t tmpfs -o size=$1 tmpfs "$disk" || { echo "cannot mount again"; exit 1; }
}

# A disk that fills at the last flush: every buffer of the pictures fits but
# the last, written out at the close.
run decode "$(at "$work/clip.vxa")" --y4m "$(at "$work/whole.y4m")" >/dev/null 2>&1
bytes=$(stat -c %s "$work/whole.y4m")
if [ $((bytes % 4096)) = 0 ]; then
  echo "FAIL: the decode's size $bytes leaves no last buffer to fail"; status=1
else
  fresh_disk 512k
  printf 'an earlier picture file\n' >"$disk/out.y4m"
  fill_to $((bytes / 4096 * 4096))
  said=$(run decode "$(at "$work/clip.vxa")" --y4m "$(at "$disk/out.y4m")" 2>&1)
  rc=$?
  echo "last flush: $said"
  [ $rc = 1 ] || { echo "FAIL: a decode whose last flush fails ended with $rc, not 1"; status=1; }
  kept_only out.y4m "a decode whose last flush fails"
fi

# An encode and a mix onto a full disk keep the earlier movie.
fresh_disk 48k
printf 'an earlier movie\n' >"$disk/out.vxa"
cp "$disk/out.vxa" "$work"
fill_to 0
said=$(run encode "$(at "$work/clip.y4m")" "$(at "$disk/out.vxa")" 2>&1)
rc=$?
echo "encode: $said"
[ $rc != 0 ] || { echo "FAIL: an encode onto a full disk ended with 0"; status=1; }
kept_only out.vxa "an encode onto a full disk"
said=$(run mix "$(at "$work/clip.vxa")" "$(at "$disk/out.vxa")" --remove 0 2>&1)
rc=$?
echo "mix: $said"
[ $rc != 0 ] || { echo "FAIL: a mix onto a full disk ended with 0"; status=1; }
kept_only out.vxa "a mix onto a full disk"

# The Flic writer onto a full disk: its close says the file is not whole.
if [ -n "$flic_test" ]; then
  fresh_disk 48k
  fill_to 0
  VEXA_FULL_DISK=$(at "$disk") run_test "$flic_test" \
    --gtest_filter='FlicWriter.AFullDiskIsNoFinishedFile' \
    || { echo "FAIL: the Flic writer on a full disk"; status=1; }
fi

# Every writer of the utility library on a disk it fills to each point.
if [ -n "$writers_test" ]; then
  fresh_disk 1m
  VEXA_FULL_DISK=$(at "$disk") run_test "$writers_test" --gtest_filter='WritersTable.*FullDisk*' \
    || { echo "FAIL: a writer of the utility library on a full disk"; status=1; }
fi
exit $status
