// A scripted stand-in for Apple's CoreLocation, built as libCoreLocation.so so that the macOS
// backend, built on Linux against GNUstep's Foundation, runs here unchanged: no CoreLocation runs
// on Linux, and a real one could not be made on demand to be switched off, to take its time or
// never answer the services check, to have a person answer in a given way at a given moment, or
// to send given fixes, errors and status changes. This one does each, as the test's script says
// (script.h), and records every call it receives and every callback it makes, with its thread
// (record.h). Any library with the same classes and constants can take its place through
// LD_LIBRARY_PATH.
//
// It behaves as Apple documents CoreLocation: +locationServicesEnabled answers synchronously, on
// the caller's thread; a manager calls its delegate on the run loop of the thread that made it
// (through that run loop, never from inside the call that led to it); it calls
// locationManagerDidChangeAuthorization: once after its delegate is set, as Apple says it does
// "when the app creates the related object's CLLocationManager instance", and again at each
// change of the status; it holds its delegate without retaining it. Everything else, such as
// whether a person is asked or fixes come at all, is the script's.
//
// GCC's Objective-C runtime, on which Debian's GNUstep is built, has fragile instance variables:
// a class's must be in its @interface, and these classes' @interfaces are the project's
// declarations of Apple's (tests/objc/include), which have none. So each object keeps its state
// in the extra bytes NSAllocateObject gives it, past the instance variables.
#include <new>

#import <CoreLocation/CoreLocation.h>
#import <Foundation/Foundation.h>
#include <time.h>
#include <unistd.h>

#include "record.h"
#include "script.h"

using stand_in::Event;
using stand_in::Fix;
using stand_in::record;
using stand_in::script;

const CLLocationAccuracy kCLLocationAccuracyThreeKilometers = 3000;
NSString* const kCLErrorDomain = @"kCLErrorDomain";

namespace {

// CoreLocation's default desired accuracy, kCLLocationAccuracyBest.
constexpr CLLocationAccuracy kBest = -1;

struct ManagerState {
  // Not retained: CoreLocation holds its delegate weakly.
  id<CLLocationManagerDelegate> delegate = nil;
  CLLocationAccuracy desiredAccuracy = kBest;
  CLAuthorizationStatus status = kCLAuthorizationStatusNotDetermined;
  // The thread that made the manager, whose run loop every callback goes through.
  NSThread* creator = nil;
  bool delegateWasSet = false;
  bool asked = false;
  bool updating = false;
};

template <typename State>
State& stateOf(id object) {
  return *static_cast<State*>(object_getIndexedIvars(object));
}

void sleepFor(double seconds) {
  if (seconds <= 0) return;
  timespec span{.tv_sec = static_cast<time_t>(seconds),
                .tv_nsec = static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
  while (nanosleep(&span, &span) != 0) {
  }
}

// The one authorization callback after the delegate is set: a status "change" to the same.
const Event kAuthorizationCallback{};

// Whether `delegate` has the callback `selector`, and if not, the record's word on it.
bool answers(id<CLLocationManagerDelegate> delegate, SEL selector, const char** missing) {
  *missing = delegate == nil ? ", with no delegate" : ", which the delegate lacks";
  if (![delegate respondsToSelector:selector]) return false;
  *missing = "";
  return true;
}

}  // namespace

@implementation CLLocation

+ (instancetype)allocWithZone:(NSZone*)zone {
  return NSAllocateObject(self, sizeof(Fix), zone);
}

- (CLLocationCoordinate2D)coordinate {
  record("-[CLLocation coordinate]");
  const Fix& fix = stateOf<Fix>(self);
  return {.latitude = fix.latitude, .longitude = fix.longitude};
}

- (CLLocationAccuracy)horizontalAccuracy {
  record("-[CLLocation horizontalAccuracy]");
  return stateOf<Fix>(self).horizontalAccuracy;
}

@end

// What only the stand-in calls.
@interface CLLocationManager ()
// Plays `events` on a thread of its own, unless there are none.
- (void)playInBackground:(const std::vector<Event>*)events;
// Has `event` delivered on the run loop of the manager's thread.
- (void)post:(const Event&)event;
// Delivers the event `boxed` points to: there, on the manager's thread.
- (void)deliver:(NSValue*)boxed;
@end

// Plays a list of the script's events on a thread of its own, each after its delay, posting each
// to the manager's thread.
@interface StandInPlayer : NSObject {
 @private
  CLLocationManager* manager;
  const std::vector<Event>* events;
}
- (instancetype)initWithManager:(CLLocationManager*)aManager
                         events:(const std::vector<Event>*)someEvents;
- (void)play:(id)unused;
@end

@implementation StandInPlayer

- (instancetype)initWithManager:(CLLocationManager*)aManager
                         events:(const std::vector<Event>*)someEvents {
  self = [super init];
  if (self) {
    manager = aManager;
    events = someEvents;
  }
  return self;
}

- (void)play:(id)unused {
  for (const Event& event : *events) {
    sleepFor(event.after);
    [manager post:event];
  }
}

@end

@implementation CLLocationManager

+ (BOOL)locationServicesEnabled {
  record("+[CLLocationManager locationServicesEnabled]");
  const stand_in::Script& current = script();
  if (!current.services) {
    record("+[CLLocationManager locationServicesEnabled] never answers");
    for (;;) pause();
  }
  sleepFor(current.servicesSeconds);
  record("+[CLLocationManager locationServicesEnabled] answers %s",
         *current.services ? "YES" : "NO");
  return *current.services;
}

+ (CLAuthorizationStatus)authorizationStatus {
  record("+[CLLocationManager authorizationStatus]");
  return static_cast<CLAuthorizationStatus>(script().status);
}

+ (instancetype)allocWithZone:(NSZone*)zone {
  return NSAllocateObject(self, sizeof(ManagerState), zone);
}

- (instancetype)init {
  record("-[CLLocationManager init]");
  self = [super init];
  if (self) {
    ManagerState* state = new (object_getIndexedIvars(self)) ManagerState;
    state->status = static_cast<CLAuthorizationStatus>(script().status);
    state->creator = [[NSThread currentThread] retain];
  }
  return self;
}

- (void)dealloc {
  record("-[CLLocationManager dealloc]");
  ManagerState& state = stateOf<ManagerState>(self);
  [state.creator release];
  state.~ManagerState();
  [super dealloc];
}

- (id<CLLocationManagerDelegate>)delegate {
  record("-[CLLocationManager delegate]");
  return stateOf<ManagerState>(self).delegate;
}

- (void)setDelegate:(id<CLLocationManagerDelegate>)delegate {
  record("-[CLLocationManager setDelegate:] %s", delegate == nil ? "nil" : "a delegate");
  ManagerState& state = stateOf<ManagerState>(self);
  state.delegate = delegate;
  if (delegate != nil && !state.delegateWasSet) {
    state.delegateWasSet = true;
    [self post:kAuthorizationCallback];
  }
}

- (CLLocationAccuracy)desiredAccuracy {
  record("-[CLLocationManager desiredAccuracy]");
  return stateOf<ManagerState>(self).desiredAccuracy;
}

- (void)setDesiredAccuracy:(CLLocationAccuracy)accuracy {
  record("-[CLLocationManager setDesiredAccuracy:] %.17g", accuracy);
  stateOf<ManagerState>(self).desiredAccuracy = accuracy;
}

- (CLAuthorizationStatus)authorizationStatus {
  const CLAuthorizationStatus status = stateOf<ManagerState>(self).status;
  record("-[CLLocationManager authorizationStatus] %d", static_cast<int>(status));
  return status;
}

- (void)requestWhenInUseAuthorization {
  record("-[CLLocationManager requestWhenInUseAuthorization]");
  ManagerState& state = stateOf<ManagerState>(self);
  if (state.asked) return;
  state.asked = true;
  [self playInBackground:&script().answer];
}

- (void)startUpdatingLocation {
  record("-[CLLocationManager startUpdatingLocation]");
  ManagerState& state = stateOf<ManagerState>(self);
  if (state.updating) return;
  state.updating = true;
  [self playInBackground:&script().updates];
}

- (void)playInBackground:(const std::vector<Event>*)events {
  if (events->empty()) return;
  StandInPlayer* player = [[StandInPlayer alloc] initWithManager:self events:events];
  [NSThread detachNewThreadSelector:@selector(play:) toTarget:player withObject:nil];
  [player release];
}

- (void)post:(const Event&)event {
  // Never delivered from inside the call that led to it, even on the manager's own thread: it
  // waits for that thread's run loop to turn.
  [self performSelector:@selector(deliver:)
               onThread:stateOf<ManagerState>(self).creator
             withObject:[NSValue valueWithPointer:&event]
          waitUntilDone:NO];
}

- (void)deliver:(NSValue*)boxed {
  const Event& event = *static_cast<const Event*>(boxed.pointerValue);
  ManagerState& state = stateOf<ManagerState>(self);
  id<CLLocationManagerDelegate> delegate = state.delegate;
  const char* missing = "";
  switch (event.kind) {
    case Event::Kind::status: {
      if (&event != &kAuthorizationCallback)
        state.status = static_cast<CLAuthorizationStatus>(event.status);
      const bool heard =
          answers(delegate, @selector(locationManagerDidChangeAuthorization:), &missing);
      record("callback locationManagerDidChangeAuthorization: status %d%s",
             static_cast<int>(state.status), missing);
      if (heard) [delegate locationManagerDidChangeAuthorization:self];
      return;
    }
    case Event::Kind::fixes: {
      NSMutableArray<CLLocation*>* locations = [NSMutableArray array];
      for (const Fix& fix : event.fixes) {
        CLLocation* location = [[CLLocation alloc] init];
        stateOf<Fix>(location) = fix;
        [locations addObject:location];
        [location release];
      }
      const bool heard =
          answers(delegate, @selector(locationManager:didUpdateLocations:), &missing);
      record("callback locationManager:didUpdateLocations: %zu fixes%s", event.fixes.size(),
             missing);
      if (heard) [delegate locationManager:self didUpdateLocations:locations];
      return;
    }
    case Event::Kind::error: {
      NSError* error = [NSError errorWithDomain:kCLErrorDomain code:event.error userInfo:nil];
      const bool heard = answers(delegate, @selector(locationManager:didFailWithError:), &missing);
      record("callback locationManager:didFailWithError: code %ld%s", event.error, missing);
      if (heard) [delegate locationManager:self didFailWithError:error];
      return;
    }
  }
}

@end
