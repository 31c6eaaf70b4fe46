// The platform seam: the few operations the tool needs from the operating
// system's location service, its run loop and its clock. The build picks one
// backend; callers never know which.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

// A monotonic instant: changes of the wall clock neither stretch nor cut a wait.
using Instant = std::chrono::steady_clock::time_point;

// The longest a run-loop slice lasts: the tool gets its turn back at least this often.
inline constexpr std::chrono::milliseconds kSlice{250};

// One fix, as the service reports it: degrees, and metres of horizontal accuracy.
struct Location {
  double latitude;
  double longitude;
  double horizontalAccuracy;
};

// A failure reported by the location service.
struct LocationError {
  long code;
};

// The error code that means the request for a location was denied.
inline constexpr long kErrorDenied = 1;

// The person's decision about this tool, with the values of CoreLocation's
// CLAuthorizationStatus.
using AuthorizationStatus = std::int32_t;
inline constexpr AuthorizationStatus kNotDetermined = 0;
inline constexpr AuthorizationStatus kRestricted = 1;
inline constexpr AuthorizationStatus kDenied = 2;
inline constexpr AuthorizationStatus kAuthorizedAlways = 3;
inline constexpr AuthorizationStatus kAuthorizedWhenInUse = 4;

// Desired accuracy of three kilometres, in metres.
inline constexpr double kAccuracyThreeKilometers = 3000.0;

class LocationManager;

// Receives a manager's callbacks, on the main thread, inside run-loop slices only.
class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // The manager's authorizationStatus may have changed.
  virtual void locationManagerDidChangeAuthorization(LocationManager& manager) = 0;
  // Fixes arrived, oldest first; the list may be empty.
  virtual void locationManagerDidUpdateLocations(LocationManager& manager,
                                                 std::span<const Location> locations) = 0;
  // The manager could not get a location.
  virtual void locationManagerDidFailWithError(LocationManager& manager,
                                               const LocationError& error) = 0;
};

// One conversation with the location service. Abstract so it can be mocked out for tests.
class LocationManager {
 public:
  virtual ~LocationManager() = default;
  // Later callbacks go to `delegate`, which must outlive the manager.
  virtual void setDelegate(LocationManagerDelegate* delegate) = 0;
  // The accuracy wanted, in metres; a hint to the service, not a filter.
  virtual void setDesiredAccuracy(double metres) = 0;
  // The current decision, answered at once.
  virtual AuthorizationStatus authorizationStatus() const = 0;
  // Returns at once; the answer comes later through the authorization callback.
  virtual void requestWhenInUseAuthorization() = 0;
  // Returns at once; fixes or an error come later through the delegate.
  virtual void startUpdatingLocation() = 0;
};

// What the services check found.
enum class ServicesCheck {
  on,          // the location service is there to ask
  off,         // switched off, absent, or its bus cannot be reached or closed before answering
  unanswered,  // nothing came before the deadline
  failed,      // any other failure: the service left with the question unanswered, the tool
               // could not ask, or its event loop broke
};

// The operating system as the tool sees it. Abstract so it can be mocked out for tests.
class Platform {
 public:
  virtual ~Platform() = default;
  // Whether location services are on for this machine; gives up waiting at `deadline`.
  virtual ServicesCheck locationServicesEnabled(Instant deadline) = 0;
  // A new manager; asks the service nothing yet.
  virtual std::unique_ptr<LocationManager> makeLocationManager() = 0;
  // The current instant.
  virtual Instant now() = 0;
  // Runs the main thread's event loop until `end` at the latest; may return earlier. False
  // when the loop is broken and can deliver nothing more.
  virtual bool runUntil(Instant end) = 0;
};

// The backend the build chose. It lives until the process ends.
Platform& systemPlatform();

}  // namespace platform
