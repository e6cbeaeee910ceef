#!/usr/bin/env bash
# Encodes one generated video-only clip with the Windows host (under wine) and
# with the native host and checks that the two files are the same bytes.
# Usage: same_bytes_check.sh WINE_LAUNCHER WINDOWS_HOST NATIVE_HOST
# Exits 77 (skipped) when the native host has not been built.
set -euo pipefail
wine=$1 windows_host=$2 native_host=$3
[ -x "$native_host" ] || { echo "no native host at $native_host"; exit 77; }
work=$(mktemp -d /tmp/vexahost-same.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work/clip.y4m" <<'PY'
import math, sys
w, h, n = 80, 48, 16
with open(sys.argv[1], 'wb') as f:
    f.write(b'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' % (w, h))
    for t in range(n):
        f.write(b'FRAME\n')
        f.write(bytes((x * 3 + y * 2 + t * 5 + (40 if 20 + t <= x < 40 + t else 0)) % 220 + 16
                      for y in range(h) for x in range(w)))
        f.write(bytes(128 + int(30 * math.sin((x + t) / 6.0)) for y in range(h // 2) for x in range(w // 2)))
        f.write(bytes(128 + int(20 * math.cos((y - t) / 5.0)) for y in range(h // 2) for x in range(w // 2)))
PY
args=(--kbps 400 --key 8 --workers 4)
"$native_host" encode "$work/clip.y4m" "$work/native.vxa" "${args[@]}" 2>/dev/null
"$wine" "$windows_host" encode "Z:$work/clip.y4m" "Z:$work/windows.vxa" "${args[@]}" 2>/dev/null
cmp "$work/native.vxa" "$work/windows.vxa"
echo "same bytes: $(stat -c %s "$work/native.vxa") bytes"
