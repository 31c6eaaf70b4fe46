// Writes the tool's seccomp filter for one architecture, at build time: libseccomp knows each
// architecture's call numbers and how to compare a call's arguments, and writes the BPF program;
// the tool only hands that program to the kernel, and needs no libseccomp when it runs.
//
//   system_call_filter_generator ARCHITECTURE [--allow-executable-memory] PROGRAM HEADER
//
// ARCHITECTURE is the target's, x86_64 or aarch64, whichever machine builds it. PROGRAM receives
// the raw BPF program (struct sock_filter, in the target's byte order, which is little-endian on
// both), HEADER the same program as C++ for system_call_filter.cpp. --allow-executable-memory is
// for the build that runs under Valgrind, which translates the tool's code into executable memory
// as it runs it.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <seccomp.h>

namespace {

// The highest call number of the kernel this list was drawn up against, Linux 6.18's
// (file_setattr, the same number on both architectures). Every number above it answers ENOSYS, as
// a kernel without that call would: the C library then falls back to an older call, and a call
// Linux adds later stays closed until someone decides on it here.
constexpr std::uint32_t kHighestKnownCall = 469;

// What is denied with EPERM, rather than what is allowed: the C library and sd-bus of each
// distribution make calls of their own, which a newer version may change, while this list names
// what none of them needs once the connection is open. A name one architecture lacks (open on
// aarch64, iopl anywhere but x86) is left out of that architecture's program.
constexpr const char* kDenied[] = {
    // running a program, making a process (clone is checked below, clone3 answered apart)
    "execve", "execveat", "fork", "vfork",
    // new sockets and connections
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    // opening, creating or changing files and directories: their names, modes, owners, times and
    // extended attributes (through which an access control list changes a file's permissions,
    // beyond Landlock's reach), and their inode flags
    "open", "openat", "openat2", "open_by_handle_at", "creat", "mkdir", "mkdirat", "mknod",
    "mknodat", "link", "linkat", "symlink", "symlinkat", "unlink", "unlinkat", "rename", "renameat",
    "renameat2", "truncate", "chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown",
    "lchown", "fchownat", "utime", "utimes", "futimesat", "utimensat", "setxattr", "lsetxattr",
    "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "setxattrat", "removexattrat",
    "file_setattr",
    // other processes: their memory and descriptors, tracing them, and signalling them through a
    // pidfd (kill and the others are checked below)
    "ptrace", "process_vm_readv", "process_vm_writev", "process_madvise", "pidfd_getfd",
    "pidfd_open", "pidfd_send_signal",
    // privilege and identity, the security modules' labels included
    "setuid", "setgid", "setreuid", "setregid", "setresuid", "setresgid", "setfsuid", "setfsgid",
    "setgroups", "capset", "lsm_set_self_attr",
    // mounts, old and new, namespaces and the root directory
    "mount", "umount2", "fsopen", "fsconfig", "fsmount", "fspick", "move_mount", "open_tree",
    "open_tree_attr", "mount_setattr", "unshare", "setns", "chroot", "pivot_root",
    // the machine's own settings: its names, clocks, swap, process accounting, disk quotas,
    // kernel log, I/O ports, and the terminal's hang-up
    "sethostname", "setdomainname", "settimeofday", "clock_settime", "clock_adjtime", "adjtimex",
    "swapon", "swapoff", "acct", "quotactl", "quotactl_fd", "syslog", "iopl", "ioperm", "vhangup",
    // the kernel's own machinery: BPF, performance counters, io_uring, keyrings, modules, kexec,
    // reboot, handling another's page faults, watching the file systems
    "bpf", "perf_event_open", "io_uring_setup", "io_uring_enter", "io_uring_register", "add_key",
    "request_key", "keyctl", "init_module", "finit_module", "delete_module", "kexec_load",
    "kexec_file_load", "reboot", "userfaultfd", "fanotify_init", "fanotify_mark",
    // systemd's @obsolete and @debug calls that the lists above miss, where these architectures
    // have them (the rest of those groups belong to others)
    "_sysctl", "afs_syscall", "create_module", "get_kernel_syms", "getpmsg", "putpmsg",
    "query_module", "security", "sysfs", "tuxcall", "uselib", "ustat", "vserver", "lookup_dcookie",
    "nfsservctl"};

// Calls newer than some libseccomp knows (Debian 12's 2.5.4 names calls up to 456), by their
// number, which since Linux 5.1 is the same on both architectures. A name libseccomp does know
// must have this number.
struct NumberedCall {
  std::string_view name;
  std::uint32_t number;
};
constexpr NumberedCall kNumbered[] = {
    {"lsm_set_self_attr", 460}, {"setxattrat", 463},   {"removexattrat", 466},
    {"open_tree_attr", 467},    {"file_setattr", 469},
};

// Written where a rule compares a process id with the tool's own, which is known only when the
// tool runs; the tool writes its pid there. Above any pid the kernel hands out (2^22).
constexpr std::uint32_t kOwnPidPlaceholder = 0x7e570000;

// The calls that send a signal to a process, a process group, or a thread, each with the process
// as its first argument: only the tool itself may be signalled.
constexpr const char* kSignalling[] = {"kill", "tkill", "tgkill", "rt_sigqueueinfo",
                                       "rt_tgsigqueueinfo"};

// The request numbers of ioctl that act on a terminal on another's behalf: TIOCSTI types into
// its input, which the shell it was started from reads once the tool has exited; TIOCLINUX does
// that and more on a virtual console. The same on both architectures (asm-generic's).
constexpr std::uint32_t kTiocsti = 0x5412;
constexpr std::uint32_t kTioclinux = 0x541c;

constexpr std::uint64_t kCloneThread = 0x00010000;
constexpr std::uint64_t kProtExec = 0x4;
constexpr std::uint64_t kShmExec = 0100000;
// personality's argument that asks for the current value and changes nothing.
constexpr std::uint64_t kPersonalityQuery = 0xffffffff;

struct Architecture {
  const char* name;
  std::uint32_t token;  // libseccomp's, which is the kernel's AUDIT_ARCH value
};
constexpr Architecture kArchitectures[] = {{"x86_64", SCMP_ARCH_X86_64},
                                           {"aarch64", SCMP_ARCH_AARCH64}};

using Filter = std::unique_ptr<void, decltype(&seccomp_release)>;

// A condition on argument `arg` (libseccomp's own macros are C compound literals).
constexpr scmp_arg_cmp argument(unsigned arg, scmp_compare op, std::uint64_t a,
                                std::uint64_t b = 0) {
  return {.arg = arg, .op = op, .datum_a = a, .datum_b = b};
}

[[noreturn]] void fail(const char* format, const char* what, int error = 0) {
  std::fprintf(stderr, "system_call_filter_generator: ");
  std::fprintf(stderr, format, what);
  if (error != 0) std::fprintf(stderr, ": %s", std::strerror(error));
  std::fprintf(stderr, "\n");
  std::exit(1);
}

void check(int r, const char* what) {
  if (r < 0) fail("libseccomp refused %s", what, -r);
}

std::optional<std::uint32_t> numberFor(std::string_view name) {
  for (const NumberedCall& call : kNumbered)
    if (call.name == name) return call.number;
  return std::nullopt;
}

// Builds the filter for one architecture. libseccomp takes a call by the number this machine
// knows it under (or its pseudo number, where this machine lacks it) and writes the target's
// number; calls it cannot name go to `byNumber` instead.
class FilterBuilder {
 public:
  FilterBuilder(const Architecture& target, bool allowExecutableMemory)
      : target(target), filter(seccomp_init(SCMP_ACT_ALLOW), seccomp_release) {
    if (!filter) fail("%s", "seccomp_init failed");
    if (seccomp_arch_native() != target.token) {
      check(seccomp_arch_add(filter.get(), target.token), "the target architecture");
      check(seccomp_arch_remove(filter.get(), SCMP_ARCH_NATIVE), "this machine's architecture");
    }
    // A call made as another architecture (i386's int 0x80 on x86-64, 32-bit ARM's on aarch64)
    // fails as the denied ones do, rather than killing the process as libseccomp would.
    check(seccomp_attr_set(filter.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(EPERM)),
          "another architecture's calls");
    // A binary tree of call numbers rather than a list: each call the tool makes runs a few
    // comparisons, not one for each rule.
    check(seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_OPTIMIZE, 2), "the binary tree");
    for (const char* name : kDenied) deny(name);
    // A new thread shares everything the process has; any other clone makes a new process.
    deny("clone", {argument(0, SCMP_CMP_MASKED_EQ, kCloneThread, 0)});
    // clone3 takes its flags in memory, which a filter cannot read. ENOSYS, as a kernel without
    // it would answer, sends the C library back to clone, where the flags can be checked.
    add("clone3", SCMP_ACT_ERRNO(ENOSYS), {});
    // The kernel reads ioctl's request as 32 bits: the upper half of the register is ignored
    // here too, so that no value there slips a request past the filter.
    for (const std::uint32_t request : {kTiocsti, kTioclinux})
      deny("ioctl", {argument(1, SCMP_CMP_MASKED_EQ, 0xffffffff, request)});
    for (const char* name : kSignalling) deny(name, {argument(0, SCMP_CMP_NE, kOwnPidPlaceholder)});
    // Only the question that changes nothing: no execution domain, and no READ_IMPLIES_EXEC,
    // which would make every later readable mapping executable.
    deny("personality", {argument(0, SCMP_CMP_NE, kPersonalityQuery)});
    // No new executable memory, as systemd's MemoryDenyWriteExecute= has it: code can then come
    // only from the files mapped before, which Landlock and this filter keep the tool from
    // opening.
    if (!allowExecutableMemory) {
      for (const char* name : {"mmap", "mprotect", "pkey_mprotect"})
        deny(name, {argument(2, SCMP_CMP_MASKED_EQ, kProtExec, kProtExec)});
      deny("shmat", {argument(2, SCMP_CMP_MASKED_EQ, kShmExec, kShmExec)});
    }
  }

  // The program libseccomp wrote.
  std::vector<sock_filter> program() const {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) fail("%s", "no temporary file", errno);
    check(seccomp_export_bpf(filter.get(), fileno(file)), "writing the program");
    std::rewind(file);
    std::vector<sock_filter> instructions;
    sock_filter instruction;
    while (std::fread(&instruction, sizeof instruction, 1, file) == 1)
      instructions.push_back(instruction);
    std::fclose(file);
    return instructions;
  }

  const Architecture& target;
  // The calls denied by number, which libseccomp could not name.
  std::vector<std::uint32_t> byNumber;

 private:
  void deny(const char* name, std::initializer_list<scmp_arg_cmp> conditions = {}) {
    add(name, SCMP_ACT_ERRNO(EPERM), conditions);
  }

  void add(const char* name, std::uint32_t action, std::initializer_list<scmp_arg_cmp> conditions) {
    const int onTarget = seccomp_syscall_resolve_name_arch(target.token, name);
    const std::optional<std::uint32_t> number = numberFor(name);
    if (onTarget == __NR_SCMP_ERROR) {
      if (!number || conditions.size() != 0 || action != SCMP_ACT_ERRNO(EPERM))
        fail("libseccomp does not know %s, and no number is given for it", name);
      byNumber.push_back(*number);
      return;
    }
    if (number && static_cast<std::uint32_t>(onTarget) != *number)
      fail("libseccomp numbers %s otherwise than this list", name);
    // A negative number: the target has no such call.
    if (onTarget < 0) return;
    check(seccomp_rule_add_array(filter.get(), action, seccomp_syscall_resolve_name(name),
                                 static_cast<unsigned>(conditions.size()), conditions.begin()),
          name);
  }

  Filter filter;
};

constexpr sock_filter statement(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }
constexpr sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t jt, std::uint8_t jf) {
  return BPF_JUMP(code, k, jt, jf);
}

// What libseccomp cannot say, put before its program: on the target architecture, a number
// above the highest known answers ENOSYS, and each call denied by number EPERM. When the kernel
// loads a filter it runs it for every call number of each architecture, to learn which calls it
// may allow later without running it, so every comparison that all numbers pass through costs
// each run of the tool. Here another architecture's call is refused at once, as libseccomp's
// program would refuse it (the BADARCH action above), and a number below the lowest one denied
// by number skips those comparisons. The rest goes on to libseccomp's program, which reads the
// architecture and the number again for itself.
std::vector<sock_filter> preamble(const FilterBuilder& builder) {
  const std::vector<std::uint32_t>& numbers = builder.byNumber;
  const auto denials = static_cast<std::uint8_t>(numbers.size());
  const std::uint32_t lowest =
      numbers.empty() ? kHighestKnownCall + 1 : *std::min_element(numbers.begin(), numbers.end());
  std::vector<sock_filter> code;
  code.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  code.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, builder.target.token, 1, 0));
  code.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  code.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  // To the two answers past the lowest's check, the denials and a jump; or past them all.
  code.push_back(jump(BPF_JMP | BPF_JGT | BPF_K, kHighestKnownCall, denials + 2, 0));
  code.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, lowest, 0, denials + 3));
  for (std::uint8_t i = 0; i < denials; ++i)
    code.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, numbers[i], denials - i + 1, 0));
  code.push_back(statement(BPF_JMP | BPF_JA, 2));
  code.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
  code.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  return code;
}

void write(const char* path, const std::string& text) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) fail("cannot write %s", path, errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) fail("cannot write %s", path, errno);
}

std::string header(const Architecture& target, bool allowExecutableMemory,
                   const std::vector<sock_filter>& program,
                   const std::vector<std::size_t>& ownPidAt) {
  const scmp_version* version = seccomp_version();
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line,
                "// The tool's seccomp filter for %s, written by system_call_filter_generator "
                "with libseccomp %u.%u.%u.\n",
                target.name, version->major, version->minor, version->micro);
  text += line;
  text += "#pragma once\n\n#include <cstdint>\n\n#include <linux/filter.h>\n\n";
  text += "namespace platform::generated {\n\n";
  std::snprintf(line, sizeof line, "inline constexpr bool kFilterAllowsExecutableMemory = %s;\n",
                allowExecutableMemory ? "true" : "false");
  text += line;
  text += "inline constexpr sock_filter kSystemCallFilter[] = {\n";
  for (const sock_filter& instruction : program) {
    std::snprintf(line, sizeof line, "    {0x%04x, %u, %u, 0x%08x},\n", instruction.code,
                  instruction.jt, instruction.jf, instruction.k);
    text += line;
  }
  text += "};\n\n// The instructions that compare a process id with the tool's own.\n";
  text += "inline constexpr std::uint16_t kOwnPidAt[] = {";
  for (std::size_t i = 0; i < ownPidAt.size(); ++i) {
    std::snprintf(line, sizeof line, "%s%zu", i == 0 ? "" : ", ", ownPidAt[i]);
    text += line;
  }
  text += "};\n\n}  // namespace platform::generated\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  bool allowExecutableMemory = false;
  if (arguments.size() == 4 && arguments[1] == "--allow-executable-memory") {
    allowExecutableMemory = true;
    arguments.erase(arguments.begin() + 1);
  }
  if (arguments.size() != 3) {
    std::fprintf(stderr,
                 "usage: system_call_filter_generator x86_64|aarch64 [--allow-executable-memory] "
                 "PROGRAM HEADER\n");
    return 2;
  }
  const Architecture* target = nullptr;
  for (const Architecture& architecture : kArchitectures)
    if (arguments[0] == architecture.name) target = &architecture;
  if (target == nullptr) fail("no filter is written for %s", argv[1]);

  const FilterBuilder builder(*target, allowExecutableMemory);
  std::vector<sock_filter> program = preamble(builder);
  const std::vector<sock_filter> generated = builder.program();
  program.insert(program.end(), generated.begin(), generated.end());
  if (program.size() > BPF_MAXINSNS) fail("%s", "the program is longer than the kernel takes");

  // libseccomp shares one comparison among the calls whose rules are alike. Each must compare
  // the low half of the first argument, which on these little-endian machines is its first word;
  // anything else means the placeholder turned up where it is no pid.
  std::vector<std::size_t> ownPidAt;
  for (std::size_t i = 0; i < program.size(); ++i) {
    if (program[i].k != kOwnPidPlaceholder) continue;
    if (i == 0 || program[i].code != (BPF_JMP | BPF_JEQ | BPF_K) ||
        program[i - 1].code != (BPF_LD | BPF_W | BPF_ABS) ||
        program[i - 1].k != offsetof(seccomp_data, args[0]))
      fail("%s", "the tool's own pid turns up where it is no first argument");
    ownPidAt.push_back(i);
  }
  if (ownPidAt.empty()) fail("%s", "no rule compares a pid with the tool's own");

  write(argv[argc - 2], std::string(reinterpret_cast<const char*>(program.data()),
                                    program.size() * sizeof(sock_filter)));
  write(argv[argc - 1], header(*target, allowExecutableMemory, program, ownPidAt));
  return 0;
}
