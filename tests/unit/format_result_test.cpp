// The result line's text, the same on every platform; the process around it is tested in
// result_test.cpp (POSIX) and, on Windows, by running the built tool under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "main/result.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatResult, Table) {
  struct Case {
    const char* name;
    ResultRecord record;
    const char* line;
  };
  const Case cases[] = {
      {"refused", ResultCode::refused, R"({"code":1})"},
      {"failed", ResultCode::failed, R"({"code":2})"},
      {"timed out", ResultCode::timedOut, R"({"code":3})"},
      {"keys sorted", LocationResult{.accuracy = 65, .latitude = 52.52, .longitude = 13.405},
       R"({"accuracy":65,"latitude":52.52,"longitude":13.405})"},
      {"south, west and an accuracy of zero", LocationResult{0, -33.8688, -151.2093},
       R"({"accuracy":0,"latitude":-33.8688,"longitude":-151.2093})"},
      {"north pole, longitude -180", LocationResult{1, 90, -180},
       R"({"accuracy":1,"latitude":90,"longitude":-180})"},
      {"south pole, longitude 180", LocationResult{1, -90, 180},
       R"({"accuracy":1,"latitude":-90,"longitude":180})"},
      {"shortest round trip", LocationResult{0.1, 1.0 / 3, 1e-7},
       R"({"accuracy":0.1,"latitude":0.3333333333333333,"longitude":1e-07})"},
      {"large and tiny magnitudes", LocationResult{1e300, 5e-324, -0.0},
       R"({"accuracy":1e+300,"latitude":5e-324,"longitude":-0})"},
      {"NaN latitude cannot be JSON", LocationResult{10, kNaN, 0}, R"({"code":2})"},
      {"infinite accuracy cannot be JSON", LocationResult{kInf, 0, 0}, R"({"code":2})"},
      {"negative infinite longitude", LocationResult{10, 0, -kInf}, R"({"code":2})"},
      {"infinite latitude", LocationResult{10, kInf, 0}, R"({"code":2})"},
      {"negative accuracy: coordinates invalid", LocationResult{-1, 52.52, 13.405},
       R"({"code":2})"},
      {"least negative accuracy", LocationResult{-5e-324, 52.52, 13.405}, R"({"code":2})"},
      {"latitude past 90", LocationResult{10, 90.00000000000001, 0}, R"({"code":2})"},
      {"latitude past -90", LocationResult{10, -90.00000000000001, 0}, R"({"code":2})"},
      {"longitude past 180", LocationResult{10, 0, 180.00000000000003}, R"({"code":2})"},
      {"longitude past -180", LocationResult{10, 0, -180.00000000000003}, R"({"code":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatResult(c.record), c.line);
  }
}

TEST(FormatResult, NumbersReadBackExactly) {
  const double values[] = {52.520008,          13.404954,           2.2250738585072014e-308,
                           179.99999999999997, -89.123456789012345, 128.00000000000003};
  for (double value : values) {
    std::string line = formatResult(LocationResult{1, 0, value});
    const char* text = line.c_str() + line.rfind(':') + 1;
    EXPECT_EQ(std::strtod(text, nullptr), value) << line;
  }
}

}  // namespace
