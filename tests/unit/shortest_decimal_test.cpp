// shortestDecimal must write what std::to_chars writes, which the C++ library of the Linux build
// has; so the comparison is made here, where both exist.
#include "main/shortest_decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string toChars(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

// Counts the values that differ and reports the first few, so a fault shows as examples
// rather than as thousands of failures.
class Comparison {
 public:
  void check(double value) {
    const std::string written = shortestDecimal(value);
    const std::string expected = toChars(value);
    if (written == expected) return;
    if (++mismatches <= 10)
      ADD_FAILURE() << "for " << expected << " (bits " << std::hex << bitsOf(value) << std::dec
                    << ") shortestDecimal wrote " << written;
  }
  ~Comparison() { EXPECT_EQ(mismatches, 0); }

 private:
  static std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
  long mismatches = 0;
};

double fromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(ShortestDecimal, TrickyValues) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kMinNormal = std::numeric_limits<double>::min();
  constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();
  const double values[] = {
      0.0, -0.0, 1, -1, 0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 52.52, 13.405, -33.8688,
      -151.2093, 3542.5, 179.99999999999997, -89.99999999999999, 90, -180,
      // Where fixed and scientific notation are as long, or one character apart.
      0.001, 0.0001, 0.00012, 0.0012345, 1e-7, 1.5e-5, 10000, 100000, 123400000, 1234000000, 1e15,
      1e16, 1e17, 1.2345678901234568e17, 9007199254740992, 9007199254740994,
      // Exponents of one, two and three digits; the ends of the range.
      1e9, 1e-9, 1e10, 1e-10, 1e99, 1e100, 1e-99, 1e-100, 1e22, 1e23, 1e300, 9.999999999999999e22,
      kMax, -kMax, kMinNormal, std::nextafter(kMinNormal, 0.0), kMinSubnormal, -kMinSubnormal,
      2 * kMinSubnormal, 1.7976931348623155e308, 2.2250738585072011e-308, 4.9406564584124654e-324,
      // Nine after nine: rounding up carries into a new leading digit.
      9.5, 99.5, 0.95, 9.999999999999998, 999999999999999.9, 9.999999999999999e-5};
  Comparison comparison;
  for (double value : values) comparison.check(value);
}

// At a power of two the neighbouring doubles are closer below than above, which printf's
// nearest digits alone get wrong.
TEST(ShortestDecimal, PowersOfTwoAndTheirNeighbours) {
  Comparison comparison;
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    const double power = std::ldexp(1.0, exponent);
    for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power)}) {
      comparison.check(value);
      comparison.check(-value);
    }
  }
}

// Random bit patterns: mostly sixteen or seventeen digits in scientific notation.
TEST(ShortestDecimal, RandomFiniteDoubles) {
  std::mt19937_64 random(20240611);  // fixed, so every run checks the same values
  Comparison comparison;
  for (int checked = 0; checked < 100000;) {
    const double value = fromBits(random());
    if (!std::isfinite(value)) continue;
    comparison.check(value);
    ++checked;
  }
}

// Random short decimals near one: every digit count and both notations, across the lengths
// at which to_chars switches between them.
TEST(ShortestDecimal, RandomShortDecimals) {
  std::mt19937_64 random(7);
  Comparison comparison;
  for (int i = 0; i < 100000; ++i) {
    std::string text(1 + random() % 17, '0');
    for (char& digit : text) digit = static_cast<char>('0' + random() % 10);
    text += 'e' + std::to_string(static_cast<int>(random() % 61) - 30);
    const double value = std::strtod(text.c_str(), nullptr);
    comparison.check(random() % 2 ? value : -value);
  }
}

}  // namespace
