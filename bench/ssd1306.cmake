# What one frame costs the SSD1306 driver: the comparison with the last frame and the bytes it
# puts on the bus, for an unchanged frame, a one-pixel change and a full redraw.
add_executable(ssd1306_bench ssd1306_bench.cpp allocation_counter.cpp)
target_link_libraries(ssd1306_bench PRIVATE ostrel_display_ssd1306 ostrel_display_sh1106
                                            ostrel_display_ssd1309 benchmark::benchmark)
