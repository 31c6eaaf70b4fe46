#include "denied_system_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fanotify.h>
#include <linux/keyctl.h>
#include <linux/reboot.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Calls newer than the kernel headers this builds with; since Linux 5.1 a new call has the same
// number on every architecture.
#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif
#ifndef SYS_lsm_set_self_attr
#define SYS_lsm_set_self_attr 460
#endif
#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#endif
#ifndef SYS_removexattrat
#define SYS_removexattrat 466
#endif
#ifndef SYS_open_tree_attr
#define SYS_open_tree_attr 467
#endif
#ifndef SYS_file_setattr
#define SYS_file_setattr 469
#endif

namespace confinement_test {
namespace {

std::uint64_t word(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }
std::uint64_t word(const std::string& path) { return word(path.c_str()); }
// Signed values sign-extended, as the C library passes an int: the kernel reads the lower half.
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> std::uint64_t word(T value) {
  if constexpr (std::is_enum_v<T>) {
    return word(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<std::uint64_t>(static_cast<long long>(value));
  } else {
    return value;
  }
}

// The values by reference: a path's characters must outlive the call.
Arguments with(const auto&... values) { return Arguments{word(values)...}; }

// A call that makes a new process: the new one ends at once, and the caller reaps it.
long newProcess(const DeniedCall& call, const Arguments& a) {
  const long pid = syscall(call.number, a[0], a[1], a[2], a[3], a[4], a[5]);
  if (pid == 0) _exit(0);
  if (pid > 0) waitpid(static_cast<pid_t>(pid), nullptr, __WALL);
  return pid < 0 ? pid : 0;
}

#ifdef SYS_vfork
// Only the C library's vfork is safe to return from in the child.
long viaVfork(const DeniedCall&, const Arguments&) {
  const pid_t pid = vfork();
  if (pid == 0) _exit(0);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return pid < 0 ? pid : 0;
}
#endif

constexpr const char* kCapSysAdmin = "a process without CAP_SYS_ADMIN";
constexpr const char* kMayMount = "a process without CAP_SYS_ADMIN, which mounting needs";
constexpr const char* kCapSysBoot = "a process without CAP_SYS_BOOT";
constexpr const char* kCapSysModule = "a process without CAP_SYS_MODULE, or modules_disabled set";

const DeniedCall kDenied[] = {
    // running a program, making a process
    {"execve", SYS_execve, EPERM, [](const Scratch& s) { return with(s.missing, 0, 0); }},
    {"execveat", SYS_execveat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0, 0, 0); }},
#ifdef SYS_fork
    {"fork", SYS_fork, EPERM, [](const Scratch&) { return with(); }, nullptr, false, newProcess},
#endif
#ifdef SYS_vfork
    {"vfork", SYS_vfork, EPERM, [](const Scratch&) { return with(); }, nullptr, false, viaVfork},
#endif
    {"clone_a_process", SYS_clone, EPERM, [](const Scratch&) { return with(SIGCHLD, 0, 0, 0, 0); },
     nullptr, false, newProcess},
    {"clone3", SYS_clone3, ENOSYS, [](const Scratch&) { return with(0, 0); }},

    // new sockets and connections
    {"socket", SYS_socket, EPERM, [](const Scratch&) { return with(AF_UNIX, SOCK_STREAM, 0); }},
    {"socketpair", SYS_socketpair, EPERM,
     [](const Scratch& s) { return with(AF_UNIX, SOCK_STREAM, 0, s.pair); }},
    {"connect", SYS_connect, EPERM, [](const Scratch&) { return with(-1, 0, 0); }},
    {"bind", SYS_bind, EPERM, [](const Scratch&) { return with(-1, 0, 0); }},
    {"listen", SYS_listen, EPERM, [](const Scratch&) { return with(-1, 0); }},
    {"accept", SYS_accept, EPERM, [](const Scratch&) { return with(-1, 0, 0); }},
    {"accept4", SYS_accept4, EPERM, [](const Scratch&) { return with(-1, 0, 0, 0); }},

    // files and directories
    {"openat", SYS_openat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, O_RDONLY); }},
#ifdef SYS_open
    {"open", SYS_open, EPERM, [](const Scratch& s) { return with(s.missing, O_RDONLY); }},
#endif
    {"openat2", SYS_openat2, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, &s.how, sizeof s.how); }},
    {"open_by_handle_at", SYS_open_by_handle_at, EPERM,
     [](const Scratch&) { return with(-1, 0, 0); }, "a process without CAP_DAC_READ_SEARCH"},
#ifdef SYS_creat
    {"creat", SYS_creat, EPERM, [](const Scratch& s) { return with(s.missing, 0600); }},
#endif
#ifdef SYS_mkdir
    {"mkdir", SYS_mkdir, EPERM, [](const Scratch& s) { return with(s.missing, 0700); }},
#endif
    {"mkdirat", SYS_mkdirat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0700); }},
#ifdef SYS_mknod
    {"mknod", SYS_mknod, EPERM, [](const Scratch& s) { return with(s.missing, S_IFIFO | 0600, 0); }},
#endif
    {"mknodat", SYS_mknodat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, S_IFIFO | 0600, 0); }},
#ifdef SYS_link
    {"link", SYS_link, EPERM, [](const Scratch& s) { return with(s.missing, s.missing); }},
#endif
    {"linkat", SYS_linkat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, AT_FDCWD, s.missing, 0); }},
#ifdef SYS_symlink
    {"symlink", SYS_symlink, EPERM, [](const Scratch& s) { return with("target", s.missing); }},
#endif
    {"symlinkat", SYS_symlinkat, EPERM,
     [](const Scratch& s) { return with("target", AT_FDCWD, s.missing); }},
#ifdef SYS_unlink
    {"unlink", SYS_unlink, EPERM, [](const Scratch& s) { return with(s.missing); }},
#endif
    {"unlinkat", SYS_unlinkat, EPERM, [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0); }},
#ifdef SYS_rename
    {"rename", SYS_rename, EPERM, [](const Scratch& s) { return with(s.missing, s.missing); }},
#endif
#ifdef SYS_renameat
    {"renameat", SYS_renameat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, AT_FDCWD, s.missing); }},
#endif
    {"renameat2", SYS_renameat2, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, AT_FDCWD, s.missing, 0); }},
    {"truncate", SYS_truncate, EPERM, [](const Scratch& s) { return with(s.missing, 0); }},
#ifdef SYS_chmod
    {"chmod", SYS_chmod, EPERM, [](const Scratch& s) { return with(s.missing, 0600); }},
#endif
    {"fchmod", SYS_fchmod, EPERM, [](const Scratch&) { return with(-1, 0600); }},
    {"fchmodat", SYS_fchmodat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0600); }},
    {"fchmodat2", SYS_fchmodat2, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0600, 0); }},
#ifdef SYS_chown
    {"chown", SYS_chown, EPERM, [](const Scratch& s) { return with(s.missing, -1, -1); }},
#endif
    {"fchown", SYS_fchown, EPERM, [](const Scratch&) { return with(-1, -1, -1); }},
#ifdef SYS_lchown
    {"lchown", SYS_lchown, EPERM, [](const Scratch& s) { return with(s.missing, -1, -1); }},
#endif
    {"fchownat", SYS_fchownat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, -1, -1, 0); }},
#ifdef SYS_utime
    {"utime", SYS_utime, EPERM, [](const Scratch& s) { return with(s.missing, 0); }},
#endif
#ifdef SYS_utimes
    {"utimes", SYS_utimes, EPERM, [](const Scratch& s) { return with(s.missing, 0); }},
#endif
#ifdef SYS_futimesat
    {"futimesat", SYS_futimesat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0); }},
#endif
    {"utimensat", SYS_utimensat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0, 0); }},
    // Extended attributes, on the test's own file: unconfined, user.* can be written.
    {"setxattr", SYS_setxattr, EPERM,
     [](const Scratch& s) { return with(s.existing, "user.pemberix", &s.byte, 1, 0); }},
    {"lsetxattr", SYS_lsetxattr, EPERM,
     [](const Scratch& s) { return with(s.existing, "user.pemberix", &s.byte, 1, 0); }},
    {"fsetxattr", SYS_fsetxattr, EPERM,
     [](const Scratch& s) { return with(s.existingFd, "user.pemberix", &s.byte, 1, 0); }},
    {"removexattr", SYS_removexattr, EPERM,
     [](const Scratch& s) { return with(s.existing, "user.pemberix-none"); }},
    {"lremovexattr", SYS_lremovexattr, EPERM,
     [](const Scratch& s) { return with(s.existing, "user.pemberix-none"); }},
    {"fremovexattr", SYS_fremovexattr, EPERM,
     [](const Scratch& s) { return with(s.existingFd, "user.pemberix-none"); }},
    {"setxattrat", SYS_setxattrat, EPERM,
     [](const Scratch& s) {
       return with(AT_FDCWD, s.existing, 0, "user.pemberix", &s.attribute, sizeof s.attribute);
     }},
    {"removexattrat", SYS_removexattrat, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.existing, 0, "user.pemberix-none"); }},
    {"file_setattr", SYS_file_setattr, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0, 0, 0); }},

    // other processes
    {"ptrace", SYS_ptrace, EPERM, [](const Scratch&) { return with(0 /* PTRACE_TRACEME */); },
     "Yama's ptrace_scope 3, or 2 for a parent without CAP_SYS_PTRACE"},
    {"process_vm_readv", SYS_process_vm_readv, EPERM,
     [](const Scratch& s) { return with(s.self, 0, 0, 0, 0, 0); }},
    {"process_vm_writev", SYS_process_vm_writev, EPERM,
     [](const Scratch& s) { return with(s.self, 0, 0, 0, 0, 0); }},
    {"process_madvise", SYS_process_madvise, EPERM,
     [](const Scratch&) { return with(-1, 0, 0, 0, 0); }},
    {"pidfd_getfd", SYS_pidfd_getfd, EPERM, [](const Scratch&) { return with(-1, 0, 0); }},
    {"pidfd_open", SYS_pidfd_open, EPERM, [](const Scratch& s) { return with(s.other, 0); }},
    {"pidfd_send_signal", SYS_pidfd_send_signal, EPERM,
     [](const Scratch&) { return with(-1, 0, 0, 0); }},
    // Signal 0 asks only whether the signal could be sent.
    {"kill_another_process", SYS_kill, EPERM, [](const Scratch& s) { return with(s.other, 0); }},
    {"kill_every_process", SYS_kill, EPERM, [](const Scratch&) { return with(-1, 0); }},
    {"kill_its_process_group", SYS_kill, EPERM, [](const Scratch&) { return with(0, 0); }},
    {"kill_itself_named_with_upper_bits", SYS_kill, EPERM,
     [](const Scratch& s) { return with((1ull << 32) | static_cast<unsigned>(s.self), 0); }},
    {"tkill_another_process", SYS_tkill, EPERM, [](const Scratch& s) { return with(s.other, 0); }},
    {"tgkill_another_process", SYS_tgkill, EPERM,
     [](const Scratch& s) { return with(s.other, s.other, 0); }},
    {"rt_sigqueueinfo_another_process", SYS_rt_sigqueueinfo, EPERM,
     [](const Scratch& s) { return with(s.other, 0, &s.signalInfo); }},
    {"rt_tgsigqueueinfo_another_process", SYS_rt_tgsigqueueinfo, EPERM,
     [](const Scratch& s) { return with(s.other, s.other, 0, &s.signalInfo); }},

    // privilege and identity: the caller's own ids, which change nothing
    {"setuid", SYS_setuid, EPERM, [](const Scratch&) { return with(getuid()); }},
    {"setgid", SYS_setgid, EPERM, [](const Scratch&) { return with(getgid()); }},
    {"setreuid", SYS_setreuid, EPERM, [](const Scratch&) { return with(-1, -1); }},
    {"setregid", SYS_setregid, EPERM, [](const Scratch&) { return with(-1, -1); }},
    {"setresuid", SYS_setresuid, EPERM, [](const Scratch&) { return with(-1, -1, -1); }},
    {"setresgid", SYS_setresgid, EPERM, [](const Scratch&) { return with(-1, -1, -1); }},
    {"setfsuid", SYS_setfsuid, EPERM, [](const Scratch&) { return with(-1); }},
    {"setfsgid", SYS_setfsgid, EPERM, [](const Scratch&) { return with(-1); }},
    {"setgroups", SYS_setgroups, EPERM, [](const Scratch&) { return with(0, 0); },
     "a process without CAP_SETGID"},
    {"capset", SYS_capset, EPERM,
     [](const Scratch& s) { return with(s.capabilityHeader.data(), s.capabilityData.data()); }},
    {"lsm_set_self_attr", SYS_lsm_set_self_attr, EPERM,
     [](const Scratch&) { return with(100 /* LSM_ATTR_CURRENT */, 0, 0, 0); }},

    // mounts, namespaces, the root directory
    {"mount", SYS_mount, EPERM, [](const Scratch& s) { return with(0, s.missing, 0, 0, 0); }},
    {"umount2", SYS_umount2, EPERM, [](const Scratch& s) { return with(s.missing, 0); },
     kMayMount},
    {"fsopen", SYS_fsopen, EPERM, [](const Scratch&) { return with("pemberix-none", 0); },
     kCapSysAdmin},
    {"fsconfig", SYS_fsconfig, EPERM, [](const Scratch&) { return with(-1, 0, 0, 0, 0); }},
    {"fsmount", SYS_fsmount, EPERM, [](const Scratch&) { return with(-1, 0, 0); }, kMayMount},
    {"fspick", SYS_fspick, EPERM, [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0); },
     kCapSysAdmin},
    {"move_mount", SYS_move_mount, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, AT_FDCWD, s.missing, 0); },
     kMayMount},
    {"open_tree", SYS_open_tree, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0); }},
    {"open_tree_attr", SYS_open_tree_attr, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0, 0, 0); }},
    {"mount_setattr", SYS_mount_setattr, EPERM,
     [](const Scratch& s) { return with(AT_FDCWD, s.missing, 0, 0, 0); }},
    {"unshare", SYS_unshare, EPERM, [](const Scratch&) { return with(0); }},
    {"setns", SYS_setns, EPERM, [](const Scratch&) { return with(-1, 0); }},
    {"chroot", SYS_chroot, EPERM, [](const Scratch& s) { return with(s.missing); }},
    {"pivot_root", SYS_pivot_root, EPERM, [](const Scratch& s) { return with(s.missing, s.missing); },
     kMayMount},

    // the machine's own settings
    {"sethostname", SYS_sethostname, EPERM, [](const Scratch&) { return with(0, -1); },
     kCapSysAdmin},
    {"setdomainname", SYS_setdomainname, EPERM, [](const Scratch&) { return with(0, -1); },
     kCapSysAdmin},
    {"settimeofday", SYS_settimeofday, EPERM,
     [](const Scratch& s) { return with(&s.invalidTime, 0); }},
    {"clock_settime", SYS_clock_settime, EPERM,
     [](const Scratch& s) { return with(CLOCK_MONOTONIC, &s.time); }},
    // Mode 0 only reads the clock's state.
    {"clock_adjtime", SYS_clock_adjtime, EPERM,
     [](const Scratch& s) { return with(CLOCK_REALTIME, &s.clock); }},
    {"adjtimex", SYS_adjtimex, EPERM, [](const Scratch& s) { return with(&s.clock); }},
    {"swapon", SYS_swapon, EPERM, [](const Scratch& s) { return with(s.missing, 0); },
     kCapSysAdmin},
    {"swapoff", SYS_swapoff, EPERM, [](const Scratch& s) { return with(s.missing); },
     kCapSysAdmin},
    {"acct", SYS_acct, EPERM, [](const Scratch& s) { return with(s.missing); },
     "a process without CAP_SYS_PACCT"},
    {"quotactl", SYS_quotactl, EPERM, [](const Scratch&) { return with(0, 0, 0, 0); }},
    {"quotactl_fd", SYS_quotactl_fd, EPERM, [](const Scratch&) { return with(-1, 0, 0, 0); }},
    // The size of the kernel log's buffer.
    {"syslog", SYS_syslog, EPERM, [](const Scratch&) { return with(10, 0, 0); },
     "a process without CAP_SYSLOG, where dmesg_restrict is set"},
#ifdef SYS_iopl
    {"iopl", SYS_iopl, EPERM, [](const Scratch&) { return with(0); }},
    {"ioperm", SYS_ioperm, EPERM, [](const Scratch&) { return with(0, 0, 0); }},
#endif
    // The child that calls it has no controlling terminal.
    {"vhangup", SYS_vhangup, EPERM, [](const Scratch&) { return with(); },
     "a process without CAP_SYS_TTY_CONFIG"},

    // the kernel's own machinery
    {"bpf", SYS_bpf, EPERM, [](const Scratch&) { return with(0x7fffffff, 0, 0); },
     "a process without CAP_BPF, where unprivileged BPF is off"},
    {"perf_event_open", SYS_perf_event_open, EPERM,
     [](const Scratch&) { return with(0, 0, -1, -1, 0); }},
    {"io_uring_setup", SYS_io_uring_setup, EPERM, [](const Scratch&) { return with(0, 0); },
     "io_uring_disabled set"},
    {"io_uring_enter", SYS_io_uring_enter, EPERM,
     [](const Scratch&) { return with(-1, 0, 0, 0, 0, 0); }},
    {"io_uring_register", SYS_io_uring_register, EPERM,
     [](const Scratch&) { return with(-1, 0, 0, 0); }},
    {"add_key", SYS_add_key, EPERM,
     [](const Scratch&) { return with(0, 0, 0, 0, KEY_SPEC_PROCESS_KEYRING); }},
    {"request_key", SYS_request_key, EPERM, [](const Scratch&) { return with(0, 0, 0, 0); }},
    {"keyctl", SYS_keyctl, EPERM, [](const Scratch&) { return with(9999); }},
    {"init_module", SYS_init_module, EPERM, [](const Scratch&) { return with(0, 0, 0); },
     kCapSysModule},
    {"finit_module", SYS_finit_module, EPERM, [](const Scratch&) { return with(-1, 0, 0); },
     kCapSysModule},
    {"delete_module", SYS_delete_module, EPERM,
     [](const Scratch&) { return with("pemberix_none", 0); }, kCapSysModule},
    // A flag the kernel does not know.
    {"kexec_load", SYS_kexec_load, EPERM, [](const Scratch&) { return with(0, 0, 0, 0x8000); },
     kCapSysBoot},
#ifdef SYS_kexec_file_load
    {"kexec_file_load", SYS_kexec_file_load, EPERM,
     [](const Scratch&) { return with(-1, -1, 0, 0, 0x8000); }, kCapSysBoot},
#endif
    // No magic number: the machine goes on.
    {"reboot", SYS_reboot, EPERM, [](const Scratch&) { return with(0, 0, 0, 0); }, kCapSysBoot},
    {"userfaultfd", SYS_userfaultfd, EPERM, [](const Scratch&) { return with(1 /* user only */); }},
    {"fanotify_init", SYS_fanotify_init, EPERM,
     [](const Scratch&) { return with(FAN_REPORT_FID, O_RDONLY); },
     "a kernel before 5.13, or a process without CAP_SYS_ADMIN"},
    {"fanotify_mark", SYS_fanotify_mark, EPERM,
     [](const Scratch&) { return with(-1, 0, 0, AT_FDCWD, 0); }},
    {"lookup_dcookie", SYS_lookup_dcookie, EPERM, [](const Scratch&) { return with(0, 0, 0); },
     kCapSysAdmin},
    {"nfsservctl", SYS_nfsservctl, EPERM, [](const Scratch&) { return with(0, 0, 0); }},
#ifdef SYS__sysctl
    // Obsolete calls, which this kernel may still have or not.
    {"_sysctl", SYS__sysctl, EPERM, [](const Scratch&) { return with(0); }},
    {"afs_syscall", SYS_afs_syscall, EPERM, [](const Scratch&) { return with(); }},
    {"create_module", SYS_create_module, EPERM, [](const Scratch&) { return with(); }},
    {"get_kernel_syms", SYS_get_kernel_syms, EPERM, [](const Scratch&) { return with(); }},
    {"getpmsg", SYS_getpmsg, EPERM, [](const Scratch&) { return with(); }},
    {"putpmsg", SYS_putpmsg, EPERM, [](const Scratch&) { return with(); }},
    {"query_module", SYS_query_module, EPERM, [](const Scratch&) { return with(); }},
    {"security", SYS_security, EPERM, [](const Scratch&) { return with(); }},
    {"sysfs", SYS_sysfs, EPERM, [](const Scratch&) { return with(1, 0); }},
    {"tuxcall", SYS_tuxcall, EPERM, [](const Scratch&) { return with(); }},
    {"uselib", SYS_uselib, EPERM, [](const Scratch& s) { return with(s.missing); }},
    {"ustat", SYS_ustat, EPERM, [](const Scratch&) { return with(0, 0); }},
    {"vserver", SYS_vserver, EPERM, [](const Scratch&) { return with(); }},
#endif

    // the terminal the tool was started from: typing into its input, on the request's lower 32
    // bits whatever the upper ones say
    {"ioctl_TIOCSTI", SYS_ioctl, EPERM,
     [](const Scratch& s) { return with(s.terminal, TIOCSTI, &s.byte); }, nullptr, true},
    {"ioctl_TIOCSTI_with_upper_bits_set", SYS_ioctl, EPERM,
     [](const Scratch& s) { return with(s.terminal, (1ull << 32) | TIOCSTI, &s.byte); }, nullptr,
     true},
    {"ioctl_TIOCLINUX", SYS_ioctl, EPERM,
     [](const Scratch& s) { return with(s.terminal, TIOCLINUX, &s.linuxSubcode); }, nullptr,
     true},

    // personality, but for the question
    {"personality_READ_IMPLIES_EXEC", SYS_personality, EPERM,
     [](const Scratch&) { return with(READ_IMPLIES_EXEC); }},
    {"personality_PER_LINUX", SYS_personality, EPERM, [](const Scratch&) { return with(PER_LINUX); }},

    // new executable memory
    {"mmap_writable_and_executable", SYS_mmap, EPERM,
     [](const Scratch&) {
       return with(0, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
     }},
    {"mmap_executable", SYS_mmap, EPERM,
     [](const Scratch&) {
       return with(0, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
     }},
    {"mprotect_executable", SYS_mprotect, EPERM,
     [](const Scratch& s) { return with(s.page, 4096, PROT_READ | PROT_EXEC); }},
    {"pkey_mprotect_executable", SYS_pkey_mprotect, EPERM,
     [](const Scratch& s) { return with(s.page, 4096, PROT_READ | PROT_EXEC, -1); }},
    {"shmat_executable", SYS_shmat, EPERM,
     [](const Scratch& s) { return with(s.sharedMemory, 0, SHM_EXEC); }},
};

void check(bool made, const char* what) {
  if (!made) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

Scratch::Scratch() {
  char name[] = "/tmp/pemberix-confinement-XXXXXX";
  check(mkdtemp(name) != nullptr, "mkdtemp");
  directory = name;
  existing = directory + "/existing";
  missing = directory + "/missing/file";
  existingFd = open(existing.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  check(existingFd >= 0, "open");
  terminalLeader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(terminalLeader >= 0 && grantpt(terminalLeader) == 0 && unlockpt(terminalLeader) == 0,
        "posix_openpt");
  terminal = open(ptsname(terminalLeader), O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(terminal >= 0, "open the pseudo-terminal");
  page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  check(page != MAP_FAILED, "mmap");
  // Attached before it is marked for removal, so that it lives on until the test detaches.
  sharedMemory = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  check(sharedMemory >= 0, "shmget");
  attached = shmat(sharedMemory, nullptr, 0);
  shmctl(sharedMemory, IPC_RMID, nullptr);
  check(attached != reinterpret_cast<void*>(-1), "shmat");
  attribute = {.value = reinterpret_cast<std::uintptr_t>(&byte), .size = 1, .flags = 0};
  signalInfo.si_code = SI_QUEUE;
  capabilityHeader = {_LINUX_CAPABILITY_VERSION_3, 0};
  check(syscall(SYS_capget, capabilityHeader.data(), capabilityData.data()) == 0, "capget");
  // More microseconds than a second has.
  invalidTime = {.tv_sec = 0, .tv_usec = 2000000};
  linuxSubcode = 0;
}

Scratch::~Scratch() {
  shmdt(attached);
  munmap(page, 4096);
  close(terminal);
  close(terminalLeader);
  close(existingFd);
  unlink(existing.c_str());
  rmdir(directory.c_str());
}

std::span<const DeniedCall> deniedCalls() { return kDenied; }

bool makesExecutableMemory(const DeniedCall& call) {
  return call.number == SYS_mmap || call.number == SYS_mprotect ||
         call.number == SYS_pkey_mprotect || call.number == SYS_shmat;
}

long makeCall(const DeniedCall& call, const Arguments& a) {
  if (call.make) return call.make(call, a);
  return syscall(call.number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // namespace confinement_test
