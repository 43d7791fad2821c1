# Cross build for 32-bit ARM Linux with hardware floating point (Raspberry Pi OS, Debian armhf)
# on a Debian machine: GCC 12 from g++-arm-linux-gnueabihf, target binaries run under qemu-arm.
# Use: cmake --preset armhf, or cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake ...

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(OSTREL_TARGET_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${OSTREL_TARGET_TRIPLE}-gcc-12)
set(CMAKE_CXX_COMPILER ${OSTREL_TARGET_TRIPLE}-g++-12)
set(CMAKE_LIBRARY_ARCHITECTURE ${OSTREL_TARGET_TRIPLE})

# Debian's cross packages put the target's C and C++ runtime under /usr/<triple>; headers and
# libraries are looked for there only, so nothing built for the build machine leaks in. Programs
# (code generators, the emulator) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test discovery and CTest run target programs through user-mode emulation; -L points the
# emulated dynamic loader at the target's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${OSTREL_TARGET_TRIPLE})

# GCC notes on every std::map iterator that its ARM argument passing changed in GCC 7.1; all of
# the program is built by one compiler, so the note has nothing to say here.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
