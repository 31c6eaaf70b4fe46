# GoogleTest for the unit tests, the way each platform's developers get it: on Debian from its
# package (libgtest-dev); on a Mac and with Visual Studio, which bring none, a pinned release
# fetched and built with the tests, its archive checked against the hash below.
if(APPLE OR MSVC)
  set(fetchDefault ON)
else()
  set(fetchDefault OFF)
endif()
option(PEMBERIX_FETCH_GOOGLETEST "Fetch and build the pinned GoogleTest release rather than find an installed one"
       ${fetchDefault})

if(PEMBERIX_FETCH_GOOGLETEST)
  include(FetchContent)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  FetchContent_Declare(googletest
    URL https://github.com/google/googletest/releases/download/v1.17.0/googletest-1.17.0.tar.gz
    URL_HASH SHA256=65fab701d9829d38cb77c14acdc431d2108bfdbf8979e40eb8ae567edf10b27c
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    SYSTEM)
  FetchContent_MakeAvailable(googletest)
else()
  find_package(GTest REQUIRED)
endif()
