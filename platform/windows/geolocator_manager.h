// A location manager over one Windows.Devices.Geolocation.Geolocator. The permission question is
// Geolocator.RequestAccessAsync, the position one GetGeopositionAsyncWithAgeAndTimeout, and
// StatusChanged tells
// when location is switched off during the wait. Their answers arrive on other threads and reach
// the manager through the mailbox, on the main thread, which alone calls the delegate.
#pragma once

#include <wrl/client.h>

#include "platform/location_service.h"
#include "platform/windows/geolocation_interfaces.h"
#include "platform/windows/mailbox.h"

namespace platform::windows {

class GeolocatorManager final : public LocationManager {
 public:
  // Asks `geolocator` nothing yet. Position requests are given until `deadline` to find one.
  // `mailbox` must outlive the manager; `receiver` is where the platform's loop finds the manager
  // that acts on the mailbox's posts, and names this one until it goes.
  GeolocatorManager(Microsoft::WRL::ComPtr<abi::IGeolocator> geolocator, Instant deadline,
                    Mailbox& mailbox, GeolocatorManager*& receiver);
  GeolocatorManager(const GeolocatorManager&) = delete;
  GeolocatorManager& operator=(const GeolocatorManager&) = delete;
  ~GeolocatorManager() override;

  void setDelegate(LocationManagerDelegate* newDelegate) override { delegate = newDelegate; }
  void setDesiredAccuracy(double metres) override { desiredMetres = metres; }
  AuthorizationStatus authorizationStatus() const override { return status; }
  void requestWhenInUseAuthorization() override;
  void startUpdatingLocation() override;

  // On the main thread, from the platform's loop: acts on one answer.
  void receive(const Post& post);
  // On the main thread, from the platform's loop: an answer was lost on its way.
  void receiveLoss();

 private:
  void receiveAccess(const Post& post);
  void receivePosition(const Post& post);
  void receiveStatusChange(const Post& post);
  void applyDesiredAccuracy();
  void watchStatus();
  void requestPosition();
  // A request that failed at once is answered from the loop, as every other answer is, so that
  // no delegate call comes from inside requestWhenInUseAuthorization or startUpdatingLocation.
  void postFailure(Post::Kind kind, HRESULT error);
  // Whether LocationStatus, read now, says location is switched off or absent.
  bool switchedOffNow();

  void changeStatus(AuthorizationStatus newStatus);
  // The service's denied error: code 1.
  void refuse();
  // Any other failure: code 2.
  void fail();

  Microsoft::WRL::ComPtr<abi::IGeolocator> geolocator;
  const Instant deadline;
  Mailbox& mailbox;
  GeolocatorManager*& receiver;
  LocationManagerDelegate* delegate = nullptr;
  AuthorizationStatus status = kNotDetermined;
  double desiredMetres = kAccuracyThreeKilometers;
  bool updating = false;
  Microsoft::WRL::ComPtr<abi::IAsyncOperationGeolocationAccessStatus> accessRequest;
  Microsoft::WRL::ComPtr<abi::IAsyncOperationGeoposition> positionRequest;
  EventRegistrationToken statusToken{};
  bool watchingStatus = false;
};

}  // namespace platform::windows
