// Names the when-in-use status, as the backend once did in a static_assert. macOS has no such
// status, and its SDK makes naming it an error.
#import <CoreLocation/CoreLocation.h>

static_assert(kCLAuthorizationStatusAuthorizedWhenInUse == 4);
