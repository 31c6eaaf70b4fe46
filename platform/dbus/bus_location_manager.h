// What the Linux location managers share: one conversation with one service on one bus, whose
// answers reach the delegate as the seam defines them.
#pragma once

#include <initializer_list>
#include <utility>

#include "platform/dbus/sd_bus_handles.h"
#include "platform/dbus/service_watch.h"
#include "platform/location_service.h"

namespace platform {

class BusLocationManager : public LocationManager {
 public:
  void setDelegate(LocationManagerDelegate* newDelegate) override { delegate = newDelegate; }
  AuthorizationStatus authorizationStatus() const override { return status; }
  // Once started, the service sends its updates by itself.
  void startUpdatingLocation() override {}

 protected:
  // Makes every call on `bus`, which must outlive the manager.
  explicit BusLocationManager(sd_bus* bus) : bus(bus) {}

  // True on the first call only: a manager opens its conversation with the service once.
  bool firstRequest() { return !std::exchange(requested, true); }
  // Records the person's decision and tells the delegate.
  void changeStatus(AuthorizationStatus newStatus);
  // Tells the delegate the service failed; only a refusal is singled out, and this is none.
  void fail();
  // Hands one fix to the delegate.
  void deliver(const Location& fix);
  // True when `reply` to `call` is an error, after turning it into a refusal (an error named
  // in `refusals`) or a failure.
  bool failedReply(const char* call, sd_bus_message* reply,
                   std::initializer_list<const char*> refusals);

  sd_bus* const bus;
  ServiceWatch service;

 private:
  LocationManagerDelegate* delegate = nullptr;
  AuthorizationStatus status = kNotDetermined;
  bool requested = false;
};

}  // namespace platform
