// The Linux platform: one of the two backends, chosen once when the process first asks.
#include <cstdlib>

#include <unistd.h>

#include "platform/geoclue/geoclue_platform.h"
#include "platform/linux/backend_choice.h"
#include "platform/location_service.h"
#include "platform/portal/portal_platform.h"
#include "platform/trace.h"

namespace platform {

Platform& systemPlatform() {
  // Never destroyed: the run ends with exit() from inside a bus callback, and the connection
  // and loop must not be torn down under it.
  static Platform* const platform = [] {
    const bool portal =
        usePortal(access("/.flatpak-info", F_OK) == 0, std::getenv("GTK_USE_PORTAL"));
    trace("asking %s", portal ? "the desktop's Location portal" : "GeoClue");
    return (portal ? makePortalPlatform() : makeGeoCluePlatform()).release();
  }();
  return *platform;
}

}  // namespace platform
