// The calls the tool's confinement denies, the table its tests share: each with the error the
// filter answers and harmless arguments, which unconfined either do no harm when the call
// succeeds (signal 0, the caller's own ids, a file of the test's) or make it fail otherwise than
// the filter would (a path under a directory that does not exist, descriptor -1). Rows exist for
// the calls of the architecture the tests are built for: no open on aarch64, say.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include <linux/openat2.h>
#include <linux/types.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/timex.h>
#include <sys/types.h>
#include <time.h>

namespace confinement_test {

using Arguments = std::array<std::uint64_t, 6>;

// struct xattr_args of Linux 6.13, which older headers lack.
struct ExtendedAttribute {
  __u64 value;
  __u32 size;
  __u32 flags;
};

// What the calls work on: made by the test process before it starts any child, so that each
// child inherits them and makes its call with nothing left to open.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // The process that makes the calls, and another one (its parent), which the signals go to.
  pid_t self = 0;
  pid_t other = 0;

  std::string directory;  // the test's own
  std::string existing;   // a file in it
  std::string missing;    // a path under a directory that does not exist
  int existingFd = -1;    // the file, open for writing
  int terminal = -1;      // a pseudo-terminal's follower side
  int terminalLeader = -1;
  void* page = nullptr;   // a page of memory, readable and writable
  int sharedMemory = -1;  // a System V segment, which the test keeps attached
  void* attached = nullptr;

  // Memory the arguments point to.
  mutable char byte = 'x';
  mutable int pair[2] = {-1, -1};
  mutable open_how how{};
  mutable ExtendedAttribute attribute{};
  mutable siginfo_t signalInfo{};
  mutable std::array<std::uint32_t, 2> capabilityHeader{};
  mutable std::array<std::uint32_t, 6> capabilityData{};
  mutable timex clock{};
  mutable timeval invalidTime{};
  mutable timespec time{};
  mutable int linuxSubcode = 0;
};

struct DeniedCall {
  const char* name;  // a test name: the call, and what its arguments do where they decide
  long number;
  int error;  // what the filter answers: EPERM, or ENOSYS for clone3
  Arguments (*arguments)(const Scratch&);
  // Why the kernel itself may refuse the call with the same error unconfined, where it may (a
  // capability that a user lacks, a switch of the kernel's): the call then shows nothing about
  // the filter here.
  const char* refusedUnconfinedWhen = nullptr;
  // The call needs the pseudo-terminal as the caller's controlling terminal.
  bool onTerminal = false;
  // Makes the call where syscall() cannot (a new process must end at once, vfork must be the C
  // library's); by default syscall(number, arguments…).
  long (*make)(const DeniedCall&, const Arguments&) = nullptr;
};

// Every call the filter denies on this architecture, with arguments that decide where the
// filter looks at them (a request, a process, a protection).
std::span<const DeniedCall> deniedCalls();

// How GoogleTest names a row in its messages: by its name.
inline void PrintTo(const DeniedCall& call, std::ostream* stream) { *stream << call.name; }

// Whether `call` would make memory executable, which the memory checker's build allows.
bool makesExecutableMemory(const DeniedCall& call);

// Makes `call` with `arguments`: its result, -1 with errno set when it failed.
long makeCall(const DeniedCall& call, const Arguments& arguments);

// The highest call number the filter knows; every number above answers ENOSYS.
constexpr std::uint32_t kHighestKnownCall = 469;  // file_setattr, Linux 6.18's last

}  // namespace confinement_test
