// What the tool gives up once its bus connection is open: from then on it only finishes its one
// conversation on the descriptors it has, and can open, make, run or reach nothing new through
// anything but that connection.
#pragma once

#include "platform/confinement/capabilities.h"
#include "platform/confinement/file_system_lock.h"

namespace platform {

// The layers the process ended up under.
struct Confinement {
  bool noNewPrivileges = false;   // nothing it runs could gain privileges (set before the rest)
  Capabilities capabilities;      // none left, even to root
  FileSystemLock fileSystem;      // Landlock
  bool systemCallFilter = false;  // seccomp
};

// Confines the calling process for the rest of its life: no_new_privs, its capabilities dropped,
// then Landlock, then the seccomp filter. A layer the kernel refuses (an old kernel, an emulator,
// a container that forbids it) is left out, traced, and the rest still applies; the run goes on
// either way.
Confinement confine();

}  // namespace platform
