// The help box text: each switch indented by four blanks, padded to four
// characters and followed by a tab; long entries go on after a line break,
// blanks, a tab and four more blanks.
#include "player/switches.h"

// A continuation line has its own tab, so the layout treats it as an entry whose switch is seven
// blanks and sets the rest at the description column; those seven blanks are also measured when
// the widest switch is sought. The four blanks after the tab stay in the row, since a
// description's first piece keeps its leading blanks.
#define HELP_CONT "\n       \t    "

// Adjacent literals join into one string. Every line, the last included, ends with a newline, and
// the two empty lines become blank rows in the laid-out box. The layout reads it line by line: the
// part before each tab goes in the switch column and the part after it is wrapped at blanks in the
// description column.
const char kPlayerHelpText[] =
    "VexaPlay  V 1.8x\n"
    "\n"
    "  SYNTAX: VexaPlay <Vexa1 Vexa2 ...> [/Switches]:\n"
    "\n"
    "    /P  \t- Preload the entire Vexa video into memory.\n"
    "    /L##\t- Loop the animation (just/L for infinite).\n"
    "    /F#.#\t- Use this frame rate (just /F for fast).\n"
    "    /T##\t- Play the specified sound track.\n"
    "    /Z  \t- Use waveOut instead of DirectSound for audio output.\n"
    "    /S  \t- Show the playback summary when finished.\n"
    "    /X##\t- Specifies the X coordinate of the playback.\n"
    "    /Y##\t- Specifies the Y coordinate of the playback.\n"
    "    /W#.#\t- Stretch to this width in pixels (can be slow). Use negative" HELP_CONT
    "numbers for scaling (i.e. for 2x, use '/w-2'). For full screen, use -1 ('/w-1').\n"
    "    /H#.#\t- Stretch to this height in pixels (can be slow).\n"
    "    /R  \t- Fill the screen with a black background.\n"
    "    /C  \t- Hide the cursor when in the Vexa window.\n"
    "    /M##\t- Simulate this read speed (in bytes/second).\n"
    "    /E##\t- Specified the amount of memory for read buffering.\n"
    "    /G  \t- Don't load the read buffer when opening the Vexa (faster opening).\n"
    "    /K  \t- Do not use multi-threaded device reading.\n"
    "    /U##\t- Disable controls: 1=pause, 2=skip, 4=quit.\n"
    "    /N  \t- Never skip frames when falling behind.\n"
    "    /Q  \t- Show run-time playback statistics.\n"
    "    /J  \t- Don't pause the video when the focus is lost.\n"
    "    /I# \t- Window style: 0=normal, 1=no caption, 2=nothing. Add 100 for always-on-top.\n"
    "    /A##\t- Display options: 1=2x height doubled, 2=2x height interlaced, 3=2x width" HELP_CONT
    "doubled, 4=2x width and height doubled, 5=2x width and height interlaced, 6=1x height" HELP_CONT
    "interlaced, 7=force none. Add 100 for grayscale, 1000 to show alpha.\n"
    "    /D##\t- Display resolution: 1=320x200, 2=320x240, 3=320x400, 4=400x300, 5=480x360," HELP_CONT
    "6=512x384, 7=640x400, 8=640x480, 9=800x600, 10=960x720, 11=1024x768, 12=1152x864," HELP_CONT
    "13=1280x1024. To set the color depth, add: 0 for 16-bit, 100 for 24-bit, 200 for" HELP_CONT
    "32-bit, 300 for 8-bit, 400 for at least high-color (16, 32, then 24), 500 to try" HELP_CONT
    "true-color (32, 24, then 16), and 600 for true-color only (32, then 24).\n"
    "    /B##\t- Blitting style: 0=Automatic, 1=DirectDraw primary display (best quality," HELP_CONT
    "very fast), 2=DIBSection (best quality, most compatible), 3=YV12 overlay, 4=YUY2" HELP_CONT
    "overlay, 5=UYVY overlay, 6=YV12 off-screen, 7=YUY2 off-screen, 8=UYVY off-screen," HELP_CONT
    "9=DirectDraw RGB video memory off-screen, 10=DirectDraw RGB system memory off-screen.\n";
