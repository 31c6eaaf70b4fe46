#include "platform/geoclue/geoclue_location_manager.h"

#include <cstring>
#include <optional>

#include "identity.h"
#include "platform/dbus/bus_calls.h"
#include "platform/dbus/fix_reader.h"
#include "platform/trace.h"

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

using Self = GeoClueLocationManager;

}  // namespace

GeoClueLocationManager::GeoClueLocationManager(sd_bus* bus)
    : BusLocationManager(bus), level(accuracyLevel(kAccuracyThreeKilometers)) {}

void GeoClueLocationManager::setDesiredAccuracy(double metres) { level = accuracyLevel(metres); }

std::uint32_t GeoClueLocationManager::accuracyLevel(double metres) {
  if (metres <= 50) return 8;     // EXACT
  if (metres <= 1000) return 6;   // STREET
  if (metres <= 3000) return 5;   // NEIGHBORHOOD
  if (metres <= 15000) return 4;  // CITY
  return 1;                       // COUNTRY
}

void GeoClueLocationManager::requestWhenInUseAuthorization() {
  if (!firstRequest()) return;

  // The watch goes out before the calls whose effects it watches; the bus keeps the order.
  if (!service.start(bus, kService, [this] { fail(); })) return fail();
  BusMessage message =
      newMethodCall(bus, kService, kManagerPath, kManagerInterface, "CreateClient");
  trace("asking GeoClue for a client");
  if (!message || !callWithoutLimit(bus, pendingCall, message.get(),
                                    dispatchTo<Self, &Self::onClientCreated>, this))
    return fail();
}

bool GeoClueLocationManager::setClientProperty(const char* name, const char* type,
                                               const void* value,
                                               sd_bus_message_handler_t handler) {
  BusMessage message = newMethodCall(bus, service.ownerName().c_str(), clientPath.c_str(),
                                     kPropertiesInterface, "Set");
  if (!message) return false;
  int r = sd_bus_message_append(message.get(), "ss", kClientInterface, name);
  if (r < 0) return false;
  r = sd_bus_message_open_container(message.get(), 'v', type);
  if (r < 0) return false;
  r = sd_bus_message_append_basic(message.get(), type[0], value);
  if (r < 0) return false;
  r = sd_bus_message_close_container(message.get());
  if (r < 0) return false;
  trace("setting the client's %s", name);
  return callWithoutLimit(bus, pendingCall, message.get(), handler, this);
}

bool GeoClueLocationManager::failedReply(const char* call, sd_bus_message* reply) {
  // GeoClue, its configuration, its agent and the bus's policy all refuse this way.
  return BusLocationManager::failedReply(call, reply, {SD_BUS_ERROR_ACCESS_DENIED});
}

void GeoClueLocationManager::onClientCreated(sd_bus_message* reply) {
  if (failedReply("CreateClient", reply)) return;
  const char* path = nullptr;
  if (sd_bus_message_get_sender(reply) == nullptr || sd_bus_message_read(reply, "o", &path) < 0)
    return fail();
  service.setOwner(sd_bus_message_get_sender(reply));
  clientPath = path;
  trace("GeoClue gave the client %s", path);

  // GeoClue may send a cached fix from inside Start, before Start's reply. The matches name the
  // owner's unique name and our client's path, which sd-bus compares exactly, unicast signals
  // included: they alone keep out signals from anyone else or about another client.
  sd_bus_slot* slot = nullptr;
  const char* owner = service.ownerName().c_str();
  int r = sd_bus_match_signal_async(bus, &slot, owner, clientPath.c_str(), kClientInterface,
                                    "LocationUpdated", dispatchTo<Self, &Self::onLocationUpdated>,
                                    nullptr, this);
  if (r < 0) return fail();
  updateMatch.reset(slot);
  r = sd_bus_match_signal_async(bus, &slot, owner, clientPath.c_str(), kPropertiesInterface,
                                "PropertiesChanged",
                                dispatchTo<Self, &Self::onClientPropertiesChanged>, nullptr, this);
  if (r < 0) return fail();
  propertiesMatch.reset(slot);

  if (!setClientProperty("DesktopId", "s", identity::kBundleIdentifier,
                         dispatchTo<Self, &Self::onDesktopIdSet>))
    fail();
}

void GeoClueLocationManager::onDesktopIdSet(sd_bus_message* reply) {
  if (failedReply("Setting DesktopId", reply)) return;
  if (!setClientProperty("RequestedAccuracyLevel", "u", &level,
                         dispatchTo<Self, &Self::onAccuracyLevelSet>))
    fail();
}

void GeoClueLocationManager::onAccuracyLevelSet(sd_bus_message* reply) {
  if (failedReply("Setting RequestedAccuracyLevel", reply)) return;
  BusMessage message = newMethodCall(bus, service.ownerName().c_str(), clientPath.c_str(),
                                     kClientInterface, "Start");
  trace("starting the client");
  if (!message ||
      !callWithoutLimit(bus, pendingCall, message.get(), dispatchTo<Self, &Self::onStarted>, this))
    fail();
}

void GeoClueLocationManager::onStarted(sd_bus_message* reply) {
  if (failedReply("Start", reply)) return;
  trace("the client started");
  active = true;
  changeStatus(kAuthorizedWhenInUse);
}

void GeoClueLocationManager::onClientPropertiesChanged(sd_bus_message* signal) {
  const char* interface = nullptr;
  if (sd_bus_message_read(signal, "s", &interface) < 0 ||
      std::strcmp(interface, kClientInterface) != 0)
    return;
  if (sd_bus_message_enter_container(signal, 'a', "{sv}") <= 0) return;
  while (sd_bus_message_enter_container(signal, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(signal, "s", &name) < 0) return;
    int value = 0;
    if (std::strcmp(name, "Active") == 0 && sd_bus_message_read(signal, "v", "b", &value) > 0) {
      // Location was switched off for us while we waited.
      if (active && !value) {
        trace("GeoClue stopped the client");
        active = false;
        return changeStatus(kDenied);
      }
      active = value;
    } else if (sd_bus_message_skip(signal, "v") < 0) {
      return;
    }
    if (sd_bus_message_exit_container(signal) < 0) return;
  }
}

void GeoClueLocationManager::onLocationUpdated(sd_bus_message* signal) {
  const char* oldPath = nullptr;
  const char* newPath = nullptr;
  if (sd_bus_message_read(signal, "oo", &oldPath, &newPath) < 0) return fail();
  trace("GeoClue announced a fix at %s", newPath);
  BusMessage message =
      newMethodCall(bus, service.ownerName().c_str(), newPath, kPropertiesInterface, "GetAll");
  if (!message || sd_bus_message_append(message.get(), "s", kLocationInterface) < 0) return fail();
  BusSlot& fetch = pendingFetches.emplace_back();
  if (!callWithoutLimit(bus, fetch, message.get(), dispatchTo<Self, &Self::onLocationProperties>,
                        this))
    fail();
}

void GeoClueLocationManager::onLocationProperties(sd_bus_message* reply) {
  ++fetchesAnswered;
  std::optional<Location> fix;
  if (sd_bus_message_is_method_error(reply, nullptr))
    traceError("Reading a fix", reply);
  else if (!(fix = readFix(reply)))
    trace("a fix could not be read: a property is missing or not a number");
  if (!fix) {
    // A later fix still being read may yet end the run.
    if (fetchesAnswered < pendingFetches.size()) return;
    return fail();
  }
  trace("a fix was read");
  deliver(*fix);
}

}  // namespace platform
