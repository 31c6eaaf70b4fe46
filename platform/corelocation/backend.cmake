# CoreLocation, with the main thread's NSRunLoop as the run loop. The instance property
# authorizationStatus and its callback first came with macOS 11, the deployment target set in the
# top-level CMakeLists.txt.

enable_language(OBJCXX)

add_library(locate_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/core_location_manager.mm
  ${CMAKE_CURRENT_LIST_DIR}/core_location_platform.mm
  ${CMAKE_CURRENT_LIST_DIR}/services_wait.cpp)
target_include_directories(locate_platform PUBLIC ${PROJECT_SOURCE_DIR})
# A delegate method that a protocol requires and the class lacks is an error, not a warning: the
# forwarder's own protocol turns a misspelt CoreLocation callback into one. So is a selector that
# nothing declares: a misspelt one would be performed, and fail, only on a Mac at run time.
target_compile_options(locate_platform PRIVATE
  "$<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc;-Werror=protocol;-Werror=undeclared-selector>")
target_link_libraries(locate_platform PUBLIC locate_trace "-framework Foundation" "-framework CoreLocation"
                      PRIVATE locate_warnings)
target_link_libraries(pemberix-locate PRIVATE locate_platform)

# The identity record rides in the executable: a bare tool has no bundle to carry an Info.plist.
target_link_options(pemberix-locate PRIVATE
  "LINKER:-sectcreate,__TEXT,__info_plist,${PEMBERIX_INFO_PLIST}")
# The debugging data stays in the object files, which the executable names with their times:
# names relative to the build tree (-oso_prefix, ld64 of Xcode 11 and later), and no times
# (ZERO_AR_DATE, which ld64 reads as ar does), so that no build path or time is left in it.
target_link_options(pemberix-locate PRIVATE "LINKER:-oso_prefix,${PROJECT_BINARY_DIR}/")
set_property(TARGET pemberix-locate PROPERTY CXX_LINKER_LAUNCHER
             ${CMAKE_COMMAND} -E env ZERO_AR_DATE=1)
# A changed record or entitlements list relinks, and so re-signs, the tool.
set_property(TARGET pemberix-locate APPEND PROPERTY LINK_DEPENDS
  ${PEMBERIX_INFO_PLIST} ${PEMBERIX_ENTITLEMENTS})

set(PEMBERIX_SIGNING_IDENTITY "" CACHE STRING
    "codesign identity for the tool (a Developer ID Application certificate, or - to sign ad hoc); empty builds unsigned")
if(PEMBERIX_SIGNING_IDENTITY)
  # A secure timestamp, which notarisation requires, comes only with a real identity; "-" signs
  # ad hoc, as any Mac can without one (the CI runners do), and then takes none.
  if(PEMBERIX_SIGNING_IDENTITY STREQUAL "-")
    set(timestamp --timestamp=none)
  else()
    set(timestamp --timestamp)
  endif()
  # Hardened runtime with the location entitlement, or macOS never asks the person.
  add_custom_command(TARGET pemberix-locate POST_BUILD
    COMMAND codesign --force --options runtime ${timestamp}
            --entitlements ${PEMBERIX_ENTITLEMENTS}
            --identifier ${PEMBERIX_BUNDLE_IDENTIFIER}
            --sign ${PEMBERIX_SIGNING_IDENTITY}
            $<TARGET_FILE:pemberix-locate>
    VERBATIM)
else()
  message(STATUS "pemberix-locate: PEMBERIX_SIGNING_IDENTITY is empty, building unsigned")
endif()
