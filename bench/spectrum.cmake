# What the spectrum screen costs a frame (the measurement, the whole render) and the bytes its
# pictures put on each chip's bus each second while music plays.
add_executable(spectrum_bench spectrum_bench.cpp allocation_counter.cpp)
target_link_libraries(spectrum_bench PRIVATE ostrel_visual ostrel_display_ssd1306 ostrel_display_sh1106
                                             ostrel_display_ssd1309 platform_dsp benchmark::benchmark)
