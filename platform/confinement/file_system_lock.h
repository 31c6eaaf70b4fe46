// The Landlock layer of the tool's confinement: no path can be opened, read, written, made,
// removed or run, no TCP port bound or connected to, and no process outside signalled nor any
// abstract UNIX socket outside reached, whatever the seccomp filter misses.
#pragma once

namespace platform {

// What the kernel's Landlock offered and the process now lives under.
struct FileSystemLock {
  int abi = 0;             // the kernel's Landlock ABI version; 0 when there is no Landlock
  bool applied = false;    // every file system right of that ABI is handled, and none granted
  bool tcpDenied = false;  // binding and connecting TCP sockets too (ABI 4 and later)
  bool scoped = false;     // signals and abstract UNIX sockets kept inside (ABI 6 and later)
};

// Restricts the calling thread, and every process it starts, for good. Needs no_new_privs
// (or CAP_SYS_ADMIN). Where the kernel has no Landlock or refuses it, nothing changes; traced.
FileSystemLock lockFileSystem();

}  // namespace platform
