// The Linux backend: GeoClue2 on the system bus, with sd-event as the run loop.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/geoclue/geoclue_location_manager.h"
#include "platform/geoclue/sd_bus_handles.h"
#include "platform/location_service.h"

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";

constexpr const char* kBusDriver = "org.freedesktop.DBus";
constexpr const char* kBusDriverPath = "/org/freedesktop/DBus";

// Whether GeoClue is on the bus now.
bool serviceHasOwner(sd_bus* bus) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus, kBusDriver, kBusDriverPath, kBusDriver, "NameHasOwner", nullptr,
                             &raw, "s", kService);
  if (r < 0) return false;
  BusMessage reply(raw);
  int hasOwner = 0;
  r = sd_bus_message_read(reply.get(), "b", &hasOwner);
  return r > 0 && hasOwner;
}

// Whether the bus would start GeoClue on the first call to it.
bool serviceIsActivatable(sd_bus* bus) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus, kBusDriver, kBusDriverPath, kBusDriver, "ListActivatableNames",
                             nullptr, &raw, "");
  if (r < 0) return false;
  BusMessage reply(raw);
  r = sd_bus_message_enter_container(reply.get(), 'a', "s");
  if (r <= 0) return false;
  const char* name = nullptr;
  while (sd_bus_message_read(reply.get(), "s", &name) > 0)
    if (std::strcmp(name, kService) == 0) return true;
  return false;
}

class GeoCluePlatform final : public Platform {
 public:
  bool locationServicesEnabled() override {
    if (!connect()) return false;
    return serviceHasOwner(bus.get()) || serviceIsActivatable(bus.get());
  }

  std::unique_ptr<LocationManager> makeLocationManager() override {
    return std::make_unique<GeoClueLocationManager>(bus.get());
  }

  Instant now() override { return std::chrono::steady_clock::now(); }

  void runUntil(Instant end) override {
    const auto left = end - now();
    if (left <= Instant::duration::zero()) return;
    // Rounded up, so that a slice never ends in a burst of zero-length waits.
    const auto usec = std::chrono::ceil<std::chrono::microseconds>(left).count();
    const int r = sd_event_run(event.get(), static_cast<uint64_t>(usec));
    // A broken loop must not turn the wait into a busy spin.
    if (r < 0 && r != -EINTR) std::this_thread::sleep_until(end);
  }

 private:
  // Opens the one system-bus connection of the run, at the address the platform
  // keeps (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
  bool connect() {
    sd_event* rawEvent = nullptr;
    int r = sd_event_new(&rawEvent);
    if (r < 0) return false;
    event.reset(rawEvent);
    sd_bus* rawBus = nullptr;
    r = sd_bus_open_system(&rawBus);
    if (r < 0) return false;
    bus.reset(rawBus);
    r = sd_bus_attach_event(bus.get(), event.get(), SD_EVENT_PRIORITY_NORMAL);
    return r >= 0;
  }

  Event event;
  Bus bus;
};

}  // namespace

Platform& systemPlatform() {
  // Never destroyed: the run ends with exit() from inside a bus callback, and the
  // connection and loop must not be torn down under it.
  static Platform* const platform = new GeoCluePlatform;
  return *platform;
}

}  // namespace platform
