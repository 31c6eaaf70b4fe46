// The Windows backend's mapping of the Geolocator's answers to verdicts. Pure values, so it runs
// here as on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/windows/outcomes.h"

namespace {

using platform::windows::Verdict;

constexpr std::int32_t kStarted = 0, kCompleted = 1, kCanceled = 2, kError = 3;
constexpr std::int32_t kAccessDenied = static_cast<std::int32_t>(0x80070005);
constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t kTimeout = static_cast<std::int32_t>(0x800705b4);  // ERROR_TIMEOUT

TEST(WindowsCompletion, OnlyAccessDeniedRefusesOnlyCompletedGoesOnOnlyATimeOutTimesOut) {
  struct Case {
    const char* name;
    std::int32_t asyncStatus, errorCode;
    Verdict verdict;
  };
  const Case cases[] = {
      {"completed", kCompleted, 0, Verdict::go},
      {"access denied", kError, kAccessDenied, Verdict::refused},
      {"another error", kError, kFail, Verdict::failed},
      {"timed out inside Windows", kError, kTimeout, Verdict::timedOut},
      {"canceled, timed out", kCanceled, kTimeout, Verdict::failed},
      {"error without a code", kError, 0, Verdict::failed},
      {"canceled", kCanceled, 0, Verdict::failed},
      {"canceled, access denied", kCanceled, kAccessDenied, Verdict::failed},
      {"still started", kStarted, 0, Verdict::failed},
      {"unknown status", 7, kAccessDenied, Verdict::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::windows::completionVerdict(c.asyncStatus, c.errorCode), c.verdict);
  }
}

TEST(WindowsAccess, AllowedAndUnspecifiedGoOnDeniedRefuses) {
  EXPECT_EQ(platform::windows::accessVerdict(1), Verdict::go);       // Allowed
  EXPECT_EQ(platform::windows::accessVerdict(0), Verdict::go);       // Unspecified
  EXPECT_EQ(platform::windows::accessVerdict(2), Verdict::refused);  // Denied
  EXPECT_EQ(platform::windows::accessVerdict(3), Verdict::failed);
  EXPECT_EQ(platform::windows::accessVerdict(-1), Verdict::failed);
}

TEST(WindowsPositionTimeOut, WindowsGivingUpAt95PercentStillDoesSoAfterTheLimit) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // From a request asked as the limit passes to one asked with the longest limit.
  for (const milliseconds left : {milliseconds(1), milliseconds(900), milliseconds(2000),
                                  milliseconds(55000), milliseconds(600000)}) {
    SCOPED_TRACE(left.count());
    const auto given = platform::windows::positionRequestTimeout(left);
    EXPECT_GE(given, left + seconds(2));
    EXPECT_GT(given * 95 / 100, left);
  }
}

}  // namespace
