// The seccomp program the build wrote for this architecture, run in a small BPF interpreter over
// every call number up to the highest the filter knows and beyond, over the arguments that
// decide, and over another architecture's calls: what it answers, with no kernel asked. So the
// x86_64 build's tests check x86_64's program, and the arm64 build's, under qemu (which takes no
// filter), aarch64's. The numbers come from this architecture's kernel headers, not from the
// libseccomp that wrote the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <linux/audit.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include "denied_system_calls.h"
#include "platform/confinement/system_call_filter.h"
#include "seccomp_interpreter.h"

namespace {

using confinement_test::Arguments;
using confinement_test::DeniedCall;
using confinement_test::kHighestKnownCall;

#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
constexpr std::uint32_t kOtherArchitecture = AUDIT_ARCH_I386;  // int 0x80
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
constexpr std::uint32_t kOtherArchitecture = AUDIT_ARCH_ARM;  // 32-bit ARM's calls
#else
#error "the filter is written for x86_64 and aarch64"
#endif

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t errorAnswer(int error) {
  return SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error);
}

// The calls whose arguments decide; every other call is denied or allowed whatever they say.
const std::set<long> kDecidedByArguments = {SYS_clone,
                                            SYS_ioctl,
                                            SYS_kill,
                                            SYS_tkill,
                                            SYS_tgkill,
                                            SYS_rt_sigqueueinfo,
                                            SYS_rt_tgsigqueueinfo,
                                            SYS_personality,
                                            SYS_mmap,
                                            SYS_mprotect,
                                            SYS_pkey_mprotect,
                                            SYS_shmat};

std::string describe(std::uint32_t answer) {
  if (answer == kAllow) return "allowed";
  if ((answer & SECCOMP_RET_ACTION_FULL) == SECCOMP_RET_ERRNO)
    return "error " + std::to_string(answer & SECCOMP_RET_DATA);
  return "action " + std::to_string(answer);
}

class SystemCallFilterProgram : public testing::Test {
 protected:
  void SetUp() override {
    scratch.self = getpid();
    scratch.other = getppid();
    program = platform::systemCallFilterProgram(scratch.self);
  }

  // What the program answers `number` with `arguments` from `architecture`, as a text that names
  // the answer, so that a failure says what came instead.
  std::string answer(long number, const Arguments& arguments = {},
                     std::uint32_t architecture = kArchitecture) const {
    seccomp_data data{};
    data.nr = static_cast<int>(number);
    data.arch = architecture;
    for (std::size_t i = 0; i < arguments.size(); ++i) data.args[i] = arguments[i];
    std::string fault;
    const std::optional<std::uint32_t> answered =
        confinement_test::runSeccompProgram(program, data, fault);
    return answered ? describe(*answered) : "a faulty program: " + fault;
  }

  // What a denied call is answered when the build lets memory become executable.
  std::uint32_t expected(const DeniedCall& call) const {
    if (confinement_test::makesExecutableMemory(call) &&
        platform::systemCallFilterAllowsExecutableMemory())
      return kAllow;
    return errorAnswer(call.error);
  }

  confinement_test::Scratch scratch;
  std::vector<sock_filter> program;
};

TEST_F(SystemCallFilterProgram, AnswersEachDeniedCallWithItsError) {
  for (const DeniedCall& call : confinement_test::deniedCalls()) {
    SCOPED_TRACE(call.name);
    EXPECT_EQ(answer(call.number, call.arguments(scratch)), describe(expected(call)));
  }
}

// Every call of this architecture that the table does not deny is allowed, whatever its
// arguments: a rule added without its row fails here, as a row whose rule went missing fails
// above.
TEST_F(SystemCallFilterProgram, AllowsEveryOtherCallUpToTheHighestKnown) {
  std::set<long> denied;
  for (const DeniedCall& call : confinement_test::deniedCalls())
    if (!kDecidedByArguments.contains(call.number)) denied.insert(call.number);
  const Arguments unusual = {0, 1, ~0ull, 0x4000, 0x7fffffff, 1ull << 40};
  for (long number = 0; number <= kHighestKnownCall; ++number) {
    if (denied.contains(number) || kDecidedByArguments.contains(number)) continue;
    SCOPED_TRACE(number);
    EXPECT_EQ(answer(number), "allowed");
    EXPECT_EQ(answer(number, unusual), "allowed");
  }
}

struct Decided {
  const char* name;
  long number;
  Arguments arguments;
  std::uint32_t answer;
};

TEST_F(SystemCallFilterProgram, LetsThroughWhatTheArgumentsAllow) {
  const std::uint64_t self = static_cast<std::uint64_t>(scratch.self);
  const std::uint64_t newThread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
                                  CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID |
                                  CLONE_CHILD_CLEARTID;
  const Decided cases[] = {
      {"kill itself, signal 0", SYS_kill, {self, 0}, kAllow},
      {"kill itself, SIGKILL", SYS_kill, {self, SIGKILL}, kAllow},
      {"tkill its main thread", SYS_tkill, {self, SIGABRT}, kAllow},
      {"tgkill a thread of its own", SYS_tgkill, {self, self + 7, SIGABRT}, kAllow},
      {"rt_sigqueueinfo to itself", SYS_rt_sigqueueinfo, {self, SIGUSR1, 0}, kAllow},
      {"rt_tgsigqueueinfo to itself", SYS_rt_tgsigqueueinfo, {self, self, SIGUSR1, 0}, kAllow},
      {"kill the parent",
       SYS_kill,
       {static_cast<std::uint64_t>(scratch.other), 0},
       errorAnswer(EPERM)},
      {"kill pid 1", SYS_kill, {1, 0}, errorAnswer(EPERM)},
      {"a new thread", SYS_clone, {newThread, 0, 0, 0, 0}, kAllow},
      {"a new process with CLONE_VM",
       SYS_clone,
       {CLONE_VM | SIGCHLD, 0, 0, 0, 0},
       errorAnswer(EPERM)},
      {"ioctl FIONREAD", SYS_ioctl, {0, FIONREAD, 0}, kAllow},
      {"ioctl TCGETS", SYS_ioctl, {0, TCGETS, 0}, kAllow},
      // The kernel reads the request's lower half, which here is 0.
      {"ioctl with TIOCSTI in the upper half alone",
       SYS_ioctl,
       {0, static_cast<std::uint64_t>(TIOCSTI) << 32, 0},
       kAllow},
      {"ioctl TIOCLINUX with upper bits set",
       SYS_ioctl,
       {0, (0xabcdull << 32) | TIOCLINUX, 0},
       errorAnswer(EPERM)},
      {"personality's question", SYS_personality, {0xffffffff}, kAllow},
      {"personality 0", SYS_personality, {0}, errorAnswer(EPERM)},
      {"mmap readable and writable",
       SYS_mmap,
       {0, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, ~0ull, 0},
       kAllow},
      {"mmap with no access",
       SYS_mmap,
       {0, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, ~0ull, 0},
       kAllow},
      {"mprotect read-only", SYS_mprotect, {4096, 4096, PROT_READ}, kAllow},
      {"pkey_mprotect readable and writable",
       SYS_pkey_mprotect,
       {4096, 4096, PROT_READ | PROT_WRITE, ~0ull},
       kAllow},
      {"shmat read-only", SYS_shmat, {1, 0, SHM_RDONLY}, kAllow},
  };
  for (const Decided& call : cases) {
    SCOPED_TRACE(call.name);
    EXPECT_EQ(answer(call.number, call.arguments), describe(call.answer));
  }
}

// The pid the program compares with is the one it was made for, not the test's.
TEST_F(SystemCallFilterProgram, LetsOnlyTheProcessItWasMadeForSignalItself) {
  program = platform::systemCallFilterProgram(4242);
  EXPECT_EQ(answer(SYS_kill, {4242, SIGTERM}), "allowed");
  EXPECT_EQ(answer(SYS_kill, {static_cast<std::uint64_t>(scratch.self), SIGTERM}),
            describe(errorAnswer(EPERM)));
}

// Above the highest known number, as a kernel without those calls would: ENOSYS. That holds for
// x32's numbers on x86_64 (bit 30 set) and for -1, which a tracer uses to skip a call.
TEST_F(SystemCallFilterProgram, AnswersENOSYSAboveTheHighestKnownCall) {
  std::vector<std::uint64_t> numbers = {0x40000000, 0x40000000 | SYS_write, 0x7fffffff, 0xffffffff};
  for (std::uint64_t number = kHighestKnownCall + 1; number <= kHighestKnownCall + 64; ++number)
    numbers.push_back(number);
  for (const std::uint64_t number : numbers) {
    SCOPED_TRACE(number);
    EXPECT_EQ(answer(static_cast<long>(number)), describe(errorAnswer(ENOSYS)));
  }
}

// A call made as another architecture is refused, whatever its number.
TEST_F(SystemCallFilterProgram, RefusesAnotherArchitecturesCalls) {
  for (const long number : {0L, 1L, 3L, 11L, 120L, 400L, 469L, 470L, 1000L}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(answer(number, {}, kOtherArchitecture), describe(errorAnswer(EPERM)));
  }
}

// Executable memory is the memory checker's build's alone, as the build was configured.
TEST(SystemCallFilterBuild, LetsMemoryBecomeExecutableOnlyInTheMemoryCheckersBuild) {
  EXPECT_EQ(platform::systemCallFilterAllowsExecutableMemory(), PEMBERIX_MEMCHECK_BUILD != 0);
}

}  // namespace
