# What the screens shown while the player is connected cost a frame: the CPU of drawing one
# (alone, and with the panel's share: inversion, change search, driver) and the bytes the bus
# carries per second at 15 frames a second.
add_executable(screens_bench screens_bench.cpp allocation_counter.cpp)
target_link_libraries(screens_bench PRIVATE ostrel_controller ostrel_visual ostrel_display_ssd1306
                                            ostrel_display_sh1106 ostrel_display_ssd1309
                                            benchmark::benchmark)
