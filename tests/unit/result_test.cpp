#include "main/result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Outcome {
  int status;
  std::string out, err;
};

// Runs emit in a child process whose standard output is `stdoutMode`:
// a pipe we read, a pipe whose reader has gone, or closed.
// `messages` is a socket that keeps each write a message of its own.
enum class Stdout { pipe, brokenPipe, closed, messages };

std::string readAll(int fd) {
  std::string data;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
  return data;
}

Outcome emitInChild(const ResultRecord& record, Stdout stdoutMode) {
  int out[2], err[2];
  const int made =
      stdoutMode == Stdout::messages ? socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out) : pipe(out);
  if (made != 0 || pipe(err) != 0) std::abort();
  if (stdoutMode == Stdout::brokenPipe) close(out[0]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    if (stdoutMode == Stdout::closed)
      close(STDOUT_FILENO);
    else
      dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    close(err[1]);
    emit(record);
  }
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  if (stdoutMode == Stdout::messages) {
    // Only the first message: a line written in two pieces would show its first piece alone.
    char buffer[256];
    const ssize_t n = recv(out[0], buffer, sizeof buffer, 0);
    if (n > 0) outcome.out.assign(buffer, static_cast<size_t>(n));
  } else if (stdoutMode != Stdout::brokenPipe) {
    outcome.out = readAll(out[0]);
  }
  outcome.err = readAll(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = status;
  if (stdoutMode != Stdout::brokenPipe) close(out[0]);
  close(err[0]);
  return outcome;
}

TEST(Emit, WritesOneLineAndExitsWithStatusZero) {
  const ResultRecord records[] = {ResultCode::timedOut, LocationResult{3000, -12.5, 130.25},
                                  LocationResult{kNaN, 1, 1}};
  for (const ResultRecord& record : records) {
    Outcome outcome = emitInChild(record, Stdout::pipe);
    EXPECT_EQ(outcome.out, formatResult(record) + "\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  }
}

TEST(Emit, TheLineGoesOutInOneWrite) {
  // So that a reader never sees a line without its end.
  const ResultRecord record = LocationResult{3000, -12.5, 130.25};
  Outcome outcome = emitInChild(record, Stdout::messages);
  EXPECT_EQ(outcome.out, formatResult(record) + "\n");
}

TEST(Emit, AGoneOrClosedStandardOutputStillEndsQuietlyWithStatusZero) {
  for (Stdout mode : {Stdout::brokenPipe, Stdout::closed}) {
    Outcome outcome = emitInChild(ResultCode::failed, mode);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  }
}

}  // namespace
