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

TEST(SandboxOf, FlatpakOrSnapFromWhatTheSandboxItselfSets) {
  using platform::Sandbox;
  struct Case {
    const char* name;
    bool flatpakInfoExists;
    const char* cgroups;
    Sandbox sandbox;
  };
  // /proc/self/cgroup as Linux writes it: one line per hierarchy, "ID:CONTROLLERS:PATH".
  const Case cases[] = {
      {"a host, unified hierarchy", false,
       "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-x-1.scope\n",
       Sandbox::none},
      {"a Flatpak", true, "0::/user.slice/user-1000.slice/app-flatpak-org.example.A-2.scope\n",
       Sandbox::flatpak},
      {"a snap, unified hierarchy", false,
       "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "snap.pemberix.pemberix-1f2e.scope\n",
       Sandbox::snap},
      {"a snap, freezer of cgroup v1", false,
       "12:cpuset:/\n7:freezer:/snap.pemberix\n1:name=systemd:/user.slice/session-2.scope\n",
       Sandbox::snap},
      {"a snap, systemd's v1 hierarchy, last line unterminated", false,
       "7:freezer:/\n1:name=systemd:/user.slice/snap.pemberix.pemberix-3.scope", Sandbox::snap},
      {"snap. only in a controller the portal does not read", false,
       "4:memory:/snap.pemberix\n0::/user.slice/session-2.scope\n", Sandbox::none},
      {"snap. not at the start of a cgroup's name", false, "0::/user.slice/nosnap.scope\n",
       Sandbox::none},
      {"a Flatpak whose cgroup names a snap", true, "0::/snap.pemberix.pemberix-4.scope\n",
       Sandbox::flatpak},
      {"cgroups unreadable", false, "", Sandbox::none},
      {"a line without its fields", false, "snap.pemberix\n0:/snap.pemberix\n", Sandbox::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::sandboxOf(c.flatpakInfoExists, c.cgroups), c.sandbox);
  }
}

}  // namespace
