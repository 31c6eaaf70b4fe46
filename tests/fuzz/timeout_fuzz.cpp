// Fuzzes readTimeoutSeconds: the input, split at NUL bytes, is the whole argument list.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "main/driver.h"

namespace {

// A broken guarantee ends the run the way a crash does, so libFuzzer keeps the input.
void require(bool holds, const char* guarantee) {
  if (holds) return;
  std::fprintf(stderr, "broken guarantee: %s\n", guarantee);
  std::abort();
}

std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> texts;
  if (input.empty()) return texts;
  for (size_t start = 0;;) {
    const size_t end = input.find('\0', start);
    texts.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return texts;
    start = end + 1;
  }
}

double readFrom(const std::vector<std::string>& texts) {
  std::vector<const char*> args;
  for (const std::string& text : texts) args.push_back(text.c_str());
  return readTimeoutSeconds(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> texts =
      splitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  const double seconds = readFrom(texts);
  require(seconds >= 1 && seconds <= 600, "the limit is within 1...600");

  const auto option = std::find(texts.begin(), texts.end(), "--timeout");
  if (option == texts.end() || option + 1 == texts.end()) {
    require(seconds == 55, "55 without the option and a value after it");
    return 0;
  }
  const std::string& value = *(option + 1);
  require(readFrom({"--timeout", value}) == seconds,
          "only the first option and the argument after it count");
  if (value.empty() || std::isspace(static_cast<unsigned char>(value[0]))) {
    require(seconds == 55, "55 for an empty value or one with leading white space");
    return 0;
  }

  // A second, locale-free parser: whatever it reads in full, readTimeoutSeconds must agree.
  // It knows fewer forms (no leading plus, no hexadecimal); those get only the range check.
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (end != value.data() + value.size()) return 0;
  if (error == std::errc::result_out_of_range)
    require(seconds == 1 || seconds == 600, "a value beyond a double's range gives a bound");
  else if (std::isnan(number))
    require(seconds == 1, "not a number gives 1");
  else
    require(seconds == std::clamp(number, 1.0, 600.0), "a number is clamped to 1...600");
  return 0;
}
