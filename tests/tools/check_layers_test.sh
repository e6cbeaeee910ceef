#!/usr/bin/env bash
# tools/check_layers.sh: the tree passes; a small tree with each kind of fault,
# at the layer's first depth and deeper, fails with each fault named.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
"$check" "$(dirname "$check")/.."

mkdir -p "$tree"/{include,src/platform,src/common,src/decoder/movie,src/decoder/sound_out,src/decoder/video}
mkdir -p "$tree"/{src/encoder/make,src/encoder/mix,src/media/gfile}
touch "$tree"/src/platform/file.h "$tree"/src/common/memory.h "$tree"/src/encoder/make/internal.h
printf '#include "common/memory.h"\n#include "vexa_api.h"\n' >"$tree"/include/vexamake.h
printf '#include "media/gfile/gfile.h"\n#include "platform/file.h"\n' >"$tree"/src/decoder/video/frame.h
printf '#include "decoder/sound_out/out.h"\n' >"$tree"/src/decoder/movie/movie.h
printf '#include "decoder/movie/movie.h"\n' >"$tree"/src/decoder/sound_out/out.h
printf '#include "encoder/make/internal.h"\n' >"$tree"/src/encoder/mix/mix.cpp
printf '#include "encoder/make/internal.h"\n' >"$tree"/src/encoder/make/make.cpp
# Deeper: a folder and its own sub-folder in a loop, two sibling sub-folders
# in a loop, a sub-folder's private header included from its parent, and a
# sub-folder that includes its parent's headers without a loop.
mkdir -p "$tree"/src/encoder/video/{kernels,search,rate,writing}
printf '#include "encoder/make/internal.h"\n#include "encoder/video/rate/model.h"\n' >"$tree"/src/encoder/video/frame.cpp
printf '#include "encoder/video/frame.h"\n' >"$tree"/src/encoder/video/rate/model.h
printf '#include "encoder/video/search/internal.h"\n' >"$tree"/src/encoder/video/frame.h
printf '#include "encoder/video/kernels/cost.h"\n' >"$tree"/src/encoder/video/search/internal.h
printf '#include "encoder/video/search/internal.h"\n' >"$tree"/src/encoder/video/kernels/cost.h
printf '#include "encoder/video/search/search.h"\n' >"$tree"/src/encoder/video/search/trials.cpp
printf '#include "encoder/video/frame.h"\n' >"$tree"/src/encoder/video/writing/write.cpp
printf '#include "decoder/video/frame.h"\n#include "vexamake.h"\n' >"$tree"/src/media/gfile/gfile.h

if out=$("$check" "$tree"); then
  echo "a faulty tree passed"; exit 1
fi
echo "$out"
expect() { grep -qF -- "$1" <<<"$out" || { echo "not reported: $1"; exit 1; }; }
expect "include/vexamake.h:1: a public header includes common/memory.h"
expect "src/decoder/video/frame.h:1: includes media/gfile/gfile.h from a higher layer"
expect "src/encoder/video/frame.cpp:1: includes encoder/make/internal.h, private to encoder/make"
expect "src/encoder/mix/mix.cpp:1: includes encoder/make/internal.h, private to encoder/make"
expect "src/encoder/video/frame.h:1: includes encoder/video/search/internal.h, private to encoder/video/search"
expect "src/encoder/video/kernels/cost.h:1: includes encoder/video/search/internal.h, private to encoder/video/search"
expect "folders include each other: decoder/movie decoder/sound_out"
loops=$(grep '^check_layers: folders include each other:' <<<"$out" | sed 's/^[^:]*: [^:]*: //' | tr ' ' '\n' | sort | tr '\n' ' ')
# tsort names each loop's folders in an order of its own: compare them sorted.
for loop in "decoder/movie decoder/sound_out" "decoder/video media/gfile" "encoder/video encoder/video/rate" \
            "encoder/video/kernels encoder/video/search"; do
  for f in $loop; do grep -qw -- "$f" <<<"$loops" || { echo "loop not reported: $loop"; exit 1; }; done
done
grep -q 'encoder/video/writing' <<<"$loops" && { echo "a folder without a loop reported"; exit 1; }
[ "$(grep -c '^check_layers: src/\|^check_layers: include/' <<<"$out")" = 6 ] || { echo "other faults reported"; exit 1; }
[ "$(grep -c '^check_layers: folders include each other:' <<<"$out")" = 4 ] || { echo "other loops reported"; exit 1; }
echo "check_layers: each fault found"
