#include "record.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace stand_in {

void record(const char* format, ...) {
  static const char* const path = std::getenv("PEMBERIX_TEST_CORELOCATION_RECORD");
  if (path == nullptr || *path == '\0') return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long thread = syscall(SYS_gettid);
  char line[1024];
  int length = thread == getpid()
                   ? std::snprintf(line, sizeof line, "%lld.%06ld main ",
                                   static_cast<long long>(now.tv_sec), now.tv_nsec / 1000)
                   : std::snprintf(line, sizeof line, "%lld.%06ld thread:%ld ",
                                   static_cast<long long>(now.tv_sec), now.tv_nsec / 1000, thread);
  va_list arguments;
  va_start(arguments, format);
  const int text = std::vsnprintf(line + length, sizeof line - length - 1, format, arguments);
  va_end(arguments);
  length = std::min(length + std::max(text, 0), static_cast<int>(sizeof line) - 2);
  line[length++] = '\n';
  // Opened for appending alone, each line is one write at the end of the file, whichever thread
  // or library writes it; no lock, which a thread ended by the process's exit could still hold.
  const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) return;
  [[maybe_unused]] const ssize_t written = write(file, line, static_cast<size_t>(length));
  close(file);
}

}  // namespace stand_in
