// The standard streams on Windows. The C runtime's descriptors 0 to 2 stand on the process's
// standard handles, and either can be missing: a program started without a console or with a
// handle closed gets none, and the next descriptor the runtime opens would take the free number.
#include "main/standard_streams.h"

#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The runtime answers -1 for a descriptor it never opened and -2 for one it opened on a missing
// standard handle.
bool isOpen(int fd) {
  const HANDLE handle = handleOf(fd);
  return handle != INVALID_HANDLE_VALUE && handle != reinterpret_cast<HANDLE>(-2);
}

// Puts the null device on descriptor `fd` and on its standard handle, so that the runtime and
// anything asking Windows for the handle both write there.
void openNullOn(int fd) {
  const int null = _open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (null < 0) return;
  if (null != fd) {
    _dup2(null, fd);
    _close(null);
  }
  SetStdHandle(kStandardHandles[fd], handleOf(fd));
}

// A descriptor of its own on the caller's standard error, which no child process inherits.
int keepOwnCopy(int fd) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handleOf(fd), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return -1;
  // Binary: the trace's lines end in "\n" as they do elsewhere.
  const int kept = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_WRONLY | _O_BINARY);
  if (kept < 0) CloseHandle(copy);
  return kept;
}

}  // namespace

StandardStreams isolateStandardStreams(bool keepStandardError) {
  // Windows has no SIGPIPE: a write to a pipe whose reader has gone only fails.
  StandardStreams streams;
  streams.output = isOpen(1) ? 1 : -1;
  for (int fd = 0; fd <= 2; ++fd)
    if (!isOpen(fd)) openNullOn(fd);
  if (keepStandardError) streams.trace = keepOwnCopy(2);
  openNullOn(2);
  return streams;
}

void writeAll(int fd, std::string_view data) {
  // The handle itself, not the runtime's descriptor: no text mode can turn "\n" into "\r\n".
  const HANDLE out = handleOf(fd);
  while (!data.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) return;
    if (written == 0) return;
    data.remove_prefix(written);
  }
}
