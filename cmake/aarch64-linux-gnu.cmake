# Building for 64-bit ARM Linux on a Debian machine of another architecture: Debian's
# aarch64-linux-gnu cross compiler, and the arm64 libraries installed beside the machine's own
# through multiarch (libsystemd-dev:arm64, libgtest-dev:arm64 after dpkg --add-architecture
# arm64). The seccomp filter's generator runs here while building, so it is built for this
# machine, with its own compiler and libseccomp (platform/confinement/confinement.cmake).
# The file is named after the GNU triplet, which is also where multiarch puts those libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config reads the arm64 libraries' .pc files, never the machine's own: with the machine's
# libsystemd.pc the tool would be linked against a library of the wrong architecture.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Tests run the arm64 executables under user-mode qemu. The arm64 C library and loader that
# multiarch installs (libc6:arm64, which libsystemd0:arm64 needs) sit where the executables look
# for them, so qemu needs no -L: the executables load the same libraries they would on arm64.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# cpack would otherwise name the package after the machine's own architecture (dpkg's). Its
# dependencies need nothing here: dpkg-shlibdeps skips libraries of another ELF machine and finds
# the arm64 ones through multiarch's ld.so.conf entry, with the symbols files of libc6:arm64 and
# libsystemd0:arm64.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
