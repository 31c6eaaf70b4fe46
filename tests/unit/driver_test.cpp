#include "main/driver.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace {

using fake::Seconds;

double timeoutOf(std::vector<const char*> args) { return readTimeoutSeconds(args); }

TEST(ReadTimeoutSeconds, Table) {
  struct Case {
    const char* name;
    std::vector<const char*> args;
    double seconds;
  };
  const Case cases[] = {
      {"no arguments at all", {}, 55},
      {"program path only", {"tool"}, 55},
      {"option last", {"tool", "--timeout"}, 55},
      {"letters", {"tool", "--timeout", "abc"}, 55},
      {"empty value", {"tool", "--timeout", ""}, 55},
      {"leading space", {"tool", "--timeout", " 5"}, 55},
      {"leading tab", {"tool", "--timeout", "\t5"}, 55},
      {"leading line feed", {"tool", "--timeout", "\n5"}, 55},
      {"trailing space", {"tool", "--timeout", "5 "}, 55},
      {"trailing letters", {"tool", "--timeout", "5s"}, 55},
      {"decimal comma", {"tool", "--timeout", "2,5"}, 55},
      {"fraction", {"tool", "--timeout", "2.5"}, 2.5},
      {"zero", {"tool", "--timeout", "0"}, 1},
      {"negative", {"tool", "--timeout", "-3"}, 1},
      {"above the bound", {"tool", "--timeout", "1000"}, 600},
      {"upper bound", {"tool", "--timeout", "600"}, 600},
      {"lower bound", {"tool", "--timeout", "1"}, 1},
      {"exponent", {"tool", "--timeout", "1e2"}, 100},
      {"leading plus", {"tool", "--timeout", "+7"}, 7},
      {"beyond double range", {"tool", "--timeout", "1e999"}, 600},
      {"first occurrence wins", {"tool", "--timeout", "30", "--timeout", "40"}, 30},
      {"option as the value", {"tool", "--timeout", "--timeout", "40"}, 55},
      {"unusable first, later ignored", {"tool", "--timeout", "x", "--timeout", "40"}, 55},
      {"other arguments around", {"tool", "-v", "--timeout", "12", "extra"}, 12},
      {"joined by equals sign", {"tool", "--timeout=5"}, 55},
      {"other letter case", {"tool", "--Timeout", "5"}, 55},
      {"single dash", {"tool", "-timeout", "5"}, 55},
      {"option at position 0", {"--timeout", "9"}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(timeoutOf(c.args), c.seconds);
  }
}

// Hexadecimal text, infinities and NaN are numbers or not as the C library's conversion decides:
// glibc's and Apple's read them, Windows' C runtime does not, and then the limit is 55. Whatever
// the conversion yields goes through the same clamp.
TEST(ReadTimeoutSeconds, FormsTheConversionDecides) {
  struct Case {
    const char* name;
    const char* value;
    double seconds;
  };
  const Case cases[] = {
      {"hexadecimal", "0x10", 16},
      {"infinity", "inf", 600},
      {"negative infinity", "-infinity", 1},
      {"not a number", "nan", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(timeoutOf({"tool", "--timeout", c.value}),
              CONVERSION_READS_SPECIAL_FORMS ? c.seconds : 55);
  }
}

TEST(ReadTimeoutSeconds, DecimalPointDoesNotFollowTheLocale) {
  // A locale with a decimal comma must not change how the value reads. Its name is the C
  // library's, so the build gives it (DECIMAL_COMMA_LOCALE); on Linux the test set-up generates
  // it. Without it the test would prove nothing, so it fails instead.
  ASSERT_NE(std::setlocale(LC_ALL, DECIMAL_COMMA_LOCALE), nullptr)
      << DECIMAL_COMMA_LOCALE << " is not available here (scripts/setup --test generates it)";
  const std::string decimalPoint = std::localeconv()->decimal_point;
  const double withPoint = timeoutOf({"tool", "--timeout", "2.5"});
  const double withComma = timeoutOf({"tool", "--timeout", "2,5"});
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(decimalPoint, ",");
  EXPECT_EQ(withPoint, 2.5);
  EXPECT_EQ(withComma, 55);
}

struct DriverTest : testing::Test {
  // Runs the tool on the fake platform to its one result. Like the tool's own emit, the
  // journal's never returns, so nothing can run after the result.
  void run(std::vector<const char*> args) {
    try {
      runLocate(platform, args, journal.endsRun());
    } catch (const fake::RunEnded&) {
    }
    ASSERT_EQ(journal.results.size(), 1u) << "the run must end in exactly one result";
  }

  size_t firstIndexOf(const std::string& call) const {
    return std::find(journal.calls.begin(), journal.calls.end(), call) - journal.calls.begin();
  }

  ResultRecord result() const { return journal.results.front(); }

  fake::Journal journal;
  fake::Platform platform{journal};
};

TEST_F(DriverTest, ServicesCheckWithoutAnAnswerEndsTheRunWithoutAReader) {
  struct Case {
    const char* name;
    platform::ServicesCheck check;
    ResultCode code;
  };
  const Case cases[] = {
      {"off", platform::ServicesCheck::off, ResultCode::refused},
      {"unanswered within the limit", platform::ServicesCheck::unanswered, ResultCode::timedOut},
      {"event loop broken", platform::ServicesCheck::failed, ResultCode::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal = {};
    platform.servicesCheck = c.check;
    run({"tool", "--timeout", "600"});
    EXPECT_EQ(result(), ResultRecord{c.code});
    EXPECT_EQ(journal.calls.front(), "now");
    EXPECT_EQ(journal.calls[1], "locationServicesEnabled");
    EXPECT_EQ(firstIndexOf("makeLocationManager"), journal.calls.size());
    EXPECT_TRUE(platform.slices.empty());
  }
}

TEST_F(DriverTest, ServicesCheckWaitsNoLongerThanTheLimit) {
  platform.clock += std::chrono::seconds(7);
  run({"tool", "--timeout", "2.5"});
  EXPECT_EQ(Seconds(platform.checkDeadline - platform.checkStart).count(), 2.5);
}

TEST_F(DriverTest, RefusalInStartEndsTheRunBeforeTheDeadlineIsSet) {
  platform.initialStatus = platform::kDenied;
  run({"tool"});
  EXPECT_EQ(result(), ResultRecord{ResultCode::refused});
  EXPECT_EQ(firstIndexOf("runUntil"), journal.calls.size());
}

TEST_F(DriverTest, NothingArrivingEndsWithCodeThreeAtTheLimit) {
  platform.initialStatus = platform::kNotDetermined;
  run({"tool", "--timeout", "2.6"});
  EXPECT_EQ(result(), ResultRecord{ResultCode::timedOut});
  EXPECT_GE(platform.elapsed().count(), 2.6);
  EXPECT_LE(platform.elapsed().count(), 2.6 + 0.25 + 1e-6);
  for (const auto& slice : platform.slices)
    EXPECT_LE(Seconds(slice.end - slice.start).count(), 0.25 + 1e-6);
}

TEST_F(DriverTest, SlicesThatReturnEarlyDoNotShortenTheWait) {
  platform.initialStatus = platform::kNotDetermined;
  platform.slicesReturnAfter = Seconds(0.1);
  run({"tool", "--timeout", "1"});
  EXPECT_EQ(result(), ResultRecord{ResultCode::timedOut});
  EXPECT_GE(platform.elapsed().count(), 1.0);
  EXPECT_GE(platform.slices.size(), 10u);
}

TEST_F(DriverTest, TimeBeforeTheWaitDoesNotCountAgainstTheLimit) {
  // The services check takes all but a second of its limit, and creating the manager as long.
  platform.setupTakes = Seconds(9);
  run({"tool", "--timeout", "10"});
  EXPECT_GE(platform.elapsed().count(), 28.0);
}

TEST_F(DriverTest, AFixDeliveredInASliceEndsTheRunThere) {
  platform.initialStatus = platform::kNotDetermined;
  platform.onSlice = [](fake::Platform& p) {
    if (p.slices.size() == 3) p.manager->changeStatus(platform::kAuthorizedWhenInUse);
    if (p.slices.size() == 5) {
      const platform::Location fix{48.85, 2.35, 3000};
      p.manager->delegate->locationManagerDidUpdateLocations(*p.manager, {&fix, 1});
    }
  };
  run({"tool"});
  EXPECT_EQ(result(), ResultRecord{(LocationResult{3000, 48.85, 2.35})});
  EXPECT_EQ(platform.slices.size(), 5u);
}

TEST_F(DriverTest, ABrokenEventLoopEndsWithCodeTwoAtOnce) {
  platform.initialStatus = platform::kNotDetermined;
  platform.loopBreaksAtSlice = 2;
  run({"tool", "--timeout", "600"});
  EXPECT_EQ(result(), ResultRecord{ResultCode::failed});
  EXPECT_EQ(platform.slices.size(), 2u);
}

}  // namespace
