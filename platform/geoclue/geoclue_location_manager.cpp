/*
 * Runs one GeoClue client as a chain of asynchronous calls in which each reply handler sends the
 * next: CreateClient, Set DesktopId, Set RequestedAccuracyLevel, Start. One pendingCall slot
 * serves the whole chain, because no step is sent before the previous one is answered. Fixes take
 * a separate path: a LocationUpdated signal names a location object, whose properties are fetched
 * with GetAll, read and delivered. Both paths need the owner's unique name, and the signals the
 * client's path, so CreateClient's reply must be handled first.
 */
#include "platform/geoclue/geoclue_location_manager.h"

#include <cstring>
#include <optional>

#include "identity.h"
#include "platform/dbus/accuracy_step.h"
#include "platform/dbus/bus_calls.h"
#include "platform/dbus/bus_names.h"
#include "platform/dbus/fix_reader.h"
#include "platform/geoclue/geoclue_names.h"
#include "platform/trace.h"

namespace platform {
namespace {

using namespace geoclue;
using Self = GeoClueLocationManager;

}  // namespace

GeoClueLocationManager::GeoClueLocationManager(sd_bus* bus)
    : BusLocationManager(bus), level(accuracyLevel(kAccuracyThreeKilometers)) {}

// Only stores the level. onDesktopIdSet sends it once, so a change made after that does not reach
// GeoClue.
void GeoClueLocationManager::setDesiredAccuracy(double metres) { level = accuracyLevel(metres); }

std::uint32_t GeoClueLocationManager::accuracyLevel(double metres) {
  // GeoClue's levels have gaps (1, 4, 5, 6, 8), so they are mapped case by case rather than
  // computed from the step.
  switch (accuracyStep(metres)) {
    case AccuracyStep::country:
      return 1;
    case AccuracyStep::city:
      return 4;
    case AccuracyStep::neighborhood:
      return 5;
    case AccuracyStep::street:
      return 6;
    case AccuracyStep::exact:
      return 8;
  }
  // Reached only for a step not listed above, which gets the country level.
  return 1;
}

void GeoClueLocationManager::requestWhenInUseAuthorization() {
  if (!firstRequest()) return;

  // The watch goes out before the calls whose effects it watches; the bus keeps the order.
  if (!service.start(bus, kService, [this] { fail(); })) return fail();
  // Addressed to the well-known name because no owner is known yet; the sender of the reply
  // becomes the owner.
  BusMessage message =
      newMethodCall(bus, kService, kManagerPath, kManagerInterface, "CreateClient");
  trace("asking GeoClue for a client");
  if (!message || !callWithoutLimit(bus, pendingCall, message.get(),
                                    dispatchTo<Self, &Self::onClientCreated>, this))
    return fail();
}

// The value passes through a C variadic call, which does not check it against `type`: "s" needs a
// const char* and "u" a 32-bit unsigned integer. The owner and clientPath must be set before this
// is called. On false nothing has called fail(); that is left to the caller.
template <typename Value>
bool GeoClueLocationManager::setClientProperty(const char* name, const char* type, Value value,
                                               sd_bus_message_handler_t handler) {
  BusMessage message = newMethodCall(bus, service.ownerName().c_str(), clientPath.c_str(),
                                     kPropertiesInterface, "Set");
  if (!message) return false;
  // GeoClue takes a Set only with the value wrapped in a variant.
  const int r = sd_bus_message_append(message.get(), "ssv", kClientInterface, name, type, value);
  if (failed(r, "appending to the Set call")) return false;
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
  if (failed(sd_bus_message_read(reply, "o", &path), "reading CreateClient's reply")) return fail();
  // setOwner ignores null, which would leave the owner empty for the matches and calls that
  // follow.
  if (sd_bus_message_get_sender(reply) == nullptr) {
    trace("CreateClient's reply names no sender");
    return fail();
  }
  service.setOwner(sd_bus_message_get_sender(reply));
  // `path` points into the reply, so the later handlers need a copy of their own.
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
  if (failed(r, "adding the match for LocationUpdated")) return fail();
  updateMatch.reset(slot);
  r = sd_bus_match_signal_async(bus, &slot, owner, clientPath.c_str(), kPropertiesInterface,
                                "PropertiesChanged",
                                dispatchTo<Self, &Self::onClientPropertiesChanged>, nullptr, this);
  if (failed(r, "adding the match for PropertiesChanged")) return fail();
  propertiesMatch.reset(slot);

  if (!setClientProperty("DesktopId", "s", identity::kBundleIdentifier,
                         dispatchTo<Self, &Self::onDesktopIdSet>))
    fail();
}

void GeoClueLocationManager::onDesktopIdSet(sd_bus_message* reply) {
  if (failedReply("Setting DesktopId", reply)) return;
  if (!setClientProperty("RequestedAccuracyLevel", "u", level,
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
  // Set before the status is reported: from here on, Active turning false counts as a denial.
  active = true;
  changeStatus(kAuthorizedWhenInUse);
}

void GeoClueLocationManager::onClientPropertiesChanged(sd_bus_message* signal) {
  const char* interface = nullptr;
  if (sd_bus_message_read(signal, "s", &interface) < 0 ||
      std::strcmp(interface, kClientInterface) != 0)
    return;
  if (sd_bus_message_enter_container(signal, 'a', "{sv}") <= 0) return;
  // Each entry's value has to be read or skipped before the entry is left, since sd-bus refuses to
  // exit a container with unread contents.
  while (sd_bus_message_enter_container(signal, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(signal, "s", &name) < 0) return;
    // sd-bus stores a D-Bus boolean as an int, so a bool would be too small to read into.
    int value = 0;
    if (std::strcmp(name, "Active") == 0 && sd_bus_message_read(signal, "v", "b", &value) > 0) {
      // Location was switched off for us while we waited.
      if (active && !value) {
        trace("GeoClue stopped the client");
        // Cleared so that a repeated Active=false does not report the denial again. A false that
        // comes before the client was active only leaves the flag false.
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
  if (failed(sd_bus_message_read(signal, "oo", &oldPath, &newPath), "reading LocationUpdated"))
    return fail();
  trace("GeoClue announced a fix at %s", newPath);
  BusMessage message =
      newMethodCall(bus, service.ownerName().c_str(), newPath, kPropertiesInterface, "GetAll");
  if (!message) return fail();
  if (failed(sd_bus_message_append(message.get(), "s", kLocationInterface),
             "appending to the GetAll call"))
    return fail();
  // Slots stay here after their answers, so the vector's size is the number of fetches begun,
  // which onLocationProperties compares with fetchesAnswered. The reference is good only until the
  // next emplace_back, which may move the elements.
  BusSlot& fetch = pendingFetches.emplace_back();
  if (!callWithoutLimit(bus, fetch, message.get(), dispatchTo<Self, &Self::onLocationProperties>,
                        this))
    fail();
}

void GeoClueLocationManager::onLocationProperties(sd_bus_message* reply) {
  // Counts unreadable answers too. With two fetches begun and the first unreadable, 1 < 2 keeps
  // waiting; if the second is unreadable as well, 2 < 2 is false and the run fails.
  ++fetchesAnswered;
  std::optional<Location> fix;
  if (sd_bus_message_is_method_error(reply, nullptr))
    traceError("Reading a fix", reply);
  else
    fix = readFix(reply);
  if (!fix) {
    // A later fix still being read may yet end the run.
    if (fetchesAnswered < pendingFetches.size()) return;
    return fail();
  }
  trace("a fix was read");
  deliver(*fix);
}

}  // namespace platform
