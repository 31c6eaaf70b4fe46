// The portal backend: the desktop's Location portal on the session bus, with sd-event as the
// run loop; for a caller inside a sandbox, where the system bus and GeoClue are out of reach.
#pragma once

#include <memory>

#include "platform/location_service.h"

namespace platform {

// A platform that asks the portal; it connects to the session bus in the services check.
std::unique_ptr<Platform> makePortalPlatform();

}  // namespace platform
