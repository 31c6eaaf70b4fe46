// What a run of pemberix-locate came to, read from what it wrote to standard output, and what to
// tell the person about it. Shared by posix_caller.cpp and windows_caller.cpp; the JSON parser is
// nlohmann/json (header-only), but any parser will do.
#pragma once

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace pemberix {

struct Position {
  double latitude;   // degrees, -90…90
  double longitude;  // degrees, -180…180
  double accuracy;   // metres, 0 or more
};

enum class Code { refused = 1, failed = 2, timedOut = 3 };

using Outcome = std::variant<Position, Code>;

// The number under `key` in `line`, when it is one within low…high.
inline std::optional<double> number(const nlohmann::json& line, const char* key, double low,
                                    double high) {
  const auto found = line.find(key);
  if (found == line.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
  return value;
}

// The first line of `output`. Anything but one whole line of one of the two shapes is code 2:
// no line feed (the tool crashed or was killed), no JSON, a key missing or added, another code,
// a number out of its range.
inline Outcome readOutcome(std::string_view output) {
  const auto end = output.find('\n');
  if (end == std::string_view::npos) return Code::failed;
  // Without exceptions: a line that is not JSON comes back as a discarded value.
  const auto line = nlohmann::json::parse(output.substr(0, end), nullptr, false);
  if (!line.is_object()) return Code::failed;
  if (line.size() == 1) {
    const auto code = line.find("code");
    if (code == line.end() || !code->is_number_integer()) return Code::failed;
    const auto value = code->get<long long>();
    return value >= 1 && value <= 3 ? static_cast<Code>(value) : Code::failed;
  }
  const auto latitude = number(line, "latitude", -90, 90);
  const auto longitude = number(line, "longitude", -180, 180);
  const auto accuracy = number(line, "accuracy", 0, std::numeric_limits<double>::max());
  if (line.size() != 3 || !latitude || !longitude || !accuracy) return Code::failed;
  return Position{*latitude, *longitude, *accuracy};
}

// What the application tells the person (its settings pages are in docs/integrating.md).
inline std::string tell(const Outcome& outcome) {
  if (const auto* position = std::get_if<Position>(&outcome)) {
    char text[128];
    std::snprintf(text, sizeof text, "Location sent to the bot: %.5f, %.5f (within %.0f m)",
                  position->latitude, position->longitude, position->accuracy);
    return text;
  }
  switch (std::get<Code>(outcome)) {
    case Code::refused:
      return "Location is off, or not allowed for Pemberix: switch it on in the system's "
             "location settings.";
    case Code::timedOut:
      return "No location was found in time. If the system asked you about location, answer "
             "it, then try again.";
    case Code::failed:
      break;
  }
  return "Your location could not be read this time. Please try again later.";
}

}  // namespace pemberix
