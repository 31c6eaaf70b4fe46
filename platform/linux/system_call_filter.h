// The seccomp layer of the tool's confinement: the calls that would give the process something
// new fail.
#pragma once

#include <span>

namespace platform {

// The calls the filter denies with EPERM, by their kernel names. A name this machine's kernel
// does not have (open on arm64, say) is left out there; clone is denied only without
// CLONE_THREAD, and clone3 is added apart (see filterSystemCalls).
std::span<const char* const> deniedSystemCalls();

// Installs the filter on the calling thread for good: every call of deniedSystemCalls() fails
// with EPERM, clone3 with ENOSYS, and everything else runs as before. No call is ever answered by
// killing the process. False, traced, when the filter cannot be built or the kernel refuses it.
bool filterSystemCalls();

}  // namespace platform
