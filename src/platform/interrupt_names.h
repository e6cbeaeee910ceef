// The table behind RemoveOnInterrupt, shared by the POSIX and Windows
// handlers: fixed slots of names, each read and emptied by one atomic
// exchange, so a signal handler can walk it.
#pragma once

namespace plat {

// Installs the system's interrupt handlers; called once, at the first name
// registered. Defined by each platform.
void InstallInterruptHandlers();
// Empties every slot, calling remove with each name held (the names are left
// allocated: a signal handler may not free them).
void RemoveInterruptNames(void (*remove)(const char* name));

}  // namespace plat
