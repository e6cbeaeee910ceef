#!/usr/bin/env bash
# Checks the layering of src/ and include/ (README, "Layout"). Layers, lowest
# first: platform, common, decoder, utility and kavrin, encoder, media, player,
# the deliverables (vexaplay, vexamake, qelutil). A file includes only from its
# own layer or a lower one, and:
# - the folders (a file's folder is its own directory, at any depth: decoder,
#   decoder/movie and encoder/video/search are three folders) include each
#   other without a cycle;
# - a folder's private header, the one named internal.h, is included from that
#   folder only;
# - the public headers (include/) include nothing of src/; any layer may
#   include them.
# Prints each fault and exits 1 if there is one.
# Usage: check_layers.sh [TREE]   (default: this repository)
set -euo pipefail
top=${1:-$(dirname "$0")/..}
cd "$top/src"

# rank PATH: the layer of a path under src/ in $rank (empty: none of ours).
rank() {
  case "$1" in
    platform/*) rank=0 ;;
    common/*) rank=1 ;;
    decoder/*) rank=2 ;;
    utility/* | kavrin/*) rank=3 ;;
    encoder/*) rank=4 ;;
    media/*) rank=5 ;;
    player/*) rank=6 ;;
    vexaplay/* | vexamake/* | qelutil/*) rank=7 ;;
    *) rank="" ;;
  esac
}

faults=0
fault() { echo "check_layers: $*"; faults=$((faults + 1)); }

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

# Every quoted include of src/ and include/.
while IFS= read -r line; do
  file=${line%%:*} rest=${line#*:}
  num=${rest%%:*} text=${rest#*:}
  inc=${text#*\"} inc=${inc%%\"*}
  rank "$inc"
  to_rank=$rank
  case "$file" in
    ../include/*)
      [ -z "$to_rank" ] || fault "${file#../}:$num: a public header includes $inc"
      continue ;;
  esac
  [ -n "$to_rank" ] || continue  # a public header, or not a path of src/
  rank "$file"
  from_rank=$rank
  from=${file%/*}
  to=${inc%/*}
  [ "$to_rank" -le "$from_rank" ] || fault "src/$file:$num: includes $inc from a higher layer"
  [ "${inc##*/}" != internal.h ] || [ "$from" = "$to" ] || fault "src/$file:$num: includes $inc, private to $to"
  [ "$from" = "$to" ] || echo "$from $to" >>"$edges"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' \
           --include='*.rc' . ../include | sed 's#^\./##')

# A cycle between folders: tsort names the folders of each loop.
if ! loops=$(sort -u "$edges" | tsort 2>&1 >/dev/null); then
  while IFS= read -r loop; do
    [ -n "$loop" ] && fault "folders include each other:$loop"
  done < <(sed -n 's/^tsort: //p' <<<"$loops" | awk '/contains a loop/ { if (l) print l; l = ""; next }
                                                    { l = l " " $0 } END { if (l) print l }')
fi

if [ "$faults" -gt 0 ]; then
  echo "check_layers: $faults fault(s)"
  exit 1
fi
echo "check_layers: layers kept"
