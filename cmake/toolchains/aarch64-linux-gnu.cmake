# Cross build for AArch64 with Debian's cross compiler and the arm64
# multiarch libraries; tests run under qemu-user (see the README).
#
#   cmake -G Ninja -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries, headers and packages: the cross toolchain's own and the arm64
# ones under /usr/lib/aarch64-linux-gnu; programs (pkg-config, clang-format)
# are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's pkg-config reads only the arm64 package files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Plain qemu-aarch64: it finds the loader and libraries that libc6:arm64
# installs on the host. (Its -L option hangs on fork here.)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
