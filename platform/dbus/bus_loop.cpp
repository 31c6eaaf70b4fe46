#include "platform/dbus/bus_loop.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <systemd/sd-id128.h>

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
  // Asked for the trace alone: a run without it does not reach that part of the library.
  if (tracing() && sd_bus_get_address(rawBus, &address) >= 0)
    trace("connected to the %s bus at %s", name, address);
  r = sd_bus_attach_event(rawBus, event.get(), SD_EVENT_PRIORITY_NORMAL);
  if (r < 0) {
    trace("sd_bus_attach_event failed: %s", std::strerror(-r));
    return ServicesCheck::failed;
  }
  return ServicesCheck::on;
}

namespace {

// What is left until `end`, rounded up so that a wait never ends in a burst of zero-length ones;
// zero when `end` has passed.
uint64_t microsecondsUntil(Instant end) {
  const auto left = end - std::chrono::steady_clock::now();
  if (left <= Instant::duration::zero()) return 0;
  return static_cast<uint64_t>(std::chrono::ceil<std::chrono::microseconds>(left).count());
}

}  // namespace

bool BusLoop::runUntil(Instant end) {
  const uint64_t usec = microsecondsUntil(end);
  if (usec == 0) return true;
  const int r = sd_event_run(event.get(), usec);
  if (r < 0 && r != -EINTR) {
    trace("the event loop failed: %s", std::strerror(-r));
    return false;
  }
  return true;
}

void BusLoop::prepareForConfinement() {
  // sd-event spreads a timer's wake-up by the boot id, which it reads from /proc the first time
  // it arms a timer. The services check does not turn the loop, so that first time comes once
  // the tool is confined, where the read would be denied; read now, the id is kept for the
  // process. Without it the loop only spreads its timers less.
  sd_id128_t bootId;
  sd_id128_get_boot(&bootId);
}

bool BusLoop::waitOnBus(Instant end) {
  sd_bus* bus = connection.get();
  int r = sd_bus_process(bus, nullptr);
  if (r < 0) {
    // What sd-bus does when the event loop cannot process the connection: it closes it, and
    // whoever waits on the connection sees it end, for the reason the wait gives.
    sd_bus_close(bus);
    return true;
  }
  // Something was handled; more may be waiting already.
  if (r > 0) return true;
  const uint64_t usec = microsecondsUntil(end);
  if (usec == 0) return true;
  r = sd_bus_wait(bus, usec);
  if (r < 0 && r != -EINTR) {
    trace("waiting on the bus connection failed: %s", std::strerror(-r));
    return false;
  }
  return true;
}

}  // namespace platform
