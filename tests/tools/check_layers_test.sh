#!/usr/bin/env bash
# tools/check_layers.sh: the tree passes; a small tree with each kind of fault
# fails with each fault named.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
"$check" "$(dirname "$check")/.."

mkdir -p "$tree"/{include,src/platform,src/common,src/decoder/movie,src/decoder/sound_out,src/decoder/video}
mkdir -p "$tree"/{src/encoder/make,src/encoder/mix,src/media/gfile}
touch "$tree"/src/platform/file.h "$tree"/src/common/memory.h "$tree"/src/encoder/make/compressor.h
printf '#include "common/memory.h"\n#include "vexa_api.h"\n' >"$tree"/include/vexamake.h
printf '#include "media/gfile/gfile.h"\n#include "platform/file.h"\n' >"$tree"/src/decoder/video/frame.h
printf '#include "decoder/sound_out/out.h"\n' >"$tree"/src/decoder/movie/movie.h
printf '#include "decoder/movie/movie.h"\n' >"$tree"/src/decoder/sound_out/out.h
printf '#include "encoder/make/compressor.h"\n' >"$tree"/src/encoder/mix/mix.cpp
mkdir -p "$tree"/src/encoder/video
printf '#include "encoder/make/compressor.h"\n' >"$tree"/src/encoder/video/frame.cpp
printf '#include "decoder/video/frame.h"\n#include "vexamake.h"\n' >"$tree"/src/media/gfile/gfile.h

if out=$("$check" "$tree"); then
  echo "a faulty tree passed"; exit 1
fi
echo "$out"
expect() { grep -qF -- "$1" <<<"$out" || { echo "not reported: $1"; exit 1; }; }
expect "include/vexamake.h:1: a public header includes common/memory.h"
expect "src/decoder/video/frame.h:1: includes media/gfile/gfile.h from a higher layer"
expect "src/encoder/video/frame.cpp:1: includes encoder/make/compressor.h, private to encoder/make"
expect "src/encoder/mix/mix.cpp:1: includes encoder/make/compressor.h, private to encoder/make"
expect "folders include each other: decoder/movie decoder/sound_out"
[ "$(grep -c '^check_layers: src/\|^check_layers: include/' <<<"$out")" = 4 ] || { echo "other faults reported"; exit 1; }
echo "check_layers: each fault found"
