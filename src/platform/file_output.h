// Files written in place of a user's output: a temporary made beside it that
// nothing else can have opened, the output's mode and owner carried over, the
// checks made before one is written, and the temporaries removed when the
// process is interrupted.
#pragma once
#include <cstdint>

#include "platform/file.h"

namespace plat {

// Creates name for writing only when nothing of that name exists: an existing
// file or link is never opened or followed. Null when it cannot (errno-like
// reasons are not told apart; a caller picks another name and tries again).
// The file starts private to its user (mode 600 on POSIX); on Windows it may
// be deleted while open, so an interrupted process can still remove it.
File* FileCreateNew(const char* name);

// Gives the open file f what a file made in place of existing would have: its
// mode, and its owner and group where the user may give them. With existing
// missing, the mode a new file gets (666 less the umask on POSIX). False when
// the mode could not be set.
bool FileTakeAccessOf(File* f, const char* existing);

// False when name exists and its user may not write it (a read-only file, or
// on POSIX one the user has no write permission for). A missing name is
// writable.
bool FileMayWrite(const char* name);

// True for a name that is not a file on a disk: a Windows device (NUL, CON,
// COM1, a name in the \\.\ namespace), or on POSIX a character or block
// device, a pipe or a socket.
bool FileIsDevice(const char* name);

// Up to kInterruptSlots names to remove when the process is ended by an
// interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break and console close on
// Windows). After removing them the process ends as the signal would. The
// first registration installs the handlers. False when the table is full or
// memory is short.
constexpr int kInterruptSlots = 264;
bool RemoveOnInterrupt(const char* name);
// Takes a name out of the table again (it was renamed or removed).
void KeepOnInterrupt(const char* name);

}  // namespace plat
