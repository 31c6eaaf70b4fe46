# The Linux backends, on libsystemd's sd-bus and sd-event: GeoClue2 on the system bus, and the
# desktop's Location portal on the session bus for a sandboxed caller. Once connected, the tool
# confines itself (platform/confinement, below the bus layer, which calls it).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
include(${PROJECT_SOURCE_DIR}/platform/confinement/confinement.cmake)
set(platformDir ${PROJECT_SOURCE_DIR}/platform)
add_library(locate_platform STATIC
  ${platformDir}/dbus/bus_calls.cpp
  ${platformDir}/dbus/bus_location_manager.cpp
  ${platformDir}/dbus/bus_loop.cpp
  ${platformDir}/dbus/fix_reader.cpp
  ${platformDir}/dbus/service_check.cpp
  ${platformDir}/dbus/service_watch.cpp
  ${platformDir}/geoclue/geoclue_location_manager.cpp
  ${platformDir}/geoclue/geoclue_platform.cpp
  ${platformDir}/linux/backend_choice.cpp
  ${platformDir}/linux/system_platform.cpp
  ${platformDir}/portal/portal_location_manager.cpp
  ${platformDir}/portal/portal_platform.cpp)
# Its headers are included as "platform/…", from the repository's root; the generated identity.h
# (the DesktopId GeoClue is given) is its own business.
target_include_directories(locate_platform
  PUBLIC ${PROJECT_SOURCE_DIR}
  PRIVATE ${PEMBERIX_GENERATED_DIR})
target_link_libraries(locate_platform PUBLIC locate_trace locate_confinement PkgConfig::SYSTEMD
                      PRIVATE locate_warnings)
target_link_libraries(pemberix-locate PRIVATE locate_platform)

# The C++ runtime goes into the executable rather than being loaded at each start: loading and
# relocating the shared libstdc++ costs a run more CPU than everything else the tool does before
# it answers. Only what the tool uses is copied in; libsystemd and the C library stay shared.
target_link_options(pemberix-locate PRIVATE -static-libstdc++ -static-libgcc)
