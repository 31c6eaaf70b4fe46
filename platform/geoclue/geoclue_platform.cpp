/*
 * Joins the shared bus platform to GeoClue: the services check opens the system bus and then asks
 * after GeoClue's name, and managers are built on the bus that makeManager receives.
 */
#include "platform/geoclue/geoclue_platform.h"

#include "platform/dbus/bus_platform.h"
#include "platform/dbus/service_check.h"
#include "platform/geoclue/geoclue_location_manager.h"
#include "platform/geoclue/geoclue_names.h"

namespace platform {
namespace {

class GeoCluePlatform final : public BusPlatform {
 public:
  ServicesCheck locationServicesEnabled(Instant deadline) override {
    // Any result but `on` is returned unchanged, before the service is asked about.
    if (const ServicesCheck opened = loop.open(BusKind::system); opened != ServicesCheck::on)
      return opened;
    return serviceAvailable(loop, geoclue::kService, deadline);
  }

 protected:
  std::unique_ptr<LocationManager> makeManager(sd_bus* bus) override {
    return std::make_unique<GeoClueLocationManager>(bus);
  }
};

}  // namespace

std::unique_ptr<Platform> makeGeoCluePlatform() { return std::make_unique<GeoCluePlatform>(); }

}  // namespace platform
