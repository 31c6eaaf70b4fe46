#include "main/result.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include "platform/trace.h"

namespace {

void appendNumber(std::string& out, double value) {
  char buffer[32];  // the longest shortest-round-trip double is 24 characters
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

std::string formatLocation(const LocationResult& location) {
  std::string out = "{\"accuracy\":";
  appendNumber(out, location.accuracy);
  out += ",\"latitude\":";
  appendNumber(out, location.latitude);
  out += ",\"longitude\":";
  appendNumber(out, location.longitude);
  out += '}';
  return out;
}

std::string formatCode(ResultCode code) {
  return "{\"code\":" + std::to_string(static_cast<int>(code)) + "}";
}

// Completes the write across partial writes and interruptions; any other
// failure is given up on, as there is nobody left to tell.
void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string formatResult(const ResultRecord& record) {
  if (const auto* location = std::get_if<LocationResult>(&record)) {
    if (!std::isfinite(location->accuracy) || !std::isfinite(location->latitude) ||
        !std::isfinite(location->longitude))
      return formatCode(ResultCode::failed);
    return formatLocation(*location);
  }
  return formatCode(std::get<ResultCode>(record));
}

void emit(const ResultRecord& record) {
  const std::string line = formatResult(record);
  // Only failure lines go to the trace: the position itself never does.
  if (line.starts_with("{\"code\""))
    platform::trace("result: %s", line.c_str());
  else
    platform::trace("result: a position");
  // A reader that has gone away must not turn into a signal death or a message.
  std::signal(SIGPIPE, SIG_IGN);
  // One write for the whole line, so a reader never sees a line without its end.
  writeAll(STDOUT_FILENO, line + '\n');
  std::exit(0);
}
