// The tool's confinement, each call made in a child process of its own that confined itself
// first, so that no call's outcome hides behind another's and the test process stays free.
// Each forbidden call is also made unconfined, where it must succeed: a call that fails for
// some other reason proves nothing about the confinement.
//
// Under an emulator (qemu-user runs the arm64 build's tests) the kernel's seccomp and Landlock
// are out of reach: a test skips where a plain probe of its own shows the layer it needs cannot
// be had, and fails where the layer could be had but the tool went without it.
#include "platform/linux/confinement.h"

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
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/file_system_lock.h"
#include "platform/linux/system_call_filter.h"

namespace {

// What a child makes of itself before the call under test.
enum class Layers { none, all, landlockOnly };

// What a child reports: how its call went, and which layers it got.
struct Report {
  int result;
  int error;
  bool seccomp;
  bool landlock;
};

// Runs `call` in a fresh child under `layers`. nullopt when the child wrote nothing and ended
// well: its call ran another program in its place, which is how a successful exec looks.
std::optional<Report> inChild(Layers layers, const std::function<int()>& call) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return Report{.result = -1, .error = errno, .seccomp = false, .landlock = false};
  }
  const pid_t child = fork();
  if (child < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  if (child == 0) {
    close(channel[0]);
    Report report{};
    if (layers == Layers::all) {
      const platform::Confinement confinement = platform::confine();
      report.seccomp = confinement.systemCallFilter;
      report.landlock = confinement.fileSystem.applied;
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

class ConfinedChild;

// What Landlock alone holds of a call: paths, TCP (from ABI 4), or neither (the filter's alone).
enum class Landlocked { no, path, tcp };

// A call that a confined process must not be able to make; it returns -1 with errno set when
// it fails, and anything else when it succeeds.
struct ForbiddenCall {
  const char* name;
  Landlocked landlocked;
  std::function<int(const ConfinedChild&)> call;
};

// What the calls under test work on, made before any child confines itself: a file, a place to
// create one, and a loopback TCP socket that listens, with one not yet connected to it.
class ConfinedChild : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_NE(mkdtemp(directory), nullptr) << std::strerror(errno);
    existing = std::string(directory) + "/existing";
    created = std::string(directory) + "/created";
    const int fd = open(existing.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    close(fd);
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0) << std::strerror(errno);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_NO_FATAL_FAILURE(newClient());
    // The child's ptrace goes to this process, which Yama may otherwise keep from its children.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  }

  void TearDown() override {
    close(client);
    close(listener);
    unlink(created.c_str());
    unlink(existing.c_str());
    rmdir(directory);
  }

  // A socket not yet connected, for the next child: a child's connect would connect the one
  // this process shares with it.
  void newClient() {
    if (client >= 0) close(client);
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0) << std::strerror(errno);
  }

  // Runs `row` in a child under `layers`, with a fresh socket to connect and no file created.
  std::optional<Report> make(const ForbiddenCall& row, Layers layers) {
    unlink(created.c_str());
    newClient();
    return inChild(layers, [&] { return row.call(*this); });
  }

  int connectToListener() const {
    return connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }

  char directory[40] = "/tmp/pemberix-confinement-XXXXXX";
  std::string existing;
  std::string created;
  int listener = -1;
  int client = -1;
  sockaddr_in address{};
};

int execTrue() {
  char* const argv[] = {const_cast<char*>("true"), nullptr};
  return execve("/bin/true", argv, environ);
}

int forkAndReap() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  if (pid < 0) return -1;
  waitpid(pid, nullptr, 0);
  return 0;
}

// Closes what a call opened, so that a call that succeeds reads as 0 and leaves nothing.
int closed(int fd) { return fd < 0 ? -1 : close(fd); }

const ForbiddenCall kForbidden[] = {
    {"open a file that exists", Landlocked::path,
     [](const ConfinedChild& t) { return closed(open(t.existing.c_str(), O_RDONLY)); }},
    {"create a file", Landlocked::path,
     [](const ConfinedChild& t) {
       return closed(open(t.created.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
     }},
    {"run /bin/true", Landlocked::path, [](const ConfinedChild&) { return execTrue(); }},
    {"fork", Landlocked::no, [](const ConfinedChild&) { return forkAndReap(); }},
    {"make an AF_INET socket", Landlocked::no,
     [](const ConfinedChild&) { return closed(socket(AF_INET, SOCK_STREAM, 0)); }},
    {"make an AF_UNIX socket", Landlocked::no,
     [](const ConfinedChild&) { return closed(socket(AF_UNIX, SOCK_STREAM, 0)); }},
    {"connect to a listening socket on loopback", Landlocked::tcp,
     [](const ConfinedChild& t) { return t.connectToListener(); }},
    {"ptrace the parent", Landlocked::no,
     [](const ConfinedChild&) {
       // Seizing leaves the parent running, should the attach succeed.
       return static_cast<int>(ptrace(PTRACE_SEIZE, getppid(), nullptr, nullptr));
     }},
};

TEST_F(ConfinedChild, EachForbiddenCallSucceedsUnconfinedAndFailsConfined) {
  // qemu-user takes no filter, and makes no ptrace either.
  if (!kernelTakesSeccompFilters())
    GTEST_SKIP() << "this kernel or emulator takes no seccomp filter";
  for (const ForbiddenCall& row : kForbidden) {
    SCOPED_TRACE(row.name);
    const std::optional<Report> free = make(row, Layers::none);
    if (free) {
      EXPECT_GE(free->result, 0) << "unconfined: " << std::strerror(free->error);
    }
  }
  for (const ForbiddenCall& row : kForbidden) {
    SCOPED_TRACE(row.name);
    const std::optional<Report> confined = make(row, Layers::all);
    ASSERT_TRUE(confined) << "the child ran another program";
    EXPECT_TRUE(confined->seccomp);
    EXPECT_EQ(confined->landlock, landlockAbi() > 0);
    // EPERM is the filter's answer; Landlock, behind it, would say EACCES.
    EXPECT_EQ(confined->result, -1);
    EXPECT_EQ(confined->error, EPERM) << std::strerror(confined->error);
    EXPECT_NE(access(created.c_str(), F_OK), 0) << "the file was created";
  }
}

TEST_F(ConfinedChild, KeepsThePipesAndSocketsItHadAndCanStillWait) {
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
    char byte = 0;
    if (read(pair[0], &byte, 1) != 1 || byte != 'x') return -3;
    // A thread is no new process: the C library's clone3 is answered ENOSYS, and it falls back
    // to clone with CLONE_THREAD, which the filter lets through.
    bool ran = false;
    std::thread([&] { ran = true; }).join();
    return ran ? 0 : -4;
  });
  close(pair[0]);
  close(pair[1]);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->seccomp);
  EXPECT_EQ(report->result, 0) << std::strerror(report->error);
}

// Landlock alone, as it stands behind the filter: whatever the filter missed, no path can be
// opened, created or run, and, from ABI 4, no TCP connection made.
TEST_F(ConfinedChild, LandlockAloneDeniesEveryPathAndTcp) {
  const int abi = landlockAbi();
  if (abi == 0) GTEST_SKIP() << "this kernel or emulator has no Landlock";
  for (const ForbiddenCall& row : kForbidden) {
    if (row.landlocked == Landlocked::no || (row.landlocked == Landlocked::tcp && abi < 4))
      continue;
    SCOPED_TRACE(row.name);
    const std::optional<Report> confined = make(row, Layers::landlockOnly);
    ASSERT_TRUE(confined) << "the child ran another program";
    EXPECT_TRUE(confined->landlock);
    EXPECT_EQ(confined->result, -1);
    EXPECT_EQ(confined->error, EACCES) << std::strerror(confined->error);
  }
}

// A name libseccomp does not know would be passed over without a word, leaving its call open.
TEST(DeniedSystemCalls, AreAllCallsOfX86_64) {
  for (const char* name : platform::deniedSystemCalls()) {
    EXPECT_GE(seccomp_syscall_resolve_name_arch(SCMP_ARCH_X86_64, name), 0) << name;
  }
}

}  // namespace
