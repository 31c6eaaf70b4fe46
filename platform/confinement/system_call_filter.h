// The seccomp layer of the tool's confinement: the calls that would give the process something
// new fail. The filter's BPF program is written when the tool is built (generator/), by
// libseccomp for the target's architecture; the tool only hands it to the kernel.
#pragma once

#include <vector>

#include <linux/filter.h>
#include <sys/types.h>

namespace platform {

// The filter's program as process `self` loads it: the built program, with `self` written in
// where it compares the process a signal is sent to with the tool itself.
std::vector<sock_filter> systemCallFilterProgram(pid_t self);

// Whether the program lets memory become executable: only in the build made for Valgrind's
// memory checker, which runs the tool's code from memory it makes executable.
bool systemCallFilterAllowsExecutableMemory();

// Installs the filter on the calling thread for good, with the seccomp call, or with prctl where
// the kernel has no such call; nothing is ever answered by killing the process. False, traced
// with the kernel's own error, when the kernel refuses it.
bool filterSystemCalls();

}  // namespace platform
