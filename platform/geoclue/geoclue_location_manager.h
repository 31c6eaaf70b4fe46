// A location manager over one GeoClue2 client on the system bus.
#pragma once

#include <cstdint>
#include <string>

#include "platform/geoclue/sd_bus_handles.h"
#include "platform/location_service.h"

namespace platform {

class GeoClueLocationManager final : public LocationManager {
 public:
  // Makes every call on `bus`, which must outlive the manager; sends nothing yet.
  explicit GeoClueLocationManager(sd_bus* bus);

  void setDelegate(LocationManagerDelegate* delegate) override;
  void setDesiredAccuracy(double metres) override;
  AuthorizationStatus authorizationStatus() const override;
  void requestWhenInUseAuthorization() override;
  void startUpdatingLocation() override;

  // GeoClue's accuracy level for an accuracy in metres.
  static std::uint32_t accuracyLevel(double metres);

 private:
  using Handler = int (GeoClueLocationManager::*)(sd_bus_message*);
  template <Handler handler>
  static int dispatch(sd_bus_message* message, void* self, sd_bus_error*);

  int onBusMessage(sd_bus_message* message);
  int onNameOwnerChanged(sd_bus_message* signal);
  int onClientCreated(sd_bus_message* reply);
  int onDesktopIdSet(sd_bus_message* reply);
  int onAccuracyLevelSet(sd_bus_message* reply);
  int onStarted(sd_bus_message* reply);
  int onClientPropertiesChanged(sd_bus_message* signal);
  int onLocationUpdated(sd_bus_message* signal);
  int onLocationProperties(sd_bus_message* reply);

  // Sends `message` with no time limit of its own: the tool's deadline is the only one.
  bool callAsync(BusSlot& slot, sd_bus_message* message, sd_bus_message_handler_t handler);
  // Properties.Set on our client; `type` is "s" or "u".
  bool setClientProperty(const char* name, const char* type, const void* value,
                         sd_bus_message_handler_t handler);
  // True when `reply` is an error, after turning it into a refusal or a failure.
  bool failedReply(sd_bus_message* reply);
  // Whether `name` is the unique bus name of the GeoClue instance that serves our client.
  bool isOwner(const char* name) const;
  void refuse();
  void fail();

  sd_bus* bus;
  LocationManagerDelegate* delegate = nullptr;
  std::uint32_t level;
  AuthorizationStatus status = kNotDetermined;
  bool requested = false;
  bool active = false;
  std::string owner;       // unique bus name of the GeoClue instance serving us
  std::string clientPath;  // our client object
  BusSlot disconnectFilter;
  BusSlot ownerMatch;
  BusSlot updateMatch;
  BusSlot propertiesMatch;
  BusSlot pendingCall;
  BusSlot pendingFetch;
};

}  // namespace platform
