// The Linux platform: one of the two backends, chosen once when the process first asks.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/geoclue/geoclue_platform.h"
#include "platform/linux/backend_choice.h"
#include "platform/location_service.h"
#include "platform/portal/portal_platform.h"
#include "platform/trace.h"

namespace platform {

namespace {

// The process's cgroups; empty when they cannot be read, which counts as no snap.
std::string ownCgroups() {
  std::string text;
  const int fd = open("/proc/self/cgroup", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    trace("cannot read /proc/self/cgroup: %s", std::strerror(errno));
    return text;
  }
  char buffer[4096];
  // A file of a few lines; the bound keeps a strange one from growing without end.
  while (text.size() < 65536) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) trace("cannot read /proc/self/cgroup: %s", std::strerror(errno));
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

Platform& systemPlatform() {
  // Never destroyed: the run ends with exit() from inside a bus callback, and the connection
  // and loop must not be torn down under it.
  static Platform* const platform = [] {
    const Sandbox sandbox = sandboxOf(access("/.flatpak-info", F_OK) == 0, ownCgroups());
    const bool portal = sandbox != Sandbox::none;
    trace("%s: asking %s", sandboxName(sandbox),
          portal ? "the desktop's Location portal" : "GeoClue");
    return (portal ? makePortalPlatform() : makeGeoCluePlatform()).release();
  }();
  return *platform;
}

}  // namespace platform
