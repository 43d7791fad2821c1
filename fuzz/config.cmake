# Parse and decode of the whole configuration file.
add_executable(fuzz_config config_fuzz.cpp)
target_link_libraries(fuzz_config PRIVATE ostrel_config)
target_link_options(fuzz_config PRIVATE -fsanitize=fuzzer)
