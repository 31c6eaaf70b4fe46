// Starts pemberix-locate as an application on Linux or macOS would: with posix_spawn, no shell,
// standard output on a pipe, and a bound of the application's own on the wait, past which it
// kills the tool. Prints what the application would tell the person.
//
// Usage: posix_caller [TOOL [LIMIT [BOUND]]]
//   TOOL   the tool's full path (the Debian package's, unless given)
//   LIMIT  the tool's --timeout, in seconds (30 unless given)
//   BOUND  how long to wait for it, in seconds (twice LIMIT and 5 more, unless given)
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "outcome.h"

extern char** environ;

namespace {

using pemberix::Code;
using pemberix::Outcome;
using Clock = std::chrono::steady_clock;

// A file descriptor, closed when it goes out of scope or is reset.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd; }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }

 private:
  int fd;
};

// The tool's standard output to its end, or nothing when `deadline` comes first (or the pipe
// cannot be read).
std::optional<std::string> readToEnd(int pipe, Clock::time_point deadline) {
  std::string output;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{.fd = pipe, .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[512];
    const ssize_t got = read(pipe, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return output;  // the tool has closed its end, as it does when it exits
    output.append(chunk, static_cast<size_t>(got));
  }
}

Outcome locate(const char* tool, int limitSeconds, int boundSeconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(boundSeconds);
  int ends[2];
  if (pipe(ends) != 0) return Code::failed;
  Descriptor readEnd(ends[0]), writeEnd(ends[1]);
  // Neither end may leak into a program the application starts later (pipe2 with O_CLOEXEC
  // does this at once on Linux; macOS has no pipe2). The dup2 below clears the flag on the
  // tool's descriptor 1.
  fcntl(readEnd.get(), F_SETFD, FD_CLOEXEC);
  fcntl(writeEnd.get(), F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string limit = std::to_string(limitSeconds);
  char* argv[] = {const_cast<char*>(tool), const_cast<char*>("--timeout"),
                  const_cast<char*>(limit.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the full path, never a search of PATH. The application's own
  // environment, which the portal needs in a Flatpak.
  const int spawned = posix_spawn(&pid, tool, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return Code::failed;  // missing, or not executable
  // The tool's copy is the only one left, so the output ends when the tool exits.
  writeEnd.reset();

  const auto output = readToEnd(readEnd.get(), deadline);
  if (!output) kill(pid, SIGKILL);  // past the bound
  // Reaped in every case, so that it leaves no zombie.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Past the bound, code 2. Otherwise the exit status carries nothing: a whole line stands,
  // whatever it is.
  return output ? pemberix::readOutcome(*output) : Code::failed;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tool = argc > 1 ? argv[1] : "/usr/libexec/pemberix/pemberix-locate";
  const int limit = argc > 2 ? std::atoi(argv[2]) : 30;
  const int bound = argc > 3 ? std::atoi(argv[3]) : 2 * limit + 5;
  std::puts(pemberix::tell(locate(tool, limit, bound)).c_str());
}
