// The tool's one output: a result record, written as one line of compact JSON.
#pragma once

#include <functional>
#include <string>
#include <variant>

// A position, as the location service reported it.
struct LocationResult {
  double accuracy;   // metres
  double latitude;   // degrees
  double longitude;  // degrees

  bool operator==(const LocationResult&) const = default;
};

// Why no position was reported.
enum class ResultCode : int {
  refused = 1,   // location services off, permission refused, or the service's denied error
  failed = 2,    // any other error of the location service
  timedOut = 3,  // nothing arrived before the deadline
};

using ResultRecord = std::variant<LocationResult, ResultCode>;

// Ends the run with `record`. The tool's own emit never returns; test doubles do.
using Emit = std::function<void(const ResultRecord&)>;

// The line's JSON text without its line feed: keys sorted, no spaces. A location
// that is not a position (a value JSON cannot carry, a negative accuracy, a latitude
// outside -90…90 or a longitude outside -180…180) becomes the failure with code 2.
std::string formatResult(const ResultRecord& record);

// Writes `record` as one line to `output` (nowhere when it is -1) and ends the process with
// status 0. A failed write ends it the same way: there is nobody left to tell.
[[noreturn]] void emit(const ResultRecord& record, int output);
