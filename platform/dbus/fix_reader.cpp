#include "platform/dbus/fix_reader.h"

#include <cstring>

#include "platform/trace.h"

namespace platform {
namespace {

// Reads a double wrapped in a variant; nullopt when the variant holds another type.
std::optional<double> readDoubleVariant(sd_bus_message* message) {
  if (sd_bus_message_enter_container(message, 'v', "d") <= 0) return std::nullopt;
  double value = 0;
  if (sd_bus_message_read(message, "d", &value) <= 0) return std::nullopt;
  if (sd_bus_message_exit_container(message) < 0) return std::nullopt;
  return value;
}

std::optional<Location> readProperties(sd_bus_message* message) {
  std::optional<double> latitude, longitude, accuracy;
  if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return std::nullopt;
  for (;;) {
    const int entered = sd_bus_message_enter_container(message, 'e', "sv");
    if (entered < 0) return std::nullopt;
    if (entered == 0) break;
    const char* name = nullptr;
    if (sd_bus_message_read(message, "s", &name) <= 0) return std::nullopt;
    std::optional<double>* field = std::strcmp(name, "Latitude") == 0    ? &latitude
                                   : std::strcmp(name, "Longitude") == 0 ? &longitude
                                   : std::strcmp(name, "Accuracy") == 0  ? &accuracy
                                                                         : nullptr;
    if (field != nullptr) {
      *field = readDoubleVariant(message);
      if (!*field) return std::nullopt;
    } else if (sd_bus_message_skip(message, "v") < 0) {
      return std::nullopt;
    }
    if (sd_bus_message_exit_container(message) < 0) return std::nullopt;
  }
  if (!latitude || !longitude || !accuracy) return std::nullopt;
  return Location{.latitude = *latitude, .longitude = *longitude, .horizontalAccuracy = *accuracy};
}

}  // namespace

std::optional<Location> readFix(sd_bus_message* message) {
  std::optional<Location> fix = readProperties(message);
  if (!fix) trace("a fix could not be read: a property is missing or not a number");
  return fix;
}

}  // namespace platform
