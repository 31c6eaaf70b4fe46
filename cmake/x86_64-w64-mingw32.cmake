# Cross-building for 64-bit Windows with MinGW-w64 (Debian: mingw-w64, the win32 thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 10.0)

set(mingwTriplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingwTriplet}-gcc)
set(CMAKE_CXX_COMPILER ${mingwTriplet}-g++)
set(CMAKE_RC_COMPILER ${mingwTriplet}-windres)

# Libraries and headers come from the MinGW tree only; programs run on this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingwTriplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked into everything built here, so that a program imports only
# DLLs that Windows itself ships (no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll).
set(staticRuntimes "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${staticRuntimes}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${staticRuntimes}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${staticRuntimes}")
