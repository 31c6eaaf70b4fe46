#include "main/result.h"

#include <cmath>
#include <cstdlib>

#include "main/shortest_decimal.h"
#include "main/standard_streams.h"
#include "platform/trace.h"

namespace {

// CoreLocation marks a fix whose coordinates are invalid with a negative accuracy. Every
// comparison is false for NaN, and the ranges keep out the infinities.
bool isPosition(const LocationResult& location) {
  return std::isfinite(location.accuracy) && location.accuracy >= 0 &&
         std::fabs(location.latitude) <= 90 && std::fabs(location.longitude) <= 180;
}

std::string formatLocation(const LocationResult& location) {
  std::string out = "{\"accuracy\":";
  out += shortestDecimal(location.accuracy);
  out += ",\"latitude\":";
  out += shortestDecimal(location.latitude);
  out += ",\"longitude\":";
  out += shortestDecimal(location.longitude);
  out += '}';
  return out;
}

std::string formatCode(ResultCode code) {
  return "{\"code\":" + std::to_string(static_cast<int>(code)) + "}";
}

}  // namespace

std::string formatResult(const ResultRecord& record) {
  if (const auto* location = std::get_if<LocationResult>(&record)) {
    if (!isPosition(*location)) return formatCode(ResultCode::failed);
    return formatLocation(*location);
  }
  return formatCode(std::get<ResultCode>(record));
}

void emit(const ResultRecord& record, int output) {
  const std::string line = formatResult(record);
  // Only failure lines go to the trace: the position itself never does.
  if (line.starts_with("{\"code\""))
    platform::trace("result: %s", line.c_str());
  else
    platform::trace("result: a position");
  // One write for the whole line, so a reader never sees a line without its end.
  if (output >= 0) writeAll(output, line + '\n');
  std::exit(0);
}
