# The Windows backend: Windows.Devices.Geolocation's Geolocator through the Windows Runtime, with
# the main thread's message loop as the run loop.
set(windowsDir ${CMAKE_CURRENT_LIST_DIR})
add_library(locate_platform STATIC
  ${windowsDir}/completion_handlers.cpp
  ${windowsDir}/geolocator_manager.cpp
  ${windowsDir}/mailbox.cpp
  ${windowsDir}/outcomes.cpp
  ${windowsDir}/windows_platform.cpp)
target_include_directories(locate_platform PUBLIC ${PROJECT_SOURCE_DIR})
# Windows 10 is the oldest system the tool runs on.
target_compile_definitions(locate_platform PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00)
# runtimeobject: the Windows Runtime's Ro* and Windows*String functions; ole32: CoTaskMemAlloc;
# uuid: the IIDs of IUnknown and IAgileObject; user32: the message loop.
target_link_libraries(locate_platform PUBLIC locate_trace runtimeobject ole32 uuid user32
                                      PRIVATE locate_warnings)
target_link_libraries(pemberix-locate PRIVATE locate_platform)
