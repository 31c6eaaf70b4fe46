// The tool's one conversation with the location service.
#pragma once

#include <memory>

#include "main/result.h"
#include "platform/location_service.h"

// Owns the location manager, asks the person at most once, and turns the first
// fixes, error or refusal into a result.
class Reader final : public platform::LocationManagerDelegate {
 public:
  // Takes the manager without configuring it; `emit` ends the run.
  Reader(std::unique_ptr<platform::LocationManager> manager, Emit emit);

  // Wires the manager to this reader and acts on the current permission state;
  // a refusal ends the run from here.
  void start();

  void locationManagerDidChangeAuthorization(platform::LocationManager& manager) override;
  void locationManagerDidUpdateLocations(platform::LocationManager& manager,
                                         std::span<const platform::Location> locations) override;
  void locationManagerDidFailWithError(platform::LocationManager& manager,
                                       const platform::LocationError& error) override;

 private:
  // The one decision on a permission state, shared by start and the callback.
  void handleStatus(platform::AuthorizationStatus status);

  std::unique_ptr<platform::LocationManager> manager;
  Emit emit;
  bool asked = false;
};
