// In-memory platform for tests: records every call in order, keeps a fake clock
// and lets a test script what happens inside each run-loop slice.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/result.h"
#include "platform/location_service.h"

namespace fake {

using Seconds = std::chrono::duration<double>;

// Thrown by the Emit of endsRun: the test's stand-in for the end of the process.
struct RunEnded {};

// One shared record of what happened, in order, across the platform, its
// manager and the emitted results.
struct Journal {
  std::vector<std::string> calls;
  std::vector<ResultRecord> results;

  // An Emit that records the result instead of ending the process, and returns.
  Emit recorder() {
    return [this](const ResultRecord& record) {
      results.push_back(record);
      calls.push_back("emit");
    };
  }

  // An Emit that records the result and then, like the tool's own, never returns: it throws
  // RunEnded, so nothing after it runs.
  Emit endsRun() {
    return [this](const ResultRecord& record) {
      results.push_back(record);
      calls.push_back("emit");
      throw RunEnded{};
    };
  }
};

class LocationManager final : public platform::LocationManager {
 public:
  explicit LocationManager(Journal& journal) : journal(journal) {}

  void setDelegate(platform::LocationManagerDelegate* newDelegate) override {
    journal.calls.push_back("setDelegate");
    delegate = newDelegate;
  }
  void setDesiredAccuracy(double metres) override {
    journal.calls.push_back("setDesiredAccuracy " + std::to_string(static_cast<int>(metres)));
  }
  platform::AuthorizationStatus authorizationStatus() const override {
    journal.calls.push_back("authorizationStatus");
    return status;
  }
  void requestWhenInUseAuthorization() override {
    journal.calls.push_back("requestWhenInUseAuthorization");
  }
  void startUpdatingLocation() override { journal.calls.push_back("startUpdatingLocation"); }

  // Changes the status and tells the delegate, as the service does.
  void changeStatus(platform::AuthorizationStatus newStatus) {
    status = newStatus;
    delegate->locationManagerDidChangeAuthorization(*this);
  }

  platform::AuthorizationStatus status = platform::kNotDetermined;
  platform::LocationManagerDelegate* delegate = nullptr;

 private:
  Journal& journal;
};

class Platform final : public platform::Platform {
 public:
  explicit Platform(Journal& journal) : journal(journal) {}

  platform::ServicesCheck locationServicesEnabled(platform::Instant deadline) override {
    journal.calls.push_back("locationServicesEnabled");
    checkStart = clock;
    checkDeadline = deadline;
    clock += std::chrono::duration_cast<platform::Instant::duration>(setupTakes);
    // The seam's promise: the check gives up at its deadline. A script that breaks it tests a
    // platform the tool never meets.
    EXPECT_LE(clock, deadline) << "the scripted services check ran past its deadline";
    return servicesCheck;
  }
  std::unique_ptr<platform::LocationManager> makeLocationManager() override {
    journal.calls.push_back("makeLocationManager");
    clock += std::chrono::duration_cast<platform::Instant::duration>(setupTakes);
    auto made = std::make_unique<LocationManager>(journal);
    made->status = initialStatus;
    manager = made.get();
    return made;
  }
  platform::Instant now() override {
    journal.calls.push_back("now");
    return clock;
  }
  // Runs the scripted slice, then moves the clock to the slice's end, or to
  // where an early return would leave it.
  bool runUntil(platform::Instant end) override {
    journal.calls.push_back("runUntil");
    const platform::Instant start = clock;
    slices.push_back({start, end});
    if (loopBreaksAtSlice == slices.size()) return false;
    if (onSlice) onSlice(*this);
    if (slicesReturnAfter)
      end = std::min(
          end, start + std::chrono::duration_cast<platform::Instant::duration>(*slicesReturnAfter));
    if (clock < end) clock = end;
    return true;
  }

  Seconds elapsed() const { return clock - platform::Instant{}; }

  struct Slice {
    platform::Instant start, end;
  };

  platform::ServicesCheck servicesCheck = platform::ServicesCheck::on;
  platform::Instant checkStart{}, checkDeadline{};
  std::optional<size_t> loopBreaksAtSlice;  // counted from 1
  Seconds setupTakes{0};  // how long the services check and creating a manager each take
  platform::AuthorizationStatus initialStatus = platform::kAuthorizedWhenInUse;
  std::function<void(Platform&)> onSlice;
  std::optional<Seconds> slicesReturnAfter;
  LocationManager* manager = nullptr;
  platform::Instant clock{};
  std::vector<Slice> slices;

 private:
  Journal& journal;
};

}  // namespace fake
