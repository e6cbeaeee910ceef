// Fuzz target for the player's command text: any default text, command-line
// tail and win.ini text go through the bounded joins, the switch table, the
// screensaver arguments and the name forms of every word, exactly as the
// player's start-up and list handling use them. The stores may never be
// overrun and the texts always stay terminated inside them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/command_text.h"
#include "player/names.h"
#include "player/switches.h"
#include "qelutil.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  // Three texts separated by zero bytes: resource text, tail, win.ini text.
  std::string parts[3];
  size_t k = 0;
  for (size_t i = 0; i < size && k < 3; ++i) {
    if (data[i] == 0) {
      ++k;
      continue;
    }
    parts[k] += static_cast<char>(data[i]);
  }
  static PlayerState s;
  PlayerStateInit(s);
  s.screenWidth = 1280;
  s.screenHeight = 1024;
  PlayerTakeDefaultText(s, parts[0].c_str());
  s.saverMode = PlayerIsSaverModule(parts[0].c_str()) ? 1 : 0;
  PlayerAppendBounded(s.commandText, kPlayerCommandTextBytes, parts[1].c_str());
  Check(std::strlen(s.commandText) < kPlayerCommandTextBytes);
  RemoveMinusSwitches(s.commandText);
  PlayerParseSwitches(s, parts[2].c_str());
  Check(std::strlen(s.commandText) < kPlayerCommandTextBytes);
  (void)PlayerParseSaverArgs(parts[1].c_str());
  PlayerCopyBounded(s.savedList, kPlayerSavedListBytes, s.commandText);
  Check(std::strlen(s.savedList) < kPlayerSavedListBytes);
  static char word[kPlayerCommandTextBytes + 8];
  static PlayerName name;
  for (int i = 0; i < 64 && Trim(s.commandText)[0]; ++i) {
    GetAndRemoveFirstQuoted(word, s.commandText);
    if (PlayerClassifyName(word, &name)) Check(std::strlen(name.path) < sizeof name.path);
  }
  return 0;
}
