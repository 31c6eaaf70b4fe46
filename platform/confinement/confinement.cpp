#include "platform/confinement/confinement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/prctl.h>

#include "platform/confinement/system_call_filter.h"
#include "platform/trace.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEMBERIX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PEMBERIX_ADDRESS_SANITIZER 1
#endif

#ifdef PEMBERIX_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {
namespace {

#ifdef PEMBERIX_ADDRESS_SANITIZER
// A build with AddressSanitizer does, before the doors close, what the sanitizers would
// otherwise do later behind them: read the process's memory map (for the addresses in a
// report), open the report file (which it names after the process), and look for leaks, which
// LeakSanitizer does from a traced child process that the filter no longer allows. Memory lost
// after this point is left to the memory checker's runs.
void prepareSanitizers() {
  __sanitizer_sandbox_arguments arguments{};
  __sanitizer_sandbox_on_notify(&arguments);
  __sanitizer_get_report_path();
  __lsan_do_leak_check();
}
#else
void prepareSanitizers() {}
#endif

}  // namespace

Confinement confine() {
  prepareSanitizers();
  Confinement confinement;
  // Landlock and seccomp both ask for it of a process without CAP_SYS_ADMIN, which it is about
  // to be.
  confinement.noNewPrivileges = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  if (!confinement.noNewPrivileges)
    trace("no_new_privs could not be set: %s", std::strerror(errno));
  // Before the filter, which denies capset.
  confinement.capabilities = dropCapabilities();
  confinement.fileSystem = lockFileSystem();
  confinement.systemCallFilter = filterSystemCalls();
  // Formatted for the trace alone: a run without it does not reach the C library's printf.
  if (!tracing()) return confinement;
  const FileSystemLock& lock = confinement.fileSystem;
  char landlock[96] = "off";
  if (lock.applied)
    std::snprintf(landlock, sizeof landlock, "on (ABI %d: no path%s%s)", lock.abi,
                  lock.tcpDenied ? ", no TCP" : "; TCP needs ABI 4",
                  lock.scoped ? ", signals and abstract sockets scoped" : "; scoping needs ABI 6");
  trace("confined: no_new_privs %s, capabilities %s, Landlock %s, seccomp filter %s%s",
        confinement.noNewPrivileges ? "on" : "off",
        confinement.capabilities.cleared ? "none" : "kept", landlock,
        confinement.systemCallFilter ? "on" : "off",
        confinement.systemCallFilter && systemCallFilterAllowsExecutableMemory()
            ? " (executable memory allowed: a build for the memory checker)"
            : "");
  return confinement;
}

}  // namespace platform
