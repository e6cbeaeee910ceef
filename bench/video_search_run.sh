#!/usr/bin/env bash
# Runs the video encoder benchmark beside the peer codecs of the bench kit in
# one run: the kit is copied to a scratch folder (it is read-only where it is
# shared), its clips are made there, the peers go through the kit's own
# script, and our encoder through bench_video_search (bench preset), whose
# reconstructions the kit's PSNR tool measures as it measures the peers'.
#   bench/video_search_run.sh SCRATCH CLIP [frames] [bpp list] [workers list]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:?scratch folder}
clip=${2:-garden_pan_640x480}
frames=${3:-150}
bpps=${4:-0.1,0.25,0.5,1}
workers=${5:-1,2,4,8}
kit=$scratch/kit
source_kit=${VEXA_BENCH_KIT:-$root/../shared/bench-kit}
if [ ! -d "$kit" ]; then
  mkdir -p "$kit"
  cp -r "$source_kit/." "$kit/"
  chmod -R u+w "$kit"
fi
[ -s "$kit/clips/$clip.y4m" ] || (cd "$kit" && bash scripts/make_clips.sh --no-bgra "$clip")
bench=$root/build/bench/bench/bench_video_search
[ -x "$bench" ] || { echo "build bench_video_search first (cmake --build --preset bench --target bench_video_search)" >&2; exit 1; }
out=$scratch/$clip
mkdir -p "$out"
# Peers: single-thread and 8-thread encodes, PSNR of each bpp.
python3 "$kit/scripts/bench_codecs.py" --clips "$clip" --codecs vp8,theora --bpp "$bpps" \
  --enc-reps 1 --dec-reps 1 --no-callgrind --threads 8 --workdir "$out/peers" \
  --out "$out/peers.json" --md "$out/peers.md" > "$out/peers.log" 2>&1
# The first frames of the clip, as the reference of our reconstructions.
python3 - "$kit/clips/$clip.y4m" "$out/source.y4m" "$frames" <<'PY'
import sys
src, dst, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(src, 'rb') as f, open(dst, 'wb') as o:
    o.write(f.readline())
    hdr = open(src, 'rb').readline().split()
    w = int([t for t in hdr if t.startswith(b'W')][0][1:]); h = int([t for t in hdr if t.startswith(b'H')][0][1:])
    for _ in range(n):
        line = f.readline()
        if not line: break
        o.write(line); o.write(f.read(w * h * 3 // 2))
PY
"$bench" "$kit/clips/$clip.y4m" "$out" "$frames" 0.25 "$bpps" "$workers" | tee "$out/vexa.log"
size=$(head -1 "$out/source.y4m" | tr ' ' '\n' | awk '/^W/{w=substr($0,2)} /^H/{h=substr($0,2)} END{print w "x" h}')
for f in "$out"/vexa_*.yuv; do
  echo "psnr $(basename "$f") $("$kit/build/yuvpsnr" --size "$size" "$out/source.y4m" "$f")"
done | tee -a "$out/vexa.log"
