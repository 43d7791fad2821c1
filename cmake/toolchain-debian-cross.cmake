# The part that the cross toolchain files share: GCC 12 from Debian's g++-<triple> packages on a
# Debian machine, the target's C and C++ runtime from /usr/<triple>, and the target's programs
# run under qemu user-mode emulation. Not a toolchain file of its own: toolchain-armhf.cmake and
# toolchain-arm64.cmake set the triple, the target's flags and the emulator, then include it.

if(NOT OSTREL_TARGET_TRIPLE)
  message(FATAL_ERROR "use cmake/toolchain-armhf.cmake or cmake/toolchain-arm64.cmake")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${OSTREL_TARGET_TRIPLE}-gcc-12)
set(CMAKE_CXX_COMPILER ${OSTREL_TARGET_TRIPLE}-g++-12)
set(CMAKE_LIBRARY_ARCHITECTURE ${OSTREL_TARGET_TRIPLE})
set(CMAKE_C_FLAGS_INIT "${OSTREL_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${OSTREL_TARGET_FLAGS}")

# Headers and libraries are looked for under /usr/<triple> only, so that nothing built for the
# build machine leaks in. Programs (code generators, the emulator) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test discovery and CTest run the target's programs through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR ${OSTREL_TARGET_EMULATOR})
