/*
 * Reads the switches of the command text into PlayerState in a fixed order, with qelutil's switch
 * readers, which remove what they read. /! comes first because it appends the win.ini quick-play
 * text, whose switches the later reads then pick up. /D and /B values are checked against the
 * display-mode table and the blit-style count. A screensaver run finally overrides looping, window
 * style, cursor and blit style.
 */
#include "player/switches.h"

#include <cstring>

#include "decoder/display/display.h"
#include "decoder/movie/movie.h"
#include "player/command_text.h"
#include "qelutil.h"

// Entry 0 is empty, so the mode number of /D indexes the table directly.
const PlayerDisplayMode kPlayerDisplayModes[kPlayerDisplayModeCount + 1] = {
    {0, 0},     {320, 200}, {320, 240}, {320, 400}, {400, 300},  {480, 360},  {512, 384},
    {640, 400}, {640, 480}, {800, 600}, {960, 720}, {1024, 768}, {1152, 864}, {1280, 1024}};
// Indexed by the hundreds digit of /D.
const uint32_t kPlayerDepthCodes[7] = {16, 24, 32, 8, 1, 2, 3};

namespace {

uint32_t Flag(char* t, char letter) {
  return GetSwitch(t, static_cast<uint8_t>(letter));
}

}  // namespace

bool PlayerParseSwitches(PlayerState& s, const char* quickPlayText) {
  char* t = s.commandText;
  bool valid = true;
  if (Flag(t, '!')) {
    char extra[kPlayerProfileTextChars + 1];
    PlayerCopyBounded(extra, sizeof extra, quickPlayText ? quickPlayText : "");
    PlayerAppendBounded(t, kPlayerCommandTextBytes, extra);
  }
  // /L: alone or 0 endless; a negative count plays once.
  s.playsLeft = GetSwitchNum(t, 'L', 1);
  if (Flag(t, 'L')) s.playsLeft = 0;
  if (s.playsLeft < 0) s.playsLeft = 1;
  s.parentWindow = static_cast<uint32_t>(GetSwitchNum(t, '#', 0));

  GetSwitchFractional(t, 'F', &s.rateNum, &s.rateDen, -1, -1);
  // A bare /F with no fraction sets 0/0. Any rate other than the -1/-1 default turns on the
  // one-shot rate flag.
  if (s.rateNum == -1 && s.rateDen == -1 && Flag(t, 'F')) s.rateNum = s.rateDen = 0;
  if (s.rateNum != -1 && s.rateDen != -1) s.openFlags |= kVexaOpenOneShotRate;

  s.soundTrackId = GetSwitchNum(t, 'T', 0);
  if (s.soundTrackId != 0) s.openFlags |= kVexaOpenOneShotTracks;
  s.readSpeed = GetSwitchNum(t, 'M', 0);
  if (s.readSpeed != 0) s.openFlags |= kVexaOpenOneShotSpeed;
  s.readBufferSize = GetSwitchNum(t, 'E', -1);
  if (s.readBufferSize != -1) s.openFlags |= kVexaOpenOneShotBuffer;
  s.disabledControls = static_cast<uint32_t>(GetSwitchNum(t, 'U', 0));
  uint32_t style = static_cast<uint32_t>(GetSwitchNum(t, 'I', 0));
  // /I packs two values; for example, 102 gives windowStyle 2 and topmost 1.
  s.windowStyle = style % 100;
  s.topmost = style / 100;

  s.useWaveOut = Flag(t, 'Z');
  s.showSummary = Flag(t, 'S');
  s.showStats = Flag(t, 'Q');
  s.playUnfocused = Flag(t, 'J');
  s.blackScreen = Flag(t, 'R');
  s.hideCursor = Flag(t, 'C');
  // /R forces window style 2, which start-up builds with neither caption nor modal frame.
  if (s.blackScreen) s.windowStyle = 2;

  if (Flag(t, 'N')) s.openFlags |= kVexaOpenNeverSkip;
  if (Flag(t, 'G')) s.openFlags |= kVexaOpenNoInitialFill;
  if (Flag(t, 'P')) s.openFlags |= kVexaOpenPreload;
  if (Flag(t, 'K')) s.openFlags |= kVexaOpenNoReadThread;

  // A thousands digit of 1 turns on alpha and a hundreds digit of 1 turns on gray; the rest is a
  // scale mode capped at 7. For example, 1103 gives alpha, gray and mode 3.
  uint32_t a = static_cast<uint32_t>(GetSwitchNum(t, 'A', 0));
  if (a / 1000 == 1) {
    a -= 1000;
    s.openFlags |= kVexaOpenAlpha;
    s.copyFlags |= 0x100800;
  }
  if (a / 100 == 1) {
    a -= 100;
    s.openFlags |= kVexaOpenGray;
  }
  if (a > 7) a = 7;
  s.openFlags |= a << kVexaOpenScaleShift;

  s.posX = GetSwitchNum(t, 'X', kPlayerCentred);
  s.posY = GetSwitchNum(t, 'Y', kPlayerCentred);
  GetSwitchFractional(t, 'W', &s.reqWidth, &s.widthDen, 0, 0);
  GetSwitchFractional(t, 'H', &s.reqHeight, &s.heightDen, 0, 0);

  // The screen size is the caller's (system metrics) unless /D sets a mode.
  uint32_t d = static_cast<uint32_t>(GetSwitchNum(t, 'D', 0));
  // The last two digits pick the mode and the hundreds digit picks the depth; for example, 208 is
  // mode 8, 640x480, at depth index 2.
  if (d != 0) {
    uint32_t mode = d % 100, depth = d / 100;
    if (mode >= 1 && mode <= kPlayerDisplayModeCount && depth <= 6) {
      s.screenWidth = kPlayerDisplayModes[mode].width;
      s.screenHeight = kPlayerDisplayModes[mode].height;
      VexaSetDisplayMode(s.screenWidth, s.screenHeight, kPlayerDepthCodes[depth]);
      s.displayFlags |= kVexaDisplayOpenChangeMode;
    } else {
      valid = false;
    }
  }
  uint32_t b = static_cast<uint32_t>(GetSwitchNum(t, 'B', 0));
  // An out-of-range /B is refused only outside a screensaver, where the style would be replaced
  // anyway.
  if (b >= kVexaBlitStyleCount && s.saverMode == 0) valid = false;

  if (s.saverMode != 0) {
    s.playsLeft = 0;
    s.blackScreen = 1;
    s.windowStyle = 2;
    s.hideCursor = 1;
    // A screensaver always uses the DIB-section blit style, replacing any style bits.
    s.displayFlags = (s.displayFlags & ~kVexaDisplayOpenStyleMask) | kVexaBlitDibSection;
  } else if (b < kVexaBlitStyleCount) {
    s.displayFlags |= b;
  }
  return valid;
}
