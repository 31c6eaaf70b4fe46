#include "platform/corelocation/core_location_manager.h"

#include <vector>

#import <Foundation/Foundation.h>

#include "platform/trace.h"

// The seam's values are CoreLocation's, so statuses and error codes pass through unchanged.
static_assert(platform::kNotDetermined == kCLAuthorizationStatusNotDetermined);
static_assert(platform::kRestricted == kCLAuthorizationStatusRestricted);
static_assert(platform::kDenied == kCLAuthorizationStatusDenied);
// macOS reports a grant as authorized always; its SDK marks the when-in-use value unavailable,
// so it is not named here.
static_assert(platform::kAuthorizedAlways == kCLAuthorizationStatusAuthorizedAlways);
static_assert(platform::kErrorDenied == kCLErrorDenied);

// The callbacks the forwarder relies on, required. CoreLocation declares every delegate method
// optional, so a misspelt one would compile and never be called; adopting this protocol makes
// a missing or misspelt one a compile error (with -Werror=protocol, as the build sets).
@protocol PemberixLocationCallbacks <CLLocationManagerDelegate>
@required
- (void)locationManagerDidChangeAuthorization:(CLLocationManager*)manager;
- (void)locationManager:(CLLocationManager*)manager
     didUpdateLocations:(NSArray<CLLocation*>*)locations;
- (void)locationManager:(CLLocationManager*)manager didFailWithError:(NSError*)error;
@end

// Hands CoreLocation's callbacks to one seam delegate, naming the seam's manager as their source.
@interface PemberixLocationForwarder : NSObject <PemberixLocationCallbacks> {
 @private
  platform::LocationManager* owner;
  platform::LocationManagerDelegate* delegate;
}
// Both must outlive the forwarder; it owns neither.
- (instancetype)initWithOwner:(platform::LocationManager*)anOwner
                     delegate:(platform::LocationManagerDelegate*)aDelegate;
@end

@implementation PemberixLocationForwarder

- (instancetype)initWithOwner:(platform::LocationManager*)anOwner
                     delegate:(platform::LocationManagerDelegate*)aDelegate {
  self = [super init];
  if (self) {
    owner = anOwner;
    delegate = aDelegate;
  }
  return self;
}

- (void)locationManagerDidChangeAuthorization:(CLLocationManager*)manager {
  delegate->locationManagerDidChangeAuthorization(*owner);
}

- (void)locationManager:(CLLocationManager*)manager
     didUpdateLocations:(NSArray<CLLocation*>*)locations {
  std::vector<platform::Location> fixes;
  fixes.reserve(locations.count);
  for (CLLocation* fix in locations)
    fixes.push_back({.latitude = fix.coordinate.latitude,
                     .longitude = fix.coordinate.longitude,
                     .horizontalAccuracy = fix.horizontalAccuracy});
  delegate->locationManagerDidUpdateLocations(*owner, fixes);
}

- (void)locationManager:(CLLocationManager*)manager didFailWithError:(NSError*)error {
  // The error's text names no place, only what went wrong.
  platform::trace("CoreLocation failed: %s error %ld: %s", error.domain.UTF8String,
                  static_cast<long>(error.code), error.localizedDescription.UTF8String);
  delegate->locationManagerDidFailWithError(*owner, platform::LocationError{.code = error.code});
}

@end

namespace platform {

CoreLocationManager::CoreLocationManager() : manager([[CLLocationManager alloc] init]) {}

CoreLocationManager::~CoreLocationManager() { manager.delegate = nil; }

void CoreLocationManager::setDelegate(LocationManagerDelegate* delegate) {
  PemberixLocationForwarder* next =
      delegate == nullptr
          ? nil
          : [[PemberixLocationForwarder alloc] initWithOwner:this delegate:delegate];
  manager.delegate = next;
  forwarder = next;
}

void CoreLocationManager::setDesiredAccuracy(double metres) {
  manager.desiredAccuracy =
      metres == kAccuracyThreeKilometers ? kCLLocationAccuracyThreeKilometers : metres;
}

AuthorizationStatus CoreLocationManager::authorizationStatus() const {
  return manager.authorizationStatus;
}

void CoreLocationManager::requestWhenInUseAuthorization() {
  trace("asking CoreLocation for permission, and starting updates");
  [manager requestWhenInUseAuthorization];
  // The request puts its question only for a program in the foreground, which a tool without a
  // window never is. Starting updates makes the system put it for the tool; no fix comes before
  // the person agrees, and a refusal still arrives as a status change or the denied error.
  [manager startUpdatingLocation];
}

void CoreLocationManager::startUpdatingLocation() {
  trace("starting CoreLocation's updates");
  [manager startUpdatingLocation];
}

}  // namespace platform
