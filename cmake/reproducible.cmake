# What ships must come out the same, byte for byte, whoever builds it, wherever and whenever:
# no build time and no build path in any file the build or its packages make.

# The one date the build puts anywhere (the changelog, the manual page, the packages' member
# times, the Windows executable's header): SOURCE_DATE_EPOCH when the builder sets it, as
# distributions do, otherwise the time of the last commit.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(PEMBERIX_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT PEMBERIX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a count of seconds since 1970, not "
                        "'${PEMBERIX_SOURCE_DATE_EPOCH}'")
  endif()
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      RESULT_VARIABLE gitFailed
      OUTPUT_VARIABLE PEMBERIX_SOURCE_DATE_EPOCH
      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    # A new commit changes the date: configure again after one.
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE gitDir
      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(EXISTS "${gitDir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${gitDir}/logs/HEAD")
    endif()
  endif()
  if(NOT GIT_FOUND OR gitFailed OR NOT PEMBERIX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    string(TIMESTAMP PEMBERIX_SOURCE_DATE_EPOCH "%s" UTC)
    message(WARNING "Neither SOURCE_DATE_EPOCH nor a git history gives this source a date: "
                    "the build takes today's, and a rebuild will not match it byte for byte")
  endif()
endif()
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH in place of the clock, in this process only.
set(ENV{SOURCE_DATE_EPOCH} ${PEMBERIX_SOURCE_DATE_EPOCH})
# Debian's changelog form (RFC 5322) and the manual page's (ISO 8601), in UTC; the names of days
# and months come out in English whatever the locale.
string(TIMESTAMP PEMBERIX_SOURCE_DATE_RFC5322 "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP PEMBERIX_SOURCE_DATE "%Y-%m-%d" UTC)

# Paths of the source and build trees out of the debugging data, __FILE__ and the assembler's
# line records: files are named relative to the source tree ("./main/…"), and the build tree is
# "build". GCC and Clang try the last map given first, so the build tree, which the presets put
# inside the source tree, comes second. Not for the Windows resource compiler, which takes no
# such option and writes no path.
set(prefixMaps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX,OBJCXX,ASM>:${prefixMaps}>")

# cpack runs later, in a process of its own, and reads SOURCE_DATE_EPOCH for the times of the
# packages' members; this file, which it includes, hands it the build's date.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_source_date.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{SOURCE_DATE_EPOCH} ${PEMBERIX_SOURCE_DATE_EPOCH})\n")
# What cpack would take from the file system's order and from the umask: the modes of the
# directories it packs, fixed before it packs them, and the order and the modes of the packages'
# members, after.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/reproducible_staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/reproducible_package.cmake)
