// Owning handles for sd-bus and sd-event objects, each released by its own unref call.
#pragma once

#include <memory>

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

namespace platform {

template <auto unref>
struct Unref {
  template <typename T>
  void operator()(T* handle) const {
    unref(handle);
  }
};

using Bus = std::unique_ptr<sd_bus, Unref<sd_bus_unref>>;
using BusMessage = std::unique_ptr<sd_bus_message, Unref<sd_bus_message_unref>>;
using BusSlot = std::unique_ptr<sd_bus_slot, Unref<sd_bus_slot_unref>>;
using Event = std::unique_ptr<sd_event, Unref<sd_event_unref>>;

}  // namespace platform
