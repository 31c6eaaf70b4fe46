# The macOS backend built on Linux: its sources (platform/corelocation), unchanged, compiled by
# clang against GNUstep's Foundation and the project's declarations of Apple's CoreLocation and
# libdispatch names, and linked to the tests' stand-ins for both (stand_ins/), so that the tool
# with its real backend runs here. Without ARC, which GCC's Objective-C runtime, that Debian's
# GNUstep is built on, lacks; what ARC would release simply stays, in a one-shot process.
# Objective-C++ by the C++ compiler, which must be clang: GCC has no blocks, which the backend uses.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "PEMBERIX_GNUSTEP needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
set(CMAKE_OBJCXX_COMPILER ${CMAKE_CXX_COMPILER})
enable_language(OBJCXX)
include(${CMAKE_CURRENT_LIST_DIR}/gnustep.cmake)

# What compiling against Foundation here needs, and what linking to it needs.
add_library(gnustep_foundation INTERFACE)
target_compile_options(gnustep_foundation INTERFACE
  "$<$<COMPILE_LANGUAGE:OBJCXX>:${GNUSTEP_OBJC_FLAGS}>")
target_include_directories(gnustep_foundation INTERFACE ${GNUSTEP_DECLARATIONS_DIR})
target_link_libraries(gnustep_foundation INTERFACE ${GNUSTEP_LIBS})

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/stand_ins ${PROJECT_BINARY_DIR}/stand_ins)

# One source of the backend, `source`, as the object library `name`, with the Mac build's options
# but ARC.
function(add_core_location_objects name source)
  add_library(${name} OBJECT ${source})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  # As in the Mac build (platform/corelocation/backend.cmake): a misspelt callback or selector
  # is an error.
  target_compile_options(${name} PRIVATE
    "$<$<COMPILE_LANGUAGE:OBJCXX>:-Werror=protocol;-Werror=undeclared-selector>")
  target_link_libraries(${name} PUBLIC locate_trace core_location_stand_in dispatch_stand_in
                        PRIVATE locate_warnings)
endfunction()

# Each source an object library of its own (corelocation_<name>), so that the tests' broken
# copies of the backend (run/) share the ones they leave unchanged.
file(GLOB CORE_LOCATION_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/corelocation/*.mm
     ${PROJECT_SOURCE_DIR}/platform/corelocation/*.cpp)
add_library(locate_platform STATIC)
foreach(source IN LISTS CORE_LOCATION_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  add_core_location_objects(corelocation_${name} ${source})
  target_link_libraries(locate_platform PUBLIC corelocation_${name})
endforeach()
target_link_libraries(pemberix-locate PRIVATE locate_platform)
