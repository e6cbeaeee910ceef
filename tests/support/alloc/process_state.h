// What a call may leave behind in the process and on the disk: the open
// descriptors and the names in a folder (POSIX: the injected-failure tests run
// natively).
#pragma once
#include <dirent.h>

#include <set>
#include <string>

namespace vexatest {

inline int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// The names in dir, without . and .. and hidden ones.
inline std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

}  // namespace vexatest
