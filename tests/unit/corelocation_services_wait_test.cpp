// The macOS backend's wait for the services check, whose answer CoreLocation gives on another
// thread. The fake platform stands in for the main run loop; a scripted answer, or none, for
// CoreLocation, which is not here.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "fake_platform.h"
#include "main/driver.h"
#include "platform/corelocation/services_wait.h"

namespace {

using fake::Seconds;
using platform::ServicesCheck;

constexpr double kSliceSeconds = 0.25;

platform::Instant at(double seconds) {
  return platform::Instant{} +
         std::chrono::duration_cast<platform::Instant::duration>(Seconds(seconds));
}

// The backend as the driver meets it when CoreLocation never answers the services check: the
// check waits on the fake's run loop; everything else is the fake's.
class UnansweredServicesPlatform final : public platform::Platform {
 public:
  explicit UnansweredServicesPlatform(fake::Platform& loop) : loop(loop) {}

  ServicesCheck locationServicesEnabled(platform::Instant deadline) override {
    checkDeadline = deadline;
    return platform::awaitServicesAnswer(loop, deadline, [] { return std::optional<bool>(); });
  }
  std::unique_ptr<platform::LocationManager> makeLocationManager() override {
    return loop.makeLocationManager();
  }
  platform::Instant now() override { return loop.now(); }
  bool runUntil(platform::Instant end) override { return loop.runUntil(end); }

  platform::Instant checkDeadline{};

 private:
  fake::Platform& loop;
};

struct ServicesWaitTest : testing::Test {
  fake::Journal journal;
  fake::Platform loop{journal};
};

TEST_F(ServicesWaitTest, NoAnswerEndsTheRunWithCodeThreeAtTheLimitAndNotAfter) {
  UnansweredServicesPlatform platform(loop);
  loop.clock = at(7);
  try {
    runLocate(platform, std::vector<const char*>{"tool", "--timeout", "2.6"}, journal.endsRun());
  } catch (const fake::RunEnded&) {
  }
  ASSERT_EQ(journal.results, std::vector<ResultRecord>{ResultRecord{ResultCode::timedOut}});
  EXPECT_EQ(loop.manager, nullptr) << "no manager may be made without the services' answer";
  EXPECT_EQ(platform.checkDeadline, at(7 + 2.6));
  // Given up exactly at the deadline: no slice runs past it, and none is longer than usual.
  EXPECT_EQ(loop.clock, platform.checkDeadline);
  ASSERT_FALSE(loop.slices.empty());
  for (const auto& slice : loop.slices) {
    EXPECT_LE(Seconds(slice.end - slice.start).count(), kSliceSeconds + 1e-9);
    EXPECT_LE(slice.end, platform.checkDeadline);
  }
}

TEST_F(ServicesWaitTest, AnAnswerEndsTheWaitInTheSliceItCameIn) {
  struct Case {
    const char* name;
    bool enabled;
    size_t slice;  // counted from 1
    ServicesCheck check;
  };
  // The deadline is 1.1 s away: the fifth slice is the short one that reaches it.
  const Case cases[] = {
      {"on", true, 3, ServicesCheck::on},
      {"off", false, 3, ServicesCheck::off},
      {"on, in the slice that reaches the deadline", true, 5, ServicesCheck::on},
      {"off, in the first slice", false, 1, ServicesCheck::off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loop.clock = {};
    loop.slices.clear();
    std::optional<bool> answer;
    loop.onSlice = [&](fake::Platform& p) {
      if (p.slices.size() == c.slice) answer = c.enabled;
    };
    EXPECT_EQ(platform::awaitServicesAnswer(loop, at(1.1), [&] { return answer; }), c.check);
    EXPECT_EQ(loop.slices.size(), c.slice);
  }
}

TEST_F(ServicesWaitTest, SlicesThatReturnEarlyDoNotShortenTheWait) {
  loop.slicesReturnAfter = Seconds(0.1);
  EXPECT_EQ(platform::awaitServicesAnswer(loop, at(1), [] { return std::optional<bool>(); }),
            ServicesCheck::unanswered);
  EXPECT_EQ(loop.clock, at(1));
  EXPECT_GE(loop.slices.size(), 10u);
}

TEST_F(ServicesWaitTest, ABrokenRunLoopFailsTheCheckAtOnce) {
  loop.loopBreaksAtSlice = 2;
  EXPECT_EQ(platform::awaitServicesAnswer(loop, at(600), [] { return std::optional<bool>(); }),
            ServicesCheck::failed);
  EXPECT_EQ(loop.slices.size(), 2u);
}

}  // namespace
