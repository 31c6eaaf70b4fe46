#include "platform/dbus/bus_loop.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/trace.h"

namespace platform {

ServicesCheck BusLoop::open(BusKind kind) {
  const char* name = kind == BusKind::system ? "system" : "session";
  sd_event* rawEvent = nullptr;
  int r = sd_event_new(&rawEvent);
  if (r < 0) {
    trace("sd_event_new failed: %s", std::strerror(-r));
    return ServicesCheck::failed;
  }
  event.reset(rawEvent);
  sd_bus* rawBus = nullptr;
  r = kind == BusKind::system ? sd_bus_open_system(&rawBus) : sd_bus_open_user(&rawBus);
  if (r < 0) {
    trace("cannot connect to the %s bus: %s", name, std::strerror(-r));
    // Out of memory or descriptors, the tool failed before the bus could say anything.
    const bool local = r == -ENOMEM || r == -EMFILE || r == -ENFILE;
    return local ? ServicesCheck::failed : ServicesCheck::off;
  }
  connection.reset(rawBus);
  const char* address = nullptr;
  if (sd_bus_get_address(rawBus, &address) >= 0)
    trace("connected to the %s bus at %s", name, address);
  r = sd_bus_attach_event(rawBus, event.get(), SD_EVENT_PRIORITY_NORMAL);
  if (r < 0) {
    trace("sd_bus_attach_event failed: %s", std::strerror(-r));
    return ServicesCheck::failed;
  }
  return ServicesCheck::on;
}

bool BusLoop::runUntil(Instant end) {
  const auto left = end - std::chrono::steady_clock::now();
  if (left <= Instant::duration::zero()) return true;
  // Rounded up, so that a slice never ends in a burst of zero-length waits.
  const auto usec = std::chrono::ceil<std::chrono::microseconds>(left).count();
  const int r = sd_event_run(event.get(), static_cast<uint64_t>(usec));
  if (r < 0 && r != -EINTR) {
    trace("the event loop failed: %s", std::strerror(-r));
    return false;
  }
  return true;
}

}  // namespace platform
