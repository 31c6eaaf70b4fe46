// The macOS backend: CoreLocation, with the main thread's NSRunLoop as the run loop.
#include <chrono>
#include <memory>
#include <optional>

#import <CoreLocation/CoreLocation.h>
#import <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

#include "platform/corelocation/core_location_manager.h"
#include "platform/corelocation/services_wait.h"
#include "platform/location_service.h"
#include "platform/trace.h"

// The services check's answer. The queue that asks CoreLocation sets it on the main thread,
// through the main run loop, so only the main thread ever touches it.
@interface PemberixServicesAnswer : NSObject {
 @private
  NSNumber* enabled;
}
// Nil until the answer is in; then whether Location Services are on.
@property(nonatomic, strong) NSNumber* enabled;
@end

@implementation PemberixServicesAnswer
@synthesize enabled;
@end

namespace platform {
namespace {

class CoreLocationPlatform final : public Platform {
 public:
  CoreLocationPlatform() : idlePort([NSPort port]) {
    // A run loop with no input source does not run at all; this port, to which nothing ever
    // sends, makes every slice a real wait.
    [[NSRunLoop mainRunLoop] addPort:idlePort forMode:NSDefaultRunLoopMode];
  }

  ServicesCheck locationServicesEnabled(Instant deadline) override {
    // The question is a synchronous round trip to the system's location daemon, which may be
    // slow or never answer. Asked on a queue, it leaves the main thread free to give up at the
    // deadline; the answer comes back as a perform on the main run loop, an input source, so
    // the slice it lands in returns at once.
    PemberixServicesAnswer* answer = [[PemberixServicesAnswer alloc] init];
    trace("asking CoreLocation whether Location Services are on");
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0), ^{
      @autoreleasepool {
        const BOOL enabled = [CLLocationManager locationServicesEnabled];
        [answer performSelectorOnMainThread:@selector(setEnabled:)
                                 withObject:@(enabled)
                              waitUntilDone:NO];
      }
    });
    const ServicesCheck check =
        awaitServicesAnswer(*this, deadline, [answer]() -> std::optional<bool> {
          if (answer.enabled == nil) return std::nullopt;
          return answer.enabled.boolValue;
        });
    if (check == ServicesCheck::on || check == ServicesCheck::off)
      trace("CoreLocation says Location Services are %s",
            check == ServicesCheck::on ? "on" : "off");
    return check;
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
      // One pass of the loop: it returns once an input source has been handled, or at `end`.
      // NO means it has no input source left (the idle port is gone), so nothing could arrive.
      return [[NSRunLoop mainRunLoop] runMode:NSDefaultRunLoopMode
                                   beforeDate:[NSDate dateWithTimeIntervalSinceNow:left.count()]];
    }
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
