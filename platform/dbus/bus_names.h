// The names the message bus itself answers to, and the standard interfaces every service has.
#pragma once

namespace platform {

inline constexpr const char* kBusDriver = "org.freedesktop.DBus";
inline constexpr const char* kBusDriverPath = "/org/freedesktop/DBus";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// sd-bus's own, for what it tells a connection about itself; no peer may send on it.
inline constexpr const char* kLocalInterface = "org.freedesktop.DBus.Local";

}  // namespace platform
