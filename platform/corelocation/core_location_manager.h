// A location manager over one CLLocationManager. Objective-C++ only.
#pragma once

#import <CoreLocation/CoreLocation.h>

#include "platform/location_service.h"

@class PemberixLocationForwarder;

namespace platform {

class CoreLocationManager final : public LocationManager {
 public:
  // Creates the CLLocationManager; CoreLocation calls back on the run loop of the creating
  // thread, which must be the main thread.
  CoreLocationManager();
  // Detaches the forwarder first, so that no late callback reaches a manager that is gone.
  ~CoreLocationManager() override;
  // The forwarder points back at this object, so a copy would forward for the original.
  CoreLocationManager(const CoreLocationManager&) = delete;
  CoreLocationManager& operator=(const CoreLocationManager&) = delete;

  void setDelegate(LocationManagerDelegate* delegate) override;
  void setDesiredAccuracy(double metres) override;
  AuthorizationStatus authorizationStatus() const override;
  // Also starts updates: for a tool in the background the request alone never shows the question.
  void requestWhenInUseAuthorization() override;
  void startUpdatingLocation() override;

 private:
  CLLocationManager* manager;
  // Held here because CoreLocation holds its delegate only weakly.
  PemberixLocationForwarder* forwarder = nil;
};

}  // namespace platform
