// The Windows platform. Until the Geolocator backend lands, location services read as off.
#include <chrono>

#include "platform/location_service.h"

namespace platform {
namespace {

class WindowsPlatform final : public Platform {
 public:
  ServicesCheck locationServicesEnabled(Instant) override { return ServicesCheck::off; }
  std::unique_ptr<LocationManager> makeLocationManager() override { return nullptr; }
  Instant now() override { return std::chrono::steady_clock::now(); }
  bool runUntil(Instant) override { return false; }
};

}  // namespace

Platform& systemPlatform() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace platform
