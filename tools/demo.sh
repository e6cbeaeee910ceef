#!/usr/bin/env bash
# The demo: sets up what is missing, builds the Windows tool set (win64),
# makes a short clip with sound (generated moving pictures and tones, encoded
# by the command-line host through vexamake.dll) and plays it with
# vexaplay.exe under wine64 with sound: on your display when there is one,
# otherwise in Xvfb, where the sound played is captured to a file. It saves
# screenshots and prints where everything is.
#   tools/demo.sh [OUTPUT_DIR]      (default: build/demo)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=$(mkdir -p "${1:-build/demo}" && cd "${1:-build/demo}" && pwd)

tools/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target vexaplay vexahost vexamake make_demo_media
bin="$top/build/win64"
exe_dir="$bin/src/vexamake"  # vexahost.exe and make_demo_media.exe beside vexamake.dll

# No .NET or browser installer prompts, and wine's media bridge stays off (winegstreamer=).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winegstreamer="
export WINEPREFIX="${VEXA_DEMO_WINEPREFIX:-$out/wineprefix}"
wineserver=/usr/lib/wine/wineserver64; [ -x $wineserver ] || wineserver=wineserver
wine=/usr/lib/wine/wine64; [ -x $wine ] || wine=wine64

xvfb=""
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# A display of the user's when one answers, else our own Xvfb with its sound
# captured by an ALSA file device (in a private HOME, so nothing of the
# user's changes).
has_display() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo >/dev/null; then xdpyinfo >/dev/null 2>&1; else import -window root -crop 1x1+0+0 /dev/null 2>/dev/null; fi
}
headless=0
if ! has_display; then
  headless=1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/.display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$out/.display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$out/.display")"
  export HOME="$out/home"; mkdir -p "$HOME"
  cat > "$HOME/.asoundrc" <<ALSA
pcm.!default { type file slave.pcm "nulldev" file "$out/played-sound.raw" format "raw" }
pcm.nulldev { type null }
ctl.!default { type hw card 0 }
ALSA
elif ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
  # A display but no sound card: the sound goes to ALSA's null device (in a
  # private HOME, the display's authority kept), so the player plays as with
  # a card and the sound library has nothing to complain of.
  echo "demo: no sound card here: the clip plays without sound you can hear"
  export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
  export HOME="$out/home"; mkdir -p "$HOME"
  cat > "$HOME/.asoundrc" <<ALSA
pcm.!default { type null }
ctl.!default { type hw card 0 }
ALSA
fi
# What the sound library says on its own (lines "ALSA lib ...") is no news
# to the user: it is kept out of the terminal.
quiet_sound() { grep --line-buffered -v '^ALSA lib' >&2 || true; }
# A wine program run in the prefix just before may have left its session up,
# begun without a display or on one that is gone; the demo's programs would
# join it and make no window. The demo starts a session of its own.
if ! timeout 1 "$wineserver" -w 2>/dev/null; then
  echo "demo: waiting for the wine programs of $WINEPREFIX to end"
  "$wineserver" -w || true
fi
echo "demo: preparing the wine prefix $WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1 || true
"$wineserver" -p || true

echo "demo: generating 5 seconds of pictures and tones"
(cd "$out" && "$wine" "$exe_dir/make_demo_media.exe" . 150)
echo "demo: encoding through vexamake.dll"
(cd "$out" && "$wine" "$exe_dir/vexahost.exe" encode demo.y4m demo.vxa --kbps 3000 \
   --wav demo.wav --track-id 0 --compression 0)

echo "demo: playing demo.vxa with vexaplay.exe (twice, with the playback statistics)"
shots="$out/screenshots"; mkdir -p "$shots"; rm -f "$shots"/*.png "$out/played-sound.raw"
args="demo.vxa /L2 /Q"
if [ $headless = 0 ]; then
  args="$args /S"
  echo "demo: when the clip has played, the player shows its playback summary in a box on your"
  echo "      display and waits there: press OK in the box to go on"
fi
(cd "$out" && "$wine" "$bin/src/vexaplay/vexaplay.exe" $args 2> >(quiet_sound)) &
player=$!
for i in 1 2 3 4 5 6 7 8; do
  sleep 1.2
  kill -0 $player 2>/dev/null || break
  import -window root "$shots/shot-$i.png" 2>/dev/null || true
done
wait $player || echo "demo: vexaplay.exe ended with $?"

echo
echo "demo: files in $out"
echo "  demo.y4m, demo.wav   the generated source pictures and tones"
echo "  demo.vxa             the encoded clip ($(stat -c %s "$out/demo.vxa") bytes)"
echo "  screenshots/         $(ls "$shots" | wc -l) screenshots of the player"
if [ -s "$out/played-sound.raw" ]; then
  echo "  played-sound.raw     the sound the player played: $(stat -c %s "$out/played-sound.raw") bytes of raw PCM,"
  echo "                       32-bit float, 48 kHz, stereo. The null device takes sound faster than"
  echo "                       real time, so the capture holds it in bursts, not evenly timed. To a WAV"
  echo "                       file (sox from Debian's sox package):"
  echo "                         sox -t raw -e floating-point -b 32 -r 48000 -c 2 $(printf %q "$out/played-sound.raw") $(printf %q "$out/played-sound.wav")"
fi
. "$top/tools/demo_replay.sh"
if [ $headless = 0 ]; then
  echo "  play it again:"
else
  echo "  play it again (there is no display here: the picture plays in an invisible virtual"
  echo "  screen, and the sound is captured again to $(printf %q "$out/played-sound.raw")):"
fi
echo "    $(replay_line "$out" "$wine" "$bin/src/vexaplay/vexaplay.exe" $headless "$WINEPREFIX" "$WINEDLLOVERRIDES" "$wineserver")"
echo "  (movie names on the player's command line are Windows names: demo.vxa in the"
echo "  current folder, or 'Z:\\path\\to\\clip.vxa' in quotes; a Unix path's '/' reads as a switch)"
