#include "platform/geoclue/geoclue_location_manager.h"

#include <cstring>
#include <optional>

#include "identity.h"

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kBusDriver = "org.freedesktop.DBus";

// Any failure other than a refusal; only kErrorDenied is singled out by callers.
constexpr long kServiceError = 2;

// No time limit on a call: GeoClue may hold a reply until the person has decided.
constexpr uint64_t kNoCallTimeout = UINT64_MAX;

bool sameString(const char* a, const std::string& b) { return a != nullptr && b == a; }

// Reads a double wrapped in a variant; nullopt when the variant holds another type.
std::optional<double> readDoubleVariant(sd_bus_message* message) {
  if (sd_bus_message_enter_container(message, 'v', "d") <= 0) return std::nullopt;
  double value = 0;
  if (sd_bus_message_read(message, "d", &value) <= 0) return std::nullopt;
  if (sd_bus_message_exit_container(message) < 0) return std::nullopt;
  return value;
}

}  // namespace

GeoClueLocationManager::GeoClueLocationManager(sd_bus* bus)
    : bus(bus), level(accuracyLevel(kAccuracyThreeKilometers)) {}

template <GeoClueLocationManager::Handler handler>
int GeoClueLocationManager::dispatch(sd_bus_message* message, void* self, sd_bus_error*) {
  // Errors never go back to sd-bus: a negative return would stop the bus's event source.
  (static_cast<GeoClueLocationManager*>(self)->*handler)(message);
  return 0;
}

void GeoClueLocationManager::setDelegate(LocationManagerDelegate* newDelegate) {
  delegate = newDelegate;
}

void GeoClueLocationManager::setDesiredAccuracy(double metres) { level = accuracyLevel(metres); }

AuthorizationStatus GeoClueLocationManager::authorizationStatus() const { return status; }

std::uint32_t GeoClueLocationManager::accuracyLevel(double metres) {
  if (metres <= 50) return 8;     // EXACT
  if (metres <= 1000) return 6;   // STREET
  if (metres <= 3000) return 5;   // NEIGHBORHOOD
  if (metres <= 15000) return 4;  // CITY
  return 1;                       // COUNTRY
}

void GeoClueLocationManager::startUpdatingLocation() {
  // Once started, GeoClue sends its updates by itself.
}

void GeoClueLocationManager::requestWhenInUseAuthorization() {
  if (requested) return;
  requested = true;

  // Matches go out before the calls whose effects they watch; the bus keeps the order.
  sd_bus_slot* slot = nullptr;
  int r = sd_bus_add_filter(bus, &slot, dispatch<&GeoClueLocationManager::onBusMessage>, this);
  if (r < 0) return fail();
  disconnectFilter.reset(slot);

  r = sd_bus_add_match_async(bus, &slot,
                             "type='signal',sender='org.freedesktop.DBus',"
                             "path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
                             "member='NameOwnerChanged',arg0='org.freedesktop.GeoClue2'",
                             dispatch<&GeoClueLocationManager::onNameOwnerChanged>, nullptr, this);
  if (r < 0) return fail();
  ownerMatch.reset(slot);

  sd_bus_message* raw = nullptr;
  r = sd_bus_message_new_method_call(bus, &raw, kService, kManagerPath, kManagerInterface,
                                     "CreateClient");
  if (r < 0) return fail();
  BusMessage message(raw);
  if (!callAsync(pendingCall, message.get(), dispatch<&GeoClueLocationManager::onClientCreated>))
    return fail();
}

bool GeoClueLocationManager::callAsync(BusSlot& slot, sd_bus_message* message,
                                       sd_bus_message_handler_t handler) {
  sd_bus_slot* raw = nullptr;
  int r = sd_bus_call_async(bus, &raw, message, handler, this, kNoCallTimeout);
  if (r < 0) return false;
  slot.reset(raw);
  return true;
}

bool GeoClueLocationManager::setClientProperty(const char* name, const char* type,
                                               const void* value,
                                               sd_bus_message_handler_t handler) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, owner.c_str(), clientPath.c_str(),
                                         kPropertiesInterface, "Set");
  if (r < 0) return false;
  BusMessage message(raw);
  r = sd_bus_message_append(message.get(), "ss", kClientInterface, name);
  if (r < 0) return false;
  r = sd_bus_message_open_container(message.get(), 'v', type);
  if (r < 0) return false;
  r = sd_bus_message_append_basic(message.get(), type[0], value);
  if (r < 0) return false;
  r = sd_bus_message_close_container(message.get());
  if (r < 0) return false;
  return callAsync(pendingCall, message.get(), handler);
}

bool GeoClueLocationManager::failedReply(sd_bus_message* reply) {
  if (!sd_bus_message_is_method_error(reply, nullptr)) return false;
  // GeoClue, its configuration, its agent and the bus's policy all refuse this way.
  if (sd_bus_error_has_name(sd_bus_message_get_error(reply), SD_BUS_ERROR_ACCESS_DENIED))
    refuse();
  else
    fail();
  return true;
}

bool GeoClueLocationManager::isOwner(const char* name) const {
  // Before CreateClient's reply there is no instance of ours: the empty name of a service
  // that is only now appearing is not it.
  return !owner.empty() && sameString(name, owner);
}

void GeoClueLocationManager::refuse() {
  status = kDenied;
  if (delegate) delegate->locationManagerDidChangeAuthorization(*this);
}

void GeoClueLocationManager::fail() {
  if (delegate) delegate->locationManagerDidFailWithError(*this, LocationError{kServiceError});
}

int GeoClueLocationManager::onBusMessage(sd_bus_message* message) {
  // sd-bus's own notice that the connection is gone: nothing more can come.
  if (sd_bus_message_is_signal(message, "org.freedesktop.DBus.Local", "Disconnected")) fail();
  return 0;
}

int GeoClueLocationManager::onNameOwnerChanged(sd_bus_message* signal) {
  // Only the bus itself can send with this name; a peer cannot fake it.
  if (!sameString(sd_bus_message_get_sender(signal), kBusDriver)) return 0;
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
  if (std::strcmp(name, kService) == 0 && isOwner(oldOwner)) fail();
  return 0;
}

int GeoClueLocationManager::onClientCreated(sd_bus_message* reply) {
  if (failedReply(reply)) return 0;
  const char* sender = sd_bus_message_get_sender(reply);
  const char* path = nullptr;
  if (sender == nullptr || sd_bus_message_read(reply, "o", &path) < 0) {
    fail();
    return 0;
  }
  owner = sender;
  clientPath = path;

  // GeoClue may send a cached fix from inside Start, before Start's reply.
  sd_bus_slot* slot = nullptr;
  int r = sd_bus_match_signal_async(
      bus, &slot, owner.c_str(), clientPath.c_str(), kClientInterface, "LocationUpdated",
      dispatch<&GeoClueLocationManager::onLocationUpdated>, nullptr, this);
  if (r < 0) {
    fail();
    return 0;
  }
  updateMatch.reset(slot);
  r = sd_bus_match_signal_async(
      bus, &slot, owner.c_str(), clientPath.c_str(), kPropertiesInterface, "PropertiesChanged",
      dispatch<&GeoClueLocationManager::onClientPropertiesChanged>, nullptr, this);
  if (r < 0) {
    fail();
    return 0;
  }
  propertiesMatch.reset(slot);

  if (!setClientProperty("DesktopId", "s", identity::kBundleIdentifier,
                         dispatch<&GeoClueLocationManager::onDesktopIdSet>))
    fail();
  return 0;
}

int GeoClueLocationManager::onDesktopIdSet(sd_bus_message* reply) {
  if (failedReply(reply)) return 0;
  if (!setClientProperty("RequestedAccuracyLevel", "u", &level,
                         dispatch<&GeoClueLocationManager::onAccuracyLevelSet>))
    fail();
  return 0;
}

int GeoClueLocationManager::onAccuracyLevelSet(sd_bus_message* reply) {
  if (failedReply(reply)) return 0;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, owner.c_str(), clientPath.c_str(),
                                         kClientInterface, "Start");
  BusMessage message(raw);
  if (r < 0 || !callAsync(pendingCall, message.get(), dispatch<&GeoClueLocationManager::onStarted>))
    fail();
  return 0;
}

int GeoClueLocationManager::onStarted(sd_bus_message* reply) {
  if (failedReply(reply)) return 0;
  status = kAuthorizedWhenInUse;
  active = true;
  if (delegate) delegate->locationManagerDidChangeAuthorization(*this);
  return 0;
}

int GeoClueLocationManager::onClientPropertiesChanged(sd_bus_message* signal) {
  if (!isOwner(sd_bus_message_get_sender(signal))) return 0;
  const char* interface = nullptr;
  if (sd_bus_message_read(signal, "s", &interface) < 0 ||
      std::strcmp(interface, kClientInterface) != 0)
    return 0;
  if (sd_bus_message_enter_container(signal, 'a', "{sv}") <= 0) return 0;
  while (sd_bus_message_enter_container(signal, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(signal, "s", &name) < 0) return 0;
    int value = 0;
    if (std::strcmp(name, "Active") == 0 && sd_bus_message_read(signal, "v", "b", &value) > 0) {
      // Location was switched off for us while we waited.
      if (active && !value) {
        active = false;
        refuse();
        return 0;
      }
      active = value;
    } else if (sd_bus_message_skip(signal, "v") < 0) {
      return 0;
    }
    if (sd_bus_message_exit_container(signal) < 0) return 0;
  }
  return 0;
}

int GeoClueLocationManager::onLocationUpdated(sd_bus_message* signal) {
  // The match already names our owner and path; a fix is trusted only on this check's word,
  // not on how the match filters unicast signals.
  if (!isOwner(sd_bus_message_get_sender(signal)) ||
      !sameString(sd_bus_message_get_path(signal), clientPath))
    return 0;
  const char* oldPath = nullptr;
  const char* newPath = nullptr;
  if (sd_bus_message_read(signal, "oo", &oldPath, &newPath) < 0) {
    fail();
    return 0;
  }
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, owner.c_str(), newPath, kPropertiesInterface,
                                         "GetAll");
  BusMessage message(raw);
  if (r >= 0) r = sd_bus_message_append(message.get(), "s", kLocationInterface);
  if (r < 0 || !callAsync(pendingFetch, message.get(),
                          dispatch<&GeoClueLocationManager::onLocationProperties>))
    fail();
  return 0;
}

int GeoClueLocationManager::onLocationProperties(sd_bus_message* reply) {
  if (sd_bus_message_is_method_error(reply, nullptr)) {
    fail();
    return 0;
  }
  std::optional<double> latitude, longitude, accuracy;
  bool wellFormed = sd_bus_message_enter_container(reply, 'a', "{sv}") > 0;
  while (wellFormed && sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
    const char* name = nullptr;
    wellFormed = sd_bus_message_read(reply, "s", &name) > 0;
    if (!wellFormed) break;
    std::optional<double>* field = std::strcmp(name, "Latitude") == 0    ? &latitude
                                   : std::strcmp(name, "Longitude") == 0 ? &longitude
                                   : std::strcmp(name, "Accuracy") == 0  ? &accuracy
                                                                         : nullptr;
    if (field != nullptr) {
      *field = readDoubleVariant(reply);
      wellFormed = field->has_value();
    } else {
      wellFormed = sd_bus_message_skip(reply, "v") >= 0;
    }
    wellFormed = wellFormed && sd_bus_message_exit_container(reply) >= 0;
  }
  if (!wellFormed || !latitude || !longitude || !accuracy) {
    fail();
    return 0;
  }
  const Location fix{
      .latitude = *latitude, .longitude = *longitude, .horizontalAccuracy = *accuracy};
  if (delegate) delegate->locationManagerDidUpdateLocations(*this, std::span(&fix, 1));
  return 0;
}

}  // namespace platform
