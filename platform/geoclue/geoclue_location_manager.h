// A location manager over one GeoClue2 client on the system bus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbus/bus_location_manager.h"
#include "platform/dbus/sd_bus_handles.h"

namespace platform {

class GeoClueLocationManager final : public BusLocationManager {
 public:
  // Makes every call on `bus`, which must outlive the manager; sends nothing yet.
  explicit GeoClueLocationManager(sd_bus* bus);

  void setDesiredAccuracy(double metres) override;
  void requestWhenInUseAuthorization() override;

  // GeoClue's accuracy level for an accuracy in metres.
  static std::uint32_t accuracyLevel(double metres);

 private:
  void onClientCreated(sd_bus_message* reply);
  void onDesktopIdSet(sd_bus_message* reply);
  void onAccuracyLevelSet(sd_bus_message* reply);
  void onStarted(sd_bus_message* reply);
  void onClientPropertiesChanged(sd_bus_message* signal);
  void onLocationUpdated(sd_bus_message* signal);
  void onLocationProperties(sd_bus_message* reply);

  // Properties.Set on our client; `type` is the D-Bus type of `value`, "s" or "u".
  template <typename Value>
  bool setClientProperty(const char* name, const char* type, Value value,
                         sd_bus_message_handler_t handler);
  // True when `reply` to `call` is an error, after turning it into a refusal or a failure.
  bool failedReply(const char* call, sd_bus_message* reply);

  std::uint32_t level;
  bool active = false;
  std::string clientPath;  // our client object
  BusSlot updateMatch;
  BusSlot propertiesMatch;
  BusSlot pendingCall;
  // One a fix announced: a later announcement must not cancel the reading of an earlier fix.
  std::vector<BusSlot> pendingFetches;
  std::size_t fetchesAnswered = 0;
};

}  // namespace platform
