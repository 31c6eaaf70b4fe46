// What both Linux backends share: the clock, and an event loop over one bus connection.
#pragma once

#include <chrono>

#include "platform/dbus/bus_loop.h"
#include "platform/location_service.h"

namespace platform {

class BusPlatform : public Platform {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  bool runUntil(Instant end) override { return loop.runUntil(end); }

 protected:
  BusLoop loop;
};

}  // namespace platform
