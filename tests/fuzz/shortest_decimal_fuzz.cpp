// Fuzzes shortestDecimal against std::to_chars, which it must match byte for byte: the input's
// first eight bytes, zero-padded, are the double.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/shortest_decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double value = 0;
  std::memcpy(&value, data, std::min(size, sizeof value));
  if (!std::isfinite(value)) return 0;
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  const std::string expected(text, end);
  const std::string written = shortestDecimal(value);
  if (written == expected) return 0;
  // A mismatch ends the run the way a crash does, so libFuzzer keeps the input.
  std::fprintf(stderr, "shortestDecimal wrote %s where to_chars writes %s\n", written.c_str(),
               expected.c_str());
  std::abort();
}
