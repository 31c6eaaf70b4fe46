// The service a location manager talks to, watched over the conversation: which unique name
// owns it, and whether it has left the bus or the connection has ended.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/dbus/sd_bus_handles.h"

namespace platform {

class ServiceWatch {
 public:
  // Starts watching `service` on `bus`, which must outlive the watch; `lost` runs when the
  // known owner leaves the bus or the connection ends. False when the watch cannot be set up.
  bool start(sd_bus* bus, const char* service, std::function<void()> lost);
  // Takes `uniqueName`, the sender of the service's first reply, as the owner to follow.
  void setOwner(const char* uniqueName);
  // The owner's unique name; empty before it is known.
  const std::string& ownerName() const { return owner; }
  // Whether `name` is the owner's unique name; never before an owner is known, so the empty
  // name of a service that is only now appearing is not it.
  bool isOwner(const char* name) const;
  // Whether `signal` comes from the owner and from the object at `path`. A match on the
  // service's well-known name lets a signal sent to us alone by anyone through: sd-bus cannot
  // tell which well-known names a unique sender owns, so it passes them all.
  bool sentByOwner(sd_bus_message* signal, std::string_view path) const;

 private:
  void onBusMessage(sd_bus_message* message);
  void onNameOwnerChanged(sd_bus_message* signal);

  std::string service;
  std::string owner;
  std::function<void()> lost;
  BusSlot disconnectFilter;
  BusSlot ownerMatch;
};

}  // namespace platform
