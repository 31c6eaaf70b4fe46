# The Linux tool's confinement once connected: no_new_privs, its capabilities dropped, Landlock,
# and a seccomp filter. The filter's BPF program is written while building, by a generator that
# runs on the building machine and asks libseccomp for the target's program (libseccomp writes
# programs for other architectures than its own); the tool only loads it, so libseccomp is needed
# to build and never to run.
option(PEMBERIX_MEMCHECK
       "Build the tool to run under Valgrind's memcheck: its filter lets memory become executable" OFF)
option(PEMBERIX_CONFINEMENT
       "Confine the tool once connected; off only for the benchmark's comparison, never to ship" ON)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
  set(filterArchitecture x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(filterArchitecture aarch64)
else()
  message(FATAL_ERROR "The tool's seccomp filter is written for x86_64 and aarch64, not for "
                      "${CMAKE_SYSTEM_PROCESSOR}")
endif()

set(generatorDir ${CMAKE_CURRENT_LIST_DIR}/generator)
set(generatorBuild ${PROJECT_BINARY_DIR}/system_call_filter_generator)
if(CMAKE_CROSSCOMPILING)
  # This machine's compiler and libseccomp, out of reach of the cross build's toolchain file
  # (which points pkg-config at the target's libraries while configuring, not while building).
  include(ExternalProject)
  ExternalProject_Add(system_call_filter_generator
    SOURCE_DIR ${generatorDir}
    BINARY_DIR ${generatorBuild}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${generatorBuild}/system_call_filter_generator
    INSTALL_COMMAND "")
  set(generator ${generatorBuild}/system_call_filter_generator)
else()
  add_subdirectory(${generatorDir} ${generatorBuild})
  set(generator $<TARGET_FILE:system_call_filter_generator>)
endif()

set(generatorOptions)
if(PEMBERIX_MEMCHECK)
  list(APPEND generatorOptions --allow-executable-memory)
endif()
# The raw program is what the reproducibility check compares; the header is the same program as
# the tool's source takes it.
set(PEMBERIX_FILTER_PROGRAM ${PEMBERIX_GENERATED_DIR}/system_call_filter.bpf)
set(filterHeader ${PEMBERIX_GENERATED_DIR}/system_call_filter_program.h)
add_custom_command(
  OUTPUT ${PEMBERIX_FILTER_PROGRAM} ${filterHeader}
  COMMAND ${generator} ${filterArchitecture} ${generatorOptions} ${PEMBERIX_FILTER_PROGRAM}
          ${filterHeader}
  DEPENDS system_call_filter_generator ${generator}
  COMMENT "Writing the seccomp filter for ${filterArchitecture}"
  VERBATIM)

set(confinementDir ${CMAKE_CURRENT_LIST_DIR})
if(PEMBERIX_CONFINEMENT)
  set(confine ${confinementDir}/confinement.cpp)
else()
  set(confine ${confinementDir}/without_confinement.cpp)
endif()
add_library(locate_confinement STATIC
  ${confine}
  ${confinementDir}/capabilities.cpp
  ${confinementDir}/file_system_lock.cpp
  ${confinementDir}/system_call_filter.cpp
  ${filterHeader})
# Its headers are included as "platform/confinement/…", from the repository's root.
target_include_directories(locate_confinement
  PUBLIC ${PROJECT_SOURCE_DIR}
  PRIVATE ${PEMBERIX_GENERATED_DIR})
target_link_libraries(locate_confinement PUBLIC locate_trace PRIVATE locate_warnings)
