#include "main/driver.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "c_locale_functions.h"
#include "main/reader.h"
#include "platform/trace.h"

namespace {

constexpr std::string_view kTimeoutOption = "--timeout";
constexpr double kDefaultTimeoutSeconds = 55.0;
constexpr double kMaxTimeoutSeconds = 600.0;
constexpr double kMinTimeoutSeconds = 1.0;

// strtod's syntax in the C locale, so the decimal separator is always a full
// stop; the whole text must be the number, with no leading white space.
std::optional<double> parseSeconds(const char* text) {
  // A whole number of seconds, the usual form, is read without the locale: newlocale and
  // strtod_l bring a dozen pages of the C library's code into a fresh process, a cost every run
  // would pay. Digits alone, within an unsigned int, are exactly the number strtod_l reads.
  const char* const textEnd = text + std::strlen(text);
  unsigned wholeSeconds = 0;
  const auto [wholeEnd, error] = std::from_chars(text, textEnd, wholeSeconds);
  if (error == std::errc{} && wholeEnd == textEnd) return wholeSeconds;
  if (*text == '\0' || std::strchr(" \t\n\v\f\r", *text) != nullptr) return std::nullopt;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (cLocale == locale_t{}) return std::nullopt;
  char* end = nullptr;
  double value = strtod_l(text, &end, cLocale);
  if (end == text || *end != '\0') return std::nullopt;
  return value;
}

platform::Instant later(platform::Instant from, std::chrono::duration<double> by) {
  return from + std::chrono::duration_cast<platform::Instant::duration>(by);
}

}  // namespace

double readTimeoutSeconds(std::span<const char* const> args) {
  auto option =
      std::find_if(args.begin(), args.end(), [](const char* arg) { return arg == kTimeoutOption; });
  if (option == args.end() || option + 1 == args.end()) return kDefaultTimeoutSeconds;
  std::optional<double> value = parseSeconds(*(option + 1));
  if (!value) return kDefaultTimeoutSeconds;
  // In this order, so that infinity gives 600 and NaN, failing both tests, gives 1.
  double seconds = kMaxTimeoutSeconds < *value ? kMaxTimeoutSeconds : *value;
  if (!(seconds >= kMinTimeoutSeconds)) seconds = kMinTimeoutSeconds;
  return seconds;
}

void runLocate(platform::Platform& platform, std::span<const char* const> args, const Emit& emit) {
  // These live as long as the process: the tool's emit ends it from inside a
  // callback with exit(), which does not unwind this frame.
  const double timeoutSeconds = readTimeoutSeconds(args);
  const std::chrono::duration<double> limit(timeoutSeconds);
  platform::trace("time limit %g s", timeoutSeconds);

  // The check may wait on a bus too; the limit bounds it as it bounds the wait for a fix.
  switch (platform.locationServicesEnabled(later(platform.now(), limit))) {
    case platform::ServicesCheck::on:
      platform::trace("location services are on");
      break;
    case platform::ServicesCheck::off:
      platform::trace("location services are off or cannot be reached");
      return emit(ResultCode::refused);
    case platform::ServicesCheck::unanswered:
      platform::trace("no answer about location services within the limit");
      return emit(ResultCode::timedOut);
    case platform::ServicesCheck::failed:
      platform::trace("the services check failed");
      return emit(ResultCode::failed);
  }

  const auto reader = std::make_unique<Reader>(platform.makeLocationManager(), emit);
  reader->start();

  // The time spent getting here does not count against the limit.
  const platform::Instant deadline = later(platform.now(), limit);
  for (platform::Instant now = platform.now(); now < deadline; now = platform.now()) {
    if (!platform.runUntil(later(now, platform::kSlice))) {
      platform::trace("the event loop failed");
      return emit(ResultCode::failed);
    }
  }
  platform::trace("the time limit passed");
  emit(ResultCode::timedOut);
}
