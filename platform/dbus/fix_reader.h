// The position in a dictionary of location properties, as GeoClue and the desktop's portal
// both send them.
#pragma once

#include <optional>

#include "platform/dbus/sd_bus_handles.h"
#include "platform/location_service.h"

namespace platform {

// Reads the a{sv} at the message's read position: "Latitude", "Longitude" and "Accuracy" as
// doubles, other keys skipped. nullopt, traced, when the dictionary is malformed, or one of the
// three is missing or not a double.
std::optional<Location> readFix(sd_bus_message* message);

}  // namespace platform
