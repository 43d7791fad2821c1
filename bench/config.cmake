# What loading the configuration costs at start-up.
add_executable(config_bench config_bench.cpp allocation_counter.cpp)
target_link_libraries(config_bench PRIVATE ostrel_config benchmark::benchmark)
target_compile_definitions(config_bench
  PRIVATE OSTREL_EXAMPLE_CONFIG="${CMAKE_SOURCE_DIR}/examples/ostrel.conf")
