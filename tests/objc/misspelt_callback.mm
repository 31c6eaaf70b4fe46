// A delegate with one callback's name misspelt, which CoreLocation would never call. The type
// check must reject it; otherwise it could not catch the same slip in the backend.
#import <CoreLocation/CoreLocation.h>

@interface MisspeltDelegate : NSObject <CLLocationManagerDelegate>
@end

@implementation MisspeltDelegate
- (void)locationManagerDidChangeAuthorization:(CLLocationManager*)manager {
}
- (void)locationManager:(CLLocationManager*)manager
      didUpdateLocation:(NSArray<CLLocation*>*)locations {
}
- (void)locationManager:(CLLocationManager*)manager didFailWithError:(NSError*)error {
}
@end
