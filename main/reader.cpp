#include "main/reader.h"

#include <utility>

#include "platform/trace.h"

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
  platform::trace("%zu fixes arrived", locations.size());
  if (locations.empty()) return;
  const platform::Location& fix = locations.back();
  emit(LocationResult{
      .accuracy = fix.horizontalAccuracy, .latitude = fix.latitude, .longitude = fix.longitude});
}

void Reader::locationManagerDidFailWithError(platform::LocationManager&,
                                             const platform::LocationError& error) {
  platform::trace("the location service failed with error code %ld", error.code);
  emit(error.code == platform::kErrorDenied ? ResultCode::refused : ResultCode::failed);
}

void Reader::handleStatus(platform::AuthorizationStatus status) {
  switch (status) {
    case platform::kNotDetermined:
      platform::trace("authorization status %d: not determined%s", status,
                      asked ? ", already asked" : ", asking");
      if (asked) return;
      asked = true;
      manager->requestWhenInUseAuthorization();
      return;
    case platform::kRestricted:
    case platform::kDenied:
      platform::trace("authorization status %d: refused", status);
      emit(ResultCode::refused);
      return;
    default:
      platform::trace("authorization status %d: authorized, starting updates", status);
      manager->startUpdatingLocation();
      return;
  }
}
