// The CoreLocation names the macOS backend uses, declared from Apple's public documentation
// so the backend can be type-checked where no macOS SDK exists. Not a copy of Apple's header.
#pragma once

#import <Foundation/Foundation.h>

typedef double CLLocationDegrees;
typedef double CLLocationAccuracy;

typedef struct {
  CLLocationDegrees latitude;
  CLLocationDegrees longitude;
} CLLocationCoordinate2D;

typedef NS_ENUM(int, CLAuthorizationStatus) {
  kCLAuthorizationStatusNotDetermined = 0,
  kCLAuthorizationStatusRestricted = 1,
  kCLAuthorizationStatusDenied = 2,
  kCLAuthorizationStatusAuthorizedAlways = 3,
  kCLAuthorizationStatusAuthorizedWhenInUse = 4,
};

// The codes of NSErrors in CoreLocation's domain.
typedef NS_ENUM(NSInteger, CLError) {
  kCLErrorDenied = 1,
};

extern const CLLocationAccuracy kCLLocationAccuracyThreeKilometers;

@interface CLLocation : NSObject
@property(readonly, nonatomic) CLLocationCoordinate2D coordinate;
@property(readonly, nonatomic) CLLocationAccuracy horizontalAccuracy;
@end

@class CLLocationManager;

@protocol CLLocationManagerDelegate <NSObject>
// Apple declares these optional. They are required here so that the check fails when the
// backend misses or misspells one, which CoreLocation would otherwise never call.
@required
- (void)locationManagerDidChangeAuthorization:(CLLocationManager*)manager;
- (void)locationManager:(CLLocationManager*)manager
     didUpdateLocations:(NSArray<CLLocation*>*)locations;
- (void)locationManager:(CLLocationManager*)manager didFailWithError:(NSError*)error;
@end

@interface CLLocationManager : NSObject
+ (BOOL)locationServicesEnabled;
@property(weak) id<CLLocationManagerDelegate> delegate;
@property(assign, nonatomic) CLLocationAccuracy desiredAccuracy;
@property(readonly, nonatomic) CLAuthorizationStatus authorizationStatus;
- (void)requestWhenInUseAuthorization;
- (void)startUpdatingLocation;
@end
