// The forms of a movie name on the list: ":offset" (a movie appended to the
// player's own file), "file|offset" (a movie inside another file) and a plain
// name (".vxa" added when it has no extension).
#pragma once
#include <cstddef>
#include <cstdint>

enum class PlayerNameKind { kOwnFile, kFileOffset, kPlain };

struct PlayerName {
  PlayerNameKind kind;
  uint64_t offset;
  // The file to open: empty for kOwnFile; without the "|offset" for
  // kFileOffset; with ".vxa" added when needed for kPlain.
  char path[1304];
};

// Reads name into out; false when the name is too long for out.path (the
// caller reports it like a file that cannot be opened).
bool PlayerClassifyName(const char* name, PlayerName* out);
