# Build habits shared by every module: strict warnings, optional sanitizers, and one
# function that declares a module's library together with its tests.

add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wshadow)
# Developer and CI builds (tools/test, the debug, asan and armhf presets) stop at any warning.
# The optimised builds that make what ships (the release presets, the packages, tools/run,
# tools/test-cross) and a user's build do not: another compiler version or optimisation level
# can warn where nothing is wrong (GCC 12 at -O3 reports out-of-bounds copies and overlapping
# copies in its own string code that cannot happen), and that must not keep anyone from
# building the program.
if(OSTREL_WERROR)
  add_compile_options(-Werror)
endif()

if(OSTREL_SANITIZE)
  add_compile_options(-fsanitize=${OSTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${OSTREL_SANITIZE})
endif()

if(OSTREL_FUZZ)
  # The parsers of outside input are linked into the fuzz targets, so they carry coverage too.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(OSTREL_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

set(OSTREL_TEST_COMPILE_OPTIONS "" CACHE STRING
    "Compiler options for the unit tests' own files only (tools/test-cross: -O0 in an optimised build)")

set(OSTREL_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources, built with the project when cross compiling")

# ostrel_find_gtest() makes GTest::gtest, GTest::gmock and GTest::gtest_main available. The
# machine's installed GoogleTest serves a native build; a cross build finds none for its target
# and compiles Debian's googletest sources with the target compiler instead, without our
# warning flags (their code is not ours to keep warning-free).
function(ostrel_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    find_package(GTest QUIET)
  else()
    find_package(GTest REQUIRED)
  endif()
  if(GTest_FOUND)
    return()
  endif()
  if(NOT EXISTS ${OSTREL_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest for the target and no sources in ${OSTREL_GTEST_SOURCE_DIR} "
                        "(install Debian's googletest package)")
  endif()
  # The installed package brings Threads::Threads into the calling folder; do the same so
  # that both builds see the same targets.
  find_package(Threads REQUIRED)
  set(INSTALL_GTEST OFF)
  get_directory_property(ours COMPILE_OPTIONS)
  set(theirs ${ours})
  list(FILTER theirs EXCLUDE REGEX "^-W")
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${theirs}")
  add_subdirectory(${OSTREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${ours}")
  # googletest 1.12 declares the GTest:: names itself; older sources do not.
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endfunction()

# ostrel_link_registrations(<target> <library> ...) links each library whole into <target>, the
# one way registrations reach a program or test: a library that registers a type (a player type,
# the panel driver, a host driver) does so from a static initialiser that nothing refers to,
# which the linker would otherwise leave out.
function(ostrel_link_registrations target)
  foreach(library IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  endforeach()
endfunction()

# ostrel_module(<target> SOURCES a.cpp ... [DEPS lib ...] [TESTS a_test.cpp ...] [TEST_DEPS lib ...])
# declares the static library <target> (sources relative to the calling folder, headers found
# from src/) and, when tests are on, the GoogleTest executable <target>_test run by CTest. Its
# tests carry the label "unit", which sets them apart from the whole-program tests in tests/.
function(ostrel_module target)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;TESTS;TEST_DEPS" ${ARGN})
  add_library(${target} STATIC ${M_SOURCES})
  target_include_directories(${target} PUBLIC ${OSTREL_SOURCE_ROOT})
  target_link_libraries(${target} PUBLIC ${M_DEPS})
  if(OSTREL_TESTS AND M_TESTS)
    add_executable(${target}_test ${M_TESTS})
    target_compile_options(${target}_test PRIVATE ${OSTREL_TEST_COMPILE_OPTIONS})
    target_link_libraries(${target}_test PRIVATE ${target} ${M_TEST_DEPS} GTest::gtest GTest::gmock
                                                 GTest::gtest_main)
    # NO_PRETTY_VALUES: a parameterised test is named by its case, without the printed bytes of
    # its parameter, which made names hundreds of characters long and differ from run to run.
    gtest_discover_tests(${target}_test DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES ENVIRONMENT "OSTREL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}"
                                    LABELS unit)
  endif()
endfunction()
