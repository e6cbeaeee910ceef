# The demo's "play it again" line, sourced by tools/demo.sh (and its test).
# replay_line OUT_DIR WINE PLAYER HEADLESS PREFIX OVERRIDES WINESERVER prints,
# as it can be typed: wine's loader by its full path (wine64 is not on PATH),
# the wine prefix and DLL overrides it names itself (the media bridge kept
# off) and the player on demo.vxa, every value quoted for the shell. With a
# display it plays there with /S. Without one it runs in a virtual screen
# (without /S, whose box nobody could close) and with the demo's HOME, whose
# ALSA file device captures the sound again; it first waits for the prefix's
# wine session to end, as a player that joins a session begun without a
# display (any wine program run there just before) can make no window.
replay_line() {
  local out=$1 wine=$2 player=$3 headless=$4 prefix=$5 overrides=$6 server=$7
  case "$overrides" in
    *winegstreamer=*) ;;
    "") overrides="winegstreamer=" ;;
    *) overrides="$overrides;winegstreamer=" ;;
  esac
  local play
  play="WINEPREFIX=$(printf %q "$prefix") WINEDLLOVERRIDES=$(printf %q "$overrides") WINEDEBUG=-all"
  if [ "$headless" = 0 ]; then
    echo "cd $(printf %q "$out") && $play $(printf %q "$wine") $(printf %q "$player") demo.vxa /S"
  else
    echo "cd $(printf %q "$out") && WINEPREFIX=$(printf %q "$prefix") $(printf %q "$server") -w &&" \
      "HOME=$(printf %q "$out/home") $play xvfb-run -a -s '-screen 0 1024x768x24' $(printf %q "$wine") $(printf %q "$player") demo.vxa"
  fi
}
