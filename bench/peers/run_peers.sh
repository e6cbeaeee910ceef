#!/usr/bin/env bash
# Vexa beside VP8, VP9 and Theora on the bench-kit's clips, in one run, with
# vexahost of the bench (Release) build as the kit's `vexa` entry. The kit is
# copied to a scratch folder (its own folder is read-only); the JSON and the
# markdown tables land in bench/peers/. The kit is ../shared/bench-kit beside
# the project, or VEXA_BENCH_KIT.
#   bench/peers/run_peers.sh [CLIPS] [BPP]     e.g. garden_pan_640x480 0.25
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
clips=${1:-garden_pan_640x480}
bpp=${2:-0.25}
host="$top/build/bench/tools/vexahost/vexahost"
[ -x "$host" ] || { cmake --preset bench >/dev/null && cmake --build --preset bench -j3 --target vexahost; }
source_kit=${VEXA_BENCH_KIT:-$top/../shared/bench-kit}
kit=$(mktemp -d -t vexa-bench-kit.XXXXXX)
cp -r "$source_kit/." "$kit" && chmod -R u+w "$kit"
cd "$kit"
bash scripts/make_clips.sh --no-bgra ${clips//,/ }
python3 - "$host" <<'PY'
import json, sys
c = json.load(open('codecs.json'))
c['vexa'] = {"label": "Vexa vexahost (Release), look-ahead 32", "ext": "vxa", "container": "raw",
             "encode": [sys.argv[1], "encode", "{in}", "{out}", "--kbps", "{kbps}", "--key", "60",
                        "--workers", "{threads}"],
             "decode": [sys.argv[1], "decode", "{out}", "--i420", "{dec}"],
             "dec_format": "i420", "mt_encode": True, "mt_decode": False}
json.dump(c, open('codecs_vexa.json', 'w'), indent=2)
PY
mkdir -p work
python3 scripts/bench_codecs.py --clips "$clips" --codecs vexa,vp8,vp9,theora --bpp "$bpp" \
  --enc-reps 1 --dec-reps 3 --threads 8 --cg-jobs 2 --codec-file codecs_vexa.json \
  --out "$top/bench/peers/${clips//,/_}_${bpp}bpp.json" --md "$top/bench/peers/${clips//,/_}_${bpp}bpp.md" \
  --workdir work
# The records name the project's files relative to the project.
sed -i "s|$top/||g" "$top/bench/peers/${clips//,/_}_${bpp}bpp.json" "$top/bench/peers/${clips//,/_}_${bpp}bpp.md"
rm -rf "$kit"
