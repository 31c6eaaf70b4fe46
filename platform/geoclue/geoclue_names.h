// GeoClue2's names on the system bus.
#pragma once

namespace platform::geoclue {

// The services check, the watch and CreateClient use this name; later calls go to its owner's
// unique name.
inline constexpr const char* kService = "org.freedesktop.GeoClue2";
inline constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
inline constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
// Also compared with the interface named inside PropertiesChanged.
inline constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
inline constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";

}  // namespace platform::geoclue
