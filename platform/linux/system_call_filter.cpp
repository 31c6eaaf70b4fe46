#include "platform/linux/system_call_filter.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sched.h>
#include <seccomp.h>

#include "platform/trace.h"

namespace platform {
namespace {

// What is denied, rather than what is allowed: the C library and sd-bus of each distribution
// make calls of their own, which a newer version may change, while this list names what no
// version of them needs once the connection is open.
constexpr const char* kDenied[] = {
    // running a program, making a process
    "execve", "execveat", "fork", "vfork",
    // new sockets and connections
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    // opening, creating or changing files and directories
    "open", "openat", "openat2", "open_by_handle_at", "creat", "mkdir", "mkdirat", "mknod",
    "mknodat", "link", "linkat", "symlink", "symlinkat", "unlink", "unlinkat", "rename", "renameat",
    "renameat2", "truncate", "chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown",
    "lchown", "fchownat", "utime", "utimes", "futimesat", "utimensat",
    // other processes' memory and descriptors, and tracing
    "ptrace", "process_vm_readv", "process_vm_writev", "process_madvise", "pidfd_getfd",
    // privilege and identity
    "setuid", "setgid", "setreuid", "setregid", "setresuid", "setresgid", "setfsuid", "setfsgid",
    "setgroups", "capset",
    // mounts, old and new, and namespaces
    "mount", "umount2", "fsopen", "fsconfig", "fsmount", "fspick", "move_mount", "open_tree",
    "mount_setattr", "unshare", "setns",
    // the kernel's own machinery
    "bpf", "perf_event_open", "io_uring_setup", "io_uring_enter", "io_uring_register", "add_key",
    "request_key", "keyctl", "init_module", "finit_module", "delete_module", "kexec_load",
    "kexec_file_load", "reboot"};

using Filter = std::unique_ptr<void, decltype(&seccomp_release)>;

bool denied(int r, const char* what) {
  if (r >= 0) return false;
  trace("the seccomp filter could not be built: %s: %s", what, std::strerror(-r));
  return true;
}

}  // namespace

std::span<const char* const> deniedSystemCalls() { return kDenied; }

bool filterSystemCalls() {
  Filter filter(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
  if (!filter) {
    trace("the seccomp filter could not be built: seccomp_init failed");
    return false;
  }
  // A call made as another architecture (i386's int 0x80 on x86-64) fails as the denied ones
  // do, rather than killing the process as libseccomp would by default.
  if (denied(seccomp_attr_set(filter.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(EPERM)),
             "another architecture's calls"))
    return false;
  // The kernel's own error, should it refuse the filter, rather than libseccomp's ECANCELED.
  if (denied(seccomp_attr_set(filter.get(), SCMP_FLTATR_API_SYSRAWRC, 1), "the kernel's errors"))
    return false;
  for (const char* name : kDenied) {
    const int call = seccomp_syscall_resolve_name(name);
    // A call newer than this libseccomp, which it cannot name. One it knows but this
    // architecture lacks (open on arm64) comes back as a number of libseccomp's own, which it
    // leaves out of the filter.
    if (call == __NR_SCMP_ERROR) continue;
    if (denied(seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), call, 0), name)) return false;
  }
  // A new thread shares everything the process has; any other clone makes a new process.
  const scmp_arg_cmp withoutThread{
      .arg = 0, .op = SCMP_CMP_MASKED_EQ, .datum_a = CLONE_THREAD, .datum_b = 0};
  if (denied(seccomp_rule_add_array(filter.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                                    &withoutThread),
             "clone"))
    return false;
  // clone3 takes its flags in memory, which a filter cannot read. ENOSYS, as a kernel without it
  // would answer, sends the C library back to clone, where the flags can be checked.
  if (denied(seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0), "clone3"))
    return false;
  const int r = seccomp_load(filter.get());
  if (r < 0) {
    trace("the seccomp filter was refused: %s", std::strerror(-r));
    return false;
  }
  return true;
}

}  // namespace platform
