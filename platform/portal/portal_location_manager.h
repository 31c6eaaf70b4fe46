// A location manager over one session of the desktop's Location portal on the session bus,
// the way to a position from inside a sandbox.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dbus/bus_location_manager.h"
#include "platform/dbus/sd_bus_handles.h"

namespace platform {

class PortalLocationManager final : public BusLocationManager {
 public:
  // Makes every call on `bus`, which must outlive the manager; sends nothing yet.
  explicit PortalLocationManager(sd_bus* bus);

  void setDesiredAccuracy(double metres) override;
  void requestWhenInUseAuthorization() override;

  // The portal's accuracy value for an accuracy in metres.
  static std::uint32_t accuracyLevel(double metres);
  // The path element the portal makes of a unique bus name: no colon, dots as underscores.
  static std::string senderElement(const char* uniqueName);

 private:
  void onSessionCreated(sd_bus_message* reply);
  void onStarted(sd_bus_message* reply);
  void onResponse(sd_bus_message* signal);
  void onLocationUpdated(sd_bus_message* signal);

  // True when `reply` to `call` is an error, after turning it into a refusal or a failure.
  bool failedReply(const char* call, sd_bus_message* reply);

  std::uint32_t level;
  std::string sessionPath;  // our session, as the portal named it
  std::string requestPath;  // where the answer to our Start comes: as expected, or as Start said
  std::string requestToken;
  BusSlot responseMatch;
  BusSlot updateMatch;
  BusSlot pendingCall;
};

}  // namespace platform
