#!/usr/bin/env bash
# Every writer of the host (encode, mix, mix in place, decode) against what a
# user's folder may hold: a link planted where the encoder library's
# temporary goes (OUTPUT.tmp), an output that is a link (to a file, or to one
# not yet made), a private output, a write-protected one, a name at the
# system's length limit, and an interrupt while the output is written. A
# link's target is never lost, an existing output keeps its bytes until the
# new one is whole, a replaced output keeps its mode, and no temporary stays.
# The full disks are full_disk_check.sh's.
# Usage: writers_check.sh HOST [WINE_LAUNCHER]
set -uo pipefail
host=$1 wine=${2:-}
work=$(mktemp -d /tmp/vexahost-writers.XXXXXX)
chmod 755 "$work"
feeders=()
cleanup() {
  for p in "${feeders[@]}"; do kill "$p" 2>/dev/null; done
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
loader=""
if [ -n "$wine" ]; then
  # The signal must reach the Windows program itself, not the launcher's
  # pipe: the session's loader, as the launcher picks it.
  if [ -n "${VEXA_WINE_SESSION:-}" ] && [ -f "$VEXA_WINE_SESSION/env" ]; then
    . "$VEXA_WINE_SESSION/env"
  fi
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winegstreamer="
  at=$(od -An -t u4 -j 60 -N 4 "$host" | tr -d ' ')
  if [ "$(od -An -t x2 -j $((at + 4)) -N 2 "$host" | tr -d ' ')" = 014c ]; then
    loader=/usr/lib/wine/wine
  else
    loader=/usr/lib/wine/wine64
  fi
fi
run() { if [ -n "$wine" ]; then "$wine" "$host" "$@"; else "$host" "$@"; fi; }
path() { if [ -n "$wine" ]; then echo "Z:$1"; else echo "$1"; fi; }
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

python3 - "$work/clip.y4m" "$work/tone.wav" <<'PY'
import math, struct, sys
w, h, n = 64, 48, 10
with open(sys.argv[1], 'wb') as f:
    f.write(b'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' % (w, h))
    for t in range(n):
        f.write(b'FRAME\n')
        f.write(bytes((x * 3 + y * 2 + t * 5) % 220 + 16 for y in range(h) for x in range(w)))
        f.write(bytes([128]) * (w * h // 2))
pcm = b''.join(struct.pack('<h', int(8000 * math.sin(i / 8.0))) for i in range(22050 * n // 25))
with open(sys.argv[2], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + len(pcm)) + b'WAVEfmt ')
    f.write(struct.pack('<IHHIIHH', 16, 1, 1, 22050, 44100, 2, 16))
    f.write(b'data' + struct.pack('<I', len(pcm)) + pcm)
PY
run encode "$(path "$work/clip.y4m")" "$(path "$work/movie.vxa")" --wav "$(path "$work/tone.wav")" \
  >/dev/null 2>&1 || { echo "the clip could not be encoded"; exit 1; }
run decode "$(path "$work/movie.vxa")" --y4m "$(path "$work/whole.y4m")" >/dev/null 2>&1 ||
  { echo "the movie could not be decoded"; exit 1; }

# Each writer: its output's extension and its arguments, OUT standing for
# the output (and for the input of an in-place mix) and WAV for its sound.
writers=(encode mix mixin decode)
ext() { [ "$1" = decode ] && echo y4m || echo vxa; }
args() {  # args WRITER OUT WAV
  local out wav
  out=$(path "$2") wav=$(path "$3")
  case $1 in
    encode) echo "encode|$(path "$work/clip.y4m")|$out|--wav|$wav" ;;
    mix) echo "mix|$(path "$work/movie.vxa")|$out|--wav|$wav|--track-id|4" ;;
    mixin) echo "mix|$out|$out|--wav|$wav|--track-id|4" ;;
    decode) echo "decode|$(path "$work/movie.vxa")|--y4m|$out|--wav-prefix|$wav" ;;
  esac
}
# Runs WRITER onto OUT; sets rc and said.
write() {  # write WRITER OUT [WAV]
  local IFS='|' a
  a=($(args "$1" "$2" "${3:-$work/tone.wav}"))
  # The decode's sound goes to files named by its prefix.
  [ "$1" = decode ] && [ -z "${3:-}" ] && a[5]=$(path "$(dirname "$2")/s")
  said=$(run "${a[@]}" 2>&1)
  rc=$?
}
# What was there before: for an in-place mix the movie, else a file of text.
earlier() {  # earlier WRITER FILE
  if [ "$1" = mixin ]; then cp "$work/movie.vxa" "$2"; else printf 'an earlier file\n' >"$2"; fi
}
# FILE holds a whole result of WRITER.
whole() {  # whole WRITER FILE
  if [ "$1" = decode ]; then
    cmp -s "$work/whole.y4m" "$2"
  else
    run decode "$(path "$2")" --y4m "$(path "$work/check.y4m")" >/dev/null 2>&1
  fi
}
# FILE keeps what earlier put there.
kept() {  # kept WRITER FILE
  if [ "$1" = mixin ]; then cmp -s "$work/movie.vxa" "$2"; else [ "$(cat "$2")" = "an earlier file" ]; fi
}
no_temporaries() {  # no_temporaries FOLDER LABEL
  local left
  left=$(ls -A "$1" | grep '\.tmp$')
  [ -z "$left" ] || fail "$2: temporaries left: $left"
}
fresh() {  # fresh: an empty case folder, $case
  case=$work/case
  chmod -R u+w "$case" 2>/dev/null
  rm -rf "$case"
  mkdir "$case"
}

for w in "${writers[@]}"; do
  e=$(ext "$w")

  # A link planted as OUTPUT.tmp: its target is never written or removed.
  fresh
  out=$case/out.$e
  earlier "$w" "$out"
  printf 'the user'"'"'s own file\n' >"$case/victim.txt"
  ln -s victim.txt "$out.tmp"
  write "$w" "$out"
  [ "$(cat "$case/victim.txt")" = "the user's own file" ] || fail "$w, planted link: its target changed"
  if [ -n "$wine" ] && [ "$w" != decode ]; then
    # Here a link cannot be removed without its target: refused, named.
    [ $rc = 1 ] || fail "$w, planted link: ended with $rc, not 1: $said"
    case "$said" in *"out.$e.tmp is a link"*) ;; *) fail "$w, planted link: not named: $said" ;; esac
    kept "$w" "$out" || fail "$w, planted link: the output lost its bytes"
    [ -L "$out.tmp" ] || fail "$w, planted link: the link is gone"
  else
    [ $rc = 0 ] || fail "$w, planted link: ended with $rc: $said"
    whole "$w" "$out" || fail "$w, planted link: the output is not whole"
    [ -L "$out" ] && fail "$w, planted link: the output became a link"
    # Not this run's: it stays, and the encoder's movie went to OUTPUT.1.tmp.
    [ -L "$out.tmp" ] || fail "$w, planted link: a link not its own was removed"
    if [ "$w" != decode ]; then
      case "$said" in *"out.$e.1.tmp"*) ;; *) fail "$w, planted link: the temporary used is not named: $said" ;; esac
      [ -e "$out.1.tmp" ] && fail "$w, planted link: OUTPUT.1.tmp stays"
    fi
  fi

  # A file of the user's named OUTPUT.tmp keeps its bytes; the run writes
  # the next free name and says which.
  if [ "$w" != decode ]; then
    fresh
    out=$case/out.$e
    earlier "$w" "$out"
    printf 'the user'"'"'s own file\n' >"$out.tmp"
    printf 'also the user'"'"'s\n' >"$out.1.tmp"
    write "$w" "$out"
    [ $rc = 0 ] || fail "$w, a file at OUTPUT.tmp: ended with $rc: $said"
    whole "$w" "$out" || fail "$w, a file at OUTPUT.tmp: the output is not whole"
    [ "$(cat "$out.tmp")" = "the user's own file" ] || fail "$w, a file at OUTPUT.tmp: it changed"
    [ "$(cat "$out.1.tmp")" = "also the user's" ] || fail "$w, a file at OUTPUT.1.tmp: it changed"
    case "$said" in *"out.$e.2.tmp"*) ;; *) fail "$w, a file at OUTPUT.tmp: the name used is not said: $said" ;; esac
    [ -e "$out.2.tmp" ] && fail "$w, a file at OUTPUT.tmp: OUTPUT.2.tmp stays"
  fi

  # Natively: a device named as the output is written into and stays a
  # device; a link to a file on another disk is written through.
  if [ -z "$wine" ]; then
    fresh
    if [ "$w" != mixin ] && mknod "$case/nulldev" c 1 3 2>/dev/null; then
      write "$w" "$case/nulldev"
      [ $rc = 0 ] || fail "$w, a device as output: ended with $rc: $said"
      [ -c "$case/nulldev" ] || fail "$w, a device as output: it was replaced"
      no_temporaries "$case" "$w, a device as output"
    fi
    far=/dev/shm/vexa_writers_$$
    if [ -d /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$case")" ] && mkdir "$far"; then
      earlier "$w" "$far/movie.$e"
      ln -s "$far/movie.$e" "$case/out.$e"
      write "$w" "$case/out.$e"
      [ $rc = 0 ] || fail "$w, a link to another disk: ended with $rc: $said"
      [ -L "$case/out.$e" ] || fail "$w, a link to another disk: the link is gone"
      whole "$w" "$far/movie.$e" || fail "$w, a link to another disk: not written through"
      no_temporaries "$case" "$w, a link to another disk"
      no_temporaries "$far" "$w, a link to another disk"
      rm -rf "$far"
    fi
  fi

  # An output that is a link, to a file and to one not yet made: written
  # through, the link stays. (A Windows program cannot tell where a link to
  # no file leads.)
  targets="made missing"
  [ -n "$wine" ] && targets=made
  for target in $targets; do
    fresh
    mkdir "$case/archive"
    out=$case/out.$e
    [ $target = made ] && earlier "$w" "$case/archive/movie.$e"
    [ $target = missing ] && [ "$w" = mixin ] && continue  # nothing to mix
    ln -s "archive/movie.$e" "$out"
    write "$w" "$out"
    [ $rc = 0 ] || fail "$w, output a link to a file $target: ended with $rc: $said"
    [ -L "$out" ] || fail "$w, output a link to a file $target: the link is gone"
    whole "$w" "$case/archive/movie.$e" || fail "$w, output a link to a file $target: not written through"
    no_temporaries "$case" "$w, output a link"
    no_temporaries "$case/archive" "$w, output a link"
  done

  # A name at the system's limit: the temporary's own name is shorter.
  fresh
  long=$(printf 'n%.0s' $(seq 1 $((251 - 4))))
  out=$case/$long.$e
  earlier "$w" "$out"
  write "$w" "$out"
  # (A Windows program has no such name: a path is shorter than 260.)
  if [ "$w" = decode ] && [ -z "$wine" ]; then
    [ $rc = 0 ] || fail "decode, a name of 251 bytes: ended with $rc: $said"
    whole "$w" "$out" || fail "decode, a name of 251 bytes: not written"
  fi
  no_temporaries "$case" "$w, a long name"

  # A private output stays private; a write-protected one is refused
  # (natively as nobody: root may write any file).
  if [ -z "$wine" ]; then
    fresh
    out=$case/out.$e
    earlier "$w" "$out"
    chmod 600 "$out"
    write "$w" "$out"
    [ $rc = 0 ] || fail "$w, private output: ended with $rc: $said"
    [ "$(stat -c %a "$out")" = 600 ] || fail "$w, private output: became $(stat -c %a "$out")"
  fi
  fresh
  out=$case/out.$e
  earlier "$w" "$out"
  chmod 444 "$out"
  if [ -z "$wine" ] && [ "$(id -u)" = 0 ]; then
    chmod 777 "$case"
    chmod 644 "$work/movie.vxa" "$work/clip.y4m" "$work/tone.wav"
    IFS='|' read -r -a a <<<"$(args "$w" "$out" "$work/tone.wav")"
    [ "$w" = decode ] && a[5]=$case/s
    said=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$host" "${a[@]}" 2>&1)
    rc=$?
  else
    write "$w" "$out"
  fi
  [ $rc = 1 ] || fail "$w, write-protected output: ended with $rc: $said"
  case "$said" in *"cannot write "*"out.$e"*) ;; *) fail "$w, write-protected output: said $said" ;; esac
  kept "$w" "$out" || fail "$w, write-protected output: lost its bytes"
  [ "$(ls -A "$case")" = "out.$e" ] || fail "$w, write-protected output: left $(ls -A "$case")"
done

# Interrupted while the output is written: the temporaries go, the earlier
# output stays, the run fails. Natively by each signal that ends a program,
# the run held reading a sound that does not come; under wine by Ctrl-C
# (SIGINT), the run stopped once its temporary is there (a read of a FIFO
# does not wait under wine) on a clip long enough to be caught at it.
signals="INT TERM HUP"
if [ -n "$wine" ]; then
  signals="INT"
  python3 - "$work/long.y4m" <<'PY'
import sys
w, h, n = 320, 240, 150
with open(sys.argv[1], 'wb') as f:
    f.write(b'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' % (w, h))
    rows = [bytes((x * 3 + y * 2) % 220 + 16 for x in range(w)) for y in range(h)]
    for t in range(n):
        f.write(b'FRAME\n')
        f.write(b''.join(r[t % 7:] + r[:t % 7] for r in rows))
        f.write(bytes([128]) * (w * h // 2))
PY
  run encode "$(path "$work/long.y4m")" "$(path "$work/long.vxa")" --wav "$(path "$work/tone.wav")" \
    >/dev/null 2>&1 || fail "the long clip could not be encoded"
fi
for w in "${writers[@]}"; do
  e=$(ext "$w")
  list=$signals
  [ "$w" = decode ] && [ -z "$wine" ] && list="$signals QUIT"
  for sig in $list; do
    fresh
    out=$case/out.$e
    earlier "$w" "$out"
    waiting="out.$e.tmp"
    [ "$w" = decode ] && waiting="out.$e."
    if [ -n "$wine" ]; then
      IFS='|' read -r -a a <<<"$(args "$w" "$out" "$work/tone.wav")"
      [ "$w" = decode ] && a[5]=$(path "$case/s")
      [ "$w" = encode ] && a[1]=$(path "$work/long.y4m")
      [ "$w" = mix ] || [ "$w" = decode ] && a[1]=$(path "$work/long.vxa")
      [ "$w" = mixin ] && cp "$work/long.vxa" "$out"
    else
      fifo=$case/sound.wav
      mkfifo "$fifo"
      IFS='|' read -r -a a <<<"$(args "$w" "$out" "$fifo")"
      if [ "$w" = decode ]; then
        # The decode's pictures' temporary is made; it waits in the open of
        # its sound output, a FIFO nobody reads.
        mkdir "$case/sound"
        mkfifo "$case/sound/s0.wav"
        a[5]=$case/sound/s
      else
        # A WAV header that promises ten seconds, and nothing after it.
        python3 - "$fifo" <<'PY' &
import struct, sys, time
with open(sys.argv[1], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + 441000) + b'WAVEfmt ')
    f.write(struct.pack('<IHHIIHH', 16, 1, 1, 22050, 44100, 2, 16))
    f.write(b'data' + struct.pack('<I', 441000))
    f.flush()
    time.sleep(120)
PY
        feeders+=($!)
      fi
    fi
    [ "$w" = mixin ] && [ -n "$wine" ] && cp "$out" "$work/earlier.vxa"
    # Started with every signal at its default action: a test run may hand
    # its programs SIGINT and SIGQUIT ignored, which no shell can undo.
    (ulimit -c 0; exec python3 -c '
import os, signal, sys
for s in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
    signal.signal(s, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' ${loader:+"$loader"} "$host" "${a[@]}") >/dev/null 2>&1 &
    pid=$!
    for i in $(seq 1 1000); do
      ls -A "$case" | grep -q "^$waiting" && break
      sleep 0.01
    done
    caught=1
    if [ -n "$wine" ]; then
      kill -STOP "$pid" 2>/dev/null
      ls -A "$case" | grep -q "^$waiting" || caught=0
    else
      sleep 0.5
    fi
    kill -s "$sig" "$pid" 2>/dev/null
    [ -n "$wine" ] && kill -CONT "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    rc=$?
    if [ $caught = 0 ]; then
      echo "$w, SIG$sig: the run ended before it was caught writing; not tried"
    else
      [ $rc != 0 ] || fail "$w, SIG$sig: ended with 0"
      [ -z "$wine" ] && [ $rc != $((128 + $(kill -l "$sig"))) ] &&
        fail "$w, SIG$sig: ended with $rc, not by the signal"
      no_temporaries "$case" "$w, SIG$sig"
      ls -A "$case" | grep -q "^out.$e.[0-9a-f]*.tmp$" && fail "$w, SIG$sig: a temporary stays"
      # The output is the earlier file or, where the interrupt came as the
      # run put its output in place (under wine the handler runs beside the
      # program), the whole new one: never a part.
      if [ "$w" = mixin ] && [ -n "$wine" ]; then
        cmp -s "$work/earlier.vxa" "$out" || whole "$w" "$out" ||
          fail "$w, SIG$sig: the output lost its bytes"
      elif [ -n "$wine" ]; then
        kept "$w" "$out" 2>/dev/null || whole "$w" "$out" ||
          fail "$w, SIG$sig: the output lost its bytes"
      else
        kept "$w" "$out" || fail "$w, SIG$sig: the output lost its bytes"
      fi
    fi
    for p in "${feeders[@]}"; do kill "$p" 2>/dev/null; done
    feeders=()
  done
done

# A decode whose reader goes away (SIGPIPE) removes its temporaries too.
if [ -z "$wine" ]; then
  fresh
  (cd "$case" && "$host" decode "$work/movie.vxa" --y4m /dev/stdout --wav-prefix w | head -c 1000 >/dev/null)
  no_temporaries "$case" "decode, SIGPIPE"
  [ -z "$(ls -A "$case")" ] || fail "decode, SIGPIPE: left $(ls -A "$case")"
fi
exit $status
