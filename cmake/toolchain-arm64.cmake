# The program of the arm64 package, for 64-bit Raspberry Pi OS (and Debian arm64) on a Pi 3, 4
# or 5: GCC 12 from g++-aarch64-linux-gnu, linked against the system's C and C++ libraries.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake ...

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(OSTREL_TARGET_TRIPLE aarch64-linux-gnu)
set(OSTREL_TARGET_FLAGS "")
# The emulated program loads the target's C and C++ libraries of the machine's arm64
# architecture (tools/install-target-libs), the loader included. Not the cross compiler's copies
# (qemu's -L /usr/aarch64-linux-gnu): their loader would meet the newer arm64 C library, which
# FFTW's package brings, and a threaded program then hangs.
set(OSTREL_TARGET_EMULATOR qemu-aarch64)

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
