# GeoClue2 over the system bus, with libsystemd's sd-bus and sd-event.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
add_library(locate_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/geoclue_location_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geoclue_platform.cpp)
target_include_directories(locate_platform
  PUBLIC ${PROJECT_SOURCE_DIR}
  PRIVATE ${PEMBERIX_GENERATED_DIR})
target_link_libraries(locate_platform PUBLIC PkgConfig::SYSTEMD)
target_link_libraries(pemberix-locate PRIVATE locate_platform)
