#include "platform/trace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#ifdef _MSC_VER
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {
namespace {

int traceFd = -1;
std::chrono::steady_clock::time_point traceStart;

// One write(2). Visual Studio's C runtime has no <unistd.h>: it calls it _write, counting in
// unsigned int.
auto writeSome(int fd, const char* data, int size) {
#ifdef _MSC_VER
  return _write(fd, data, static_cast<unsigned>(size));
#else
  return ::write(fd, data, static_cast<size_t>(size));
#endif
}

}  // namespace

void startTrace(int fd) {
  traceFd = fd;
  traceStart = std::chrono::steady_clock::now();
}

bool tracing() { return traceFd >= 0; }

void trace(const char* format, ...) {
  if (traceFd < 0) return;
  char line[1024];
  const std::chrono::duration<double, std::milli> since =
      std::chrono::steady_clock::now() - traceStart;
  int used = std::snprintf(line, sizeof line, "pemberix-locate %8.1f ms: ", since.count());
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line + used, sizeof line - used - 1, format, args);
  va_end(args);
  // A longer line is cut short rather than split.
  used += length < 0 ? 0 : std::min<int>(length, static_cast<int>(sizeof line) - used - 2);
  line[used++] = '\n';
  // One write a line, so lines from other writers to the same file do not interleave with it.
  for (int offset = 0; offset < used;) {
    const auto n = writeSome(traceFd, line + offset, used - offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    offset += static_cast<int>(n);
  }
}

}  // namespace platform
