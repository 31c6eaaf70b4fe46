#include "platform/portal/portal_platform.h"

#include "platform/dbus/bus_platform.h"
#include "platform/dbus/service_check.h"
#include "platform/portal/portal_location_manager.h"
#include "platform/portal/portal_names.h"

namespace platform {
namespace {

class PortalPlatform final : public BusPlatform {
 public:
  ServicesCheck locationServicesEnabled(Instant deadline) override {
    if (const ServicesCheck opened = loop.open(BusKind::session); opened != ServicesCheck::on)
      return opened;
    // One read answers all three questions: whether the portal runs or can be started, and
    // whether it serves locations at all (it does only with an access backend to ask through).
    return propertyReadable(loop, portal::kService, portal::kObjectPath, portal::kLocationInterface,
                            "version", deadline);
  }

 protected:
  std::unique_ptr<LocationManager> makeManager(sd_bus* bus) override {
    return std::make_unique<PortalLocationManager>(bus);
  }
};

}  // namespace

std::unique_ptr<Platform> makePortalPlatform() { return std::make_unique<PortalPlatform>(); }

}  // namespace platform
