# The demo's "play it again" line, sourced by tools/demo.sh (and its test).
# replay_line OUT_DIR WINE PLAYER HEADLESS PREFIX OVERRIDES WINESERVER prints,
# as it can be typed: wine's loader by its full path (wine64 is not on PATH),
# the wine prefix and DLL overrides it names itself (the media bridge kept
# off) and the player on demo.vxa, every value quoted for the shell. With a
# display it plays there with /S. Without one it runs in a virtual screen
# (without /S, whose box nobody could close) and with the demo's HOME, whose
# ALSA file device captures the sound again. Either way it first waits for
# the prefix's wine session to end, saying so while it waits: a player that
# joins a session begun without a display (any wine program run there just
# before) can make no window.
replay_line() {
  local out=$1 wine=$2 player=$3 headless=$4 prefix=$5 overrides=$6 server=$7
  case "$overrides" in
    *winegstreamer=*) ;;
    "") overrides="winegstreamer=" ;;
    *) overrides="$overrides;winegstreamer=" ;;
  esac
  local in_prefix play wait
  in_prefix="WINEPREFIX=$(printf %q "$prefix")"
  play="$in_prefix WINEDLLOVERRIDES=$(printf %q "$overrides") WINEDEBUG=-all"
  wait="{ $in_prefix timeout 1 $(printf %q "$server") -w 2>/dev/null ||"
  wait="$wait { echo waiting for the wine programs of $(printf %q "$prefix") to end;"
  wait="$wait $in_prefix $(printf %q "$server") -w; }; }"
  if [ "$headless" = 0 ]; then
    echo "cd $(printf %q "$out") && $wait && $play $(printf %q "$wine") $(printf %q "$player") demo.vxa /S"
  else
    echo "cd $(printf %q "$out") && $wait &&" \
      "HOME=$(printf %q "$out/home") $play xvfb-run -a -s '-screen 0 1024x768x24' $(printf %q "$wine") $(printf %q "$player") demo.vxa"
  fi
}
