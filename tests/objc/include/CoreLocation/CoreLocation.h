// The CoreLocation names the macOS backend uses, declared from Apple's public documentation
// so the backend can be type-checked, and built against the tests' scripted CoreLocation
// (tests/objc/stand_ins), where no macOS SDK exists. Not a copy of Apple's header.
#pragma once

#import <Foundation/Foundation.h>

typedef double CLLocationDegrees;
typedef double CLLocationAccuracy;

typedef struct {
  CLLocationDegrees latitude;
  CLLocationDegrees longitude;
} CLLocationCoordinate2D;

// Marked as macOS marks them, so that naming them fails this check as it fails or warns on a Mac.
// Plain attributes: Apple's availability attributes name macOS, which a Linux target ignores.
#define PEMBERIX_UNAVAILABLE_ON_MACOS __attribute__((unavailable("not available on macOS")))
#define PEMBERIX_DEPRECATED_ON_MACOS(replacement) \
  __attribute__((deprecated("first deprecated in macOS 11.0", replacement)))

typedef NS_ENUM(int, CLAuthorizationStatus) {
  kCLAuthorizationStatusNotDetermined = 0,
  kCLAuthorizationStatusRestricted = 1,
  kCLAuthorizationStatusDenied = 2,
  // macOS reports a grant with this value.
  kCLAuthorizationStatusAuthorizedAlways = 3,
  kCLAuthorizationStatusAuthorizedWhenInUse PEMBERIX_UNAVAILABLE_ON_MACOS = 4,
};

// The codes of NSErrors in CoreLocation's domain.
typedef NS_ENUM(NSInteger, CLError) {
  kCLErrorLocationUnknown = 0,
  kCLErrorDenied = 1,
};

// The domain of those errors.
extern NSString* const kCLErrorDomain;

extern const CLLocationAccuracy kCLLocationAccuracyThreeKilometers;

@interface CLLocation : NSObject
@property(readonly, nonatomic) CLLocationCoordinate2D coordinate;
@property(readonly, nonatomic) CLLocationAccuracy horizontalAccuracy;
@end

@class CLLocationManager;

@protocol CLLocationManagerDelegate <NSObject>
// Optional, as Apple declares them: a misspelt one compiles and is never called. The backend's
// forwarder adopts a protocol of its own that requires the ones it relies on.
@optional
- (void)locationManagerDidChangeAuthorization:(CLLocationManager*)manager;
- (void)locationManager:(CLLocationManager*)manager
     didUpdateLocations:(NSArray<CLLocation*>*)locations;
- (void)locationManager:(CLLocationManager*)manager didFailWithError:(NSError*)error;
- (void)locationManager:(CLLocationManager*)manager
    didChangeAuthorizationStatus:(CLAuthorizationStatus)status
    PEMBERIX_DEPRECATED_ON_MACOS("-locationManagerDidChangeAuthorization:");
@end

@interface CLLocationManager : NSObject
+ (BOOL)locationServicesEnabled;
+ (CLAuthorizationStatus)authorizationStatus PEMBERIX_DEPRECATED_ON_MACOS("-authorizationStatus");
@property(weak) id<CLLocationManagerDelegate> delegate;
@property(assign, nonatomic) CLLocationAccuracy desiredAccuracy;
@property(readonly, nonatomic) CLAuthorizationStatus authorizationStatus;
- (void)requestWhenInUseAuthorization;
- (void)startUpdatingLocation;
@end
