#include "main/result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main/standard_streams.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Outcome {
  int status;
  std::string out;
};

// What the child's standard output is: a pipe we read, a pipe whose reader has gone, closed,
// or a socket that keeps each write a message of its own. `closedThenTaken` is closed too, in
// a child that cannot open /dev/null, and the first descriptor the child opens after its set-up
// takes its number: a socket whose other end we read.
enum class Stdout { pipe, brokenPipe, closed, messages, closedThenTaken };

std::string readAll(int fd) {
  std::string data;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
  return data;
}

// A listening socket in the abstract namespace, reachable from any root directory.
int listenAbstract(sockaddr_un& address, socklen_t& length) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string name = "pemberix-result-test-" + std::to_string(getpid());
  name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 1) != 0)
    std::abort();
  return listener;
}

// Runs the tool's set-up of its standard descriptors and then emit, in a child process whose
// standard output is as `stdoutMode` says.
Outcome emitInChild(const ResultRecord& record, Stdout stdoutMode) {
  int out[2] = {-1, -1};
  sockaddr_un address;
  socklen_t addressLength = 0;
  if (stdoutMode == Stdout::closedThenTaken) {
    out[0] = listenAbstract(address, addressLength);
  } else {
    const int made =
        stdoutMode == Stdout::messages ? socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out) : pipe(out);
    if (made != 0) std::abort();
    if (stdoutMode == Stdout::brokenPipe) close(out[0]);
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (stdoutMode == Stdout::closed || stdoutMode == Stdout::closedThenTaken)
      close(STDOUT_FILENO);
    else
      dup2(out[1], STDOUT_FILENO);
    if (out[1] >= 0) close(out[1]);
    // Without /dev/null, the closed descriptor stays free: an empty /dev in a mount namespace of
    // the child's own.
    if (stdoutMode == Stdout::closedThenTaken &&
        (unshare(CLONE_NEWNS) != 0 ||
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         mount("tmpfs", "/dev", "tmpfs", 0, nullptr) != 0))
      _exit(90);
    const StandardStreams streams = isolateStandardStreams(false);
    if (stdoutMode == Stdout::closedThenTaken) {
      const int taken = socket(AF_UNIX, SOCK_STREAM, 0);
      if (taken != STDOUT_FILENO) _exit(91);
      if (connect(taken, reinterpret_cast<sockaddr*>(&address), addressLength) != 0) _exit(92);
    }
    emit(record, streams.output);
  }
  if (out[1] >= 0) close(out[1]);
  Outcome outcome;
  if (stdoutMode == Stdout::closedThenTaken) {
    const int accepted = accept(out[0], nullptr, nullptr);
    if (accepted >= 0) {
      outcome.out = readAll(accepted);
      close(accepted);
    }
  } else if (stdoutMode == Stdout::messages) {
    // Only the first message: a line written in two pieces would show its first piece alone.
    char buffer[256];
    const ssize_t n = recv(out[0], buffer, sizeof buffer, 0);
    if (n > 0) outcome.out.assign(buffer, static_cast<size_t>(n));
  } else if (stdoutMode != Stdout::brokenPipe) {
    outcome.out = readAll(out[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = status;
  if (stdoutMode != Stdout::brokenPipe) close(out[0]);
  return outcome;
}

bool exitedWithZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST(Emit, WritesOneLineAndExitsWithStatusZero) {
  struct Case {
    ResultRecord record;
    const char* bytes;
  };
  const Case cases[] = {
      {ResultCode::timedOut, "{\"code\":3}\n"},
      {LocationResult{3000, -12.5, 130.25},
       "{\"accuracy\":3000,\"latitude\":-12.5,\"longitude\":130.25}\n"},
      {LocationResult{kNaN, 1, 1}, "{\"code\":2}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Outcome outcome = emitInChild(c.record, Stdout::pipe);
    EXPECT_EQ(outcome.out, c.bytes);
    EXPECT_TRUE(exitedWithZero(outcome.status)) << outcome.status;
  }
}

TEST(Emit, TheLineGoesOutInOneWrite) {
  // So that a reader never sees a line without its end.
  Outcome outcome = emitInChild(LocationResult{3000, -12.5, 130.25}, Stdout::messages);
  EXPECT_EQ(outcome.out, "{\"accuracy\":3000,\"latitude\":-12.5,\"longitude\":130.25}\n");
}

TEST(Emit, AGoneOrClosedStandardOutputStillEndsWithStatusZero) {
  for (Stdout mode : {Stdout::brokenPipe, Stdout::closed}) {
    Outcome outcome = emitInChild(ResultCode::failed, mode);
    EXPECT_TRUE(exitedWithZero(outcome.status)) << outcome.status;
  }
}

TEST(Emit, TheLineNeverGoesIntoADescriptorTheToolOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to take /dev/null out of the child's reach";
  Outcome outcome = emitInChild(ResultCode::failed, Stdout::closedThenTaken);
  EXPECT_TRUE(exitedWithZero(outcome.status)) << outcome.status;
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
