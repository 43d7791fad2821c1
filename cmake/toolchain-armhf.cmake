# The program of the armhf package: one fully static 32-bit ARM program that runs on every
# 32-bit Raspberry Pi, the ARMv6 ones (Pi 1, Zero, Zero W: ARM1176JZF-S) included, and on base
# systems whose C library is older than the one it was built with (Volumio's, for one).
# Use: cmake --preset armhf, or cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake ...
#
# Debian's armhf compiler emits ARMv7 code (Thumb-2), which an ARM1176 refuses with an illegal
# instruction, so the program comes from the armel compiler (g++-arm-linux-gnueabi), whose
# runtime is ARMv5TE code, with our code built for ARMv6 with VFPv2 in ARM state. Being
# static, it needs none of the board's libraries and does not care that the board's are
# hard-float (armhf): the float ABI stays inside the program.
#
# The C and C++ libraries are the cross compiler's own (/usr/arm-linux-gnueabi); no package of
# Debian's armel architecture is needed. FFTW is built from Debian's source for this target
# (tools/build-target-fftw, run when CMake configures): Debian's armel FFTW is ARMv5TE code
# without an FPU, whose transforms would run on soft-float calls.
#
# ARMv6K rather than plain ARMv6: the first brings LDREXD/STREXD, so GCC builds 64-bit atomics
# inline. For plain ARMv6 it calls libatomic, whose static library carries ARMv7 variants
# (chosen at run time), and those would mark the whole program as ARMv7. Every ARMv6 Raspberry
# Pi has an ARM1176JZF-S, which is ARMv6KZ; `readelf -A` of the program shows
# Tag_CPU_arch: v6K and Tag_FP_arch: VFPv2.
#
# The armel C++ library itself is ARMv5TE code, on which int atomics are not lock-free, so it
# leaves out the futex functions that its headers call from ARMv6 code for std::future,
# std::promise and std::async: code for this target does without them (the link fails
# otherwise).
#
# Every 32-bit target is built with a 64-bit time_t and off_t: log times after 2038 and files
# beyond 2 GiB need them (the flags change the C library's types, so every object, GoogleTest
# and FFTW included, gets them).
#
# The static C library resolves host names from /etc/hosts and by DNS only: it cannot load
# the system's plug-ins (mDNS for .local names). OSTREL_STATIC_LIBC lets the program say so
# where a name is not found.

set(CMAKE_SYSTEM_PROCESSOR arm)
set(OSTREL_TARGET_TRIPLE arm-linux-gnueabi)
# The code and the types of the target, which FFTW is built with too.
set(OSTREL_TARGET_FFTW_FLAGS
    "-march=armv6k -mfpu=vfp -mfloat-abi=softfp -marm -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
# -Wno-psabi: GCC notes on every std::map iterator that its ARM argument passing changed in
# GCC 7.1; all of the program is built by one compiler, so the note has nothing to say here.
set(OSTREL_TARGET_FLAGS "${OSTREL_TARGET_FFTW_FLAGS} -DOSTREL_STATIC_LIBC -Wno-psabi")
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The emulated processor is the Pi 1's, so that an instruction it lacks fails the tests.
set(OSTREL_TARGET_EMULATOR qemu-arm -cpu arm1176)

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
