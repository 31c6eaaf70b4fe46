#include "main/reader.h"

#include <utility>

Reader::Reader(std::unique_ptr<platform::LocationManager> manager, Emit emit)
    : manager(std::move(manager)), emit(std::move(emit)) {}

void Reader::start() {
  manager->setDelegate(this);
  manager->setDesiredAccuracy(platform::kAccuracyThreeKilometers);
  handleStatus(manager->authorizationStatus());
}

void Reader::locationManagerDidChangeAuthorization(platform::LocationManager& changed) {
  handleStatus(changed.authorizationStatus());
}

void Reader::locationManagerDidUpdateLocations(platform::LocationManager&,
                                               std::span<const platform::Location> locations) {
  if (locations.empty()) return;
  const platform::Location& fix = locations.back();
  emit(LocationResult{
      .accuracy = fix.horizontalAccuracy, .latitude = fix.latitude, .longitude = fix.longitude});
}

void Reader::locationManagerDidFailWithError(platform::LocationManager&,
                                             const platform::LocationError& error) {
  emit(error.code == platform::kErrorDenied ? ResultCode::refused : ResultCode::failed);
}

void Reader::handleStatus(platform::AuthorizationStatus status) {
  switch (status) {
    case platform::kNotDetermined:
      if (asked) return;
      asked = true;
      manager->requestWhenInUseAuthorization();
      return;
    case platform::kRestricted:
    case platform::kDenied:
      emit(ResultCode::refused);
      return;
    default:
      manager->startUpdatingLocation();
      return;
  }
}
