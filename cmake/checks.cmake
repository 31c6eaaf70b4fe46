# Builds that prove the tool under bad input: sanitizers and fuzzing. Both are off in a normal build.

# AddressSanitizer and UndefinedBehaviorSanitizer in everything the build makes, tests included.
# The first report ends the process with a non-zero status, so no test can pass over one.
option(PEMBERIX_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The libFuzzer targets in tests/fuzz, which need clang; implies the sanitizers.
option(PEMBERIX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

# C++ and Objective-C++ only: the build also assembles data files, where these flags mean nothing.
if(PEMBERIX_SANITIZE OR PEMBERIX_FUZZ)
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX,OBJCXX>:-fsanitize=address,undefined;-fno-sanitize-recover=all;-fno-omit-frame-pointer>")
  add_link_options(-fsanitize=address,undefined)
endif()

if(PEMBERIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PEMBERIX_FUZZ needs clang for libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage feedback from the code under test too, not only from the fuzz entry points.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link>)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fuzz)
endif()
