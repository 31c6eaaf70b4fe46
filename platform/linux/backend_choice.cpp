/*
 * Works out the sandbox from two facts the caller has gathered, reading no file itself. The
 * Flatpak marker is decisive; otherwise the first cgroup line that names a snap settles it.
 */
#include "platform/linux/backend_choice.h"

namespace platform {

namespace {

// One line of /proc/<pid>/cgroup, "ID:CONTROLLERS:PATH", names a snap's cgroup.
bool namesSnapCgroup(std::string_view line) {
  const std::size_t first = line.find(':');
  if (first == std::string_view::npos) return false;
  const std::size_t second = line.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view controllers = line.substr(first + 1, second - first - 1);
  const std::string_view path = line.substr(second + 1);
  // For "0::/user.slice/snap.foo.bar.scope" the controllers are empty and the path holds "/snap.",
  // so it matches; the same path under "1:cpu:" does not.
  const bool tracked =
      controllers.empty() || controllers == "freezer" || controllers == "name=systemd";
  return tracked && path.find("/snap.") != std::string_view::npos;
}

}  // namespace

Sandbox sandboxOf(bool flatpakInfoExists, std::string_view cgroups) {
  if (flatpakInfoExists) return Sandbox::flatpak;
  while (!cgroups.empty()) {
    const std::size_t end = cgroups.find('\n');
    // On a last line without a newline `end` is npos, and substr takes all that remains.
    if (namesSnapCgroup(cgroups.substr(0, end))) return Sandbox::snap;
    if (end == std::string_view::npos) break;
    cgroups.remove_prefix(end + 1);
  }
  return Sandbox::none;
}

const char* sandboxName(Sandbox sandbox) {
  switch (sandbox) {
    case Sandbox::flatpak:
      return "inside a Flatpak";
    case Sandbox::snap:
      return "inside a snap";
    case Sandbox::none:
      break;
  }
  return "outside any sandbox";
}

}  // namespace platform
