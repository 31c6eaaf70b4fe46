#include "main/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_platform.h"

namespace {

using platform::Location;

struct ReaderTest : testing::Test {
  // Builds the reader around a fake manager starting in `status`.
  void makeReader(platform::AuthorizationStatus status) {
    auto made = std::make_unique<fake::LocationManager>(journal);
    made->status = status;
    manager = made.get();
    reader = std::make_unique<Reader>(std::move(made), journal.recorder());
  }

  long count(const std::string& call) const {
    return std::count(journal.calls.begin(), journal.calls.end(), call);
  }

  fake::Journal journal;
  fake::LocationManager* manager = nullptr;
  std::unique_ptr<Reader> reader;
};

TEST_F(ReaderTest, StartWiresTheManagerThenActsOnItsStatus) {
  makeReader(platform::kAuthorizedWhenInUse);
  reader->start();
  EXPECT_EQ(journal.calls,
            (std::vector<std::string>{"setDelegate", "setDesiredAccuracy 3000",
                                      "authorizationStatus", "startUpdatingLocation"}));
  EXPECT_EQ(manager->delegate, reader.get());
}

TEST_F(ReaderTest, EachStatusAtStart) {
  struct Case {
    const char* name;
    platform::AuthorizationStatus status;
    bool asks, updates, refuses;
  };
  const Case cases[] = {
      {"not determined", 0, true, false, false},  {"restricted", 1, false, false, true},
      {"denied", 2, false, false, true},          {"authorized always", 3, false, true, false},
      {"when in use", 4, false, true, false},     {"unknown value", 7, false, true, false},
      {"negative value", -1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal = {};
    makeReader(c.status);
    reader->start();
    EXPECT_EQ(count("requestWhenInUseAuthorization"), c.asks ? 1 : 0);
    EXPECT_EQ(count("startUpdatingLocation"), c.updates ? 1 : 0);
    if (c.refuses)
      EXPECT_EQ(journal.results, (std::vector<ResultRecord>{ResultCode::refused}));
    else
      EXPECT_TRUE(journal.results.empty());
  }
}

TEST_F(ReaderTest, AsksOnlyOnceWhateverTheCallbacksSay) {
  makeReader(platform::kNotDetermined);
  reader->start();
  manager->changeStatus(platform::kNotDetermined);
  manager->changeStatus(platform::kNotDetermined);
  manager->changeStatus(platform::kAuthorizedWhenInUse);
  // Back to undecided after the question was put: it is not put again.
  manager->changeStatus(platform::kNotDetermined);
  EXPECT_EQ(count("requestWhenInUseAuthorization"), 1);
  EXPECT_EQ(count("startUpdatingLocation"), 1);
  EXPECT_TRUE(journal.results.empty());
}

TEST_F(ReaderTest, UndecidedAfterUpdatingPutsTheQuestionThatWasNeverPut) {
  makeReader(platform::kAuthorizedAlways);
  reader->start();
  manager->changeStatus(platform::kNotDetermined);
  EXPECT_EQ(count("requestWhenInUseAuthorization"), 1);
}

TEST_F(ReaderTest, GrantedStartsUpdatesEachTime) {
  makeReader(platform::kAuthorizedWhenInUse);
  reader->start();
  manager->changeStatus(platform::kAuthorizedWhenInUse);
  EXPECT_EQ(count("startUpdatingLocation"), 2);
}

TEST_F(ReaderTest, RefusalAfterTheQuestionEndsWithCodeOne) {
  for (platform::AuthorizationStatus refusal : {platform::kRestricted, platform::kDenied}) {
    journal = {};
    makeReader(platform::kNotDetermined);
    reader->start();
    manager->changeStatus(refusal);
    EXPECT_EQ(journal.results, (std::vector<ResultRecord>{ResultCode::refused}));
    EXPECT_EQ(count("startUpdatingLocation"), 0);
  }
}

TEST_F(ReaderTest, EmptyListKeepsWaitingAndTheLastOfSeveralFixesWins) {
  makeReader(platform::kNotDetermined);
  reader->start();
  reader->locationManagerDidUpdateLocations(*manager, {});
  EXPECT_TRUE(journal.results.empty());

  // Fixes count even while the person has not decided; values pass unchanged.
  const Location fixes[] = {{1, 2, 3}, {4, 5, 6}, {-33.86, -151.2, 0}};
  reader->locationManagerDidUpdateLocations(*manager, fixes);
  ASSERT_EQ(journal.results.size(), 1u);
  const auto& result = std::get<LocationResult>(journal.results[0]);
  EXPECT_EQ(result.latitude, -33.86);
  EXPECT_EQ(result.longitude, -151.2);
  EXPECT_EQ(result.accuracy, 0);
}

TEST_F(ReaderTest, ErrorCodes) {
  const std::pair<long, ResultCode> cases[] = {{0, ResultCode::failed},
                                               {1, ResultCode::refused},
                                               {2, ResultCode::failed},
                                               {-1, ResultCode::failed},
                                               {1001, ResultCode::failed}};
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    journal = {};
    makeReader(platform::kAuthorizedWhenInUse);
    reader->start();
    reader->locationManagerDidFailWithError(*manager, platform::LocationError{code});
    EXPECT_EQ(journal.results, (std::vector<ResultRecord>{expected}));
  }
}

}  // namespace
