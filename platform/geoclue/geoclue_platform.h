// The GeoClue2 backend: GeoClue on the system bus, with sd-event as the run loop.
#pragma once

#include <memory>

#include "platform/location_service.h"

namespace platform {

// A platform that asks GeoClue directly; it connects to the system bus in the services check.
std::unique_ptr<Platform> makeGeoCluePlatform();

}  // namespace platform
