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

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatResult, Table) {
  struct Case {
    const char* name;
    ResultRecord record;
    const char* line;
  };
  const Case cases[] = {
      {"refused", ResultCode::refused, R"({"code":1})"},
      {"failed", ResultCode::failed, R"({"code":2})"},
      {"timed out", ResultCode::timedOut, R"({"code":3})"},
      {"keys sorted", LocationResult{.accuracy = 65, .latitude = 52.52, .longitude = 13.405},
       R"({"accuracy":65,"latitude":52.52,"longitude":13.405})"},
      {"south, west and an accuracy of zero", LocationResult{0, -33.8688, -151.2093},
       R"({"accuracy":0,"latitude":-33.8688,"longitude":-151.2093})"},
      {"north pole, longitude -180", LocationResult{1, 90, -180},
       R"({"accuracy":1,"latitude":90,"longitude":-180})"},
      {"south pole, longitude 180", LocationResult{1, -90, 180},
       R"({"accuracy":1,"latitude":-90,"longitude":180})"},
      {"shortest round trip", LocationResult{0.1, 1.0 / 3, 1e-7},
       R"({"accuracy":0.1,"latitude":0.3333333333333333,"longitude":1e-07})"},
      {"large and tiny magnitudes", LocationResult{1e300, 5e-324, -0.0},
       R"({"accuracy":1e+300,"latitude":5e-324,"longitude":-0})"},
      {"NaN latitude cannot be JSON", LocationResult{10, kNaN, 0}, R"({"code":2})"},
      {"infinite accuracy cannot be JSON", LocationResult{kInf, 0, 0}, R"({"code":2})"},
      {"negative infinite longitude", LocationResult{10, 0, -kInf}, R"({"code":2})"},
      {"infinite latitude", LocationResult{10, kInf, 0}, R"({"code":2})"},
      {"negative accuracy: coordinates invalid", LocationResult{-1, 52.52, 13.405},
       R"({"code":2})"},
      {"least negative accuracy", LocationResult{-5e-324, 52.52, 13.405}, R"({"code":2})"},
      {"latitude past 90", LocationResult{10, 90.00000000000001, 0}, R"({"code":2})"},
      {"latitude past -90", LocationResult{10, -90.00000000000001, 0}, R"({"code":2})"},
      {"longitude past 180", LocationResult{10, 0, 180.00000000000003}, R"({"code":2})"},
      {"longitude past -180", LocationResult{10, 0, -180.00000000000003}, R"({"code":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatResult(c.record), c.line);
  }
}

TEST(FormatResult, NumbersReadBackExactly) {
  const double values[] = {52.520008,          13.404954,           2.2250738585072014e-308,
                           179.99999999999997, -89.123456789012345, 128.00000000000003};
  for (double value : values) {
    std::string line = formatResult(LocationResult{1, 0, value});
    const char* text = line.c_str() + line.rfind(':') + 1;
    EXPECT_EQ(std::strtod(text, nullptr), value) << line;
  }
}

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
