// The macOS backend: CoreLocation, with the main thread's NSRunLoop as the run loop.
#include <chrono>
#include <memory>

#import <CoreLocation/CoreLocation.h>
#import <Foundation/Foundation.h>

#include "platform/corelocation/core_location_manager.h"
#include "platform/location_service.h"
#include "platform/trace.h"

namespace platform {
namespace {

class CoreLocationPlatform final : public Platform {
 public:
  CoreLocationPlatform() : idlePort([NSPort port]) {
    // runUntilDate: returns at once from a run loop with no input source; this port, to which
    // nothing ever sends, makes every slice a real wait instead of a busy spin.
    [[NSRunLoop mainRunLoop] addPort:idlePort forMode:NSDefaultRunLoopMode];
  }

  // CoreLocation answers at once, so the deadline is never reached here.
  ServicesCheck locationServicesEnabled(Instant) override {
    const bool enabled = [CLLocationManager locationServicesEnabled];
    trace("CoreLocation says Location Services are %s", enabled ? "on" : "off");
    return enabled ? ServicesCheck::on : ServicesCheck::off;
  }

  std::unique_ptr<LocationManager> makeLocationManager() override {
    return std::make_unique<CoreLocationManager>();
  }

  Instant now() override { return std::chrono::steady_clock::now(); }

  bool runUntil(Instant end) override {
    const std::chrono::duration<double> left = end - now();
    if (left.count() <= 0) return true;
    // A bare tool has no pool of its own: what the slice autoreleases is freed with it.
    @autoreleasepool {
      [[NSRunLoop mainRunLoop] runUntilDate:[NSDate dateWithTimeIntervalSinceNow:left.count()]];
    }
    // The run loop reports no failure of its own.
    return true;
  }

 private:
  NSPort* idlePort;
};

}  // namespace

Platform& systemPlatform() {
  // Never destroyed: the run ends with exit() from inside a CoreLocation callback, and the
  // manager and the run loop's port must not be torn down under it.
  static Platform* const platform = new CoreLocationPlatform;
  return *platform;
}

}  // namespace platform
