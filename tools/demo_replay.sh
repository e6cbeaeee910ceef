# The demo's "play it again" line, sourced by tools/demo.sh (and its test).
# replay_line OUT_DIR WINE PLAYER HEADLESS prints, as it can be typed: wine's
# loader by its full path (wine64 is not on PATH), the demo's prefix and
# overrides (WINEPREFIX, WINEDLLOVERRIDES) and the player on demo.vxa. With a
# display it plays there with /S. Without one it runs in a virtual screen
# (without /S, whose box nobody could close) and with the demo's HOME, whose
# ALSA file device captures the sound again.
replay_line() {
  local out=$1 wine=$2 player=$3 headless=$4
  local play="WINEPREFIX=$(printf %q "$WINEPREFIX") WINEDLLOVERRIDES=$WINEDLLOVERRIDES WINEDEBUG=-all"
  if [ "$headless" = 0 ]; then
    echo "cd $(printf %q "$out") && $play $wine $(printf %q "$player") demo.vxa /S"
  else
    echo "cd $(printf %q "$out") && HOME=$(printf %q "$out/home") $play xvfb-run -a -s '-screen 0 1024x768x24' $wine $(printf %q "$player") demo.vxa"
  fi
}
