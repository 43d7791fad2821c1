# The cost floor of the main loop's ticks, for bench/compare: a plain program, no Google
# Benchmark.
add_executable(loop_floor loop_floor.cpp)
