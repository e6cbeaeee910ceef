#!/usr/bin/env bash
# Runs the paced capture tests of the capture test program under wine, one
# test at a time: each gets a HOME whose ALSA default device is a file
# device writing into a FIFO that paced_reader.py reads at the device's byte
# rate, so the device plays in real time and its sessions are kept. The file
# device keeps its default truncation: with "truncate false" it would write a
# new numbered file beside the FIFO instead of into it.
# Usage: paced_capture.sh WINE_LAUNCHER TEST_PROGRAM
set -uo pipefail
launcher=$1 program=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/vexa-paced.XXXXXX)
reader=""
trap '[ -n "$reader" ] && kill "$reader" 2>/dev/null; rm -rf "$work"' EXIT
rc=0
# wine's DirectSound says in the output each time its mixer found the device
# run dry ("Probable buffer underrun"): beside the capture's own lateness, the
# other thing a pause heard can come from.
export WINEDEBUG=${WINEDEBUG:--all,warn+dsound}
# The test's name (or its start), the device's byte rate: waveOut plays the
# track's own format (22050 Hz, 16-bit stereo); DirectSound mixes to wine's
# 48 kHz stereo float.
# VEXA_PACED_ONLY (a grep pattern) runs only the tests it matches.
play() {
  if [ -n "${VEXA_PACED_ONLY:-}" ] && ! grep -qE "$VEXA_PACED_ONLY" <<<"$1"; then return; fi
  local dir="$work/$1"
  mkdir -p "$dir/home" "$dir/capture"
  mkfifo "$dir/device.fifo"
  cat >"$dir/home/.asoundrc" <<ALSA
pcm.!default { type file slave.pcm "nulldev" file "$dir/device.fifo" format "raw" }
pcm.nulldev { type null }
ctl.!default { type hw card 0 }
ALSA
  python3 "$here/paced_reader.py" "$dir/device.fifo" "$dir/capture" "$2" &
  reader=$!
  HOME="$dir/home" VEXA_PACED_CAPTURE="Z:$dir/capture" \
    "$launcher" "$program" --gtest_filter="PacedSoundCapture.$1*" || rc=1
  kill "$reader" 2>/dev/null
  wait "$reader" 2>/dev/null
  reader=""
}
play WaveOut 88200
play DirectSoundPlaysAThreeSecond 384000
play PlayerAt22050 384000
play PlayerAt44100 384000
play PlayerLoopedTwiceAt22050 384000
play PlayerLoopedTwiceAt11025 384000
play PlayerLoopedTwiceAt8000 384000
play PlayerAtOneFrame 384000
play PlayerOnWaveOutAtOneFrame 88200
play PlayerOnWaveOutLoopedThriceAt22050 88200
play PlayerOnWaveOutLoopedThriceAt11025 11025
play PausedTwiceWaveOutResumesFromTheLastSampleHeardAt11025 11025
play PausedTwiceWaveOutResumesFromTheLastSampleHeardAt22050 88200
exit $rc
