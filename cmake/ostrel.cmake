# Build habits shared by every module: warnings as errors, optional sanitizers, and one
# function that declares a module's library together with its tests.

add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)

if(OSTREL_SANITIZE)
  add_compile_options(-fsanitize=${OSTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${OSTREL_SANITIZE})
endif()

if(OSTREL_FUZZ)
  # The parsers of outside input are linked into the fuzz targets, so they carry coverage too.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(OSTREL_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

# ostrel_module(<target> SOURCES a.cpp ... [DEPS lib ...] [TESTS a_test.cpp ...] [TEST_DEPS lib ...])
# declares the static library <target> (sources relative to the calling folder, headers found
# from src/) and, when tests are on, the GoogleTest executable <target>_test run by CTest.
function(ostrel_module target)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;TESTS;TEST_DEPS" ${ARGN})
  add_library(${target} STATIC ${M_SOURCES})
  target_include_directories(${target} PUBLIC ${OSTREL_SOURCE_ROOT})
  target_link_libraries(${target} PUBLIC ${M_DEPS})
  if(OSTREL_TESTS AND M_TESTS)
    add_executable(${target}_test ${M_TESTS})
    target_link_libraries(${target}_test PRIVATE ${target} ${M_TEST_DEPS} GTest::gtest GTest::gmock
                                                 GTest::gtest_main)
    gtest_discover_tests(${target}_test DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "OSTREL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
endfunction()
