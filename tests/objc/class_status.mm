// Asks the class for the status, the form that macOS 11 deprecated for the manager's own property.
#import <CoreLocation/CoreLocation.h>

CLAuthorizationStatus currentStatus() { return [CLLocationManager authorizationStatus]; }
