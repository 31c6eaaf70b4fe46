// What the scripted CoreLocation does in one test: read once from the JSON file named in
// PEMBERIX_TEST_CORELOCATION_SCRIPT. Every key may be left out:
//
//   {"services": true,          whether Location Services are on; null: the check never answers
//    "servicesSeconds": 0,      how long +locationServicesEnabled takes to answer
//    "status": 3,               the authorization status at start (CLAuthorizationStatus)
//    "answer": [EVENT, ...],    what follows the first requestWhenInUseAuthorization
//    "updates": [EVENT, ...]}   what follows the first startUpdatingLocation
//
// where each EVENT comes `after` seconds after the one before it (or after the call):
//
//   {"after": 0.2, "status": 2}                   the status changes to 2, and the delegate hears
//   {"after": 0.2, "fixes": [[LAT, LON, ACC]]}    a list of fixes, oldest first; may be empty
//   {"after": 0.2, "error": 0}                    an error of kCLErrorDomain with this code
#pragma once

#include <optional>
#include <vector>

namespace stand_in {

struct Fix {
  double latitude, longitude, horizontalAccuracy;
};

struct Event {
  enum class Kind { status, fixes, error };
  double after = 0;
  Kind kind = Kind::status;
  int status = 0;
  std::vector<Fix> fixes;
  long error = 0;
};

struct Script {
  // Empty: the services check never answers.
  std::optional<bool> services = true;
  double servicesSeconds = 0;
  int status = 0;
  std::vector<Event> answer;
  std::vector<Event> updates;
};

// The test's script, read on first use; a script that cannot be read is recorded and ends the
// process with abort(), so that no test passes on a script it did not mean.
const Script& script();

}  // namespace stand_in
