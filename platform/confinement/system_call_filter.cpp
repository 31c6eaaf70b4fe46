#include "platform/confinement/system_call_filter.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/trace.h"
#include "system_call_filter_program.h"

namespace platform {

std::vector<sock_filter> systemCallFilterProgram(pid_t self) {
  std::vector<sock_filter> program(std::begin(generated::kSystemCallFilter),
                                   std::end(generated::kSystemCallFilter));
  for (const std::uint16_t at : generated::kOwnPidAt) program[at].k = static_cast<__u32>(self);
  return program;
}

bool systemCallFilterAllowsExecutableMemory() { return generated::kFilterAllowsExecutableMemory; }

bool filterSystemCalls() {
  std::vector<sock_filter> program = systemCallFilterProgram(getpid());
  const sock_fprog filter{.len = static_cast<unsigned short>(program.size()),
                          .filter = program.data()};
  // The seccomp call came with Linux 3.17; prctl has taken filters since 3.5.
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0) return true;
  if (errno == ENOSYS && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0)
    return true;
  // The kernel itself answers EPERM to neither (it says EACCES without no_new_privs): a filter
  // around the tool, such as a container's or a sandbox's, forbids it.
  const int error = errno;
  trace("the seccomp filter was refused: %s%s", std::strerror(error),
        error == EPERM ? " (the sandbox around the tool forbids it)" : "");
  return false;
}

}  // namespace platform
