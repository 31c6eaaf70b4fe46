# How clang compiles Objective-C++ against Debian's GNUstep Foundation, for the macOS backend's
# type check and for its build on Linux. Debian's GNUstep is built on GCC's Objective-C runtime:
# no ARC (that runtime has none), blocks asked for as Apple's clang has them on, and GCC's runtime
# headers after clang's own.
#
# Sets GNUSTEP_OBJC_FLAGS (compiling), GNUSTEP_LIBS (linking Foundation, the runtime and blocks)
# and GNUSTEP_DECLARATIONS_DIR (the project's declarations of Apple's CoreLocation and
# libdispatch names, tests/objc/include).
include_guard(GLOBAL)

find_program(GNUSTEP_CONFIG gnustep-config REQUIRED)
execute_process(COMMAND ${GNUSTEP_CONFIG} --objc-flags
                OUTPUT_VARIABLE gnustepFlags OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(gnustepFlags UNIX_COMMAND "${gnustepFlags}")
# Its definitions and language options only: the build chooses its own dependency files,
# warnings and optimisation, and GNUstep's headers are not ours to warn about. Each option is one
# word, as CMake drops a repeated word from a target's options; folders that are not there (in
# the home folder, under /usr/local) are left out.
set(GNUSTEP_OBJC_FLAGS -fobjc-runtime=gcc -fblocks)
foreach(flag IN LISTS gnustepFlags)
  if(flag MATCHES "^-I(/.+)$")
    if(IS_DIRECTORY ${CMAKE_MATCH_1})
      list(APPEND GNUSTEP_OBJC_FLAGS -isystem${CMAKE_MATCH_1})
    endif()
  elseif(flag MATCHES "^-(D.+|f.+|pthread)$")
    list(APPEND GNUSTEP_OBJC_FLAGS ${flag})
  endif()
endforeach()

# GCC's Objective-C runtime headers, which Debian's GNUstep is built on; after clang's own.
file(GLOB gccIncludeDirs /usr/lib/gcc/*/*/include)
find_path(OBJC_RUNTIME_INCLUDE_DIR objc/runtime.h PATHS ${gccIncludeDirs} NO_DEFAULT_PATH REQUIRED)
list(APPEND GNUSTEP_OBJC_FLAGS -idirafter${OBJC_RUNTIME_INCLUDE_DIR})

set(GNUSTEP_DECLARATIONS_DIR ${CMAKE_CURRENT_LIST_DIR}/include)

find_library(GNUSTEP_BASE_LIBRARY gnustep-base REQUIRED)
# GCC's runtime library, in GCC's own directory.
find_library(OBJC_RUNTIME_LIBRARY objc PATHS ${gccIncludeDirs} PATH_SUFFIXES .. REQUIRED)
# Blocks on GCC's runtime: Debian's libblocksruntime-dev.
find_library(BLOCKS_RUNTIME_LIBRARY BlocksRuntime REQUIRED)
set(GNUSTEP_LIBS ${GNUSTEP_BASE_LIBRARY} ${OBJC_RUNTIME_LIBRARY} ${BLOCKS_RUNTIME_LIBRARY} -pthread)
