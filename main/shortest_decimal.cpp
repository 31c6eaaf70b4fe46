// std::to_chars for doubles is missing from Apple's C++ library before macOS 13.3, so the digits
// come from printf's correctly rounded "%.*e" and a correctly rounded reader (read_double.h, the
// C library's strtod where it rounds correctly), which every supported system has. Both follow
// the C locale, whose decimal point is a full stop: the tool never calls setlocale.
#include "main/shortest_decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "read_double.h"

namespace {

// A decimal in scientific form, d.ddd × 10^exponent: digits "125", exponent −2 is 0.0125.
struct Decimal {
  std::string digits;
  int exponent;
};

// The non-negative `magnitude` rounded to `precision` + 1 significant digits.
Decimal rounded(double magnitude, int precision) {
  char text[32];  // "%.16e" of the largest double, "1.7976931348623157e+308", is 23 characters
  std::snprintf(text, sizeof text, "%.*e", precision, magnitude);
  Decimal decimal{.digits = {}, .exponent = 0};
  const char* c = text;
  for (; *c != 'e'; ++c)
    if (*c != '.') decimal.digits += *c;
  decimal.exponent = std::atoi(c + 1);
  return decimal;
}

// The decimal with as many digits that is one unit in the last digit larger.
Decimal nextUp(Decimal decimal) {
  auto digit = decimal.digits.rbegin();
  for (; digit != decimal.digits.rend() && *digit == '9'; ++digit) *digit = '0';
  if (digit != decimal.digits.rend()) {
    ++*digit;
    return decimal;
  }
  // 9.99 became 0.00: it is 1.00 with the next exponent.
  decimal.digits.front() = '1';
  ++decimal.exponent;
  return decimal;
}

bool readsBackAs(const Decimal& decimal, double magnitude) {
  const int lastDigitExponent = decimal.exponent - static_cast<int>(decimal.digits.size()) + 1;
  const std::string text = decimal.digits + 'e' + std::to_string(lastDigitExponent);
  return readDouble(text.c_str()) == magnitude;
}

// The fewest significant digits that read back as `magnitude`, and of those the nearest.
Decimal shortestReadingBack(double magnitude) {
  // Seventeen significant digits always read back.
  for (int precision = 0; precision < 16; ++precision) {
    const Decimal nearest = rounded(magnitude, precision);
    if (readsBackAs(nearest, magnitude)) return nearest;
    // At a power of two the next double down is half as far away as the next one up, so the
    // nearest decimal, below, can miss while the one above, further away, still reads back.
    const Decimal above = nextUp(nearest);
    if (readsBackAs(above, magnitude)) return above;
  }
  return rounded(magnitude, 16);
}

std::string fixedNotation(const Decimal& decimal, double magnitude) {
  const int count = static_cast<int>(decimal.digits.size());
  if (decimal.exponent >= count - 1) {
    // No fraction: `magnitude` is a whole number then, and of the texts as long as this the
    // exact one is nearest, so it is the one written (36028797018963968, not ...970).
    char text[320];  // the largest double has 309 digits
    std::snprintf(text, sizeof text, "%.0f", magnitude);
    return text;
  }
  if (decimal.exponent >= 0)
    return decimal.digits.substr(0, decimal.exponent + 1) + '.' +
           decimal.digits.substr(decimal.exponent + 1);
  return "0." + std::string(-decimal.exponent - 1, '0') + decimal.digits;
}

std::string scientificNotation(const Decimal& decimal) {
  std::string text = decimal.digits.substr(0, 1);
  if (decimal.digits.size() > 1) text += '.' + decimal.digits.substr(1);
  text += decimal.exponent < 0 ? "e-" : "e+";
  const std::string exponent = std::to_string(std::abs(decimal.exponent));
  // Like printf, at least two exponent digits.
  if (exponent.size() < 2) text += '0';
  return text + exponent;
}

}  // namespace

std::string shortestDecimal(double value) {
  const double magnitude = std::fabs(value);
  const Decimal decimal = shortestReadingBack(magnitude);
  const std::string fixed = fixedNotation(decimal, magnitude);
  const std::string scientific = scientificNotation(decimal);
  return (std::signbit(value) ? "-" : "") +
         (fixed.size() <= scientific.size() ? fixed : scientific);
}
