// The tool's confinement on this machine's kernel, each call made in a child process of its own
// that confined itself first, so that no call's outcome hides behind another's and the test
// process stays free. Every denied call is made three times: unconfined, where the kernel must
// not refuse it with the filter's error (else the call proves nothing about the filter: the row
// skips and says why); under the seccomp filter alone, without Landlock, whose own refusals
// would otherwise stand in for a missing rule; and under the whole confinement, as the tool has
// it.
//
// Under an emulator (qemu-user runs the arm64 build's tests) the kernel's seccomp and Landlock
// are out of reach: a test skips where a plain probe of its own shows the layer it needs cannot
// be had, and fails where the layer could be had but the tool went without it.
#include "platform/confinement/confinement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "denied_system_calls.h"
#include "platform/confinement/file_system_lock.h"
#include "platform/confinement/system_call_filter.h"
#include "platform/trace.h"

namespace {

using confinement_test::DeniedCall;
using confinement_test::Scratch;

// What a child makes of itself before the call under test.
enum class Layers { none, filterOnly, landlockOnly, all };

// What a child reports: how its call went, and which layers it got.
struct Report {
  long result;
  int error;
  bool seccomp;
  bool landlock;
};

// Runs `call` in a fresh child, in a session of its own (no controlling terminal), under
// `layers`; `prepare` runs before the layers apply. nullopt when the child wrote nothing and
// ended well: its call ran another program in its place, which is how a successful exec looks.
std::optional<Report> inChild(
    Layers layers, const std::function<long()>& call,
    const std::function<void()>& prepare = [] {}) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return Report{.result = -1, .error = errno, .seccomp = false, .landlock = false};
  }
  const pid_t child = fork();
  if (child < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  if (child == 0) {
    close(channel[0]);
    setsid();
    prepare();
    Report report{};
    if (layers == Layers::all) {
      const platform::Confinement confinement = platform::confine();
      report.seccomp = confinement.systemCallFilter;
      report.landlock = confinement.fileSystem.applied;
    } else if (layers == Layers::filterOnly) {
      prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
      report.seccomp = platform::filterSystemCalls();
    } else if (layers == Layers::landlockOnly) {
      prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
      report.landlock = platform::lockFileSystem().applied;
    }
    // Nothing may leave the child but its report: an exception would carry on with the tests.
    try {
      errno = 0;
      report.result = call();
      report.error = errno;
    } catch (...) {
      _exit(2);
    }
    // The pipe was there before the confinement, so this write is one of the things it keeps.
    _exit(write(channel[1], &report, sizeof report) == sizeof report ? 0 : 1);
  }
  close(channel[1]);
  Report report{};
  const ssize_t got = read(channel[0], &report, sizeof report);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  if (got == 0) return std::nullopt;
  EXPECT_EQ(got, static_cast<ssize_t>(sizeof report));
  return report;
}

// Whether this kernel (or emulator) takes a seccomp filter from a process, asked with the
// smallest filter there is, which allows everything, in a child that dies with it.
bool kernelTakesSeccompFilters() {
  const std::optional<Report> report = inChild(Layers::none, [] {
    sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog program{.len = 1, .filter = &allow};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
  });
  return report && report->result == 0;
}

// The kernel's Landlock ABI version; 0 without Landlock.
int landlockAbi() {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

// The scratch the calls work on, made once for every case: each child inherits it.
Scratch& scratch() {
  static Scratch made;
  return made;
}

// Makes `row` in a child under `layers`, with its arguments for that child.
std::optional<Report> make(const DeniedCall& row, Layers layers) {
  Scratch& s = scratch();
  confinement_test::Arguments arguments{};
  return inChild(
      layers, [&] { return confinement_test::makeCall(row, arguments); },
      [&] {
        s.self = getpid();
        s.other = getppid();
        if (row.onTerminal) ioctl(s.terminal, TIOCSCTTY, 0);
        arguments = row.arguments(s);
      });
}

class DeniedCallTest : public testing::TestWithParam<DeniedCall> {};

TEST_P(DeniedCallTest, FailsUnderTheFilterAloneAndTheWholeConfinementButNotUnconfined) {
  const DeniedCall& row = GetParam();
  if (confinement_test::makesExecutableMemory(row) &&
      platform::systemCallFilterAllowsExecutableMemory())
    GTEST_SKIP() << "this build lets memory become executable, for the memory checker";
  // qemu-user takes no filter.
  if (!kernelTakesSeccompFilters())
    GTEST_SKIP() << "this kernel or emulator takes no seccomp filter";
  const std::optional<Report> filtered = make(row, Layers::filterOnly);
  ASSERT_TRUE(filtered) << "the child ran another program";
  EXPECT_TRUE(filtered->seccomp);
  EXPECT_EQ(filtered->result, -1);
  EXPECT_EQ(filtered->error, row.error) << std::strerror(filtered->error);

  const std::optional<Report> confined = make(row, Layers::all);
  ASSERT_TRUE(confined) << "the child ran another program";
  EXPECT_TRUE(confined->seccomp);
  EXPECT_EQ(confined->landlock, landlockAbi() > 0);
  // The filter answers before Landlock, which would say EACCES, is asked.
  EXPECT_EQ(confined->result, -1);
  EXPECT_EQ(confined->error, row.error) << std::strerror(confined->error);

  // A call the kernel refuses alike unconfined shows nothing of the filter. Where it lacks the
  // call (ENOSYS), the filter's EPERM still tells the two apart.
  const std::optional<Report> free = make(row, Layers::none);
  if (free && free->result == -1 && free->error == row.error) {
    if (row.refusedUnconfinedWhen)
      GTEST_SKIP() << "unconfined, this kernel refuses it with the same error too here, as it "
                      "does for "
                   << row.refusedUnconfinedWhen;
    ADD_FAILURE() << "unconfined, the call fails with the filter's error: "
                  << std::strerror(row.error);
  }
}

INSTANTIATE_TEST_SUITE_P(DeniedCalls, DeniedCallTest,
                         testing::ValuesIn(confinement_test::deniedCalls().begin(),
                                           confinement_test::deniedCalls().end()),
                         [](const testing::TestParamInfo<DeniedCall>& info) {
                           return std::string(info.param.name);
                         });

// Every number above the highest the filter knows answers ENOSYS, as from a kernel without it;
// unconfined, this kernel may well say the same, which the program's own test tells apart.
TEST(SystemCallFilter, AnswersENOSYSAboveTheHighestKnownCall) {
  if (!kernelTakesSeccompFilters())
    GTEST_SKIP() << "this kernel or emulator takes no seccomp filter";
  for (const long number : {confinement_test::kHighestKnownCall + 1L,
                            confinement_test::kHighestKnownCall + 100L, 4000L}) {
    SCOPED_TRACE(number);
    const std::optional<Report> report =
        inChild(Layers::filterOnly, [&] { return syscall(number, 0, 0, 0, 0, 0, 0); });
    ASSERT_TRUE(report);
    EXPECT_EQ(report->result, -1);
    EXPECT_EQ(report->error, ENOSYS) << std::strerror(report->error);
  }
}

TEST(Confinement, KeepsThePipesAndSocketsItHadAndCanStillWaitSignalItselfAndMapMemory) {
  if (!kernelTakesSeccompFilters())
    GTEST_SKIP() << "this kernel or emulator takes no seccomp filter";
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(write(pair[1], "x", 1), 1);
  const std::optional<Report> report = inChild(Layers::all, [&] {
    // Waits first on nothing for a moment, then for the byte already there.
    const timespec moment{.tv_sec = 0, .tv_nsec = 1000000};
    if (ppoll(nullptr, 0, &moment, nullptr) != 0) return -1;
    pollfd readable{.fd = pair[0], .events = POLLIN, .revents = 0};
    const timespec second{.tv_sec = 1, .tv_nsec = 0};
    if (ppoll(&readable, 1, &second, nullptr) != 1) return -2;
    int waiting = 0;
    if (ioctl(pair[0], FIONREAD, &waiting) != 0 || waiting != 1) return -3;
    char byte = 0;
    if (read(pair[0], &byte, 1) != 1 || byte != 'x') return -4;
    // Signals to itself, as abort() and raise() send them.
    if (kill(getpid(), 0) != 0 || syscall(SYS_tgkill, getpid(), gettid(), 0) != 0) return -5;
    if (syscall(SYS_personality, 0xffffffff) < 0) return -6;
    // Memory that is not executable, as malloc and the stacks of threads take it.
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED || mprotect(page, 4096, PROT_READ) != 0) return -7;
    munmap(page, 4096);
    // A thread is no new process: the C library's clone3 is answered ENOSYS, and it falls back
    // to clone with CLONE_THREAD, which the filter lets through.
    bool ran = false;
    std::thread([&] { ran = true; }).join();
    return ran ? 0 : -8;
  });
  close(pair[0]);
  close(pair[1]);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->seccomp);
  EXPECT_EQ(report->result, 0) << std::strerror(report->error);
}

// Run as root, the confined process keeps no capability: none in any set, not even in the
// bounding set, from which a later execution could have taken them back.
TEST(Confinement, LeavesNoCapabilityEvenToRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: a user's process has no capability to drop";
  const std::optional<Report> report = inChild(Layers::all, [] {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return -1L;
    for (const __user_cap_data_struct& set : data)
      if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0) return -2L;
    for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability)
      if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) != 0) return -3L;
    for (int capability = 0; prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) >= 0;
         ++capability)
      if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) != 0) return -4L;
    return 0L;
  });
  ASSERT_TRUE(report);
  EXPECT_EQ(report->result, 0) << "a capability is left";
}

// A filter of a sandbox around the tool: `seccompAnswer` for the seccomp call, everything else
// allowed.
long underSandboxFilter(int seccompAnswer) {
  const sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_seccomp, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(seccompAnswer)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{.len = static_cast<unsigned short>(std::size(program)),
                          .filter = const_cast<sock_filter*>(program)};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0);
}

// The trace a child writes while `body` runs.
std::string traceOf(const std::function<long()>& body, std::optional<Report>& report) {
  int channel[2];
  EXPECT_EQ(pipe2(channel, O_CLOEXEC), 0);
  report = inChild(Layers::none, [&] {
    platform::startTrace(channel[1]);
    return body();
  });
  close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(channel[0]);
  return text;
}

// Where a sandbox answers the seccomp call with EPERM, the tool goes on without its filter and
// its trace gives the kernel's word and what it means.
TEST(SystemCallFilter, RefusedByASandboxSaysSo) {
  if (!kernelTakesSeccompFilters())
    GTEST_SKIP() << "this kernel or emulator takes no seccomp filter";
  std::optional<Report> report;
  const std::string text = traceOf(
      [] {
        if (underSandboxFilter(EPERM) != 0) return -1L;
        return platform::filterSystemCalls() ? 1L : 0L;
      },
      report);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->result, 0) << "the filter was loaded, or the sandbox's could not be";
  EXPECT_NE(text.find("the seccomp filter was refused: Operation not permitted (the sandbox "
                      "around the tool forbids it)"),
            std::string::npos)
      << text;
}

// A kernel without the seccomp call, as a sandbox may pretend to be: prctl loads the filter.
TEST(SystemCallFilter, FallsBackToPrctlWhereTheSeccompCallIsMissing) {
  if (!kernelTakesSeccompFilters())
    GTEST_SKIP() << "this kernel or emulator takes no seccomp filter";
  std::optional<Report> report;
  const std::string text = traceOf(
      [] {
        if (underSandboxFilter(ENOSYS) != 0) return -1L;
        if (!platform::filterSystemCalls()) return -2L;
        // The tool's filter holds: chroot fails with its EPERM, not with the kernel's ENOENT.
        return syscall(SYS_chroot, "/nonexistent/pemberix") == -1 && errno == EPERM ? 0L : -3L;
      },
      report);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->result, 0) << text;
}

// What Landlock alone refuses, standing behind the filter: no path opened, created or run; from
// ABI 4 no TCP connection or port; from ABI 6 no signal and no abstract UNIX socket outside the
// process's own domain. Each is made unconfined first, where the kernel must not refuse it so.
struct LandlockedCall {
  const char* name;
  int abi;    // the Landlock ABI that refuses it
  int error;  // and how
  std::function<long()> call;
};

class LandlockAlone : public testing::Test {
 public:
  void SetUp() override {
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0) << std::strerror(errno);
    abstractAddress.sun_family = AF_UNIX;
    const std::string name = "pemberix-confinement-" + std::to_string(getpid());
    std::memcpy(abstractAddress.sun_path + 1, name.data(), name.size());
    abstractLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&abstractAddress), abstractLength), 0)
        << std::strerror(errno);
    ASSERT_EQ(listen(listener, 64), 0);
  }
  void TearDown() override {
    close(listener);
    unlink(created().c_str());
  }
  static std::string created() { return scratch().directory + "/created"; }

  int listener = -1;
  sockaddr_un abstractAddress{};
  socklen_t abstractLength = 0;
};

// Closes what a call opened, so that a call that succeeds reads as 0 and leaves nothing.
long closed(long fd) { return fd < 0 ? -1 : close(static_cast<int>(fd)); }

TEST_F(LandlockAlone, RefusesPathsTcpSignalsAndAbstractSockets) {
  const int abi = landlockAbi();
  if (abi == 0) GTEST_SKIP() << "this kernel or emulator has no Landlock";
  // Port 1 on the loopback address: refused or unreachable unconfined, whether or not a
  // loopback interface is up; Landlock looks before either.
  sockaddr_in tcpAddress{};
  tcpAddress.sin_family = AF_INET;
  tcpAddress.sin_port = htons(1);
  tcpAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in anyPort{};
  anyPort.sin_family = AF_INET;
  const LandlockedCall calls[] = {
      {"open a file that exists", 1, EACCES,
       [] { return closed(open(scratch().existing.c_str(), O_RDONLY)); }},
      {"create a file", 1, EACCES,
       [] { return closed(open(created().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)); }},
      {"run /bin/true", 1, EACCES,
       [] {
         char* const argv[] = {const_cast<char*>("true"), nullptr};
         return static_cast<long>(execve("/bin/true", argv, environ));
       }},
      {"connect to a TCP port", 4, EACCES,
       [&] {
         return static_cast<long>(connect(socket(AF_INET, SOCK_STREAM, 0),
                                          reinterpret_cast<sockaddr*>(&tcpAddress),
                                          sizeof tcpAddress));
       }},
      {"bind a TCP port", 4, EACCES,
       [&] {
         return static_cast<long>(bind(socket(AF_INET, SOCK_STREAM, 0),
                                       reinterpret_cast<sockaddr*>(&anyPort), sizeof anyPort));
       }},
      {"signal the parent", 6, EPERM, [] { return static_cast<long>(kill(getppid(), 0)); }},
      {"connect to an abstract socket outside", 6, EPERM,
       [&] {
         return static_cast<long>(connect(socket(AF_UNIX, SOCK_STREAM, 0),
                                          reinterpret_cast<sockaddr*>(&abstractAddress),
                                          abstractLength));
       }},
  };
  for (const LandlockedCall& row : calls) {
    SCOPED_TRACE(row.name);
    if (abi < row.abi) {
      std::printf("not checked: %s, which Landlock refuses from ABI %d; this kernel has ABI %d\n",
                  row.name, row.abi, abi);
      continue;
    }
    unlink(created().c_str());
    const std::optional<Report> free = inChild(Layers::none, row.call);
    if (free) {
      EXPECT_FALSE(free->result == -1 && free->error == row.error)
          << "unconfined: " << std::strerror(free->error);
    }
    unlink(created().c_str());
    const std::optional<Report> confined = inChild(Layers::landlockOnly, row.call);
    ASSERT_TRUE(confined) << "the child ran another program";
    EXPECT_TRUE(confined->landlock);
    EXPECT_EQ(confined->result, -1);
    EXPECT_EQ(confined->error, row.error) << std::strerror(confined->error);
  }
  EXPECT_NE(access(created().c_str(), F_OK), 0) << "the file was created";
}

}  // namespace
