#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/geoclue/geoclue_location_manager.h"
#include "platform/linux/backend_choice.h"
#include "platform/portal/portal_location_manager.h"

namespace {

TEST(AccuracyLevel, MetresToEachServicesLevels) {
  struct Case {
    double metres;
    std::uint32_t geoClue, portal;
  };
  // GeoClue: EXACT 8, STREET 6, NEIGHBORHOOD 5, CITY 4, COUNTRY 1; the portal numbers the
  // same steps 5, 4, 3, 2, 1.
  const Case cases[] = {
      {-1, 8, 5},   {0, 8, 5},      {50, 8, 5},    {50.5, 6, 4},  {1000, 6, 4}, {1000.5, 5, 3},
      {3000, 5, 3}, {3000.5, 4, 2}, {15000, 4, 2}, {15001, 1, 1}, {1e9, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metres);
    EXPECT_EQ(platform::GeoClueLocationManager::accuracyLevel(c.metres), c.geoClue);
    EXPECT_EQ(platform::PortalLocationManager::accuracyLevel(c.metres), c.portal);
  }
}

TEST(PortalSenderElement, IsTheUniqueNameAsThePortalWritesItInPaths) {
  EXPECT_EQ(platform::PortalLocationManager::senderElement(":1.42"), "1_42");
  EXPECT_EQ(platform::PortalLocationManager::senderElement(":1.2.3"), "1_2_3");
}

TEST(UsePortal, InsideASandboxOrWhenAsked) {
  struct Case {
    const char* name;
    bool flatpakInfoExists;
    const char* gtkUsePortal;
    bool portal;
  };
  const Case cases[] = {
      {"on the host", false, nullptr, false},
      {"in a Flatpak", true, nullptr, true},
      {"in a Flatpak, told not to", true, "0", true},
      {"asked for on the host", false, "1", true},
      {"set to 0", false, "0", false},
      {"set empty", false, "", false},
      {"set to another word", false, "yes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::usePortal(c.flatpakInfoExists, c.gtkUsePortal), c.portal);
  }
}

}  // namespace
