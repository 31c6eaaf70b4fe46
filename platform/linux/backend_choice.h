// Which Linux backend serves a run.
#pragma once

#include <string_view>

namespace platform {

// The sandbox the process runs in, as the desktop's portal will tell it. Inside one the portal
// serves the run; outside, GeoClue does, asked directly. Nothing in the environment changes
// this: a variable such as GTK_USE_PORTAL is set for whole sessions, and on the host the
// portal would keep one grant for every unsandboxed program where GeoClue asks for each.
enum class Sandbox { none, flatpak, snap };

// `flatpakInfoExists`: /.flatpak-info is there, as Flatpak puts it in every sandbox it makes.
// `cgroups`: the text of /proc/self/cgroup. snapd starts each application of a snap in a
// cgroup named snap.<snap>.<app>…, its helpers inherit it, and the portal takes a caller for
// a snap by that name in the same lines read here (freezer, name=systemd and the unified
// hierarchy). A snap reaches the portal through its `desktop` plug, connected by default, and
// the system bus's GeoClue only through `location-observe`, which is not.
Sandbox sandboxOf(bool flatpakInfoExists, std::string_view cgroups);

// The sandbox's name for the trace.
const char* sandboxName(Sandbox sandbox);

}  // namespace platform
