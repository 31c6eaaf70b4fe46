// What both Linux backends share: the clock, and an event loop over one bus connection.
#pragma once

#include <chrono>
#include <memory>

#include "platform/confinement/confinement.h"
#include "platform/dbus/bus_loop.h"
#include "platform/location_service.h"

namespace platform {

class BusPlatform : public Platform {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  bool runUntil(Instant end) override { return loop.runUntil(end); }
  // The conversation with the service starts here, after the services check. Whatever had to
  // open a file or a socket has done so, so the process confines itself before it reads a
  // word from the service, and only that conversation is left to it.
  std::unique_ptr<LocationManager> makeLocationManager() final {
    loop.prepareForConfinement();
    confine();
    return makeManager(loop.bus());
  }

 protected:
  // The backend's manager, making its calls on `bus`.
  virtual std::unique_ptr<LocationManager> makeManager(sd_bus* bus) = 0;

  BusLoop loop;
};

}  // namespace platform
