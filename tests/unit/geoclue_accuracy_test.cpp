#include <gtest/gtest.h>

#include "platform/geoclue/geoclue_location_manager.h"

namespace {

TEST(GeoClueAccuracyLevel, MetresToLevels) {
  const std::pair<double, std::uint32_t> cases[] = {
      {-1, 8},   {0, 8},      {50, 8},    {50.5, 6},  {1000, 6}, {1000.5, 5},
      {3000, 5}, {3000.5, 4}, {15000, 4}, {15001, 1}, {1e9, 1},
  };
  for (const auto& [metres, level] : cases) {
    SCOPED_TRACE(metres);
    EXPECT_EQ(platform::GeoClueLocationManager::accuracyLevel(metres), level);
  }
}

}  // namespace
