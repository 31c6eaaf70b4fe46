// Which Linux backend serves a run.
#pragma once

namespace platform {

// Whether the portal serves the run rather than GeoClue directly: inside a Flatpak sandbox
// (`flatpakInfoExists`: /.flatpak-info is there), or when GTK_USE_PORTAL is "1", the
// convention that sends desktop programs to the portals.
bool usePortal(bool flatpakInfoExists, const char* gtkUsePortal);

}  // namespace platform
