// The desktop's Location portal's names on the session bus.
#pragma once

namespace platform::portal {

inline constexpr const char* kService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kLocationInterface = "org.freedesktop.portal.Location";
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// The portal's word that location is switched off, as a Lockdown backend decides.
inline constexpr const char* kNotAllowed = "org.freedesktop.portal.Error.NotAllowed";

}  // namespace platform::portal
