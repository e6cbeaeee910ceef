// Files written in place of a user's output: a temporary made beside it that
// nothing else can have opened, the output's mode and owner carried over, the
// checks made before one is written, and the temporaries removed when the
// process is interrupted.
#pragma once
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace plat {

// Creates name for writing only when nothing of that name exists: an existing
// file or link is never opened or followed. Null when it cannot (errno-like
// reasons are not told apart; a caller picks another name and tries again).
// The file starts private to its user (mode 600 on POSIX); on Windows it may
// be deleted while open, so an interrupted process can still remove it.
// Throws std::bad_alloc (the file removed again) when memory is short.
File* FileCreateNew(const char* name);

// Gives the open file f what a file made in place of existing would have: its
// mode, and its owner and group where the user may give them. With existing
// missing, the mode a new file gets (666 less the umask on POSIX). False when
// the mode could not be set.
bool FileTakeAccessOf(File* f, const char* existing);

// False when name exists and its user may not write it (a read-only file, or
// on POSIX one the user has no write permission for). A missing name is
// writable, and so is a link to a file not yet made (it is written through).
bool FileMayWrite(const char* name);

// True when name is the file f has open (a link of that name is not): a
// writer's check that what it made is still under the name it gave it.
bool FileIsAt(File* f, const char* name);

// True when name itself is a link (a symbolic link, or on Windows a reparse
// point or a name the system resolves to another file).
bool FileIsLink(const char* name);

// Removes what an earlier run left under a temporary's fixed name: true when
// nothing has the name afterwards. A link goes itself, never what it leads
// to; where the system cannot remove a link without removing its target
// (Windows), it stays and the answer is false.
bool FileRemoveLeftover(const char* name);

// Puts the whole file temporary in place of output in one step: an existing
// output is replaced, never deleted first, and with output a link, the file
// it leads to is replaced and the link stays. The replace is on the disk when
// it returns: the temporary's data first, then the folder synced, or the
// move written through. False, with
// both names as they were, when output may not be written (FileMayWrite) or
// the system refuses (another process holds it, another disk).
bool FileReplace(const char* temporary, const char* output);

// The file name leads to once every link is followed (name itself when it
// is no link, or when the link cannot be followed). A temporary made beside
// that file can be renamed onto it: both are on one disk.
std::string FileFinalName(const char* name);

// True for a name that is not a file on a disk: a Windows device (NUL, CON,
// COM1, a name in the \\.\ namespace), or on POSIX a character or block
// device, a pipe or a socket.
bool FileIsDevice(const char* name);

// Creates a file of our own beside output, named OUTPUT.<8 hex digits>.tmp
// (OUTPUT's last part shortened where the name would be too long for the
// system), never one that exists already, with output's mode and owner
// (FileTakeAccessOf). *temporary receives its name. Null when it cannot;
// throws std::bad_alloc when memory is short.
File* FileCreateBeside(const char* output, std::string* temporary);

// Up to kInterruptSlots names to remove when the process is ended by an
// interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE; Ctrl-C, Ctrl-Break
// and console close on Windows). After removing them the process ends as the
// signal would (on Windows with STATUS_CONTROL_C_EXIT). The
// first registration installs the handlers. False when the table is full or
// memory is short.
constexpr int kInterruptSlots = 264;
bool RemoveOnInterrupt(const char* name);
// Takes a name out of the table again (it was renamed or removed).
void KeepOnInterrupt(const char* name);

}  // namespace plat
