# What ships must come out the same, byte for byte, whoever builds it, wherever and whenever:
# no build time and no build path in any file the build or its packages make.

# The one date the build puts anywhere (the changelog, the manual page, the packages' member
# times, the Windows executable's header): SOURCE_DATE_EPOCH when the builder sets it, as
# distributions do, otherwise the time of the last commit. A release build (PEMBERIX_RELEASE, as
# the release scripts configure) stops when neither gives one, saying why: its files would carry
# the day they were built, and no rebuild would match them. Any other build takes today's date,
# with a warning.
option(PEMBERIX_RELEASE
       "Fail configuring when neither SOURCE_DATE_EPOCH nor git gives the source a date" OFF)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(PEMBERIX_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT PEMBERIX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a count of seconds since 1970, not "
                        "'${PEMBERIX_SOURCE_DATE_EPOCH}'")
  endif()
else()
  find_package(Git QUIET)
  if(NOT GIT_FOUND)
    set(noDate "SOURCE_DATE_EPOCH is not set, and git is not installed to read the last commit")
  else()
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      RESULT_VARIABLE gitFailed
      OUTPUT_VARIABLE PEMBERIX_SOURCE_DATE_EPOCH
      ERROR_VARIABLE gitError
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    if(gitFailed OR NOT PEMBERIX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
      # git's own words, such as "detected dubious ownership in repository" for a checkout
      # another user owns, or "not a git repository" for an unpacked archive.
      string(REPLACE "\n" "\n  " gitError "${gitError}")
      string(CONCAT noDate "SOURCE_DATE_EPOCH is not set, and `git log -1 --format=%ct` in "
                    "${PROJECT_SOURCE_DIR} gives no time:\n  ${gitError}")
    endif()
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
  if(DEFINED noDate)
    if(PEMBERIX_RELEASE)
      message(FATAL_ERROR "This release build has no date for its files. ${noDate}\n"
                          "Set SOURCE_DATE_EPOCH to the last commit's time, or let git read the "
                          "repository (one that another user owns needs `git config --global "
                          "--add safe.directory ${PROJECT_SOURCE_DIR}`).")
    endif()
    string(TIMESTAMP PEMBERIX_SOURCE_DATE_EPOCH "%s" UTC)
    message(WARNING "${noDate}\nThe build takes today's date, and a rebuild will not match it "
                    "byte for byte.")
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
# inside the source tree, comes second. For GCC and Clang only: not for the Windows resource
# compiler, which takes no such option and writes no path, nor for Visual Studio's compiler,
# which warns (D9002) at each file that it ignores it. Visual Studio's executable is built for
# the hosted Windows jobs alone, and is not among the reproducible files: the Windows package is
# MinGW-w64's build.
set(prefixMaps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
set(gccOrClang GNU,Clang,AppleClang)
add_compile_options("$<$<OR:$<COMPILE_LANG_AND_ID:CXX,${gccOrClang}>,$<COMPILE_LANG_AND_ID:OBJCXX,${gccOrClang}>,$<COMPILE_LANG_AND_ID:ASM,${gccOrClang}>>:${prefixMaps}>")

# cpack runs later, in a process of its own, and reads SOURCE_DATE_EPOCH for the times of the
# packages' members; this file, which it includes, hands it the build's date.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_source_date.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{SOURCE_DATE_EPOCH} ${PEMBERIX_SOURCE_DATE_EPOCH})\n")
# What cpack would take from the file system's order and from the umask: the modes of the
# directories it packs, fixed before it packs them, and the order and the modes of the packages'
# members, after.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/reproducible_staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/reproducible_package.cmake)
